#pragma once
// The plan of a database export: which SQL table and columns each source table becomes, and how
// each cell is written in the canonical text (target.h). Decided from the table's description
// alone, so the names of every table are known before anything is written.
#include "dbexport/target.h"
#include "tables/fielddef.h"
#include "tables/tableinfo.h"
#include "tables/value.h"

#include <optional>
#include <string>
#include <vector>

namespace dbexport {

// One source table's plan: its SQL table, and for each column the source field it comes from.
struct SourcePlan {
    TablePlan table;
    std::vector<int> fields;             // per column: the field's position among the reader's fields
    std::vector<const tables::FieldInfo *> infos; // per column: the field's description (in the TableInfo)
    std::vector<std::string> notes;      // what the plan could not keep (names changed)
};

// The SQL column of a field of a table of `format` ("dBASE" or "Paradox"), the mapping the
// README's table shows. Its name is the field's, uncut.
Column columnOf(const tables::FieldInfo &field, const std::string &format);

// The column plan of a described table (the system columns left out; column names made unique
// and cut to `maxNameBytes`, 0: no limit). `table.name` is left for tableNames().
SourcePlan planColumns(const tables::TableInfo &info, size_t maxNameBytes);

// The SQL table names of the tables at `paths` (UTF-8): each the file's stem; where two share a
// name (letter case aside), the name of the folder it is in goes before it ("2019_CLIENTS"), then
// its extension after it, then a number; `reserved` names are never given (our own tables);
// every name cut to `maxNameBytes` (0: no limit) on a character boundary and still unique.
std::vector<std::string> tableNames(const std::vector<std::string> &paths, const std::vector<std::string> &reserved,
                                    size_t maxNameBytes);

// The first `maxBytes` bytes of UTF-8 text, cut on a character boundary (0: the whole text).
std::string cutName(const std::string &name, size_t maxBytes);

// A cell in the canonical text of its column. `exact` is the reader's exact decimal text of a
// dBASE number (DbfFile::decimalText), empty when it has none. A value the column cannot hold
// (a Missing cell, text in a number field, a number too wide for its column) gives no cell:
// the caller writes NULL and names the cell in a finding, with `why` saying what was wrong.
std::optional<Cell> cellOf(const Column &column, tables::Value value, const std::string &exact,
                           std::string &why);

// The dBASE fields whose stored text a cell is made of directly, without a tables::Value: C, N,
// F, D and L outside Visual FoxPro's null flags, in the columns columnOf gives them.
enum class StoredKind { None, Character, Number, Date, Logical };
StoredKind storedKind(const Column &column, const tables::FieldDef &field, bool dbase);
// The cell of such a field from its stored bytes in the table's `codePage`, the same as cellOf
// gives, into `cell` (its string's capacity kept from row to row). False for stored text out of
// the plain run (a number or date that does not read, text with a NUL): cellOf then decides,
// and says what is wrong.
bool storedCell(StoredKind kind, const Column &column, std::string_view stored, int codePage, Cell &cell);

// Day number (1 = 0001-01-01) as YYYY-MM-DD; empty out of 0001..9999.
std::string dateText(int64_t day);
// Milliseconds since midnight as HH:MM:SS, with .mmm when there are any.
std::string timeOfDayText(int64_t ms);

// Where an index tag's key is a field or a list of character fields joined by '+': the columns
// of the plan it names; empty when it is an expression.
std::vector<std::string> keyColumns(const std::string &expression, const SourcePlan &plan);

} // namespace dbexport
