// The PostgreSQL target against a real server: the one the test run starts (tests/tools/
// pg-server.sh), found through ZORVIK_PG_HOST, its socket folder. Every test works in a schema
// of its own, so that tests may run side by side. What the target wrote is checked through a
// connection of the test's own, with plain SQL.
#include "dbexport/pgdialect.h"
#include "dbexport/postgres.h"
#include "tables/error.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace dbexport;
namespace fs = std::filesystem;

namespace {

std::string host()
{
    const char *h = std::getenv("ZORVIK_PG_HOST");
    return h ? h : "";
}

std::string conninfo(const std::string &extra = {})
{
    return "host=" + host() + " dbname=postgres user=postgres" + (extra.empty() ? "" : " " + extra);
}

// The test's own connection: statements and single values.
class Sql {
public:
    Sql() : conn_(PQconnectdb(conninfo().c_str()))
    {
        if (PQstatus(conn_) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(conn_));
        PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
    }
    ~Sql() { PQfinish(conn_); }

    // The first value of the first row ("" for none, "NULL" for a null); fails the test on error.
    std::string value(const std::string &sql, const std::vector<std::string> &params = {})
    {
        std::vector<const char *> p;
        for (const auto &s : params)
            p.push_back(s.c_str());
        // Without parameters, several statements may go at once.
        PGresult *r = p.empty() ? PQexec(conn_, sql.c_str())
                                : PQexecParams(conn_, sql.c_str(), int(p.size()), nullptr, p.data(), nullptr, nullptr, 0);
        std::string out;
        ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK)
            ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
        else if (st == PGRES_TUPLES_OK && PQntuples(r) > 0)
            out = PQgetisnull(r, 0, 0) ? "NULL" : PQgetvalue(r, 0, 0);
        PQclear(r);
        return out;
    }
    void run(const std::string &sql) { value(sql); }

private:
    PGconn *conn_;
};

std::string messageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const tables::Error &e) {
        return e.what();
    }
    return "(no error)";
}

Column column(std::string name, SqlType type, int width = 0, int decimals = 0, bool identity = false)
{
    return Column{std::move(name), type, width, decimals, identity};
}

std::vector<Row> readAll(Target &target, const TablePlan &table)
{
    std::vector<Row> rows;
    auto reader = target.readBack(table);
    Row row;
    while (reader->next(row))
        rows.push_back(row);
    return rows;
}

void load(Target &target, const TablePlan &table, const std::vector<Row> &rows)
{
    target.createTable(table);
    for (const auto &r : rows)
        target.append(r);
    target.endRows();
}

class Postgres : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (host().empty())
            GTEST_SKIP() << "ZORVIK_PG_HOST is not set: run these tests through ctest, which starts the server";
        // A schema of the test's own, named after it.
        schema = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (auto &c : schema)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        sql.emplace();
        sql->run("DROP SCHEMA IF EXISTS \"" + schema + "\" CASCADE");
        sql->run("CREATE SCHEMA \"" + schema + "\"");
    }
    std::unique_ptr<Target> open() { return openPostgres(conninfo(), schema); }
    // The table's name in SQL, quoted here apart from the target's own quoting.
    std::string q(std::string table)
    {
        for (size_t i = 0; (i = table.find('"', i)) != std::string::npos; i += 2)
            table.insert(i, 1, '"');
        return "\"" + schema + "\".\"" + table + "\"";
    }
    std::string tablesInSchema()
    {
        return sql->value("SELECT coalesce(string_agg(relname, ',' ORDER BY relname), '') FROM pg_class c "
                          "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE nspname = $1 AND relkind = 'r'",
                          {schema});
    }

    std::string schema;
    std::optional<Sql> sql;
};

std::string allBytes()
{
    std::string s;
    for (int b = 0; b < 256; ++b)
        s += char(b);
    return s;
}

} // namespace

// Every type goes in and comes back in the same canonical text, and is stored as what it is.
TEST_F(Postgres, EveryTypeRoundTrips)
{
    TablePlan t{"Все типы", {
        column("Текст", SqlType::Text), column("Строка", SqlType::Varchar, 20), column("int", SqlType::Integer),
        column("big", SqlType::Bigint), column("num", SqlType::Numeric, 22, 4), column("num0", SqlType::Numeric, 18, 0),
        column("dbl", SqlType::Double), column("d", SqlType::Date), column("t", SqlType::Time),
        column("ts", SqlType::Timestamp), column("b", SqlType::Boolean), column("bytes", SqlType::Bytes)}};
    auto c = [](const char *s) { return Cell::of(s); };
    const Cell null = Cell::none();
    std::vector<Row> rows{
        {null, null, null, null, null, null, null, null, null, null, null, null},
        {c("Привет, мир"), c("Ёлка"), c("42"), c("9223372036854775807"), c("123456789012345678.9012"),
         c("999999999999999999"), c("0.1"), c("2024-02-29"), c("12:34:56.789"), c("2024-02-29 23:59:59.001"), c("t"),
         Cell::of(allBytes())},
        {c("a\\b\tc\nd\re \\N \\."), c(""), c("-2147483648"), c("-9223372036854775808"), c("-0.0001"), c("-1"),
         c("1e+100"), c("0001-01-01"), c("00:00:00"), c("0001-01-01 00:00:00"), c("f"), c("")},
        {c("\\"), c("\\N"), c("2147483647"), c("0"), c("0.0000"), c("0"), c("5e-324"), c("9999-12-31"),
         c("23:59:59.999"), c("9999-12-31 23:59:59.999"), c("t"), Cell::of(std::string(1, '\0'))},
        {c("\x01\x7f\b\f\v конец"), c("абвгдеёжзийклмнопрст"), c("1"), c("1"), c("0.5000"), c("5"),
         c("1.7976931348623157e+308"), c("1970-01-01"), c("00:00:00.001"), c("2000-01-01 12:00:00.500"), c("f"),
         c("\\x41")},
        {c(""), null, null, null, c("99999999999999.9999"), null, c("-0"), null, c("12:00:00.050"), null, null,
         Cell::of("\r\n\t\\")},
    };
    auto target = open();
    load(*target, t, rows);
    EXPECT_EQ(readAll(*target, t), rows);
    target->commit();

    // The columns' types as the server has them.
    EXPECT_EQ(sql->value("SELECT string_agg(format_type(atttypid, atttypmod), ', ' ORDER BY attnum) FROM pg_attribute "
                         "WHERE attrelid = $1::regclass AND attnum > 0",
                         {q(t.name)}),
              "text, character varying(20), integer, bigint, numeric(22,4), numeric(18,0), double precision, date, "
              "time without time zone, timestamp without time zone, boolean, bytea");
    // Values seen through plain SQL, not through COPY: NULLs are NULL, bytes are bytes, text is text.
    EXPECT_EQ(sql->value("SELECT count(*) FROM " + q(t.name) + " WHERE \"Текст\" IS NULL AND bytes IS NULL"), "1");
    EXPECT_EQ(sql->value("SELECT octet_length(bytes) || ':' || get_byte(bytes, 0) || ':' || get_byte(bytes, 255) FROM " +
                         q(t.name) + " WHERE int = 42"),
              "256:0:255");
    EXPECT_EQ(sql->value("SELECT count(*) FROM " + q(t.name) + " WHERE \"Текст\" = $1 AND \"Строка\" = ''",
                         {"a\\b\tc\nd\re \\N \\."}),
              "1");
    EXPECT_EQ(sql->value("SELECT count(*) FROM " + q(t.name) + " WHERE \"Строка\" = '\\N'"), "1");
    EXPECT_EQ(sql->value("SELECT num::text FROM " + q(t.name) + " WHERE int = 42"), "123456789012345678.9012");
    EXPECT_EQ(sql->value("SELECT dbl = 0.1::float8 AND d = '2024-02-29' AND t = '12:34:56.789' AND b FROM " +
                         q(t.name) + " WHERE int = 42"),
              "t");
}

// A table of text, integers, numbers, dates and logicals goes in COPY's binary form: every
// value comes back the same, numbers across the groups of four digits the form counts in and
// dates on either side of the form's day zero (2000-01-01).
TEST_F(Postgres, BinaryFormRoundTrips)
{
    TablePlan t{"binary", {column("s", SqlType::Varchar, 20), column("i", SqlType::Integer), column("big", SqlType::Bigint),
                           column("num", SqlType::Numeric, 22, 4), column("n0", SqlType::Numeric, 18, 0),
                           column("any", SqlType::Numeric), column("d", SqlType::Date), column("b", SqlType::Boolean)}};
    ASSERT_TRUE(pg::binaryCopyTypes(t.columns));
    auto c = [](const char *s) { return Cell::of(s); };
    const Cell null = Cell::none();
    std::vector<Row> rows{
        {null, null, null, null, null, null, null, null},
        {c("Ёлка\t"), c("-2147483648"), c("-9223372036854775808"), c("123456789012345678.9012"), c("0"), c("0.1"),
         c("0001-01-01"), c("t")},
        {c(""), c("2147483647"), c("9223372036854775807"), c("-0.0001"), c("999999999999999999"), c("10000"),
         c("1999-12-31"), c("f")},
        {c("x"), c("0"), c("0"), c("0.0000"), c("-1"), c("-1234.5678"), c("2000-01-01"), c("t")},
        {c("€"), c("10000"), c("100000000"), c("10000.0000"), c("100000000"), c("0.00001"), c("2000-03-01"), c("f")},
        {c("z"), c("-1"), c("-10000"), c("99999999999999.9999"), c("12340000"), c("100000000.00000001"),
         c("9999-12-31"), c("t")},
        {c("y"), c("1"), c("1"), c("-0.5000"), c("5"), c("-0.000000001"), c("2024-02-29"), c("f")},
    };
    auto target = open();
    load(*target, t, rows);
    EXPECT_EQ(readAll(*target, t), rows);
    target->commit();
    EXPECT_EQ(sql->value("SELECT string_agg(num::text || '/' || d::text, ' ' ORDER BY i) FROM " + q("binary") +
                         " WHERE i IN (0, 10000)"),
              "0.0000/2000-01-01 10000.0000/2000-03-01");
}

// The server's or the user's own settings for the session (PGOPTIONS, options in the connection
// string) do not change the text that comes back.
TEST_F(Postgres, SessionSettingsDoNotChangeWhatComesBack)
{
    TablePlan t{"settings", {column("dbl", SqlType::Double), column("d", SqlType::Date), column("ts", SqlType::Timestamp),
                             column("bytes", SqlType::Bytes), column("t", SqlType::Time), column("s", SqlType::Text)}};
    std::vector<Row> rows{{Cell::of("0.30000000000000004"), Cell::of("2024-12-31"), Cell::of("2024-01-02 03:04:05.600"),
                           Cell::of(allBytes()), Cell::of("01:02:03.040"), Cell::of("Ёлка")},
                          {Cell::of("1.7976931348623157e+308"), Cell::of("0001-01-01"),
                           Cell::of("1999-12-31 23:59:59"), Cell::of("\\"), Cell::of("23:59:59"), Cell::of("€")}};
    auto target = openPostgres(conninfo("client_encoding=LATIN1 options='-c extra_float_digits=0 "
                                        "-c DateStyle=SQL,DMY -c bytea_output=escape'"),
                               schema);
    load(*target, t, rows);
    EXPECT_EQ(readAll(*target, t), rows);
    target->commit();
    // Text arrived as UTF-8 (another client encoding would turn it into other letters and back).
    EXPECT_EQ(sql->value("SELECT string_agg(s, ' ' ORDER BY s) FROM " + q("settings")), "Ёлка €");
}

// Rows travel in pieces and are read back one by one; many rows cross the send buffer's size.
TEST_F(Postgres, ManyRowsComeBackInOrder)
{
    TablePlan t{"many", {column("n", SqlType::Integer), column("s", SqlType::Varchar, 60)}};
    auto rowOf = [](int i) {
        return Row{Cell::of(std::to_string(i)), Cell::of("строка\t" + std::to_string(i * 7919 % 100003) + "\\")};
    };
    const int count = 150000;   // about 4 MiB of COPY text
    auto target = open();
    target->createTable(t);
    for (int i = 0; i < count; ++i)
        target->append(rowOf(i));
    target->endRows();
    auto reader = target->readBack(t);
    Row row;
    int n = 0;
    for (; reader->next(row); ++n)
        if (row != rowOf(n))
            FAIL() << "row " << n << " differs: " << row[0].text;
    EXPECT_EQ(n, count);
    reader.reset();
    target->commit();
    EXPECT_EQ(sql->value("SELECT count(*) FROM " + q("many")), std::to_string(count));
}

// Read back twice, a table larger than a quarter of the server's buffers (the test server has
// few) still comes in load order: a second scan may not start where the first left off.
TEST_F(Postgres, LargeTableReadBackTwiceInOrder)
{
    TablePlan t{"large", {column("n", SqlType::Integer), column("s", SqlType::Text)}};
    const std::string filler(100, 'x');
    auto target = open();
    target->createTable(t);
    const int count = 20000;   // about 2.5 MiB of table
    for (int i = 0; i < count; ++i)
        target->append({Cell::of(std::to_string(i)), Cell::of(filler)});
    target->endRows();
    for (int pass = 0; pass < 3; ++pass) {
        auto reader = target->readBack(t);
        Row row;
        int n = 0;
        for (; reader->next(row); ++n)
            if (row[0].text != std::to_string(n))
                FAIL() << "pass " << pass << ": row " << n << " holds " << row[0].text;
        EXPECT_EQ(n, count);
        // And one left half way (the next command reads the rest away).
        reader = target->readBack(t);
        for (int i = 0; i < count / 2; ++i)
            ASSERT_TRUE(reader->next(row));
    }
}

// A table without columns keeps its number of rows.
TEST_F(Postgres, TableWithoutColumns)
{
    TablePlan t{"bare", {}};
    auto target = open();
    load(*target, t, {{}, {}, {}});
    EXPECT_EQ(readAll(*target, t).size(), 3u);
    target->commit();
    EXPECT_EQ(sql->value("SELECT count(*) FROM " + q("bare")), "3");
}

// A reader left before its end does not keep the connection from going on.
TEST_F(Postgres, ReaderLeftHalfWay)
{
    TablePlan t{"half", {column("n", SqlType::Integer)}};
    auto target = open();
    load(*target, t, {{Cell::of("1")}, {Cell::of("2")}, {Cell::of("3")}});
    {
        auto reader = target->readBack(t);
        Row row;
        ASSERT_TRUE(reader->next(row));
    }
    auto reader = target->readBack(t);
    EXPECT_TRUE(target->addIndex(t, {"half_n", {"n"}, {}, true}));   // reads the second reader away
    Row row;
    EXPECT_FALSE(reader->next(row));
    target->commit();
    EXPECT_EQ(sql->value("SELECT count(*) FROM " + q("half")), "3");
}

// A key or unique index the data breaks is not made, returns false, and the load goes on.
TEST_F(Postgres, KeysOverDuplicatesAreRefused)
{
    struct Case {
        std::string table;
        std::vector<Row> rows;
        std::vector<std::string> key;
        bool primaryKey, uniqueIndex;   // made over the key, and over k alone
    };
    auto r = [](const char *a, const char *b) {
        return Row{a ? Cell::of(a) : Cell::none(), b ? Cell::of(b) : Cell::none()};
    };
    const std::vector<Case> cases{
        {"clean", {r("1", "x"), r("2", "x"), r("3", "y")}, {"k"}, true, true},
        {"dup", {r("1", "x"), r("1", "y"), r("2", "z")}, {"k"}, false, false},
        {"pair unique", {r("1", "x"), r("1", "y")}, {"k", "v"}, true, false},
        {"pair dup", {r("1", "x"), r("2", "y"), r("1", "x")}, {"k", "v"}, false, false},
        {"null key", {r("1", "x"), r(nullptr, "y")}, {"k"}, false, true},   // a key field needs a value
        {"empty", {}, {"k"}, true, true},
    };
    auto target = open();
    for (const Case &c : cases) {
        TablePlan t{c.table, {column("k", SqlType::Integer), column("v", SqlType::Text)}};
        load(*target, t, c.rows);
        EXPECT_EQ(target->addPrimaryKey(t, c.key), c.primaryKey) << c.table;
        EXPECT_EQ(target->addIndex(t, {c.table + "_k", {"k"}, {}, true}), c.uniqueIndex) << c.table;
        // An ordinary index over the same data is made whatever it holds, in its order.
        EXPECT_TRUE(target->addIndex(t, {c.table + "_kv", {"k", "v"}, {false, true}, false})) << c.table;
        EXPECT_EQ(readAll(*target, t), c.rows) << c.table;
    }
    target->commit();
    for (const Case &c : cases) {
        EXPECT_EQ(sql->value("SELECT count(*) FROM pg_index WHERE indrelid = $1::regclass AND indisprimary",
                             {q(c.table)}),
                  c.primaryKey ? "1" : "0")
            << c.table;
        EXPECT_EQ(sql->value("SELECT count(*) FROM pg_indexes WHERE schemaname = $1 AND indexname = $2",
                             {schema, c.table + "_k"}),
                  c.uniqueIndex ? "1" : "0")
            << c.table;
        EXPECT_EQ(sql->value("SELECT indexdef = format('CREATE INDEX %I ON %I.%I USING btree (k, v DESC)', $2::text, "
                             "$1::text, $3::text) FROM pg_indexes WHERE schemaname = $1 AND indexname = $2",
                             {schema, c.table + "_kv", c.table}),
                  "t")
            << c.table;
    }
}

// An identity column goes on after the largest value loaded.
TEST_F(Postgres, IdentityContinuesAfterLargest)
{
    struct Case { std::string table; std::vector<std::string> ids; std::string next; };
    const std::vector<Case> cases{
        {"some", {"3", "10", "7"}, "11"},
        {"none", {}, "1"},
        {"negative", {"-5"}, "1"},
    };
    auto target = open();
    for (const Case &c : cases) {
        TablePlan t{c.table, {column("id", SqlType::Integer, 0, 0, true), column("name", SqlType::Varchar, 10)}};
        std::vector<Row> rows;
        for (const auto &id : c.ids)
            rows.push_back({Cell::of(id), Cell::of("x")});
        load(*target, t, rows);
        target->continueIdentity(t, t.columns[0]);
    }
    target->commit();
    for (const Case &c : cases)
        EXPECT_EQ(sql->value("INSERT INTO " + q(c.table) + " (name) VALUES ('new') RETURNING id"), c.next) << c.table;
}

// Tables that are there are named; dropped and made again, they hold the new rows.
TEST_F(Postgres, ExistingTablesNamedAndReplaced)
{
    sql->run("CREATE TABLE " + q("Склад") + " (a int); INSERT INTO " + q("Склад") + " VALUES (1)");
    sql->run("CREATE TABLE " + q("a\"b") + " (a int)");
    sql->run("CREATE TABLE public.elsewhere (a int)");
    auto target = open();
    EXPECT_EQ(target->existing({"Склад", "нет", "a\"b", "elsewhere"}), (std::vector<std::string>{"Склад", "a\"b"}));
    target->drop("Склад");
    TablePlan t{"Склад", {column("b", SqlType::Text)}};
    load(*target, t, {{Cell::of("новое")}});
    EXPECT_EQ(target->existing({"Склад"}), std::vector<std::string>{"Склад"});
    target->commit();
    sql->run("DROP TABLE public.elsewhere");
    EXPECT_EQ(sql->value("SELECT b FROM " + q("Склад")), "новое");
}

// Without commit nothing is left: whatever the target was doing when it went.
TEST_F(Postgres, DestroyedWithoutCommitLeavesDatabaseAsItWas)
{
    enum class Stage { Opened, Dropped, SendingRows, RowsEnded, Indexed, ReadingBack };
    for (Stage stage : {Stage::Opened, Stage::Dropped, Stage::SendingRows, Stage::RowsEnded, Stage::Indexed,
                        Stage::ReadingBack}) {
        SCOPED_TRACE(int(stage));
        sql->run("DROP TABLE IF EXISTS " + q("old") + ", " + q("new"));
        sql->run("CREATE TABLE " + q("old") + " (a int); INSERT INTO " + q("old") + " VALUES (7)");
        {
            auto target = open();
            std::unique_ptr<RowReader> reader;
            if (stage >= Stage::Dropped)
                target->drop("old");
            TablePlan t{"new", {column("b", SqlType::Integer)}};
            if (stage >= Stage::SendingRows) {
                target->createTable(t);
                for (int i = 0; i < 1000; ++i)
                    target->append({Cell::of(std::to_string(i))});
            }
            if (stage >= Stage::RowsEnded)
                target->endRows();
            if (stage >= Stage::Indexed) {
                ASSERT_TRUE(target->addPrimaryKey(t, {"b"}));
                ASSERT_TRUE(target->addIndex(t, {"new_b", {"b"}, {true}, false}));
            }
            if (stage >= Stage::ReadingBack) {
                reader = target->readBack(t);
                Row row;
                ASSERT_TRUE(reader->next(row));
            }
        }
        EXPECT_EQ(tablesInSchema(), "old");
        EXPECT_EQ(sql->value("SELECT string_agg(a::text, ',') FROM " + q("old")), "7");
    }
}

// A table whose rows the server refuses is undone alone; the others stay and are committed.
TEST_F(Postgres, RefusedTableUndoneAloneTheRestGoesOn)
{
    auto target = open();
    TablePlan good1{"good1", {column("n", SqlType::Integer)}};
    load(*target, good1, {{Cell::of("1")}});

    // The refused value first, then rows enough for many pieces: the server, refusing, still
    // takes the rest of the stream.
    struct Case { std::string table; Column column; std::string value; int moreRows; };
    for (const Case &c : std::vector<Case>{
             {"too big", column("n", SqlType::Numeric, 3, 1), "12345.6", 0},
             {"too long", column("s", SqlType::Varchar, 2), "абв", 0},
             {"not a date", column("d", SqlType::Date), "2023-02-30", 0},
             {"out of range", column("i", SqlType::Integer), "2147483648", 100000},
         }) {
        TablePlan t{c.table, {c.column}};
        target->createTable(t);
        target->append({Cell::of(c.value)});
        for (int i = 0; i < c.moreRows; ++i)
            target->append({Cell::of("1")});
        std::string message = messageOf([&] { target->endRows(); });
        EXPECT_EQ(message.rfind("Не удалось загрузить таблицу «" + c.table + "» в PostgreSQL: ", 0), 0u) << message;
        // Reading the undone table back fails alone too.
        message = messageOf([&] { target->readBack(t); });
        EXPECT_EQ(message.rfind("Не удалось прочитать таблицу «" + c.table + "» из PostgreSQL: ", 0), 0u) << message;
    }
    // Rows never ended: the table is left out when the next one is made.
    TablePlan unended{"unended", {column("n", SqlType::Integer)}};
    target->createTable(unended);
    target->append({Cell::of("1")});

    TablePlan good2{"good2", {column("n", SqlType::Integer)}};
    load(*target, good2, {{Cell::of("2")}});
    EXPECT_EQ(readAll(*target, good2), (std::vector<Row>{{Cell::of("2")}}));
    target->commit();
    EXPECT_EQ(tablesInSchema(), "good1,good2");
}

// Text PostgreSQL cannot hold (NUL, bytes that are not UTF-8) does not stop the load: it comes
// back changed, for the comparison to name.
TEST_F(Postgres, TextPostgresCannotHoldComesBackChanged)
{
    TablePlan t{"odd", {column("s", SqlType::Text)}};
    auto target = open();
    load(*target, t, {{Cell::of(std::string("a\0b", 3))}, {Cell::of("c\xff")}});
    EXPECT_EQ(readAll(*target, t), (std::vector<Row>{{Cell::of("ab")}, {Cell::of("c\xef\xbf\xbd")}}));
}

// Each failure to reach the database or the schema is one Russian sentence, libpq's text after.
TEST_F(Postgres, ConnectionFailuresInRussian)
{
    fs::path empty = fs::temp_directory_path() / ("zorvik-no-server-" + std::to_string(getpid()));
    fs::create_directories(empty);
    struct Case { std::string conninfo, schema, start; };
    for (const Case &c : std::vector<Case>{
             {"host=" + empty.string() + " dbname=postgres", "public", "Не удалось подключиться к серверу PostgreSQL: "},
             {conninfo(), "нет такой", "В базе PostgreSQL нет схемы «нет такой»"},
             {"host=" + host() + " dbname=postgres user=nobody", "public",
              "Сервер PostgreSQL не принял пользователя или пароль: "},
             {"host=" + host() + " dbname=nowhere user=postgres", "public", "На сервере PostgreSQL нет такой базы данных: "},
             {"host=" + host() + " dbname", "public", "Строка подключения к PostgreSQL не разобрана: "},
             {"postgresql://[::1", "public", "Строка подключения к PostgreSQL не разобрана: "},
         }) {
        std::string message = messageOf([&] { openPostgres(c.conninfo, c.schema); });
        EXPECT_EQ(message.rfind(c.start, 0), 0u) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
    fs::remove(empty);
}

// A password comes from where libpq looks for it; a wrong or missing one is said as such.
TEST_F(Postgres, PasswordRefusedOrMissing)
{
    sql->run("DROP ROLE IF EXISTS zorvik_password");
    sql->run("CREATE ROLE zorvik_password LOGIN PASSWORD 'right'");
    sql->run("GRANT CREATE, USAGE ON SCHEMA \"" + schema + "\" TO zorvik_password");
    const std::string user = "host=" + host() + " dbname=postgres user=zorvik_password";
    fs::path noFile = fs::temp_directory_path() / "zorvik-no-pgpass";
    setenv("PGPASSFILE", noFile.c_str(), 1);
    unsetenv("PGPASSWORD");

    std::string message = messageOf([&] { openPostgres(user, schema); });
    EXPECT_EQ(message.rfind("Сервер PostgreSQL требует пароль, а его нет ни в PGPASSWORD, ни в ~/.pgpass", 0), 0u)
        << message;
    setenv("PGPASSWORD", "wrong", 1);
    message = messageOf([&] { openPostgres(user, schema); });
    EXPECT_EQ(message.rfind("Сервер PostgreSQL не принял пользователя или пароль: ", 0), 0u) << message;
    setenv("PGPASSWORD", "right", 1);
    auto target = openPostgres(user, schema);
    load(*target, {"by password", {column("n", SqlType::Integer)}}, {{Cell::of("1")}});
    target->commit();
    unsetenv("PGPASSWORD");
    EXPECT_EQ(tablesInSchema(), "by password");
}

// The server going away mid-load is said as such, and nothing of the load stays: whether it
// goes while rows are being sent or between steps.
TEST_F(Postgres, ServerGoneMidLoad)
{
    for (bool midCopy : {false, true}) {
        SCOPED_TRACE(midCopy ? "while rows are sent" : "between steps");
        const std::string name = "zorvik_gone_" + std::to_string(midCopy) + "_" + schema;
        auto target = openPostgres(conninfo("application_name=" + name), schema);
        TablePlan t{"gone", {column("n", SqlType::Integer)}};
        target->createTable(t);
        for (int i = 0; i < 20000; ++i)
            target->append({Cell::of(std::to_string(i))});
        if (!midCopy)
            target->endRows();
        EXPECT_EQ(sql->value("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = $1",
                             {name}),
                  "1");
        std::string message = messageOf([&] {
            if (midCopy) {
                for (int i = 0; i < 100000; ++i)
                    target->append({Cell::of(std::to_string(i))});
                target->endRows();
            } else {
                target->addIndex(t, {"gone_n", {"n"}, {}, false});
            }
        });
        EXPECT_EQ(message.rfind("Соединение с сервером PostgreSQL потеряно", 0), 0u) << message;
        target.reset();
        EXPECT_EQ(tablesInSchema(), "");
    }
}

// A process loading rows is killed in the middle of its COPY: the server undoes its
// transaction, and the tables it dropped and made are as they were.
TEST_F(Postgres, KilledMidCopyLeavesDatabaseAsItWas)
{
    sql->run("CREATE TABLE " + q("old") + " (a int); INSERT INTO " + q("old") + " VALUES (1), (2)");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        try {
            auto target = open();
            target->drop("old");
            TablePlan t{"old", {column("n", SqlType::Bigint), column("s", SqlType::Text)}};
            TablePlan other{"other", {column("n", SqlType::Integer)}};
            load(*target, other, {{Cell::of("1")}});
            target->createTable(t);
            for (long i = 0;; ++i) {
                target->append({Cell::of(std::to_string(i)), Cell::of("строка, которую убьют на полпути")});
                if (i == 200000)   // several pieces already sent
                    (void)!write(ready[1], "x", 1);
            }
        } catch (...) {
            _exit(3);
        }
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the loading process ended before it was killed";
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(tablesInSchema(), "old");
    EXPECT_EQ(sql->value("SELECT string_agg(a::text, ',' ORDER BY a) FROM " + q("old")), "1,2");
    // And the next load goes through (the killed one holds no lock).
    auto target = open();
    target->drop("old");
    load(*target, {"old", {column("n", SqlType::Integer)}}, {{Cell::of("3")}});
    target->commit();
    EXPECT_EQ(sql->value("SELECT n FROM " + q("old")), "3");
}

// Constraints after the rows: made as they are where the rows keep them; a CHECK or FOREIGN KEY
// the rows break made NOT VALID, a NOT NULL they break not made; one the server refuses (a
// FOREIGN KEY to columns that are no key) not made, with the server's words. The rows stay.
TEST_F(Postgres, ConstraintsTheRowsBreakAreMadeNotValidOrLeftOut)
{
    const auto constraint = [](Constraint::Kind kind, const char *name, std::vector<std::string> columns) {
        Constraint c;
        c.kind = kind;
        c.name = name;
        c.columns = std::move(columns);
        return c;
    };
    TablePlan master{"m", {column("k", SqlType::Integer), column("free", SqlType::Integer)}};
    TablePlan t{"t", {column("N", SqlType::Numeric, 8, 2), column("D", SqlType::Date), column("FULL", SqlType::Integer),
                      column("GAPS", SqlType::Varchar, 5)}};
    t.columns[3].defaultValue = Cell::of("it's");
    t.constraints = {constraint(Constraint::Check, "n_range", {"N"}), constraint(Constraint::Check, "d_from", {"D"}),
                     constraint(Constraint::NotNull, "full_required", {"FULL"}),
                     constraint(Constraint::NotNull, "gaps_required", {"GAPS"}),
                     constraint(Constraint::ForeignKey, "full_m", {"FULL"}),
                     constraint(Constraint::ForeignKey, "gaps_free", {"FULL"})};
    t.constraints[0].minimum = Cell::of("0.00");
    t.constraints[0].maximum = Cell::of("100.00");
    t.constraints[1].minimum = Cell::of("2000-01-01");
    t.constraints[4].master = "m";
    t.constraints[4].masterColumns = {"k"};
    t.constraints[4].onUpdate = "CASCADE";
    t.constraints[4].onDelete = "RESTRICT";
    t.constraints[5].master = "m";
    t.constraints[5].masterColumns = {"free"};
    const std::vector<Row> rows = {
        {Cell::of("5.00"), Cell::of("1999-12-31"), Cell::of("1"), Cell::of("a")},
        {Cell::of("150.00"), Cell::of("2020-01-01"), Cell::of("2"), Cell::of("b")},
        {Cell::none(), Cell::of("2000-01-01"), Cell::of("3"), Cell::none()},
        {Cell::of("-1.00"), Cell::none(), Cell::of("9"), Cell::of("d")},
    };
    struct Expected {
        Made::State state;
        int64_t rows;
        const char *validated;   // pg_constraint.convalidated; "" for none there
    };
    const Expected expected[] = {
        {Made::Broken, 2, "f"}, {Made::Broken, 1, "f"}, {Made::Valid, 0, ""},
        {Made::NotMade, 1, ""},  {Made::Broken, 1, "f"}, {Made::NotMade, 3, ""},
    };
    auto target = open();
    load(*target, master, {{Cell::of("1"), Cell::of("1")}, {Cell::of("2"), Cell::of("1")}, {Cell::of("3"), Cell::none()}});
    ASSERT_TRUE(target->addPrimaryKey(master, {"k"}));
    load(*target, t, rows);
    for (size_t i = 0; i < t.constraints.size(); ++i) {
        SCOPED_TRACE(t.constraints[i].name);
        const Made made = target->addConstraint(t, t.constraints[i]);
        EXPECT_EQ(made.state, expected[i].state);
        EXPECT_EQ(made.rows, expected[i].rows);
        EXPECT_EQ(made.why.empty(), i != 5) << made.why;
    }
    EXPECT_EQ(readAll(*target, t), rows);
    target->commit();
    for (size_t i = 0; i < t.constraints.size(); ++i) {
        if (t.constraints[i].kind == Constraint::NotNull)
            continue;
        EXPECT_EQ(sql->value("SELECT convalidated FROM pg_constraint WHERE conrelid = $1::regclass AND conname = $2",
                             {q("t"), t.constraints[i].name}),
                  expected[i].validated)
            << t.constraints[i].name;
    }
    EXPECT_EQ(sql->value("SELECT string_agg(attname, ',') FROM pg_attribute WHERE attrelid = $1::regclass AND "
                         "attnum > 0 AND attnotnull",
                         {q("t")}),
              "FULL");
    EXPECT_EQ(sql->value("SELECT confupdtype::text || confdeltype::text FROM pg_constraint WHERE conname = 'full_m'"), "cr");
    EXPECT_EQ(sql->value("SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conname = 'n_range'"),
              "CHECK (((\"N\" >= 0.00) AND (\"N\" <= 100.00))) NOT VALID");
    // The DEFAULT fills a row inserted without the value; the CHECKs hold for new rows.
    sql->run("INSERT INTO " + q("t") + " (\"N\", \"D\", \"FULL\") VALUES (1, '2001-01-01', 1)");
    EXPECT_EQ(sql->value("SELECT \"GAPS\" FROM " + q("t") + " WHERE \"D\" = '2001-01-01'"), "it's");
}
