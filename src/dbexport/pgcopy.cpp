// COPY's two forms as the export writes and reads them: the text form (rows of the psql script,
// and the rows read back from the server) and the binary form (rows sent to the server where
// every column has one). See pgdialect.h.
#include "dbexport/pgdialect.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <system_error>
#include <vector>

namespace dbexport::pg {
// The length of the UTF-8 sequence PostgreSQL accepts at `s` (its own rules: no NUL, no
// overlong forms, no surrogates, nothing above U+10FFFF); 0 where there is none.
static size_t legalUtf8(const unsigned char *s, size_t left)
{
    unsigned char c = s[0];
    if (c >= 0x01 && c <= 0x7f)
        return 1;
    auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xbf) {
        return i < left && s[i] >= lo && s[i] <= hi;
    };
    if (c >= 0xc2 && c <= 0xdf)
        return cont(1) ? 2 : 0;
    if (c == 0xe0)
        return cont(1, 0xa0) && cont(2) ? 3 : 0;
    if ((c >= 0xe1 && c <= 0xec) || c == 0xee || c == 0xef)
        return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xed)
        return cont(1, 0x80, 0x9f) && cont(2) ? 3 : 0;
    if (c == 0xf0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xf1 && c <= 0xf3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xf4)
        return cont(1, 0x80, 0x8f) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

static void appendEscapedText(std::string &out, std::string_view text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    size_t i = 0, run = 0;   // bytes from `run` to `i` go out as they are
    auto flush = [&] { out.append(text.data() + run, i - run); };
    while (i < n) {
        unsigned char c = s[i];
        if (c >= 0x20 && c < 0x80 && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (size_t len = legalUtf8(s + i, n - i)) {
                i += len;
                continue;
            }
        }
        flush();
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case 0: break;   // a text value cannot hold NUL
        default:
            if (c >= 0x80)
                out += "\xef\xbf\xbd";   // U+FFFD for a byte that starts no legal sequence
            else
                out += char(c);       // other control characters go as they are
        }
        run = ++i;
    }
    flush();
}

void appendCopyField(std::string &out, const Cell &cell, SqlType type)
{
    if (cell.null) {
        out += "\\N";
        return;
    }
    if (type == SqlType::Bytes) {
        // bytea's input \x0a1b..., its backslash doubled for COPY.
        static const char hex[] = "0123456789abcdef";
        out.reserve(out.size() + 3 + 2 * cell.text.size());
        out += "\\\\x";
        for (unsigned char c : cell.text) {
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        return;
    }
    appendEscapedText(out, cell.text);
}

void appendCopyRow(std::string &out, const Row &row, const std::vector<Column> &columns)
{
    for (size_t i = 0; i < row.size(); ++i) {
        if (i)
            out += '\t';
        appendCopyField(out, row[i], i < columns.size() ? columns[i].type : SqlType::Text);
    }
    out += '\n';
}

namespace {

void put16(std::string &out, int v)
{
    const char b[2] = {char((v >> 8) & 0xFF), char(v & 0xFF)};
    out.append(b, 2);
}

void put32(std::string &out, uint32_t v)
{
    const char b[4] = {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    out.append(b, 4);
}

void put64(std::string &out, uint64_t v)
{
    put32(out, uint32_t(v >> 32));
    put32(out, uint32_t(v & 0xFFFFFFFFu));
}

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t civilDays(int64_t y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// A field the server refuses as it would refuse the value in text ("insufficient data left in
// message"): for a cell the binary form cannot carry, so the table fails as it would in text.
void refusedField(std::string &out) { put32(out, 1); out += '\0'; }

bool digitsOnly(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// numeric's binary form: base-10000 digits with their weight, sign and display scale.
bool appendBinaryNumeric(std::string &out, std::string_view text)
{
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.remove_prefix(1);
    const size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if ((whole.empty() && fraction.empty()) || !digitsOnly(whole) || !digitsOnly(fraction) || fraction.size() > 16383)
        return false;
    while (!whole.empty() && whole[0] == '0')
        whole.remove_prefix(1);
    // Whole digits in groups of four from the dot leftwards, fraction digits from the dot on.
    thread_local std::vector<int> groups; // kept from number to number
    groups.clear();
    const size_t lead = whole.size() % 4;
    int weight = int((whole.size() + 3) / 4) - 1;
    for (size_t i = 0; i < whole.size();) {
        const size_t n = i == 0 && lead ? lead : 4;
        int g = 0;
        for (size_t k = 0; k < n; ++k)
            g = g * 10 + (whole[i + k] - '0');
        groups.push_back(g);
        i += n;
    }
    for (size_t i = 0; i < fraction.size(); i += 4) {
        int g = 0;
        for (size_t k = 0; k < 4; ++k)
            g = g * 10 + (i + k < fraction.size() ? fraction[i + k] - '0' : 0);
        groups.push_back(g);
    }
    if (whole.empty())
        weight = -1;
    size_t first = 0;
    while (first < groups.size() && groups[first] == 0) {
        ++first;
        --weight;
    }
    size_t end = groups.size();
    while (end > first && groups[end - 1] == 0)
        --end;
    const size_t n = end - first;
    if (n == 0)
        weight = 0;
    put32(out, uint32_t(8 + 2 * n));
    put16(out, int(n));
    put16(out, weight);
    put16(out, negative && n ? 0x4000 : 0);
    put16(out, int(fraction.size()));
    for (size_t i = first; i < end; ++i)
        put16(out, groups[i]);
    return true;
}

} // namespace

bool binaryCopyTypes(const std::vector<Column> &columns)
{
    for (const Column &c : columns)
        switch (c.type) {
        case SqlType::Text: case SqlType::Varchar: case SqlType::Integer: case SqlType::Bigint:
        case SqlType::Numeric: case SqlType::Date: case SqlType::Boolean:
            break;
        default:
            return false;
        }
    return true;
}

void appendBinaryHeader(std::string &out)
{
    out.append("PGCOPY\n\377\r\n\0", 11);
    put32(out, 0); // flags
    put32(out, 0); // no header extension
}

void appendBinaryTrailer(std::string &out) { put16(out, 0xFFFF); }

void appendBinaryRow(std::string &out, const Row &row, const std::vector<Column> &columns)
{
    put16(out, int(row.size()));
    for (size_t i = 0; i < row.size(); ++i) {
        const Cell &cell = row[i];
        if (cell.null) {
            put32(out, 0xFFFFFFFFu);
            continue;
        }
        const std::string &t = cell.text;
        switch (i < columns.size() ? columns[i].type : SqlType::Text) {
        case SqlType::Integer:
        case SqlType::Bigint: {
            int64_t v = 0;
            const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
            const bool whole = res.ec == std::errc() && res.ptr == t.data() + t.size();
            if (columns[i].type == SqlType::Integer) {
                if (!whole || v < INT32_MIN || v > INT32_MAX) {
                    refusedField(out);
                    break;
                }
                put32(out, 4);
                put32(out, uint32_t(int32_t(v)));
            } else if (!whole) {
                refusedField(out);
            } else {
                put32(out, 8);
                put64(out, uint64_t(v));
            }
            break;
        }
        case SqlType::Numeric:
            if (!appendBinaryNumeric(out, t))
                refusedField(out);
            break;
        case SqlType::Date: {
            // Days from 2000-01-01; a date not in the calendar is refused, as in text.
            const std::string_view v(t);
            const bool shaped = v.size() == 10 && v[4] == '-' && v[7] == '-' && digitsOnly(v.substr(0, 4)) &&
                                digitsOnly(v.substr(5, 2)) && digitsOnly(v.substr(8, 2));
            const auto number = [&t](size_t at, size_t n) {
                int v = 0;
                for (size_t k = at; k < at + n; ++k)
                    v = v * 10 + (t[k] - '0');
                return v;
            };
            const int y = shaped ? number(0, 4) : 0, m = shaped ? number(5, 2) : 0, d = shaped ? number(8, 2) : 0;
            static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            if (!shaped || y < 1 || m < 1 || m > 12 || d < 1 || d > days[m - 1] + (m == 2 && leap)) {
                refusedField(out);
                break;
            }
            put32(out, 4);
            put32(out, uint32_t(int32_t(civilDays(y, m, d) - civilDays(2000, 1, 1))));
            break;
        }
        case SqlType::Boolean:
            if (t != "t" && t != "f") {
                refusedField(out);
                break;
            }
            put32(out, 1);
            out += char(t == "t" ? 1 : 0);
            break;
        default: {
            // Text as in the text form: without NULs, a byte that starts no legal sequence as U+FFFD.
            const size_t at = out.size();
            put32(out, 0);
            const auto *s = reinterpret_cast<const unsigned char *>(t.data());
            size_t k = 0, run = 0;
            while (k < t.size()) {
                if (s[k] >= 0x01 && s[k] < 0x80) {
                    ++k;
                    continue;
                }
                if (size_t len = s[k] ? legalUtf8(s + k, t.size() - k) : 0) {
                    k += len;
                    continue;
                }
                out.append(t.data() + run, k - run);
                if (s[k])
                    out += "\xef\xbf\xbd";
                run = ++k;
            }
            out.append(t.data() + run, k - run);
            const uint32_t length = uint32_t(out.size() - at - 4);
            for (int b = 0; b < 4; ++b)
                out[at + size_t(b)] = char((length >> (24 - 8 * b)) & 0xFF);
        }
        }
    }
}

static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool unescapeCopyField(std::string_view field, std::string &out)
{
    out.clear();
    if (field == "\\N")
        return false;
    if (field.find('\\') == std::string_view::npos) {
        out.assign(field);
        return true;
    }
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c != '\\' || i + 1 == field.size()) {
            out += c;
            continue;
        }
        char e = field[++i];
        switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'x':
            if (i + 1 < field.size() && hexValue(field[i + 1]) >= 0) {
                int v = hexValue(field[++i]);
                if (i + 1 < field.size() && hexValue(field[i + 1]) >= 0)
                    v = v * 16 + hexValue(field[++i]);
                out += static_cast<char>(v);
            } else {
                out += 'x';
            }
            break;
        default:
            if (e >= '0' && e <= '7') {
                int v = e - '0';
                for (int k = 0; k < 2 && i + 1 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7'; ++k)
                    v = v * 8 + (field[++i] - '0');
                out += static_cast<char>(v & 0xff);
            } else {
                out += e;   // \\ and any other character stand for themselves
            }
        }
    }
    return true;
}

// "HH:MM:SS.f" -> "HH:MM:SS.f00": PostgreSQL drops a fraction's trailing zeros, the canonical
// text keeps milliseconds. A fraction finer than milliseconds is kept (and then differs).
static std::string millisecondFraction(std::string_view value)
{
    std::string out(value);
    size_t colon = out.rfind(':');
    size_t dot = out.find('.', colon == std::string::npos ? 0 : colon);
    if (dot == std::string::npos)
        return out;
    size_t digits = out.size() - dot - 1;
    if (digits < 3)
        out.append(3 - digits, '0');
    return out;
}

static std::string shortestDouble(std::string_view value)
{
    double d = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), d);
    if (ec != std::errc() || end != value.data() + value.size())
        return std::string(value);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

static std::string hexBytes(std::string_view value)
{
    if (value.size() < 2 || value[0] != '\\' || value[1] != 'x' || value.size() % 2 != 0)
        return std::string(value);
    std::string out;
    out.reserve(value.size() / 2 - 1);
    for (size_t i = 2; i < value.size(); i += 2) {
        int hi = hexValue(value[i]), lo = hexValue(value[i + 1]);
        if (hi < 0 || lo < 0)
            return std::string(value);
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

std::string canonicalText(std::string_view value, SqlType type)
{
    switch (type) {
    case SqlType::Double:
        return shortestDouble(value);
    case SqlType::Time:
    case SqlType::Timestamp:
        return millisecondFraction(value);
    case SqlType::Bytes:
        return hexBytes(value);
    default:
        // Text as stored; integers, numeric at its scale, ISO dates and t/f are already the
        // canonical text.
        return std::string(value);
    }
}

bool parseCopyRow(std::string_view line, const std::vector<Column> &columns, Row &row)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    row.resize(columns.size());
    if (columns.empty())
        return line.empty();
    const char *p = line.data(), *const end = p + line.size();
    for (size_t i = 0; i < columns.size(); ++i) {
        // One pass over the field: its end, and whether it holds an escape (\N among them).
        const char *const start = p;
        bool escaped = false;
        for (; p != end && *p != '\t'; ++p)
            escaped = escaped || *p == '\\';
        const bool last = i + 1 == columns.size();
        if ((p == end) != last)
            return false;
        const std::string_view raw(start, size_t(p - start));
        Cell &cell = row[i];
        if (escaped) {
            cell.null = !unescapeCopyField(raw, cell.text);
        } else {
            cell.null = false;
            cell.text.assign(raw);
        }
        if (!cell.null) {
            SqlType type = columns[i].type;
            if (type == SqlType::Double || type == SqlType::Time || type == SqlType::Timestamp || type == SqlType::Bytes)
                cell.text = canonicalText(cell.text, type);
        }
        if (p != end)
            ++p; // the tab
    }
    return true;
}

} // namespace dbexport::pg
