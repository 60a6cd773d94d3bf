// The pieces of the SQLite target below its class; see sqlite_p.h.
#include "dbexport/sqlite_p.h"

#include "dbexport/canonical.h"
#include "dbexport/pgdialect.h"
#include "tables/file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#else
#include <process.h>
#endif

namespace dbexport::sqlite {

namespace fs = std::filesystem;


int processId()
{
#ifdef _WIN32
    return _getpid();
#else
    return int(getpid());
#endif
}

// A process of that id is running (a new file of a live run is left alone).
bool running(int pid)
{
#ifdef _WIN32
    (void)pid;
    return true;
#else
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno != ESRCH);
#endif
}

// The new files killed runs left beside `path` ("NAME.zorvik-PID.part" of processes gone).
void removeLeftovers(const std::string &path)
{
    const tables::PathParts parts = tables::splitPath(path);
    const std::string prefix = parts.name + kPartInfix;
    std::error_code ec;
    const fs::path folder = tables::fsPath(parts.folder.empty() ? "." : parts.folder);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = tables::utf8Path(it->path().filename());
        if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 5, 5, kPartSuffix) != 0)
            continue;
        int pid = 0;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 5);
        if (!parseWhole(digits, pid) || running(pid))
            continue;
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The double nearest to a plain decimal of at most 15 digits ("-12.50"): its digits as an
// integer, divided by the power of ten of its decimals (both exact, so the quotient is rounded
// once, to the nearest). False for other text.
bool exactDouble(std::string_view t, double &out)
{
    size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
    int64_t n = 0;
    int digits = 0, decimals = -1;
    for (; i < t.size(); ++i) {
        if (t[i] == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (t[i] < '0' || t[i] > '9' || ++digits > kRealDigits)
            return false;
        n = n * 10 + (t[i] - '0');
        if (decimals >= 0)
            ++decimals;
    }
    if (digits == 0)
        return false;
    out = double(n) / kPowersOfTen[std::max(decimals, 0)];
    if (t[0] == '-')
        out = -out;
    return true;
}

std::string declared(const Column &c)
{
    switch (c.type) {
    case SqlType::Text: return "TEXT";
    case SqlType::Varchar: return "VARCHAR(" + std::to_string(c.width) + ")";
    case SqlType::Integer: return "INTEGER";
    case SqlType::Bigint: return "BIGINT";
    case SqlType::Numeric:
        if (c.width == 0)
            return "NUMERIC";
        // A double holds 15 digits: wider numbers are kept as their exact decimal text.
        return std::string(c.width > kRealDigits ? "DECIMAL_TEXT(" : "NUMERIC(") + std::to_string(c.width) + "," +
               std::to_string(c.decimals) + ")";
    case SqlType::Double: return "DOUBLE";
    case SqlType::Date: return "DATE";
    case SqlType::Time: return "TIME";
    case SqlType::Timestamp: return "TIMESTAMP";
    case SqlType::Boolean: return "BOOLEAN";
    case SqlType::Bytes: return "BLOB";
    }
    return "TEXT";
}

std::string columnList(const TablePlan &t)
{
    std::string out;
    for (const Column &c : t.columns)
        out += (out.empty() ? "" : ", ") + pg::quoteIdent(c.name);
    return out;
}

// A double that is a decimal of at most 15 digits with `decimals` of them after the dot, as that
// decimal (the text its shortest form gives at those decimals); false for any other double.
bool fixedDecimals(double value, int decimals, std::string &out)
{
    if (decimals < 0 || decimals > 15 || !(std::fabs(value) < 1e15))
        return false;
    const double scaled = std::nearbyint(value * kPowersOfTen[decimals]);
    if (!(std::fabs(scaled) < 1e15) || scaled / kPowersOfTen[decimals] != value)
        return false;
    const int64_t n = int64_t(scaled);
    uint64_t magnitude = n < 0 ? uint64_t(-n) : uint64_t(n);
    char buffer[32];
    char *p = buffer + sizeof buffer;
    for (int k = 0; k < decimals; ++k, magnitude /= 10)
        *--p = char('0' + magnitude % 10);
    if (decimals > 0)
        *--p = '.';
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (n < 0)
        *--p = '-';
    out.assign(p, buffer + sizeof buffer);
    return true;
}

// A column of a row read back, in the canonical text of its type. Text is put into the cell's
// own string (read back row after row into the same cells, without allocating each time).
Cell readCell(sqlite3_stmt *st, int i, const Column &c);

void readCellInto(sqlite3_stmt *st, int i, const Column &c, Cell &out)
{
    // Text columns hold text (or NULL) alone: their bytes without asking the kind first.
    if (c.type == SqlType::Varchar || c.type == SqlType::Text) {
        const unsigned char *p = sqlite3_column_text(st, i);
        out.null = p == nullptr;
        if (p)
            out.text.assign(reinterpret_cast<const char *>(p), size_t(sqlite3_column_bytes(st, i)));
        else
            out.text.clear();
        if (p || sqlite3_column_type(st, i) == SQLITE_NULL)
            return;
    }
    const int kind = sqlite3_column_type(st, i);
    if (kind == SQLITE_NULL) {
        out.null = true;
        out.text.clear();
        return;
    }
    if (kind == SQLITE_BLOB || (kind == SQLITE_TEXT && c.type != SqlType::Numeric && c.type != SqlType::Double &&
                                c.type != SqlType::Boolean)) {
        const void *p = kind == SQLITE_BLOB ? sqlite3_column_blob(st, i) : sqlite3_column_text(st, i);
        const int n = sqlite3_column_bytes(st, i);
        out.null = false;
        out.text.assign(p ? static_cast<const char *>(p) : "", size_t(n));
        return;
    }
    if (kind == SQLITE_INTEGER && c.type != SqlType::Double) {
        const int64_t v = sqlite3_column_int64(st, i);
        out.null = false;
        if (c.type == SqlType::Boolean) {
            out.text.assign(v ? "t" : "f");
            return;
        }
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        out.text.assign(buffer, end);
        // A numeric value with nothing after the dot: its integer with the declared decimals.
        if (c.type == SqlType::Numeric && c.width > 0 && c.decimals > 0) {
            out.text += '.';
            out.text.append(size_t(c.decimals), '0');
        }
        if (c.type == SqlType::Integer || c.type == SqlType::Bigint || c.type == SqlType::Numeric)
            return;
    }
    if (kind == SQLITE_FLOAT && c.type == SqlType::Numeric && c.width > 0 &&
        fixedDecimals(sqlite3_column_double(st, i), c.decimals, out.text)) {
        out.null = false;
        return;
    }
    out = readCell(st, i, c);
}

Cell readCell(sqlite3_stmt *st, int i, const Column &c)
{
    const int kind = sqlite3_column_type(st, i);
    if (kind == SQLITE_NULL)
        return Cell::none();
    if (kind == SQLITE_BLOB) {
        const void *p = sqlite3_column_blob(st, i);
        const int n = sqlite3_column_bytes(st, i);
        return Cell::of(p ? std::string(static_cast<const char *>(p), size_t(n)) : std::string());
    }
    if (kind == SQLITE_INTEGER && (c.type == SqlType::Integer || c.type == SqlType::Bigint)) {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, sqlite3_column_int64(st, i)).ptr;
        return Cell::of(std::string(buffer, end));
    }
    const auto text = [&] {
        const unsigned char *p = sqlite3_column_text(st, i);
        const int n = sqlite3_column_bytes(st, i);
        return std::string(reinterpret_cast<const char *>(p), size_t(n));
    };
    switch (c.type) {
    case SqlType::Numeric:
        if (kind == SQLITE_FLOAT) {
            // Numeric affinity kept the value as a double: its shortest text (the decimal it was
            // given, where that had at most 15 digits), at the declared decimals.
            const double value = sqlite3_column_double(st, i);
            if (c.width == 0) // no declared scale: the double's own decimal
                return Cell::of(canonical::numericText(canonical::ofDoubleFixed(value), 0));
            std::string t = canonical::ofDouble(value);
            if (t.find_first_of("eEni") != std::string::npos) {
                char buffer[512];
                std::snprintf(buffer, sizeof buffer, "%.*f", c.decimals, value);
                t = buffer;
            }
            return Cell::of(canonical::numericText(t, c.decimals));
        }
        return Cell::of(canonical::numericText(text(), c.decimals));
    case SqlType::Double:
        if (kind == SQLITE_FLOAT || kind == SQLITE_INTEGER)
            return Cell::of(canonical::ofDouble(sqlite3_column_double(st, i)));
        return Cell::of(text());
    case SqlType::Boolean:
        if (kind == SQLITE_INTEGER)
            return Cell::of(sqlite3_column_int64(st, i) ? "t" : "f");
        return Cell::of(text());
    case SqlType::Bytes: return Cell::of(text());
    default: return Cell::of(text());
    }
}

} // namespace dbexport::sqlite
