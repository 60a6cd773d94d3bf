#include "dbexport/postgres.h"

#include "dbexport/pgdialect.h"
#include "tables/error.h"

#include <libpq-fe.h>

#include <cstring>
#include <utility>

namespace dbexport {

namespace {

// Rows go to the server in pieces of about this size: hundreds of rows a call, yet no more than
// a socket's buffer takes at once, so that the server reads one piece while the next is made
// (a piece of 1 MiB kept us waiting for the server to read most of it, then the server for us).
constexpr size_t copyChunk = 64 << 10;

// The two SQLSTATEs that keep a key from being made over the loaded data.
constexpr const char *uniqueViolation = "23505";
constexpr const char *notNullViolation = "23502";

// libpq's message on one line: its trailing newline dropped, inner line breaks as spaces.
std::string oneLine(const char *message)
{
    std::string out;
    bool space = false;
    for (const char *p = message ? message : ""; *p; ++p) {
        if (*p == '\n' || *p == '\r' || *p == '\t') {
            space = !out.empty();
            continue;
        }
        if (space && *p != ' ')
            out += ' ';
        space = false;
        out += *p;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

bool contains(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

class Result {
public:
    explicit Result(PGresult *r = nullptr) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result &&o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
    Result &operator=(Result &&o) noexcept
    {
        std::swap(r_, o.r_);
        return *this;
    }
    PGresult *get() const { return r_; }
    ExecStatusType status() const { return PQresultStatus(r_); }
    bool ok() const { return r_ && (status() == PGRES_COMMAND_OK || status() == PGRES_TUPLES_OK); }
    std::string sqlState() const
    {
        const char *s = r_ ? PQresultErrorField(r_, PG_DIAG_SQLSTATE) : nullptr;
        return s ? s : "";
    }

private:
    PGresult *r_;
};

// The connection, shared by the target and the reader of a table being read back.
class Session {
public:
    explicit Session(PGconn *conn) : conn_(conn) {}
    ~Session() { close(); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    PGconn *conn() const { return conn_; }
    bool open() const { return conn_ != nullptr; }

    // What failed, as the user reads it: `sentence`, or that the server is gone, with libpq's
    // own text after a colon (the connection's last message, or `detail`).
    [[noreturn]] void fail(const std::string &sentence) const
    {
        failWith(sentence, conn_ ? oneLine(PQerrorMessage(conn_)) : std::string());
    }
    [[noreturn]] void failWith(const std::string &sentence, const std::string &detail) const
    {
        std::string text = gone() ? "Соединение с сервером PostgreSQL потеряно" : sentence;
        if (!detail.empty())
            text += ": " + detail;
        throw tables::Error(text);
    }
    bool gone() const { return !conn_ || PQstatus(conn_) == CONNECTION_BAD; }

    Result exec(const std::string &sql) { return Result(PQexec(conn_, sql.c_str())); }
    Result exec(const std::string &sql, const std::vector<std::string> &params)
    {
        std::vector<const char *> values;
        for (const auto &p : params)
            values.push_back(p.c_str());
        return Result(PQexecParams(conn_, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr,
                                   nullptr, 0));
    }
    // Runs `sql`; anything but success throws with `sentence`.
    Result run(const std::string &sql, const std::string &sentence, const std::vector<std::string> &params = {})
    {
        Result r = params.empty() ? exec(sql) : exec(sql, params);
        if (!r.ok())
            failWith(sentence, r.get() ? oneLine(PQresultErrorMessage(r.get())) : oneLine(PQerrorMessage(conn_)));
        return r;
    }

    // Rows being read back: the reader takes them one by one; any other command first reads
    // the rest away. The read runs under a savepoint of its own, so that a failed one (a table
    // that is not there) does not end the transaction.
    bool copyOut = false;
    void finishCopyOut()
    {
        if (!copyOut)
            return;
        char *buf = nullptr;
        int n;
        while ((n = PQgetCopyData(conn_, &buf, 0)) > 0)
            PQfreemem(buf);
        std::string why = endCopyOut(n);
        if (!why.empty())
            failWith("Не удалось прочитать таблицу из PostgreSQL", why);
    }
    // After the last row (`last` is PQgetCopyData's -1, or -2 for a failure): the read's
    // savepoint released, or undone when the read failed. The server's complaint, or empty.
    std::string endCopyOut(int last)
    {
        copyOut = false;
        std::string why = last == -2 ? oneLine(PQerrorMessage(conn_)) : std::string();
        Result end(PQgetResult(conn_));
        while (PGresult *r = PQgetResult(conn_))
            PQclear(r);
        if (why.empty() && !end.ok())
            why = end.get() ? oneLine(PQresultErrorMessage(end.get())) : oneLine(PQerrorMessage(conn_));
        if (why.empty())
            run("RELEASE SAVEPOINT zorvik_read", "Не удалось завершить чтение таблицы из PostgreSQL");
        else if (!gone())
            run("ROLLBACK TO SAVEPOINT zorvik_read; RELEASE SAVEPOINT zorvik_read",
                "Не удалось отменить чтение таблицы из PostgreSQL");
        return why.empty() && last == -2 ? "?" : why;
    }

    void close()
    {
        if (conn_)
            PQfinish(std::exchange(conn_, nullptr));
        copyOut = false;
    }

private:
    PGconn *conn_;
};

class PgReader : public RowReader {
public:
    PgReader(std::shared_ptr<Session> session, TablePlan table)
        : session_(std::move(session)), table_(std::move(table))
    {
    }
    // Rows left unread are read away by the target's next command (or not at all when the
    // target goes without commit).

    bool next(Row &row) override
    {
        if (!session_->open())
            throw tables::Error("Соединение с сервером PostgreSQL закрыто");
        if (!session_->copyOut)
            return false;
        char *buf = nullptr;
        int n = PQgetCopyData(session_->conn(), &buf, 0);
        if (n > 0) {
            bool whole = pg::parseCopyRow(std::string_view(buf, size_t(n)), table_.columns, row);
            PQfreemem(buf);
            if (!whole)
                session_->failWith("PostgreSQL вернул строку таблицы «" + table_.name + "» не с тем числом полей", {});
            return true;
        }
        std::string why = session_->endCopyOut(n);
        if (!why.empty())
            session_->failWith("Не удалось прочитать таблицу «" + table_.name + "» из PostgreSQL", why);
        return false;
    }

private:
    std::shared_ptr<Session> session_;
    TablePlan table_;
};

class PostgresTarget : public Target {
public:
    PostgresTarget(std::shared_ptr<Session> session, std::string schema)
        : session_(std::move(session)), schema_(std::move(schema))
    {
    }

    ~PostgresTarget() override
    {
        if (!session_->open())
            return;
        if (!committed_ && !session_->gone()) {
            // Without commit nothing stays: the rows being sent are refused, the transaction
            // rolled back. Rows still being read back are not waited for: closing the
            // connection rolls back as well.
            if (copyIn_) {
                PQputCopyEnd(session_->conn(), "не завершено");
                while (PGresult *r = PQgetResult(session_->conn()))
                    PQclear(r);
                copyIn_ = false;
            }
            if (!session_->copyOut)
                session_->exec("ROLLBACK");
        }
        session_->close();
    }

    size_t maxNameBytes() const override { return 63; }

    std::vector<std::string> existing(const std::vector<std::string> &tables) override
    {
        settle();
        std::vector<std::string> found;
        for (const auto &name : tables) {
            Result r = session_->run(
                "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                "WHERE n.nspname = $1 AND c.relname = $2",
                "Не удалось узнать, какие таблицы уже есть в PostgreSQL", {schema_, name});
            if (PQntuples(r.get()) > 0)
                found.push_back(name);
        }
        return found;
    }

    void drop(const std::string &table) override
    {
        settle();
        std::string state = guarded("DROP TABLE " + pg::qualified(schema_, table));
        if (!state.empty())
            session_->failWith("Не удалось удалить таблицу «" + table + "» в PostgreSQL", failure_);
    }

    void createTable(const TablePlan &table) override
    {
        settle();
        // The table's own savepoint: should its rows fail (a value the column does not take),
        // only this table is undone and the transaction goes on with the next.
        session_->run("SAVEPOINT zorvik_table", "Не удалось начать таблицу в PostgreSQL");
        Result made = session_->exec(pg::createTableSql(schema_, table));
        if (!made.ok()) {
            std::string why = made.get() ? oneLine(PQresultErrorMessage(made.get())) : std::string();
            undoTable();
            session_->failWith("Не удалось создать таблицу «" + table.name + "» в PostgreSQL", why);
        }
        binary_ = pg::binaryCopyTypes(table.columns);
        Result copy = session_->exec(pg::copyInSql(schema_, table, true, binary_));
        if (copy.status() != PGRES_COPY_IN) {
            std::string why = copy.get() ? oneLine(PQresultErrorMessage(copy.get())) : std::string();
            undoTable();
            session_->failWith("Не удалось начать загрузку таблицы «" + table.name + "» в PostgreSQL", why);
        }
        table_ = table;
        copyIn_ = true;
        buffer_.clear();
        buffer_.reserve(copyChunk + copyChunk / 4);
        if (binary_)
            pg::appendBinaryHeader(buffer_);
    }

    void append(const Row &row) override
    {
        if (!copyIn_)
            throw tables::Error("Строка для PostgreSQL передана вне загрузки таблицы");
        if (binary_)
            pg::appendBinaryRow(buffer_, row, table_.columns);
        else
            pg::appendCopyRow(buffer_, row, table_.columns);
        if (buffer_.size() >= copyChunk)
            send();
    }

    void endRows() override
    {
        if (!copyIn_)
            throw tables::Error("Загрузка таблицы в PostgreSQL не начата");
        if (binary_)
            pg::appendBinaryTrailer(buffer_);
        send();
        copyIn_ = false;
        if (PQputCopyEnd(session_->conn(), nullptr) != 1)
            session_->fail("Не удалось загрузить таблицу «" + table_.name + "» в PostgreSQL");
        Result end(PQgetResult(session_->conn()));
        while (PGresult *r = PQgetResult(session_->conn()))
            PQclear(r);
        if (!end.ok()) {
            std::string why = end.get() ? oneLine(PQresultErrorMessage(end.get())) : std::string();
            undoTable();
            session_->failWith("Не удалось загрузить таблицу «" + table_.name + "» в PostgreSQL", why);
        }
        session_->run("RELEASE SAVEPOINT zorvik_table", "Не удалось загрузить таблицу «" + table_.name + "» в PostgreSQL");
    }

    bool addPrimaryKey(const TablePlan &table, const std::vector<std::string> &columns) override
    {
        settle();
        std::string state = guarded(pg::addPrimaryKeySql(schema_, table, columns));
        // Duplicates, or a key field left empty: no key; the caller makes an ordinary index.
        if (state == uniqueViolation || state == notNullViolation)
            return false;
        if (!state.empty())
            session_->failWith("Не удалось создать первичный ключ таблицы «" + table.name + "» в PostgreSQL", failure_);
        return true;
    }

    bool addIndex(const TablePlan &table, const Index &index) override
    {
        settle();
        std::string state = guarded(pg::createIndexSql(schema_, table, index));
        if (state == uniqueViolation)
            return false;
        if (!state.empty())
            session_->failWith("Не удалось создать индекс «" + index.name + "» таблицы «" + table.name + "» в PostgreSQL", failure_);
        return true;
    }

    // The rows are counted against the rule first: where none break it, it is made as it is;
    // else a CHECK or FOREIGN KEY is made NOT VALID, a NOT NULL is not made.
    Made addConstraint(const TablePlan &table, const Constraint &c) override
    {
        settle();
        Made made;
        const std::string self = pg::qualified(schema_, table.name);
        const std::string count = "SELECT count(*) FROM " + self + " WHERE " +
                                  pg::breachSql(table, c, self, pg::qualified(schema_, c.master));
        session_->run("SAVEPOINT zorvik_step", "Не удалось начать шаг загрузки в PostgreSQL");
        Result r = session_->exec(count);
        if (!r.ok()) {
            made.why = r.get() ? oneLine(PQresultErrorMessage(r.get())) : oneLine(PQerrorMessage(session_->conn()));
            session_->run("ROLLBACK TO SAVEPOINT zorvik_step; RELEASE SAVEPOINT zorvik_step",
                          "Не удалось отменить шаг загрузки в PostgreSQL");
            made.state = Made::NotMade;
            made.rows = -1;
            return made;
        }
        made.rows = std::strtoll(PQgetvalue(r.get(), 0, 0), nullptr, 10);
        session_->run("RELEASE SAVEPOINT zorvik_step", "Не удалось завершить шаг загрузки в PostgreSQL");
        if (made.rows > 0 && c.kind == Constraint::NotNull) {
            made.state = Made::NotMade;
            return made;
        }
        made.state = made.rows > 0 ? Made::Broken : Made::Valid;
        if (!guarded(pg::addConstraintSql(schema_, table, c, made.rows > 0)).empty()) {
            made.state = Made::NotMade;
            made.why = failure_;
        }
        return made;
    }

    void continueIdentity(const TablePlan &table, const Column &column) override
    {
        settle();
        std::string state = guarded(pg::continueIdentitySql(schema_, table, column));
        if (!state.empty())
            session_->failWith("Не удалось продолжить нумерацию поля «" + column.name + "» таблицы «" + table.name +
                               "» в PostgreSQL", failure_);
    }

    std::unique_ptr<RowReader> readBack(const TablePlan &table) override
    {
        settle();
        session_->run("SAVEPOINT zorvik_read", "Не удалось начать чтение таблицы из PostgreSQL");
        Result r = session_->exec(pg::copyOutSql(schema_, table));
        if (r.status() != PGRES_COPY_OUT) {
            std::string why = r.get() ? oneLine(PQresultErrorMessage(r.get())) : oneLine(PQerrorMessage(session_->conn()));
            session_->run("ROLLBACK TO SAVEPOINT zorvik_read; RELEASE SAVEPOINT zorvik_read",
                          "Не удалось отменить чтение таблицы из PostgreSQL");
            session_->failWith("Не удалось прочитать таблицу «" + table.name + "» из PostgreSQL", why);
        }
        session_->copyOut = true;
        return std::make_unique<PgReader>(session_, table);
    }

    void commit() override
    {
        settle();
        if (committed_)
            return;
        Result r = session_->run("COMMIT", "Не удалось зафиксировать загрузку в PostgreSQL");
        // A transaction that failed answers COMMIT with ROLLBACK.
        if (std::strcmp(PQcmdStatus(r.get()), "COMMIT") != 0)
            session_->failWith("PostgreSQL отменил загрузку вместо фиксации", {});
        committed_ = true;
    }

private:
    // Before any other command: rows still being read back are read away; a table whose rows
    // were never ended is left out (its savepoint undone).
    void settle()
    {
        if (!session_->open())
            throw tables::Error("Соединение с сервером PostgreSQL закрыто");
        if (committed_)
            throw tables::Error("Загрузка в PostgreSQL уже зафиксирована");
        session_->finishCopyOut();
        if (copyIn_) {
            copyIn_ = false;
            buffer_.clear();
            PQputCopyEnd(session_->conn(), "загрузка таблицы не завершена");
            while (PGresult *r = PQgetResult(session_->conn()))
                PQclear(r);
            undoTable();
        }
    }

    void send()
    {
        if (buffer_.empty())
            return;
        if (PQputCopyData(session_->conn(), buffer_.data(), int(buffer_.size())) != 1) {
            copyIn_ = false;
            session_->fail("Не удалось передать строки таблицы «" + table_.name + "» в PostgreSQL");
        }
        buffer_.clear();
    }

    void undoTable()
    {
        session_->run("ROLLBACK TO SAVEPOINT zorvik_table; RELEASE SAVEPOINT zorvik_table",
                      "Не удалось отменить загрузку таблицы в PostgreSQL");
    }

    // Runs one step under a savepoint. Empty on success; else the step is undone, the
    // transaction goes on, and the SQLSTATE is returned with the server's text in failure_.
    std::string guarded(const std::string &sql, const std::vector<std::string> &params = {})
    {
        session_->run("SAVEPOINT zorvik_step", "Не удалось начать шаг загрузки в PostgreSQL");
        Result r = params.empty() ? session_->exec(sql) : session_->exec(sql, params);
        if (r.ok()) {
            session_->run("RELEASE SAVEPOINT zorvik_step", "Не удалось завершить шаг загрузки в PostgreSQL");
            return {};
        }
        failure_ = r.get() ? oneLine(PQresultErrorMessage(r.get())) : oneLine(PQerrorMessage(session_->conn()));
        std::string state = r.sqlState();
        session_->run("ROLLBACK TO SAVEPOINT zorvik_step; RELEASE SAVEPOINT zorvik_step",
                      "Не удалось отменить шаг загрузки в PostgreSQL");
        return state.empty() ? "?" : state;
    }

    std::shared_ptr<Session> session_;
    std::string schema_;
    TablePlan table_;
    std::string buffer_;
    std::string failure_;
    bool copyIn_ = false;
    bool binary_ = false;   // the rows in COPY's binary form
    bool committed_ = false;
};

void discardNotice(void *, const char *) {}

// Why a connection failed, in one Russian sentence with libpq's text after it.
[[noreturn]] void connectionFailed(PGconn *conn)
{
    std::string why = oneLine(PQerrorMessage(conn));
    std::string sentence;
    if (PQconnectionNeedsPassword(conn))
        sentence = "Сервер PostgreSQL требует пароль, а его нет ни в PGPASSWORD, ни в ~/.pgpass";
    else if (PQconnectionUsedPassword(conn) || contains(why, "authentication failed") ||
             contains(why, "no pg_hba.conf entry") || (contains(why, "role \"") && contains(why, "does not exist")))
        sentence = "Сервер PostgreSQL не принял пользователя или пароль";
    else if (contains(why, "database \"") && contains(why, "does not exist"))
        sentence = "На сервере PostgreSQL нет такой базы данных";
    else
        sentence = "Не удалось подключиться к серверу PostgreSQL";
    PQfinish(conn);
    throw tables::Error(why.empty() ? sentence : sentence + ": " + why);
}

} // namespace

std::unique_ptr<Target> openPostgres(const std::string &conninfo, const std::string &schema)
{
    // A string with key=value words or a URI that libpq cannot read is told apart from a
    // server that cannot be reached.
    bool structured = conninfo.find('=') != std::string::npos || conninfo.rfind("postgresql://", 0) == 0 ||
                      conninfo.rfind("postgres://", 0) == 0;
    if (structured) {
        char *err = nullptr;
        PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &err);
        if (!options) {
            std::string why = oneLine(err);
            PQfreemem(err);
            throw tables::Error("Строка подключения к PostgreSQL не разобрана" + (why.empty() ? "" : ": " + why));
        }
        PQconninfoFree(options);
    }

    // The connection string first; the encoding after it so that it wins.
    const char *keywords[] = {"dbname", "client_encoding", "fallback_application_name", nullptr};
    const char *values[] = {conninfo.c_str(), "UTF8", "zorvik", nullptr};
    PGconn *conn = PQconnectdbParams(keywords, values, 1);
    if (!conn)
        throw tables::Error("Не удалось подключиться к серверу PostgreSQL: не хватает памяти");
    if (PQstatus(conn) != CONNECTION_OK)
        connectionFailed(conn);
    PQsetNoticeProcessor(conn, discardNotice, nullptr);

    auto session = std::make_shared<Session>(conn);
    if (PQserverVersion(conn) < 100000)
        throw tables::Error("Сервер PostgreSQL версии " + std::to_string(PQserverVersion(conn) / 10000) +
                            " слишком стар: нужна версия 10 или новее");
    // The text the reading back expects: ISO dates, bytea in hexadecimal, doubles that read
    // back exactly; and every scan from a table's first page, so rows come back in load order.
    session->run("SET DateStyle = 'ISO, YMD'; SET IntervalStyle = 'postgres'; SET extra_float_digits = 3; "
                 "SET bytea_output = 'hex'; SET client_min_messages = 'warning'; SET synchronize_seqscans = off",
                 "Не удалось настроить соединение с PostgreSQL");
    Result found = session->run("SELECT pg_catalog.has_schema_privilege(oid, 'CREATE') FROM pg_catalog.pg_namespace "
                                "WHERE nspname = $1",
                                "Не удалось проверить схему в PostgreSQL", {schema});
    if (PQntuples(found.get()) == 0)
        throw tables::Error("В базе PostgreSQL нет схемы «" + schema + "»");
    if (std::strcmp(PQgetvalue(found.get(), 0, 0), "t") != 0)
        throw tables::Error("Нет права создавать таблицы в схеме «" + schema + "» базы PostgreSQL");
    session->run("BEGIN", "Не удалось начать транзакцию в PostgreSQL");
    return std::make_unique<PostgresTarget>(std::move(session), schema);
}

} // namespace dbexport
