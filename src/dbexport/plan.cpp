/*
 * Turns the source tables read by the `tables` library into a plan for the SQL side: table names
 * from file paths, one column per visible field with its SQL type and a unique name, and the value
 * of each cell as the canonical text the target and the read-back comparison share. planColumns
 * builds a SourcePlan whose `table.columns`, `fields` and `infos` run in parallel, one entry per
 * non-system field; cellOf and keyColumns index them together, so the plan must come from
 * planColumns. cellOf converts any read value, while storedKind and storedCell offer a shorter
 * path straight from the raw bytes of a dBASE field and leave every value they cannot take to
 * cellOf.
 */
#include "dbexport/plan.h"

#include "dbexport/canonical.h"
#include "tables/codepage.h"
#include "tables/dbffile.h"
#include "tables/file.h"
#include "tables/formatting.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

namespace dbexport {

namespace {

bool isDbase(const std::string &format) { return format == "dBASE"; }

// A dBASE number kept as digits: integer columns by width, else exact numeric.
Column digitsColumn(int width, int decimals)
{
    Column c;
    if (decimals <= 0) {
        // Nine digits always fit a 32-bit integer and eighteen a 64-bit one, so a width up to 9
        // gives integer, up to 18 bigint, and anything wider exact numeric.
        if (width <= 9) {
            c.type = SqlType::Integer;
        } else if (width <= 18) {
            c.type = SqlType::Bigint;
        } else {
            c.type = SqlType::Numeric;
            c.width = width;
        }
        return c;
    }
    // The width counts the sign and the dot; a positive value may fill it with digits but one.
    c.type = SqlType::Numeric;
    c.decimals = decimals;
    // Width 10 with 2 decimals gives numeric(9,2): "1234567.89" fills the ten places with nine
    // digits. The max keeps the precision above the scale, e.g. width 2 with 2 decimals gives
    // numeric(3,2).
    c.width = std::max(width - 1, decimals + 1);
    return c;
}

// The key a name is compared by: SQLite takes names in any ASCII letter case as one.
std::string nameKey(const std::string &name) { return tables::asciiLower(name); }

// `base`, or `base` with "_2", "_3" ... cut to fit, that `taken` does not hold; the result is taken.
std::string uniqueName(const std::string &base, std::set<std::string> &taken, size_t maxBytes)
{
    // Names are compared through nameKey, so "Orders" and "ORDERS" clash. With `maxBytes` 8 and
    // "customer" taken, base "customers" becomes "custom_2": the base is cut to make room for the
    // suffix, keeping at least one byte of it.
    std::string name = cutName(base, maxBytes);
    for (int n = 2; taken.count(nameKey(name)); ++n) {
        const std::string suffix = "_" + std::to_string(n);
        name = cutName(base, maxBytes ? (maxBytes > suffix.size() ? maxBytes - suffix.size() : 1) : 0) + suffix;
    }
    taken.insert(nameKey(name));
    return name;
}

// The name as UTF-8: a name in another encoding (a DOS disk's file name) is read as the locale's
// Cyrillic guess would read it.
std::string utf8Name(const std::string &name)
{
    // One byte that starts no UTF-8 sequence sends the whole name through conversion; when
    // guessCyrillic gives 0, code page 1252 is used.
    for (size_t i = 0; i < name.size();) {
        const size_t n = tables::codepage::utf8Length(name, i);
        if (n == 0) {
            const int guess = tables::codepage::guessCyrillic(name);
            return tables::codepage::toUtf8(name, guess ? guess : 1252);
        }
        i += n;
    }
    return name;
}

bool isTextColumn(const Column &c) { return c.type == SqlType::Varchar || c.type == SqlType::Text; }

// Whole and fraction digits of a plain decimal (sign dropped).
void digitCounts(const std::string &decimal, int &whole, int &fraction)
{
    // "-0.50" gives whole 0 and fraction 2, since a lone leading zero is no whole digit; "12"
    // gives 2 and 0. The text must not be empty.
    const size_t start = decimal[0] == '-' ? 1 : 0;
    const size_t dot = decimal.find('.');
    whole = int((dot == std::string::npos ? decimal.size() : dot) - start);
    fraction = dot == std::string::npos ? 0 : int(decimal.size() - dot - 1);
    if (whole == 1 && decimal[start] == '0')
        whole = 0;
}

// An optional sign, digits, and at most one dot among them.
bool plainDecimal(std::string_view s)
{
    // "+.5" passes; ".", "", "1.2.3" and "1e5" do not.
    if (!s.empty() && (s[0] == '-' || s[0] == '+'))
        s.remove_prefix(1);
    size_t digits = 0, dots = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++dots;
        else
            return false;
    }
    return digits > 0 && dots <= 1;
}

// `n` decimal digits of `value` written into `out` at `at` (the places are there).
void putDigits(std::string &out, size_t at, int n, int value)
{
    // Digits are written from the right, so 7 with `n` 2 gives "07" and digits above `n` are
    // dropped.
    for (int i = n - 1; i >= 0; --i, value /= 10)
        out[at + size_t(i)] = char('0' + value % 10);
}

// A plain decimal in the canonical text of its integer or numeric column, into `out` (emptied
// first); false where the column cannot hold it, with `why`.
bool decimalCell(const Column &column, std::string_view decimal, std::string &out, std::string &why)
{
    // The fit is judged on the canonical text, not on the input. For numeric(5,2) at most three
    // whole digits fit, so 1234.5 is refused; an integer column takes no fraction, and from_chars
    // then checks the 64-bit range, plus the 32-bit range for integer.
    const int scale = column.type == SqlType::Numeric ? column.decimals : 0;
    out.clear();
    canonical::appendNumericText(out, decimal, scale);
    int whole = 0, fraction = 0;
    digitCounts(out, whole, fraction);
    bool fits = fraction <= scale;
    if (column.type == SqlType::Numeric) {
        fits = fits && whole <= column.width - scale;
    } else if (fits) {
        int64_t n = 0;
        const auto res = std::from_chars(out.data(), out.data() + out.size(), n);
        fits = res.ec == std::errc() && res.ptr == out.data() + out.size() &&
               (column.type == SqlType::Bigint || (n >= INT32_MIN && n <= INT32_MAX));
    }
    if (!fits)
        why = "число " + out + " не помещается в столбец";
    return fits;
}

// Without trailing blanks and NULs, as the dBASE reader takes stored text.
std::string_view trimRight(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

// Without blanks and NULs on either side.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0'))
        s.remove_prefix(1);
    return trimRight(s);
}

// The stored digits of a dBASE number ("  -012.50") in the canonical text of its integer or
// numeric column, in one pass; false for anything but a plain decimal that fits the column
// with digits to spare (the general way decides those, and says what is wrong).
bool storedNumber(std::string_view t, const Column &column, std::string &out)
{
    // "-012.50" into numeric(9,2) gives whole "12", fraction "5" and the text "-12.50"; "12.00"
    // into an integer column gives "12". A second dot, a letter or a lone "." returns false.
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < t.size(); ++i) {
        // Only the first dot is recorded; a later one fails the digit test and returns false.
        if (t[i] == '.' && dot == std::string_view::npos)
            dot = i;
        else if (t[i] < '0' || t[i] > '9')
            return false;
    }
    std::string_view whole = t.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    if (whole.empty() && fraction.empty())
        return false;
    while (!whole.empty() && whole[0] == '0')
        whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    const int scale = column.type == SqlType::Numeric ? column.decimals : 0;
    if (int(fraction.size()) > scale)
        return false;
    // Integer and bigint use the nine and eighteen digits that always fit, so no range test is
    // needed here; a longer number goes the general way.
    const int room = column.type == SqlType::Numeric ? column.width - scale
                     : column.type == SqlType::Integer ? 9 : 18;
    if (int(whole.size()) > room)
        return false;
    out.clear();
    // A value that is all zeros loses its sign, so "-0.00" gives "0.00" as in the canonical text.
    if (negative && (!whole.empty() || !fraction.empty()))
        out += '-';
    if (whole.empty())
        out += '0';
    else
        out.append(whole);
    if (scale > 0) {
        out += '.';
        out.append(fraction);
        out.append(size_t(scale) - fraction.size(), '0');
    }
    return true;
}

// Eight digits YYYYMMDD of a date that is in the calendar (years 1 to 9999).
bool calendarDigits(std::string_view t)
{
    // Year 0, month 13 or day 0 fail; 29 February passes only in a leap year, and a year divisible
    // by 100 but not by 400 is none.
    if (t.size() != 8)
        return false;
    for (char c : t)
        if (c < '0' || c > '9')
            return false;
    const int y = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
    const int m = (t[4] - '0') * 10 + (t[5] - '0');
    const int d = (t[6] - '0') * 10 + (t[7] - '0');
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

} // namespace

// Only a dBASE field that is not nullable, whose column type matches its stored letter, gets the
// short path; None sends every value of the field to cellOf.
StoredKind storedKind(const Column &column, const tables::FieldDef &field, bool dbase)
{
    if (!dbase || field.nullable)
        return StoredKind::None;
    switch (field.nativeType) {
    case 'C':
        return column.type == SqlType::Varchar || column.type == SqlType::Text ? StoredKind::Character
                                                                                : StoredKind::None;
    case 'N':
    case 'F':
        return column.type == SqlType::Integer || column.type == SqlType::Bigint ||
                       (column.type == SqlType::Numeric && column.width > 0)
                   ? StoredKind::Number
                   : StoredKind::None;
    case 'D': return column.type == SqlType::Date ? StoredKind::Date : StoredKind::None;
    case 'L': return column.type == SqlType::Boolean ? StoredKind::Logical : StoredKind::None;
    default: return StoredKind::None;
    }
}

// `out` is the cell's own text, so after false the text may be overwritten and `null` left as it
// was; the caller must make the cell again the general way.
bool storedCell(StoredKind kind, const Column &column, std::string_view stored, int codePage, Cell &cell)
{
    std::string &out = cell.text;
    switch (kind) {
    case StoredKind::Character: {
        // A field of blanks becomes NULL, so an empty string is never stored.
        const std::string_view t = trimRight(stored);
        if (t.empty()) {
            cell.null = true;
            out.clear();
            return true;
        }
        out.clear();
        tables::codepage::appendUtf8(out, t, codePage);
        // Varchar loses trailing blanks after conversion too, as cellOf does, so both paths give
        // the same text.
        if (column.type == SqlType::Varchar)
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
        // Text holding a NUL is left to cellOf, which names it.
        if (out.find('\0') != std::string::npos)
            return false;
        cell.null = false;
        return true;
    }
    case StoredKind::Number: {
        const std::string_view t = trim(stored);
        if (t.empty()) {
            cell.null = true;
            out.clear();
            return true;
        }
        if (!storedNumber(t, column, out))
            return false;
        cell.null = false;
        return true;
    }
    case StoredKind::Date: {
        const std::string_view t = trim(stored);
        // A blank date or one of zeros only is NULL; other text must be eight digits of a calendar
        // date.
        if (t.empty() || t.find_first_not_of('0') == std::string_view::npos) {
            cell.null = true;
            out.clear();
            return true;
        }
        if (!calendarDigits(t))
            return false;
        // YYYYMMDD becomes the ISO form YYYY-MM-DD.
        out.assign(t.data(), 4);
        out += '-';
        out.append(t.data() + 4, 2);
        out += '-';
        out.append(t.data() + 6, 2);
        cell.null = false;
        return true;
    }
    case StoredKind::Logical: {
        // T, t, Y, y are true and F, f, N, n false; any other byte, a blank among them, is NULL,
        // so this case never returns false.
        const char c = stored.empty() ? ' ' : stored[0];
        const bool yes = c == 'T' || c == 't' || c == 'Y' || c == 'y';
        cell.null = !yes && c != 'F' && c != 'f' && c != 'N' && c != 'n';
        out.assign(cell.null ? "" : yes ? "t" : "f");
        return true;
    }
    case StoredKind::None: break;
    }
    return false;
}

std::string cutName(const std::string &name, size_t maxBytes)
{
    // The cut ends on a UTF-8 boundary: "ёлка" at 3 bytes keeps "ё", since "л" would end at byte
    // 4. A byte that starts no sequence counts as one byte.
    if (maxBytes == 0 || name.size() <= maxBytes)
        return name;
    size_t end = 0;
    for (size_t i = 0; i < maxBytes;) {
        const size_t n = std::max<size_t>(1, tables::codepage::utf8Length(name, i));
        if (i + n > maxBytes)
            break;
        i += n;
        end = i;
    }
    return name.substr(0, end);
}

Column columnOf(const tables::FieldInfo &field, const std::string &format)
{
    Column c;
    c.name = field.name;
    // Only dBASE fields are typed by their stored letter here; every other format goes by the
    // reader's field type alone.
    const char letter = isDbase(format) && !field.nativeCode.empty() ? field.nativeCode[0] : 0;
    if (letter == 'N' || letter == 'F') {
        Column d = digitsColumn(field.width, field.decimals);
        d.name = c.name;
        return d;
    }
    if (letter == '^' && field.type == tables::ftFloat) { // Harbour's row version: 64 bits
        c.type = SqlType::Bigint;
        return c;
    }
    switch (field.type) {
    case tables::ftString:
        c.type = SqlType::Varchar;
        // A varchar length is at least 1, even for a field of width 0.
        c.width = std::max(field.width, 1);
        break;
    case tables::ftSmallint:
    case tables::ftWord:
    case tables::ftInteger:
        // A width above 4 gives bigint, 4 or less integer.
        c.type = field.width > 4 ? SqlType::Bigint : SqlType::Integer;
        break;
    case tables::ftAutoInc:
        c.type = field.width > 4 ? SqlType::Bigint : SqlType::Integer;
        c.identity = true;
        break;
    case tables::ftFloat:
        c.type = SqlType::Double;
        break;
    case tables::ftCurrency:
        if (isDbase(format)) { // Visual FoxPro: a 64-bit count of ten-thousandths
            c.type = SqlType::Numeric;
            c.width = 19;
            c.decimals = 4;
        } else { // Paradox money is a double on the disk: its exact decimal, any scale
            c.type = SqlType::Numeric;
            // Width 0 marks a numeric of any precision and scale; cellOf and storedKind treat it
            // apart.
            c.width = 0;
        }
        break;
    case tables::ftBCD:
        c.type = SqlType::Numeric;
        c.width = 32;
        // The scale is kept within 0..32, the precision given to BCD.
        c.decimals = std::clamp(field.decimals, 0, 32);
        break;
    case tables::ftDate: c.type = SqlType::Date; break;
    case tables::ftTime: c.type = SqlType::Time; break;
    case tables::ftDateTime: c.type = SqlType::Timestamp; break;
    case tables::ftBoolean: c.type = SqlType::Boolean; break;
    case tables::ftMemo:
        c.type = field.binary ? SqlType::Bytes : SqlType::Text;
        break;
    case tables::ftFmtMemo:
    case tables::ftBlob:
    case tables::ftBytes:
    case tables::ftVarBytes:
    case tables::ftGraphic:
    case tables::ftParadoxOle:
    case tables::ftDBaseOle:
    case tables::ftTypedBinary:
        c.type = SqlType::Bytes;
        break;
    default:
        c.type = SqlType::Text;
    }
    // A field the reader marks as auto-increment is an identity too, but only where its type is
    // integer or bigint.
    if (field.autoIncrement && (c.type == SqlType::Integer || c.type == SqlType::Bigint))
        c.identity = true;
    return c;
}

SourcePlan planColumns(const tables::TableInfo &info, size_t maxNameBytes)
{
    // `infos` points into `info.fields`, so `info` must outlive the plan.
    SourcePlan plan;
    std::set<std::string> taken;
    int position = 0;
    for (const tables::FieldInfo &f : info.fields) {
        if (f.system)
            continue;
        Column c = columnOf(f, info.format);
        // An unnamed field is named by its place among the kept fields: the third kept field is
        // "field_3".
        std::string base = c.name.empty() ? "field_" + std::to_string(position + 1) : c.name;
        c.name = uniqueName(base, taken, maxNameBytes);
        // A name changed by a clash or a cut is told in the plan's notes.
        if (c.name != f.name)
            plan.notes.push_back("поле «" + f.name + "» записано в столбец «" + c.name + "»");
        plan.table.columns.push_back(c);
        plan.fields.push_back(position++);
        plan.infos.push_back(&f);
    }
    return plan;
}

std::vector<std::string> tableNames(const std::vector<std::string> &paths, const std::vector<std::string> &reserved,
                                    size_t maxNameBytes)
{
    // Names start from the file stems as UTF-8 and, where they clash, take the folder's last name
    // before them, then the extension after. a/orders.dbf and b/orders.dbf become "a_orders" and
    // "b_orders"; orders.dbf and orders.db in one folder become "orders_dbf" and "orders_db"; what
    // still clashes gets "_2" and up.
    const size_t n = paths.size();
    std::vector<tables::PathParts> parts;
    for (const std::string &p : paths)
        parts.push_back(tables::splitPath(p, tables::nativePathStyle));
    std::vector<std::string> names(n);
    std::map<std::string, int> count;
    std::map<std::string, std::set<std::string>> folders; // of each shared name
    for (size_t i = 0; i < n; ++i) {
        names[i] = utf8Name(parts[i].stem);
        // Clashes are counted on the lower-case name as cut to the limit, since names distinct
        // only past the cut become one.
        const std::string key = nameKey(cutName(names[i], maxNameBytes));
        ++count[key];
        folders[key].insert(parts[i].folder);
    }
    for (const std::string &r : reserved)
        count[nameKey(r)] += 2;
    // Shared names: first the folder's name before, then the extension after.
    for (int step = 0; step < 2; ++step) {
        std::vector<std::string> next = names;
        for (size_t i = 0; i < n; ++i) {
            const std::string key = nameKey(cutName(names[i], maxNameBytes));
            if (count[key] < 2)
                continue;
            if (step == 0) {
                // With a single folder and only two files, a folder prefix would not tell them
                // apart; a count of 3 or more, a reserved name among them, still takes it.
                if (folders[key].size() < 2 && count[key] < 3)
                    continue; // one folder: its name would not tell them apart
                std::string folder = parts[i].folder;
                // Trailing separators go, so splitPath yields the last folder's name rather than
                // an empty one.
                while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
                    folder.pop_back();
                const std::string last = utf8Name(tables::splitPath(folder, tables::nativePathStyle).name);
                // A path with no folder, or ".", adds no prefix.
                if (!last.empty() && last != ".")
                    next[i] = last + "_" + names[i];
            } else if (!parts[i].extension.empty()) {
                // The extension's first character, its dot, is dropped.
                next[i] = names[i] + "_" + parts[i].extension.substr(1);
            }
        }
        names = next;
        // Counts are made again from the new names, so step 1 renames only what step 0 left
        // shared.
        count.clear();
        for (const std::string &name : names)
            ++count[nameKey(cutName(name, maxNameBytes))];
        for (const std::string &r : reserved)
            count[nameKey(r)] += 2;
    }
    std::set<std::string> taken;
    // The final pass counts reserved names as taken, so no table takes one.
    for (const std::string &r : reserved)
        taken.insert(nameKey(r));
    for (std::string &name : names)
        name = uniqueName(name, taken, maxNameBytes);
    return names;
}

std::string dateText(int64_t day)
{
    // Day 1 is 0001-01-01 and day 3652059 is 9999-12-31; anything outside gives empty text, which
    // cellOf refuses.
    if (day < 1 || day > 3652059)
        return {};
    // Civil date from days since 0000-03-01 (Howard Hinnant's algorithm), day 1 = 0001-01-01.
    const int64_t z = day + 305; // 0001-01-01 is day 306 counted from 0000-03-01
    // Day 1: z 306, era 0, yoe 0, doy 306, mp 10, so d 1, m 1, y 1, giving "0001-01-01".
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    const int y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
    std::string out = "0000-00-00";
    putDigits(out, 0, 4, y);
    putDigits(out, 5, 2, m);
    putDigits(out, 8, 2, d);
    return out;
}

std::string timeOfDayText(int64_t ms)
{
    if (ms < 0 || ms >= tables::kDayMs)
        return {};
    // 45296789 ms gives "12:34:56.789"; a whole second gives no fraction, as in "12:34:56".
    const int f = int(ms % 1000);
    std::string out = f ? "00:00:00.000" : "00:00:00";
    putDigits(out, 0, 2, int(ms / 3600000));
    putDigits(out, 3, 2, int(ms / 60000 % 60));
    putDigits(out, 6, 2, int(ms / 1000 % 60));
    if (f)
        putDigits(out, 9, 3, f);
    return out;
}

std::optional<Cell> cellOf(const Column &column, tables::Value value, const std::string &exact,
                           std::string &why)
{
    using K = tables::Value::Kind;
    // `value` is taken by value so its text can be moved into the cell. A NULL gives a NULL cell;
    // a value the reader could not get fails with the reader's message, or a general one when it
    // gave none.
    if (value.kind == K::Null)
        return Cell::none();
    if (value.kind == K::Missing) {
        why = value.text.empty() ? "значение не читается" : value.text;
        return std::nullopt;
    }
    const auto misfit = [&](const std::string &what) -> std::optional<Cell> {
        why = what;
        return std::nullopt;
    };
    switch (column.type) {
    case SqlType::Text:
    case SqlType::Varchar: {
        std::string text;
        if (value.kind == K::Text || value.kind == K::Memo) {
            // Text and memo values are taken whole; other kinds are written in the reader's
            // neutral form.
            text = std::move(value.text);
        } else if (!tables::appendNeutral(text, value)) {
            return misfit("значение не читается");
        }
        if (column.type == SqlType::Varchar) {
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
        }
        if (text.find('\0') != std::string::npos)
            return misfit("в тексте есть нулевые байты");
        return Cell::of(std::move(text));
    }
    case SqlType::Integer:
    case SqlType::Bigint:
    case SqlType::Numeric: {
        // Width 0 takes only numbers and currency, as a fixed decimal of any scale; text with an
        // "n" or "i", which no finite decimal holds, is refused.
        if (column.type == SqlType::Numeric && column.width == 0) {
            if (value.kind != K::Number && value.kind != K::Currency)
                return misfit("не число");
            std::string decimal = canonical::ofDoubleFixed(value.number);
            if (decimal.find_first_of("ni") != std::string::npos)
                return misfit("число «" + decimal + "» не записать");
            return Cell::of(canonical::numericText(decimal, 0));
        }
        std::string decimal;
        // The source of the digits goes in order: an integer value, the exact text the caller
        // read, BCD digits in text, then a double, refused when its shortest text has an exponent.
        if (value.kind == K::Integer) {
            decimal = std::to_string(value.integer);
        } else if (!exact.empty()) {
            decimal = exact;
        } else if (value.kind == K::Text && column.type == SqlType::Numeric) { // BCD digits
            decimal = value.text;
        } else if (value.kind == K::Number || value.kind == K::Currency) {
            decimal = canonical::ofDouble(value.number);
            if (decimal.find_first_of("eEni") != std::string::npos)
                return misfit("число «" + decimal + "» не записать без потерь");
        } else {
            std::string shown;
            tables::appendNeutral(shown, value);
            return misfit("«" + shown + "» -- не число");
        }
        if (!plainDecimal(decimal)) {
            std::string shown;
            tables::appendNeutral(shown, value);
            return misfit("«" + shown + "» -- не число");
        }
        // decimalCell sets `why` itself when the number does not fit.
        Cell cell = Cell::of({});
        if (!decimalCell(column, decimal, cell.text, why))
            return std::nullopt;
        return cell;
    }
    case SqlType::Double:
        if (value.kind == K::Number || value.kind == K::Currency)
            return Cell::of(canonical::ofDouble(value.number));
        if (value.kind == K::Integer)
            return Cell::of(canonical::ofDouble(double(value.integer)));
        return misfit("«" + value.text + "» -- не число");
    case SqlType::Date: {
        // Only a date value is taken; text is named in the message, any other kind or a day out of
        // range gets the range message.
        const std::string text = value.kind == K::Date ? dateText(value.integer) : std::string();
        if (text.empty())
            return misfit(value.kind == K::Text ? "«" + value.text + "» -- не дата" : "дата вне 0001..9999 годов");
        return Cell::of(text);
    }
    case SqlType::Time: {
        const std::string text = value.kind == K::Time ? timeOfDayText(value.integer) : std::string();
        if (text.empty())
            return misfit("неверное время");
        return Cell::of(text);
    }
    case SqlType::Timestamp: {
        // A timestamp value carries its day in `integer` and its time of day in `ms`; both must
        // convert.
        const std::string date = value.kind == K::DateTime ? dateText(value.integer) : std::string();
        const std::string time = value.kind == K::DateTime ? timeOfDayText(value.ms) : std::string();
        if (date.empty() || time.empty())
            return misfit("неверные дата и время");
        return Cell::of(date + " " + time);
    }
    case SqlType::Boolean:
        if (value.kind != K::Boolean)
            return misfit("не логическое значение");
        return Cell::of(value.integer ? "t" : "f");
    case SqlType::Bytes:
        // A binary value whose bytes read differ from its stated size is refused; any other kind's
        // text is stored as bytes.
        if (value.kind == K::Binary && int64_t(value.text.size()) != value.size)
            return misfit("байты значения не прочитаны");
        return Cell::of(std::move(value.text));
    }
    // A type not listed in the switch gives a NULL cell.
    return Cell::none();
}

std::vector<std::string> keyColumns(const std::string &expression, const SourcePlan &plan)
{
    std::vector<std::string> columns;
    size_t start = 0;
    // "LAST + FIRST" splits at each '+', each part trimmed of blanks and tabs and matched to a
    // source field name by ASCII case. One part that names no field, an empty one after a trailing
    // '+' among them, makes the whole key empty.
    while (start <= expression.size()) {
        size_t plus = expression.find('+', start);
        if (plus == std::string::npos)
            plus = expression.size();
        std::string part = expression.substr(start, plus - start);
        part.erase(0, part.find_first_not_of(" \t"));
        part.erase(part.find_last_not_of(" \t") + 1);
        int found = -1;
        for (size_t i = 0; i < plan.table.columns.size(); ++i) {
            // The match is against the source field names in `infos`, but the result holds the SQL
            // column names, which may have been renamed.
            if (tables::asciiUpper(plan.infos[i]->name) == tables::asciiUpper(part)) {
                found = int(i);
                break;
            }
        }
        if (found < 0)
            return {};
        columns.push_back(plan.table.columns[size_t(found)].name);
        start = plus + 1;
        if (plus == expression.size())
            break;
    }
    // A sum of numbers or dates is a value, not a list of fields.
    if (columns.size() > 1) {
        for (const std::string &name : columns) {
            const auto c = std::find_if(plan.table.columns.begin(), plan.table.columns.end(),
                                        [&name](const Column &x) { return x.name == name; });
            // The find always succeeds, since each name came from `plan.table.columns`.
            if (!isTextColumn(*c))
                return {};
        }
    }
    return columns;
}

} // namespace dbexport
