// The structure as JSON: {"format": "zorvik-structure", "version": 2, "tables": [...]}, a table
// an object whose members stand one a line, its fields, tags and companions an object a line.
// Version 2 added each field's "validity" and each table's "referentialIntegrity" and "dependents".
#include "export/columns.h"
#include "export/escape.h"
#include "export/writer.h"
#include "tables/formatting.h"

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

// An object written member by member, on one line: {"a": 1, "b": 2}. member() puts what goes
// before a member's value and gives the text to put the value into; the brace closes at the end
// of the scope.
class Object {
public:
    explicit Object(std::string &out) : out_(out) { out_ += '{'; }
    ~Object() { out_ += '}'; }
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    std::string &member(const char *key)
    {
        if (!first_)
            out_ += ", ";
        first_ = false;
        putKey(out_, key);
        return out_;
    }

private:
    std::string &out_;
    bool first_ = true;
};

void putBool(std::string &out, bool v) { out += v ? "true" : "false"; }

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

void putNames(std::string &out, const std::vector<std::string> &names)
{
    out += '[';
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ", ";
        putJson(out, names[i]);
    }
    out += ']';
}

// A check's value in its kind: numbers as numbers, logical values as true/false, the rest
// (dates, times, text) as their neutral text.
void putCheckValue(std::string &out, const std::optional<tables::CheckValue> &v)
{
    if (!v || v->text.empty()) {
        out += "null";
        return;
    }
    using K = tables::Value::Kind;
    const K kind = v->value.kind;
    const bool finite = v->text.find_first_not_of("0123456789.-+e") == std::string::npos;
    if ((kind == K::Integer || ((kind == K::Number || kind == K::Currency) && finite)) || kind == K::Boolean)
        out += v->text;
    else
        putJson(out, v->text);
}

void putValidity(std::string &out, const tables::FieldInfo &f)
{
    putKey(out, "validity");
    if (!f.validity) {
        out += "null";
        return;
    }
    const tables::ValidityInfo &v = *f.validity;
    Object o(out);
    putBool(o.member("required"), v.required);
    putCheckValue(o.member("minimum"), v.minimum);
    putCheckValue(o.member("maximum"), v.maximum);
    putCheckValue(o.member("default"), v.defaultValue);
    if (v.picture.empty())
        o.member("picture") += "null";
    else
        putJson(o.member("picture"), v.picture);
    if (!v.lookup) {
        o.member("lookup") += "null";
        return;
    }
    Object lookup(o.member("lookup"));
    putJson(lookup.member("table"), v.lookup->table);
    putJson(lookup.member("fields"), lookupFieldsKey(*v.lookup));
    putBool(lookup.member("help"), v.lookup->help);
}

class Json : public Writer {
public:
    std::string head() const override { return "{\n  \"format\": \"zorvik-structure\",\n  \"version\": 2,\n  \"tables\": "; }

    void section(std::string &out, const TableInfo &t, size_t position) const override
    {
        out += position == 1 ? "[\n    {\n      " : ",\n    {\n      ";
        putMembers(out, tableColumns(), t, ",\n      ");
        putObjects(out, "companions", companionColumns(), t.companions);
        putObjects(out, "indexTags", tagColumns(), t.indexTags);
        putStrings(out, "keyFields", t.keyFields);
        putStrings(out, "findings", t.findings);
        putList(out, "referentialIntegrity", t.referentialIntegrity, [&out](const tables::IntegrityInfo &r) {
            Object o(out);
            putJson(o.member("name"), r.name);
            putNames(o.member("fields"), r.fields);
            putJson(o.member("masterTable"), r.masterTable);
            putNames(o.member("masterFields"), r.masterFields);
            putJson(o.member("updateRule"), r.updateRule);
            putJson(o.member("deleteRule"), r.deleteRule);
            putJson(o.member("index"), r.index);
        });
        putList(out, "dependents", t.dependents, [&out](const tables::DependentInfo &d) {
            Object o(out);
            putJson(o.member("table"), d.table);
            putJson(o.member("rule"), d.rule);
            putNames(o.member("fields"), d.fields);
            putJson(o.member("updateRule"), d.updateRule);
        });
        putList(out, "fields", t.fields, [&out](const tables::FieldInfo &f) {
            out += '{';
            putMembers(out, fieldColumns(), f, ", ");
            out += ", ";
            putValidity(out, f);
            out += '}';
        });
        out += "\n    }";
    }

    std::string_view middle(size_t count) const override { return count ? "" : "[]\n}\n"; }
    std::string_view tail(size_t count) const override { return count ? "\n  ]\n}\n" : ""; }
};

} // namespace

std::unique_ptr<Writer> jsonWriter() { return std::make_unique<Json>(); }

} // namespace exporter
