/*
 * Turns the doubles and texts that a database gives back into one canonical text, so that cells
 * from different targets compare equal when their values do. Doubles take the shortest form that
 * std::to_chars gives. doubleText, timeText and numericText rewrite text already read. numericText
 * is appendNumericText into an empty string.
 */
#include "dbexport/canonical.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace dbexport::canonical {

std::string ofDouble(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // Both +0 and -0 compare equal to 0, so a negative zero also ends here.
    if (value == 0)
        return "0"; // never "-0"
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string ofDoubleFixed(double value)
{
    // NaN, infinities and zero go to ofDouble, so both forms write them alike.
    if (std::isnan(value) || std::isinf(value) || value == 0)
        return ofDouble(value);
    char buffer[400]; // the longest fixed form of a double has 309 digits before the dot
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    return std::string(buffer, end);
}

std::string doubleText(std::string_view text)
{
    double value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only a text that from_chars reads to its end is rewritten: "12abc" stops early and falls
    // through.
    if (res.ec == std::errc() && res.ptr == text.data() + text.size())
        return ofDouble(value);
    if (text == "NaN")
        return "nan";
    if (text == "Infinity")
        return "inf";
    if (text == "-Infinity")
        return "-inf";
    return std::string(text);
}

std::string timeText(std::string_view text)
{
    const size_t dot = text.rfind('.');
    const size_t colon = text.rfind(':');
    // The fraction counts only when the last dot comes after the last colon, as in "13:45:30.25".
    if (dot == std::string_view::npos || colon == std::string_view::npos || dot < colon)
        return std::string(text);
    std::string fraction(text.substr(dot + 1));
    // Pads or cuts to three digits without rounding: "25" becomes "250", "250000" becomes "250".
    fraction.resize(3, '0');
    if (fraction == "000")
        return std::string(text.substr(0, dot));
    return std::string(text.substr(0, dot + 1)) + fraction;
}

std::string numericText(std::string_view text, int decimals)
{
    std::string out;
    appendNumericText(out, text, decimals);
    return out;
}

void appendNumericText(std::string &out, std::string_view text, int decimals)
{
    // `start` marks where this number begins in `out`, so the zero-sign check below looks at it
    // alone.
    const size_t start = out.size();
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        if (text[0] == '-')
            out += '-';
        text.remove_prefix(1);
    }
    const size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    // Keeps one digit: "007" becomes "7", and "0" stays.
    while (whole.size() > 1 && whole[0] == '0')
        whole.remove_prefix(1);
    out += whole.empty() ? std::string_view("0") : whole;
    // With decimals 1, "0.50" becomes "0.5". With decimals 0, "12.30" becomes "12.3", so the extra
    // digit shows.
    while (int(fraction.size()) > decimals && fraction.back() == '0')
        fraction.remove_suffix(1); // zeros beyond the scale say nothing
    if (!fraction.empty() || decimals > 0) {
        out += '.';
        out += fraction;
        if (int(fraction.size()) < decimals)
            out.append(size_t(decimals) - fraction.size(), '0');
    }
    // "-0", "-0.00": no sign on a zero.
    if (out[start] == '-' && out.find_first_not_of("0.", start + 1) == std::string::npos)
        out.erase(start, 1);
}

} // namespace dbexport::canonical
