#include "dbexport/sqlite.h"
#include "dbexport/sqlite_p.h"

#include "dbexport/canonical.h"
#include "dbexport/pgdialect.h"
#include "tables/error.h"
#include "tables/file.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#else
#include <process.h>
#endif

namespace dbexport {

namespace {

namespace fs = std::filesystem;

using namespace sqlite;


class SqliteTarget final : public Target {
public:
    explicit SqliteTarget(const std::string &path) : path_(path)
    {
        try {
            start();
        } catch (...) {
            close();
            throw;
        }
    }

    ~SqliteTarget() override { close(); }

private:
    void start()
    {
        removeLeftovers(path_);
        const std::string &path = path_;
        // The file the new one replaces: where a link at `path` leads.
        std::error_code ec;
        target_ = path;
        if (fs::is_symlink(tables::fsPath(path), ec)) {
            const fs::path to = fs::canonical(tables::fsPath(path), ec);
            if (!ec)
                target_ = tables::utf8Path(to);
        }
        const bool old = fs::exists(tables::fsPath(target_), ec);
        if (old && !fs::is_regular_file(tables::fsPath(target_), ec))
            fail("это не файл");
        std::string why;
        for (int n = 0; n < 100 && temp_.empty(); ++n) {
            const std::string candidate = target_ + kPartInfix + std::to_string(processId()) +
                                          (n ? "-" + std::to_string(n) : "") + kPartSuffix;
            if (tables::File::createNew(candidate, why))
                temp_ = candidate;
            else if (!why.empty())
                fail("не удаётся записать: " + why);
        }
        if (temp_.empty())
            fail("не удаётся записать");
        // One thread uses the connection: no locking inside SQLite.
        if (sqlite3_open_v2(temp_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            failDb("не удаётся записать");
        // A name in double quotes read is a column, never a string constant (which SQLite would
        // take it for where no column has that name). The schema of a database copied in is
        // left as SQLite reads it.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        if (old)
            copyOld();
        exec("PRAGMA journal_mode=OFF");
        exec("PRAGMA synchronous=OFF");
        // The rules of the tables are in their CREATE TABLE; rows that break them are loaded all
        // the same and named afterwards (addConstraint).
        exec("PRAGMA ignore_check_constraints=ON");
        exec("PRAGMA foreign_keys=OFF");
        exec("BEGIN");
    }

    void close()
    {
        finalizeInserts();
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
        if (!temp_.empty()) {
            std::error_code ignored;
            fs::remove(tables::fsPath(temp_), ignored);
            temp_.clear();
        }
    }

public:
    size_t maxNameBytes() const override { return 0; }

    std::vector<std::string> existing(const std::vector<std::string> &tables) override
    {
        std::vector<std::string> found;
        sqlite3_stmt *st = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
        for (const std::string &t : tables) {
            sqlite3_bind_text(st, 1, t.data(), int(t.size()), SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW)
                found.push_back(t);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        return found;
    }

    void drop(const std::string &table) override { exec("DROP TABLE " + pg::quoteIdent(table)); }

    void createTable(const TablePlan &table) override
    {
        exec(createSql(table, {}, table.name));
        finalizeInserts();
        columns_ = table.columns;
        const std::string into = "INSERT INTO " + pg::quoteIdent(table.name) + " VALUES ";
        std::string values = "(";
        for (size_t i = 0; i < table.columns.size(); ++i)
            values += i ? ", ?" : "?";
        values += ")";
        insert_ = prepare(into + values);
        // Rows go in batches, one statement for many: the statement's own cost is paid once.
        const size_t limit = size_t(std::max(1, sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1)));
        batchRows_ = columns_.empty() ? 1 : std::clamp<size_t>(limit / columns_.size(), 1, kBatchRows);
        if (batchRows_ > 1) {
            std::string sql = into;
            for (size_t r = 0; r < batchRows_; ++r)
                sql += (r ? ", " : "") + values;
            batch_ = prepare(sql);
        }
        pending_.resize(batchRows_);
        pendingRows_ = 0;
    }

    void append(const Row &row) override
    {
        if (batchRows_ <= 1) {
            insertRow(insert_, row, 1);
            stepInsert(insert_);
            return;
        }
        // Kept in strings of our own until the batch goes (the statement binds them in place).
        Row &kept = pending_[pendingRows_++];
        kept.resize(row.size());
        for (size_t i = 0; i < row.size(); ++i) {
            kept[i].null = row[i].null;
            kept[i].text.assign(row[i].text);
        }
        if (pendingRows_ < batchRows_)
            return;
        int at = 1;
        for (const Row &r : pending_)
            at = insertRow(batch_, r, at);
        pendingRows_ = 0;
        stepInsert(batch_);
    }

    void endRows() override
    {
        for (size_t r = 0; r < pendingRows_; ++r) {
            insertRow(insert_, pending_[r], 1);
            stepInsert(insert_);
        }
        pendingRows_ = 0;
        finalizeInserts();
    }

    // SQLite makes a primary key only with its table: the table is made again with the key and
    // the rows copied over in their order.
    // Without a rollback journal a statement that fails half-way cannot be undone (a failed
    // CREATE UNIQUE INDEX leaves its name behind): the data is checked first, and the key or
    // index is made only where it will hold.
    bool addPrimaryKey(const TablePlan &table, const std::vector<std::string> &columns) override
    {
        if (breaks(table, columns, true))
            return false;
        remake(table, columns, "\x1fkeyed");
        return true;
    }

    bool addIndex(const TablePlan &table, const Index &index) override
    {
        if (index.unique && breaks(table, index.columns, false))
            return false;
        std::string sql = std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " +
                          pg::quoteIdent(index.name) + " ON " + pg::quoteIdent(table.name) + " (";
        for (size_t i = 0; i < index.columns.size(); ++i) {
            sql += (i ? ", " : "") + pg::quoteIdent(index.columns[i]);
            if (i < index.descending.size() && index.descending[i])
                sql += " DESC";
        }
        exec(sql + ")");
        return true;
    }

    // CHECK and FOREIGN KEY are in the table since CREATE TABLE: here the rows that break them are
    // counted. A NOT NULL the rows keep makes the table again with it (SQLite cannot add one);
    // one they break is not made.
    Made addConstraint(const TablePlan &table, const Constraint &c) override
    {
        Made made;
        sqlite3_stmt *st = nullptr;
        const std::string sql = "SELECT rowid FROM " + pg::quoteIdent(table.name) + " WHERE " +
                                pg::breachSql(table, c, pg::quoteIdent(table.name), pg::quoteIdent(c.master), true) +
                                " ORDER BY rowid";
        if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            // A master that is not in the file: the rule is declared, the rows not checked.
            made.state = c.kind == Constraint::NotNull ? Made::NotMade : Made::Broken;
            made.rows = -1;
            made.why = sqlite3_errmsg(db_);
            sqlite3_finalize(st);
            return made;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            if (made.rows++ < 5)
                made.first.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            failDb("не удаётся записать");
        if (c.kind != Constraint::NotNull) {
            made.state = made.rows ? Made::Broken : Made::Valid;
            return made;
        }
        if (made.rows) {
            made.state = Made::NotMade;
            return made;
        }
        notNull_[table.name].insert(c.columns.at(0));
        remake(table, {}, "\x1frequired");
        return made;
    }

    // SQLite has no sequences: a trigger gives a row inserted without a value the largest one
    // plus one.
    void continueIdentity(const TablePlan &table, const Column &column) override
    {
        const std::string t = pg::quoteIdent(table.name), c = pg::quoteIdent(column.name);
        exec("CREATE TRIGGER " + pg::quoteIdent(table.name + "_" + column.name + "_next") + " AFTER INSERT ON " + t +
             " WHEN new." + c + " IS NULL BEGIN UPDATE " + t + " SET " + c + " = (SELECT coalesce(max(" + c +
             "), 0) + 1 FROM " + t + ") WHERE rowid = new.rowid; END");
    }

    std::unique_ptr<RowReader> readBack(const TablePlan &table) override
    {
        sqlite3_stmt *st =
            prepare("SELECT " + columnList(table) + " FROM " + pg::quoteIdent(table.name) + " ORDER BY rowid");
        return std::make_unique<SqliteRows>(st, table);
    }

    std::string typeName(const Column &column) const override { return declared(column); }

    void commit() override
    {
        exec("COMMIT");
        if (sqlite3_close(db_) != SQLITE_OK)
            failDb("не удаётся записать");
        db_ = nullptr;
        {
            tables::File written(temp_, tables::File::ReadWrite);
            written.reportAs(path_, "не удаётся записать");
            written.sync();
        }
        std::error_code ec;
        const fs::path to = tables::fsPath(target_);
        const fs::perms kept = fs::status(to, ec).permissions();
        if (!ec)
            fs::permissions(tables::fsPath(temp_), kept, ec);
        fs::rename(tables::fsPath(temp_), to, ec);
        if (ec)
            fail("не удаётся записать: " + tables::systemErrorText(ec.value()));
        temp_.clear();
#ifndef _WIN32
        // The rename itself on the disk.
        try {
            tables::File folder(tables::splitPath(target_).folder.empty() ? "." : tables::splitPath(target_).folder,
                                tables::File::ReadOnly);
            folder.sync();
        } catch (const tables::Error &) {
        }
#endif
    }

private:
    // SQLite cannot add a key or a NOT NULL to a table: the table is made again as its plan now
    // declares it (with `key` as its primary key), its rows copied over in their order.
    void remake(const TablePlan &table, const std::vector<std::string> &key, const std::string &suffix)
    {
        const std::string temp = table.name + suffix;
        exec(createSql(table, key, temp));
        exec("INSERT INTO " + pg::quoteIdent(temp) + " SELECT " + columnList(table) + " FROM " +
             pg::quoteIdent(table.name) + " ORDER BY rowid");
        exec("DROP TABLE " + pg::quoteIdent(table.name));
        exec("ALTER TABLE " + pg::quoteIdent(temp) + " RENAME TO " + pg::quoteIdent(table.name));
    }

    [[noreturn]] void fail(const std::string &what) const { tables::failFile(path_, what); }

    [[noreturn]] void failDb(const std::string &what) const
    {
        const int rc = db_ ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
        std::string reason;
        const int systemError = db_ ? sqlite3_system_errno(db_) : 0;
        if (systemError != 0 && ((rc & 0xFF) == SQLITE_IOERR || (rc & 0xFF) == SQLITE_FULL ||
                                 (rc & 0xFF) == SQLITE_CANTOPEN))
            fail(what + ": " + tables::systemErrorText(systemError));
        switch (rc & 0xFF) {
        case SQLITE_FULL: reason = tables::systemErrorText(ENOSPC); break;
        case SQLITE_IOERR: reason = "ошибка ввода-вывода"; break;
        case SQLITE_CANTOPEN: reason = "не удаётся открыть"; break;
        case SQLITE_NOTADB: reason = "это не база SQLite"; break;
        default: reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        }
        fail(what + ": " + reason);
    }

    void exec(const std::string &sql)
    {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            failDb("не удаётся записать");
    }

    sqlite3_stmt *prepare(const std::string &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            failDb("не удаётся записать");
        return st;
    }

    // Rows of `table` share a value of `columns` (NULLs aside), or with `keyed` one has a NULL in
    // them (a key has none).
    bool breaks(const TablePlan &table, const std::vector<std::string> &columns, bool keyed)
    {
        std::string list, notNull, anyNull;
        for (const std::string &c : columns) {
            list += (list.empty() ? "" : ", ") + pg::quoteIdent(c);
            notNull += (notNull.empty() ? "" : " AND ") + pg::quoteIdent(c) + " IS NOT NULL";
            anyNull += (anyNull.empty() ? "" : " OR ") + pg::quoteIdent(c) + " IS NULL";
        }
        const std::string from = " FROM " + pg::quoteIdent(table.name);
        std::string sql = "SELECT EXISTS (SELECT 1" + from + " WHERE " + notNull + " GROUP BY " + list +
                          " HAVING count(*) > 1)";
        if (keyed)
            sql += " OR EXISTS (SELECT 1" + from + " WHERE " + anyNull + ")";
        sqlite3_stmt *st = prepare(sql);
        const int rc = sqlite3_step(st);
        const bool found = rc == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW)
            failDb("не удаётся записать");
        return found;
    }

    std::string createSql(const TablePlan &table, const std::vector<std::string> &key, const std::string &name) const
    {
        const auto required = notNull_.find(table.name);
        std::string sql = "CREATE TABLE " + pg::quoteIdent(name) + " (";
        for (size_t i = 0; i < table.columns.size(); ++i) {
            const Column &c = table.columns[i];
            std::string type = declared(c);
            // "INTEGER" in a key would make the column the row id, and the rows would come back
            // in the key's order instead of the table's: INT has the same affinity.
            if (!key.empty() && type == "INTEGER")
                type = "INT";
            sql += (i ? ", " : "") + pg::quoteIdent(c.name) + " " + type;
            if (required != notNull_.end() && required->second.count(c.name))
                sql += " NOT NULL";
            if (!c.defaultValue.null)
                sql += " DEFAULT " + pg::literal(c.defaultValue, c.type, true);
        }
        for (const Constraint &c : table.constraints)
            if (c.kind != Constraint::NotNull)
                sql += ", " + pg::constraintClause(table, c, pg::quoteIdent(c.master), true);
        if (!key.empty()) {
            sql += ", PRIMARY KEY (";
            for (size_t i = 0; i < key.size(); ++i)
                sql += (i ? ", " : "") + pg::quoteIdent(key[i]);
            sql += ")";
        }
        return sql + ")";
    }

    // Binds a row's cells from parameter `at` on; the next parameter's number.
    int insertRow(sqlite3_stmt *st, const Row &row, int at)
    {
        for (size_t i = 0; i < columns_.size(); ++i, ++at) {
            if (i < row.size())
                bind(st, at, row[i], columns_[i]);
            else
                sqlite3_bind_null(st, at);
        }
        return at;
    }

    void stepInsert(sqlite3_stmt *st)
    {
        if (sqlite3_step(st) != SQLITE_DONE)
            failDb("не удаётся записать"); // before the reset, which would tell another error
        sqlite3_reset(st);
    }

    void finalizeInserts()
    {
        sqlite3_finalize(insert_);
        sqlite3_finalize(batch_);
        insert_ = batch_ = nullptr;
        pendingRows_ = 0;
    }

    void bind(sqlite3_stmt *st, int at, const Cell &cell, const Column &c)
    {
        if (cell.null) {
            sqlite3_bind_null(st, at);
            return;
        }
        const std::string &t = cell.text;
        switch (c.type) {
        case SqlType::Integer:
        case SqlType::Bigint: {
            int64_t v = 0;
            if (parseWhole(t, v)) {
                sqlite3_bind_int64(st, at, v);
                return;
            }
            break;
        }
        case SqlType::Double: {
            double v = 0;
            if (parseWhole(t, v)) {
                sqlite3_bind_double(st, at, v);
                return;
            }
            break;
        }
        case SqlType::Boolean:
            sqlite3_bind_int(st, at, t == "t" ? 1 : 0);
            return;
        case SqlType::Numeric: {
            // What numeric affinity would make of the text, without SQLite parsing it again.
            double v = 0;
            if (c.width > 0 && c.width <= kRealDigits && exactDouble(t, v)) {
                sqlite3_bind_double(st, at, v);
                return;
            }
            break;
        }
        case SqlType::Bytes:
            sqlite3_bind_blob64(st, at, t.data(), t.size(), SQLITE_STATIC);
            return;
        default:
            break;
        }
        sqlite3_bind_text64(st, at, t.data(), t.size(), SQLITE_STATIC, SQLITE_UTF8);
    }

    // The old database's contents, the start of the new one.
    void copyOld()
    {
        sqlite3 *old = nullptr;
        if (sqlite3_open_v2(target_.c_str(), &old, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(old);
            fail("не удаётся прочитать");
        }
        sqlite3_backup *b = sqlite3_backup_init(db_, "main", old, "main");
        int rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(db_);
        if (b)
            sqlite3_backup_finish(b);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        const int oldRc = sqlite3_errcode(old);
        sqlite3_close(old);
        if (rc != SQLITE_OK)
            fail((rc & 0xFF) == SQLITE_NOTADB || (oldRc & 0xFF) == SQLITE_NOTADB ? "это не база SQLite"
                                                                                   : "не удаётся прочитать");
    }

    std::string path_, target_, temp_;
    sqlite3 *db_ = nullptr;
    static constexpr size_t kBatchRows = 64;
    sqlite3_stmt *insert_ = nullptr;   // one row
    sqlite3_stmt *batch_ = nullptr;    // batchRows_ rows
    size_t batchRows_ = 1;
    std::vector<Row> pending_;         // rows of the next batch
    size_t pendingRows_ = 0;
    std::vector<Column> columns_;
    std::map<std::string, std::set<std::string>> notNull_; // per table: its NOT NULL columns
};

} // namespace

std::unique_ptr<Target> openSqlite(const std::string &path)
{
    return std::make_unique<SqliteTarget>(path);
}

} // namespace dbexport
