/*
 * Turns field kinds and stored values into the neutral text shared by the catalogue, grid and
 * exports, and quotes CSV fields. appendNeutral picks a writer by the value's kind: appendDigits
 * for integers, appendNumber for numbers and currency, the calendar and clock writers for dates
 * and times, hexadecimal for binary. The writers append to the caller's string rather than
 * returning text. Those that can fail (date, time) leave the string as it was and return false.
 * CSV quoting works in place on text already appended, so a field is built once and only rewritten
 * when it needs quotes.
 */
#include "tables/formatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tables {

namespace {

constexpr int64_t kUnixDay = 719163; // day number of 1970-01-01

// Zero-pads on the left to `width` characters; width 0, as used for integers, pads nothing.
// Example: 7 at width 2 gives "07", 2024 at width 4 gives "2024".
void appendDigits(std::string &out, int64_t value, int width)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    for (int pad = width - int(r.ptr - buf); pad > 0; --pad)
        out += '0';
    out.append(buf, r.ptr);
}

// Proleptic Gregorian calendar date of a day number (days since 1970-01-01 in the algorithm).
bool appendDate(std::string &out, int64_t day)
{
    // Bounding the day to 1..kLastDay (9999-12-31) keeps the year within the four digits it is
    // padded to.
    if (day < 1 || day > kLastDay)
        return false;
    // Shifts to a count where years start on 1 March, so a leap day ends a year. The count is
    // split into 400-year eras, the day within the era, the year within it and the day within that
    // year. Example: day 719163 gives z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, d 1, m
    // 1, y 1970: 1970-01-01.
    const int64_t z = day - kUnixDay + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February fall at the end of a March-based year, so they belong to the next
    // calendar year.
    const int64_t y = yoe + era * 400 + (m <= 2);
    appendDigits(out, y, 4);
    out += '-';
    appendDigits(out, m, 2);
    out += '-';
    appendDigits(out, d, 2);
    return true;
}

bool appendTime(std::string &out, int64_t ms)
{
    // Only times within one day are written. Example: 49530250 ms gives 13:45:30.250; a whole
    // second such as 49530000 gives 13:45:30 with no fraction.
    if (ms < 0 || ms >= kDayMs)
        return false;
    appendDigits(out, ms / 3600000, 2);
    out += ':';
    appendDigits(out, ms / 60000 % 60, 2);
    out += ':';
    appendDigits(out, ms / 1000 % 60, 2);
    if (ms % 1000) {
        out += '.';
        appendDigits(out, ms % 1000, 3);
    }
    return true;
}

void appendHex(std::string &out, std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    out.reserve(out.size() + bytes.size() * 2);
    for (const char c : bytes) {
        // The byte goes through unsigned char so bytes of 0x80 and above are not sign-extended
        // before the shift; the high half is written first.
        out += digits[(static_cast<unsigned char>(c) >> 4) & 0xF];
        out += digits[static_cast<unsigned char>(c) & 0xF];
    }
}

} // namespace

std::string_view fieldTypeLabel(FieldType type, LabelUse use)
{
    // Memo, bytes, graphic and OLE fall through to their catalogue labels. A formatted memo gets
    // its own marker, and every other kind shows as BLOB.
    if (use == LabelUse::Marker) {
        switch (type) {
        case ftGraphic: case ftParadoxOle: case ftDBaseOle: case ftBytes: case ftVarBytes: case ftMemo: break;
        case ftFmtMemo: return "FmtMemo";
        default: return "BLOB";
        }
    }
    switch (type) {
    case ftUnknown: return "Unknown";
    case ftString: return "String";
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: return "Numeric";
    case ftBoolean: return "Boolean";
    case ftCurrency: return "Currency";
    case ftBCD: return "BCD";
    case ftDate: case ftTime: case ftDateTime: return "DateTime";
    case ftBytes: case ftVarBytes: return "Bytes";
    case ftAutoInc: return "Counter";
    case ftBlob: return "BLOB";
    case ftMemo: case ftFmtMemo: return "Memo";
    case ftGraphic: return "Graphic";
    case ftParadoxOle: case ftDBaseOle: return "OLE";
    case ftTypedBinary: return "TypedBinary";
    // Any kind not listed above, ftCursor among them, is labelled "Cursor".
    default: return "Cursor";
    }
}

void appendNumber(std::string &out, double value, int decimals)
{
    // -0 compares equal to 0, so this stores +0 and keeps the sign out of the text.
    if (value == 0)
        value = 0; // no "-0"
    char buf[400];
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
        return;
    }
    const double magnitude = std::fabs(value);
    // Outside [1e-5, 1e16) the fixed form would run to many digits, so the shortest scientific
    // form is used instead.
    if (value != 0 && (magnitude < 1e-5 || magnitude >= 1e16)) {
        const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        out.append(buf, r.ptr);
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string_view text(buf, size_t(r.ptr - buf));
    if (decimals < 0) {
        out += text;
        return;
    }
    const size_t point = text.find('.');
    // `have` counts the decimals of the shortest exact form, which decides between rounding down
    // to `decimals` and padding up to it.
    const int have = point == std::string_view::npos ? 0 : int(text.size() - point - 1);
    // Example: 1.2345 with two decimals has four, so it is rewritten rounded to "1.23".
    if (have > decimals) {
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
        out.append(buf, r.ptr);
        return;
    }
    out += text;
    // Example: 2 with two decimals gives "2", then ".", then "00"; 1.5 with three decimals gives
    // "1.5" plus "00".
    if (decimals > 0 && have == 0)
        out += '.';
    out.append(size_t(decimals - have), '0');
}

bool appendNeutral(std::string &out, const Value &value)
{
    using Kind = Value::Kind;
    switch (value.kind) {
    case Kind::Null:
        return true;
    case Kind::Text:
        out += value.text;
        return true;
    case Kind::Memo:
        // A memo holding NUL bytes is not plain text, so it is written as hexadecimal like binary.
        if (value.text.find('\0') != std::string::npos)
            appendHex(out, value.text);
        else
            out += value.text;
        return true;
    case Kind::Integer:
        appendDigits(out, value.integer, 0);
        return true;
    case Kind::Number:
        appendNumber(out, value.number, value.decimals);
        return true;
    case Kind::Currency:
        appendNumber(out, value.number, value.decimals < 2 ? 2 : value.decimals);
        return true;
    case Kind::Boolean:
        out += value.integer ? "true" : "false";
        return true;
    case Kind::Date:
        return appendDate(out, value.integer);
    case Kind::Time:
        return appendTime(out, value.integer);
    case Kind::DateTime: {
        const size_t start = out.size();
        // The 'T' is appended only after the date succeeds. If either part fails, the string is
        // cut back to `start`, so a half-written date-time never stays behind.
        if (appendDate(out, value.integer) && (out += 'T', appendTime(out, value.ms)))
            return true;
        out.resize(start);
        return false;
    }
    case Kind::Binary:
        appendHex(out, value.text);
        return true;
    case Kind::Missing:
        return false;
    }
    return false;
}

void quoteCsvField(std::string &out, size_t start, CsvQuoting quoting)
{
    const std::string_view text = std::string_view(out).substr(start);
    // One pass over the field's bytes: find_first_of with a set looks each byte up in the set
    // with a call of its own, which made the records CSV markedly slower.
    const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
    const bool quote = quoting == CsvQuoting::EdgeBlanks && !text.empty() && (text.front() == ' ' || text.back() == ' ');
    // A field is left as appended unless it holds a comma, quote, CR or LF, or (EdgeBlanks) starts
    // or ends with a blank.
    if (!quote && std::none_of(text.begin(), text.end(), special))
        return;
    // Copied first because `text` views `out`, and the resize and appends below would invalidate
    // it.
    const std::string field(text);
    out.resize(start);
    out += '"';
    // Each quote is doubled: say "hi" becomes "say ""hi""" inside the surrounding quotes.
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendCsvField(std::string &out, std::string_view text, CsvQuoting quoting)
{
    const size_t start = out.size();
    out += text;
    quoteCsvField(out, start, quoting);
}

} // namespace tables
