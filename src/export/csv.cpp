// The structure as CSV: a line per field (a line with empty field columns for a table with
// none), the table's columns repeated on each; UTF-8 with a byte order mark, lines ending CR LF.
#include "export/columns.h"
#include "export/escape.h"
#include "export/writer.h"
#include "tables/formatting.h"

namespace exporter {

namespace {

using tables::TableInfo;

bool inCsv(const auto &column) { return column.csv != nullptr; }

void putCell(std::string &out, std::string_view raw)
{
    tables::appendCsvField(out, validUtf8(raw), tables::CsvQuoting::Plain);
}

template <class T>
void putCells(std::string &out, const std::vector<Column<T>> &columns, const T &item, std::string &text)
{
    for (const Column<T> &c : columns) {
        if (!inCsv(c))
            continue;
        text.clear();
        putText(text, c.value(item));
        out += ',';
        putCell(out, text);
    }
}

template <class T>
void putNames(std::string &out, const std::vector<Column<T>> &columns)
{
    for (const Column<T> &c : columns) {
        if (inCsv(c)) {
            out += ',';
            out += c.csv;
        }
    }
}

class Csv : public Writer {
public:
    std::string head() const override
    {
        std::string s;
        putNames(s, tableColumns());
        putNames(s, fieldColumns());
        s += ",referential_integrity,dependents";
        return "\xEF\xBB\xBF" + s.substr(1) + "\r\n";
    }

    void section(std::string &out, const TableInfo &t, size_t) const override
    {
        std::string table, text, end;
        putCells(table, tableColumns(), t, text);
        table.erase(0, 1);
        // The table's referential integrity closes each of its lines.
        end += ',';
        putCell(end, integrityCsv(t));
        end += ',';
        putCell(end, dependentsCsv(t));
        end += "\r\n";
        if (t.fields.empty()) {
            out += table;
            for (const auto &c : fieldColumns())
                if (inCsv(c))
                    out += ',';
            out += end;
            return;
        }
        for (const tables::FieldInfo &f : t.fields) {
            out += table;
            putCells(out, fieldColumns(), f, text);
            out += end;
        }
    }
};

} // namespace

std::unique_ptr<Writer> csvWriter() { return std::make_unique<Csv>(); }

} // namespace exporter
