// The structure as JSON: {"format": "zorvik-structure", "version": 1, "tables": [...]}, a table
// an object whose members stand one a line, its fields, tags and companions an object a line.
#include "export/columns.h"
#include "export/escape.h"
#include "export/writer.h"

namespace exporter {

namespace {

using tables::TableInfo;

bool inJson(const auto &column) { return column.key != nullptr; }

void putValue(std::string &out, const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Text:
        putJson(out, cell.text());
        return;
    case Cell::OptText:
        if (cell.text().empty())
            out += "null";
        else
            putJson(out, cell.text());
        return;
    case Cell::Absent:
    case Cell::Null:
        out += "null";
        return;
    default:
        putText(out, cell);
    }
}

void putKey(std::string &out, const char *key)
{
    out += '"';
    out += key;
    out += "\": ";
}

// What JSON puts before each column's value, worked out once for a list of columns.
struct Member {
    bool in = false;     // the column is in JSON
    bool starts = false; // it begins a member of the object (a value, or a group's object)
    std::string group;   // a group's beginning: its key
    std::string before;  // the column's key, with what opens its group or separates it in there
};

template <class T>
const std::vector<Member> &membersOf(const std::vector<Column<T>> &columns)
{
    static const std::vector<Member> members = [&columns] {
        std::vector<Member> m(columns.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            const Column<T> &c = columns[i];
            m[i].in = inJson(c);
            if (!m[i].in)
                continue;
            m[i].starts = startsGroup(columns, i, [](const Column<T> &k) { return inJson(k); });
            if (m[i].starts && c.group)
                putKey(m[i].group, c.group);
            m[i].before = m[i].starts ? (c.group ? "{" : "") : ", ";
            putKey(m[i].before, c.key);
        }
        return m;
    }();
    return members;
}

// The members of `item` in JSON, `between` them; the columns of a group as one object in it,
// null when the group is absent.
template <class T>
void putMembers(std::string &out, const std::vector<Column<T>> &columns, const T &item, const char *between)
{
    const std::vector<Member> &members = membersOf(columns);
    bool first = true, skipping = false, open = false;
    for (size_t i = 0; i < columns.size(); ++i) {
        const Member &m = members[i];
        if (!m.in)
            continue;
        if (m.starts) {
            if (open)
                out += '}';
            open = skipping = false;
            if (!first)
                out += between;
            first = false;
        } else if (skipping) {
            continue;
        }
        const Cell cell = columns[i].value(item);
        if (!m.group.empty()) {
            out += m.group;
            skipping = cell.kind == Cell::Absent;
            if (skipping) {
                out += "null";
                continue;
            }
            open = true;
        }
        out += m.before;
        putValue(out, cell);
    }
    if (open)
        out += '}';
}

template <class T, class One>
void putList(std::string &out, const char *key, const std::vector<T> &items, One one)
{
    out += ",\n      ";
    putKey(out, key);
    if (items.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    for (size_t i = 0; i < items.size(); ++i) {
        out += "        ";
        one(items[i]);
        out += i + 1 < items.size() ? ",\n" : "\n";
    }
    out += "      ]";
}

template <class T>
void putObjects(std::string &out, const char *key, const std::vector<Column<T>> &columns, const std::vector<T> &items)
{
    putList(out, key, items, [&](const T &item) {
        out += '{';
        putMembers(out, columns, item, ", ");
        out += '}';
    });
}

void putStrings(std::string &out, const char *key, const std::vector<std::string> &items)
{
    putList(out, key, items, [&out](const std::string &s) { putJson(out, s); });
}

class Json : public Writer {
public:
    std::string head() const override { return "{\n  \"format\": \"zorvik-structure\",\n  \"version\": 1,\n  \"tables\": "; }

    void section(std::string &out, const TableInfo &t, size_t position) const override
    {
        out += position == 1 ? "[\n    {\n      " : ",\n    {\n      ";
        putMembers(out, tableColumns(), t, ",\n      ");
        putObjects(out, "companions", companionColumns(), t.companions);
        putObjects(out, "indexTags", tagColumns(), t.indexTags);
        putStrings(out, "keyFields", t.keyFields);
        putStrings(out, "findings", t.findings);
        putObjects(out, "fields", fieldColumns(), t.fields);
        out += "\n    }";
    }

    std::string_view middle(size_t count) const override { return count ? "" : "[]\n}\n"; }
    std::string_view tail(size_t count) const override { return count ? "\n  ]\n}\n" : ""; }
};

} // namespace

std::unique_ptr<Writer> jsonWriter() { return std::make_unique<Json>(); }

} // namespace exporter
