#pragma once
// Pieces of the canonical cell text (see target.h) that more than one target needs when it
// turns what its database gives back into that text.
#include <string>
#include <string_view>

namespace dbexport::canonical {

// The shortest text that reads back as the same double: "0.1", "1e+100", "-2.5"; "nan", "inf".
std::string ofDouble(double value);
// The shortest plain decimal that reads back as the same double, never in exponent form:
// "1234.5", "100000000000000000000"; "nan", "inf" as ofDouble.
std::string ofDoubleFixed(double value);
// A database's text of a double ("1e+10", "10000000000", "0.1") in the canonical form; the text
// as given when it is not a number.
std::string doubleText(std::string_view text);
// A time or time stamp whose seconds may carry a fraction of any length ("13:45:30.25",
// "2024-03-15 13:45:30.250000"): milliseconds with three digits, none when they are zero.
std::string timeText(std::string_view text);
// A plain decimal ("12.5", "-0.50", "7") with exactly `decimals` digits after the dot (none: no
// dot); other digits beyond are kept (never rounded), so that a difference shows.
std::string numericText(std::string_view text, int decimals);
// The same appended to `out`.
void appendNumericText(std::string &out, std::string_view text, int decimals);

} // namespace dbexport::canonical
