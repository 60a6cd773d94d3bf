#pragma once
// The one formatting core for what more than one output shows: the labels of field kinds, the
// neutral text of values (numbers, dates, booleans, binary: what other programs read without
// knowing our locale), and CSV quoting. The catalogue, the grid, the records CSV and the
// structure exports all take their text from here. Plain C++, no Qt.
#include "tables/fielddef.h"
#include "tables/value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tables {

// The day number of 9999-12-31, the last day a date text is given for.
constexpr int64_t kLastDay = 3652059;

// Where a field kind's label is shown.
enum class LabelUse {
    Catalogue, // ZOR_TYPE and the exports: "String", "Numeric", "DateTime", "Memo" ...
    Marker,    // the grid's marker for a value not shown as text: "(BLOB, 12 байт)". It names a
               // formatted memo "FmtMemo" (the catalogue counts it a memo) and any kind that is
               // not a memo, bytes, graphic or OLE "BLOB".
};
std::string_view fieldTypeLabel(FieldType type, LabelUse use = LabelUse::Catalogue);

// Appends the neutral text of `value` to `out` (UTF-8). False when the value could not be given
// (Missing, a date or time out of range): `out` then gets nothing.
//   Null       empty
//   Text       as decoded (BCD digits with a dot)
//   Integer    digits: -1234
//   Number     see appendNumber, with the value's decimals
//   Currency   see appendNumber, with its stored decimals but at least two
//   Boolean    true / false
//   Date       ISO 8601: 2024-03-15
//   Time       ISO 8601: 13:45:30, with milliseconds when there are any (13:45:30.250)
//   DateTime   2024-03-15T13:45:30
//   Memo       the whole text; in hexadecimal when it holds NUL bytes (a formatted memo's layout)
//   Binary     its bytes in hexadecimal, lower case
bool appendNeutral(std::string &out, const Value &value);

// A number with a dot: `decimals` decimals, but no digits beyond what the double holds (then
// its shortest exact form); the shortest exact form when `decimals` is negative; exponent form
// (1e+100, 1.5e-07) when very large or small; never "-0"; nan, inf, -inf.
void appendNumber(std::string &out, double value, int decimals);

// How a CSV field is quoted (RFC 4180: a field holding a comma, a quote, a CR or an LF is
// quoted, quotes inside doubled). The records CSV also quotes a field that begins or ends with
// a blank (spreadsheet programs would drop it); the structure CSV never has.
enum class CsvQuoting { Plain, EdgeBlanks };
void appendCsvField(std::string &out, std::string_view text, CsvQuoting quoting);
// The same for a field already appended to `out` from `start` on: quoted in place if it needs it.
void quoteCsvField(std::string &out, size_t start, CsvQuoting quoting);

} // namespace tables
