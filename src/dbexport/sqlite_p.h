#pragma once
// The pieces of the SQLite target below its class (sqlite.cpp): the declared types, the cells of
// a row read back in the canonical text, and the new files a killed run left behind.
#include "dbexport/target.h"
#include "tables/error.h"

#include <sqlite3.h>

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

namespace dbexport::sqlite {

// The new file of a run beside its target: "NAME.zorvik-PID.part".
inline constexpr const char *kPartInfix = ".zorvik-";
inline constexpr const char *kPartSuffix = ".part";
// The decimal digits a double keeps exactly: a number declared wider is kept as text.
inline constexpr int kRealDigits = 15;

// All of `text` read as a number of v's type; false when any of it is not part of the number.
template <typename T>
bool parseWhole(std::string_view text, T &v)
{
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

int processId();
bool running(int pid);
void removeLeftovers(const std::string &path);
bool exactDouble(std::string_view t, double &out);
std::string declared(const Column &c);
std::string columnList(const TablePlan &t);
bool fixedDecimals(double value, int decimals, std::string &out);
void readCellInto(sqlite3_stmt *st, int i, const Column &c, Cell &out);
Cell readCell(sqlite3_stmt *st, int i, const Column &c);

class SqliteRows final : public RowReader {
public:
    SqliteRows(sqlite3_stmt *st, const TablePlan &t) : st_(st), table_(t) {}
    ~SqliteRows() override { sqlite3_finalize(st_); }
    bool next(Row &row) override
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_DONE)
            return false;
        if (rc != SQLITE_ROW)
            throw tables::Error("SQLite: " + std::string(sqlite3_errstr(rc)));
        row.resize(table_.columns.size());
        for (size_t i = 0; i < row.size(); ++i)
            readCellInto(st_, int(i), table_.columns[i], row[i]);
        return true;
    }

private:
    sqlite3_stmt *st_;
    TablePlan table_;
};

} // namespace dbexport::sqlite
