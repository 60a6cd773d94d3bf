#pragma once
// What the structure formats show of a table, said once: the columns of the tables, fields,
// index tags and companion files, each with its heading in the formats for people (HTML,
// Markdown), its key in JSON and its name in CSV, and the facts of a table in words.
#include "tables/tableinfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace exporter {

// One value of a column, as each format shows it.
struct Cell {
    enum Kind {
        Absent,  // the column's group is not there for this item: JSON null for the group;
                 // empty elsewhere, but "—" in the group's first column in the formats for people
        Null,    // no value: JSON null, empty elsewhere
        Number,
        Text,
        OptText, // text, JSON null when empty
        Bool,
    };
    Kind kind = Null;
    int64_t number = 0;
    std::string_view view; // the text, when it lives in the item
    std::string owned;     // the text, when made for the cell
    bool alert = false;    // HTML shows it as an error

    std::string_view text() const { return owned.empty() ? view : std::string_view(owned); }
};

template <class T>
struct Column {
    const char *heading; // in HTML and Markdown; nullptr: not shown there
    bool right;          // a number, aligned right there
    const char *group;   // the JSON object the value sits in; nullptr: none
    const char *key;     // the JSON key; nullptr: not in JSON
    const char *csv;     // the CSV column; nullptr: not in CSV
    Cell (*value)(const T &);
};

const std::vector<Column<tables::TableInfo>> &tableColumns();
const std::vector<Column<tables::FieldInfo>> &fieldColumns();
const std::vector<Column<tables::IndexTagInfo>> &tagColumns();
const std::vector<Column<tables::CompanionInfo>> &companionColumns();

// Whether the column starts its group (or stands in none) among the columns `shown` picks.
template <class T, class Shown>
bool startsGroup(const std::vector<Column<T>> &columns, size_t i, Shown shown)
{
    const char *group = columns[i].group;
    while (i-- > 0)
        if (shown(columns[i]))
            return !group || !columns[i].group || std::string_view(group) != columns[i].group;
    return true;
}

// Calls each(column, cell, dash) for the columns of `item` shown to people (HTML, Markdown), in
// order; `dash` is set in the first column of an absent group, which shows "—".
template <class T, class Each>
void forEachShown(const std::vector<Column<T>> &columns, const T &item, Each each)
{
    const auto shown = [](const Column<T> &c) { return c.heading != nullptr; };
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!shown(columns[i]))
            continue;
        const Cell cell = columns[i].value(item);
        each(columns[i], cell, cell.kind == Cell::Absent && startsGroup(columns, i, shown));
    }
}

// A Paradox table's lookups, referential-integrity rules and dependents, a line each in words.
std::vector<std::string> integrityLines(const tables::TableInfo &t);

// Calls each(title, columns, items) for the lists the formats for people (HTML, Markdown) show of
// a table after its facts, in order, each under its heading, and lines(title, lines) for the
// table's lookups and referential integrity, a line each (integrityLines); lists without items
// are left out.
template <class Each, class Lines>
void forEachList(const tables::TableInfo &t, Each each, Lines lines)
{
    const auto put = [&each](const char *title, const auto &columns, const auto &items) {
        if (!items.empty())
            each(title, columns, items);
    };
    put("Поля", fieldColumns(), t.fields);
    if (const std::vector<std::string> integrity = integrityLines(t); !integrity.empty())
        lines("Подстановки и ссылочная целостность", integrity);
    put("Индексы", tagColumns(), t.indexTags);
    put("Сопутствующие файлы", companionColumns(), t.companions);
}

// The cell as text for people and for CSV: digits, the text, true or false; empty for no value.
void putText(std::string &out, const Cell &cell);

// The facts of one table as (label, value) pairs, for the formats for people.
std::vector<std::pair<std::string, std::string>> facts(const tables::TableInfo &t);

// A lookup's "fields" in JSON and CSV: "just-this" or "all-corresponding".
const char *lookupFieldsKey(const tables::LookupInfo &l);
// The links from a table to others (its rules' masters, its lookup tables), a line each, for the
// folder-wide list.
std::vector<std::string> linkLines(const tables::TableInfo &t);
// The rules and the dependents in the structure CSV: plain text, "; " between them.
std::string integrityCsv(const tables::TableInfo &t);
std::string dependentsCsv(const tables::TableInfo &t);

// The table's number in the catalogue, or "—".
std::string numberOrDash(const tables::TableInfo &t);

} // namespace exporter
