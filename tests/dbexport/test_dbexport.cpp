// The database export: the column mapping, the canonical cell text, table names, PostgreSQL's
// COPY text, and the load into SQLite (clash, replace, cancel, what is left behind).
#include "dbexport/canonical.h"
#include "dbexport/export.h"
#include "dbexport/pgdialect.h"
#include "dbexport/plan.h"
#include "dbexport/rules.h"
#include "dbexport/sqlite.h"
#include "tables/dbffile.h"
#include "tables/error.h"
#include "testutil.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

using namespace dbexport;
using tables::Value;

namespace {

namespace fs = std::filesystem;
const std::string kFixtures = ZORVIK_FIXTURES;

// Builds a plan column named "c" for the given type. A width and decimals of 0 mean no declared
// size, which the PostgreSQL test shows as a bare type name; "c" is the quoted name there too.
Column column(SqlType type, int width = 0, int decimals = 0)
{
    Column c;
    c.name = "c";
    c.type = type;
    c.width = width;
    c.decimals = decimals;
    return c;
}

// Builds a Value of any kind by setting its raw fields directly. Dates keep a day number in
// `integer`: day 1 gives the first day of year one. Times keep milliseconds since midnight:
// 49530250 = 13×3600000 + 45×60000 + 30×1000 + 250, which gives 13:45:30.250. A date-time keeps
// the day in `integer` and the time of day in `ms`.
Value kind(Value::Kind k, int64_t integer = 0, int64_t ms = 0)
{
    Value v;
    v.kind = k;
    v.integer = integer;
    v.ms = ms;
    return v;
}

// A Binary value whose declared `size` can differ from the bytes it holds. The "bytes not read"
// case gives size 5 but no bytes, and cellOf must refuse that value rather than write an empty
// cell.
Value binary(std::string bytes, int64_t size)
{
    Value v = Value::ofText(std::move(bytes), Value::Kind::Binary);
    v.size = size;
    return v;
}

// One row of the cell table: the column it goes into, the reader's value, the reader's exact
// decimal text, and the outcome cellOf must give.
struct CellCase {
    const char *what;
    Column column;
    Value value;
    std::string exact;                 // the reader's decimal text
    std::optional<std::string> text;   // the canonical text; "<null>" for NULL; nullopt: not written
};

// A marker in the expected text, never compared as cell text. A case whose text equals it expects
// a cell flagged null.
const std::string kNull = "<null>";

} // namespace

// Every case passes its column, value and exact decimal text to cellOf. There are three outcomes:
// refused with a reason, a NULL cell, or a non-null cell with exactly the expected text.
TEST(CellText, EachColumnTypeGivesTheCanonicalTextOrRefusesWhatItCannotHold)
{
    // Day numbers count from 1, as the "first day" case shows, so this number picks the ordinary
    // date used by the date and time-stamp cases.
    const int64_t day = 738960; // 2024-03-15
    // For numbers, the exact decimal text decides over the double. "The digits, not the double"
    // gets all four stored decimals. "More decimals than the column" holds the double 1, yet it is
    // refused because its exact text "12.345" needs three decimals in a (9,2) column. An empty
    // exact text leaves the value itself to decide, as in the money and double cases.
    const CellCase cases[] = {
        {"blank value", column(SqlType::Integer), Value::null(), "", kNull},
        {"damaged memo", column(SqlType::Text), Value::ofText("нет файла", Value::Kind::Missing), "", std::nullopt},
        {"character: trailing blanks trimmed", column(SqlType::Varchar, 10), Value::ofText("abc   "), "", "abc"},
        {"memo kept as it is", column(SqlType::Text), Value::ofText("a \n ", Value::Kind::Memo), "", "a \n "},
        {"text holding a NUL", column(SqlType::Text), Value::ofText(std::string("a\0b", 3), Value::Kind::Memo), "",
         std::nullopt},
        {"N(5,0) from its digits", column(SqlType::Integer), Value::ofNumber(42, 0), "42", "42"},
        {"minus zero", column(SqlType::Integer), Value::ofNumber(-0.0, 0), "-0", "0"},
        {"Paradox long at its lower end", column(SqlType::Integer), Value::ofInteger(-2147483647), "", "-2147483647"},
        {"beyond 32 bits", column(SqlType::Integer), Value::ofInteger(2147483648), "", std::nullopt},
        {"bigint holds it", column(SqlType::Bigint), Value::ofInteger(2147483648), "", "2147483648"},
        {"a fraction in an integer column", column(SqlType::Integer), Value::ofNumber(12.5, 0), "12.5", std::nullopt},
        {"decimals padded", column(SqlType::Numeric, 9, 2), Value::ofNumber(12.5, 2), "12.5", "12.50"},
        {"the digits, not the double", column(SqlType::Numeric, 19, 4), Value::ofNumber(123456789012345.67, 4),
         "123456789012345.6789", "123456789012345.6789"},
        {"more decimals than the column", column(SqlType::Numeric, 9, 2), Value::ofNumber(1, 2), "12.345",
         std::nullopt},
        {"too many digits before the dot", column(SqlType::Numeric, 5, 2), Value::ofNumber(1, 2), "1234.5",
         std::nullopt},
        {"stars in a number field", column(SqlType::Numeric, 9, 2), Value::ofText("*****"), "", std::nullopt},
        {"BCD digits", column(SqlType::Numeric, 32, 2), Value::ofText("-0.5"), "", "-0.50"},
        {"double, shortest", column(SqlType::Double), Value::ofNumber(0.1), "", "0.1"},
        {"Paradox money: the double's decimal", column(SqlType::Numeric), Value::ofNumber(1234.56), "", "1234.56"},
        {"large money, no exponent", column(SqlType::Numeric), Value::ofNumber(1e20), "", "100000000000000000000"},
        {"small money, no exponent", column(SqlType::Numeric), Value::ofNumber(-5e-7), "", "-0.0000005"},
        {"double, large", column(SqlType::Double), Value::ofNumber(-1e100), "", "-1e+100"},
        {"first day", column(SqlType::Date), kind(Value::Kind::Date, 1), "", "0001-01-01"},
        {"a date", column(SqlType::Date), kind(Value::Kind::Date, day), "", "2024-03-15"},
        {"a leap day", column(SqlType::Date), kind(Value::Kind::Date, 730179), "", "2000-02-29"},
        {"date text that is no date", column(SqlType::Date), Value::ofText("20241399"), "", std::nullopt},
        {"time with milliseconds", column(SqlType::Time), kind(Value::Kind::Time, 49530250), "", "13:45:30.250"},
        {"midnight", column(SqlType::Time), kind(Value::Kind::Time, 0), "", "00:00:00"},
        {"time stamp", column(SqlType::Timestamp), kind(Value::Kind::DateTime, day, 49530000), "",
         "2024-03-15 13:45:30"},
        {"true", column(SqlType::Boolean), kind(Value::Kind::Boolean, 1), "", "t"},
        {"false", column(SqlType::Boolean), kind(Value::Kind::Boolean, 0), "", "f"},
        {"bytes as they are", column(SqlType::Bytes), binary(std::string("\0\xff", 2), 2), "",
         std::string("\0\xff", 2)},
        {"bytes not read", column(SqlType::Bytes), binary("", 5), "", std::nullopt},
    };
    for (const CellCase &c : cases) {
        std::string why;
        const std::optional<Cell> cell = cellOf(c.column, c.value, c.exact, why);
        // An expected nullopt means cellOf must refuse the value and must also fill `why`, so that
        // the refusal can be reported.
        if (!c.text) {
            EXPECT_FALSE(cell) << c.what;
            EXPECT_FALSE(why.empty()) << c.what;
        } else if (*c.text == kNull) {
            ASSERT_TRUE(cell) << c.what;
            EXPECT_TRUE(cell->null) << c.what;
        } else {
            // Printing `why` here shows the reason when a value the case expects to be written is
            // refused.
            ASSERT_TRUE(cell) << c.what << ": " << why;
            EXPECT_FALSE(cell->null) << c.what;
            EXPECT_EQ(cell->text, *c.text) << c.what;
        }
    }
}

// columnOf maps a reader field, known by format, native code, reader type and size, to an SQL
// type. For dBASE N, widths up to 9 fit an integer and width 10 goes to bigint. With decimals, one
// position of the width is the dot, so N(12,2) becomes numeric(11,2) and F(20,18) becomes
// numeric(19,18).
TEST(ColumnMapping, EachFieldKindGetsItsSqlType)
{
    struct Case {
        const char *format;
        const char *code;
        tables::FieldType type;
        int width, decimals;
        bool autoIncrement, binary;
        SqlType sql;
        int sqlWidth, sqlDecimals;
        bool identity;
    };
    using enum SqlType;
    // The same native code can map in more than one way. dBASE B is a double when the reader typed
    // it as a float and bytes when it typed it as a blob. M is text unless the field's `binary`
    // flag is set. Paradox $ carries no precision, so its numeric column has width 0.
    const Case cases[] = {
        {"dBASE", "C", tables::ftString, 20, 0, false, false, Varchar, 20, 0, false},
        {"dBASE", "N", tables::ftFloat, 9, 0, false, false, Integer, 0, 0, false},
        {"dBASE", "N", tables::ftFloat, 10, 0, false, false, Bigint, 0, 0, false},
        {"dBASE", "N", tables::ftFloat, 19, 0, false, false, Numeric, 19, 0, false},
        {"dBASE", "N", tables::ftFloat, 12, 2, false, false, Numeric, 11, 2, false},
        {"dBASE", "F", tables::ftFloat, 20, 18, false, false, Numeric, 19, 18, false},
        {"dBASE", "Y", tables::ftCurrency, 8, 4, false, false, Numeric, 19, 4, false},
        {"dBASE", "B", tables::ftFloat, 8, 0, false, false, Double, 0, 0, false},   // Visual FoxPro double
        {"dBASE", "B", tables::ftBlob, 10, 0, false, false, Bytes, 0, 0, false},    // dBASE binary memo
        {"dBASE", "O", tables::ftFloat, 8, 0, false, false, Double, 0, 0, false},
        {"dBASE", "M", tables::ftMemo, 10, 0, false, false, Text, 0, 0, false},
        {"dBASE", "M", tables::ftMemo, 4, 0, false, true, Bytes, 0, 0, false},      // VFP NOCPTRANS memo
        {"dBASE", "G", tables::ftDBaseOle, 10, 0, false, false, Bytes, 0, 0, false},
        {"dBASE", "Q", tables::ftVarBytes, 10, 0, false, false, Bytes, 0, 0, false},
        {"dBASE", "D", tables::ftDate, 8, 0, false, false, Date, 0, 0, false},
        {"dBASE", "T", tables::ftDateTime, 8, 0, false, false, Timestamp, 0, 0, false},
        {"dBASE", "L", tables::ftBoolean, 1, 0, false, false, Boolean, 0, 0, false},
        {"dBASE", "I", tables::ftInteger, 4, 0, true, false, Integer, 0, 0, true},  // VFP autoincrement
        {"dBASE", "+", tables::ftAutoInc, 4, 0, true, false, Integer, 0, 0, true},
        {"dBASE", "^", tables::ftFloat, 8, 0, false, false, Bigint, 0, 0, false},
        {"Paradox", "A", tables::ftString, 25, 0, false, false, Varchar, 25, 0, false},
        {"Paradox", "N", tables::ftFloat, 8, 0, false, false, Double, 0, 0, false},
        {"Paradox", "$", tables::ftCurrency, 8, 0, false, false, Numeric, 0, 0, false}, // no declared precision
        {"Paradox", "#", tables::ftBCD, 17, 2, false, false, Numeric, 32, 2, false},
        {"Paradox", "S", tables::ftSmallint, 2, 0, false, false, Integer, 0, 0, false},
        {"Paradox", "+", tables::ftAutoInc, 4, 0, true, false, Integer, 0, 0, true},
        {"Paradox", "T", tables::ftTime, 4, 0, false, false, Time, 0, 0, false},
        {"Paradox", "@", tables::ftDateTime, 8, 0, false, false, Timestamp, 0, 0, false},
        {"Paradox", "F", tables::ftFmtMemo, 20, 0, false, false, Bytes, 0, 0, false},
        {"Paradox", "G", tables::ftGraphic, 20, 0, false, false, Bytes, 0, 0, false},
    };
    // Each case becomes a one-field FieldInfo, so that only the mapping under test varies.
    for (const Case &c : cases) {
        tables::FieldInfo f;
        f.name = "F";
        f.nativeCode = c.code;
        f.type = c.type;
        f.width = c.width;
        f.decimals = c.decimals;
        f.autoIncrement = c.autoIncrement;
        f.binary = c.binary;
        const Column col = columnOf(f, c.format);
        // The label names the case in any failure, for example "dBASE N(12,2)".
        const std::string what = std::string(c.format) + " " + c.code + "(" + std::to_string(c.width) + "," +
                                 std::to_string(c.decimals) + ")";
        EXPECT_EQ(col.type, c.sql) << what;
        EXPECT_EQ(col.identity, c.identity) << what;
        // Width and decimals are compared only where the SQL type carries them. Other types may
        // keep any width.
        if (c.sql == Varchar || c.sql == Numeric) {
            EXPECT_EQ(col.width, c.sqlWidth) << what;
            EXPECT_EQ(col.decimals, c.sqlDecimals) << what;
        }
    }
}

// planColumns turns a table's fields into columns. System fields are dropped, names are kept whole
// unless a byte limit is given, and clashes are numbered.
TEST(ColumnPlan, SystemColumnsLeftOutAndNamesKeptUncutAndUnique)
{
    tables::TableInfo info;
    info.format = "dBASE";
    // A ten-wide character field; `system` marks the fields the plan must leave out.
    const auto field = [](std::string name, bool system = false) {
        tables::FieldInfo f;
        f.name = std::move(name);
        f.nativeCode = "C";
        f.type = tables::ftString;
        f.width = 10;
        f.system = system;
        return f;
    };
    // Five fields: a long Cyrillic name, a system field, two names equal apart from letter case,
    // and an empty name.
    info.fields = {field("Наименование_поставщика_25"), field("_NullFlags", true), field("ID"), field("id"),
                   field("")};
    // A limit of 0 keeps names uncut, unlike the limit of 9 further down.
    const SourcePlan plan = planColumns(info, 0);
    // The system field is gone, so five fields leave four columns.
    ASSERT_EQ(plan.table.columns.size(), 4u);
    EXPECT_EQ(plan.table.columns[0].name, "Наименование_поставщика_25");
    EXPECT_EQ(plan.table.columns[1].name, "ID");
    EXPECT_EQ(plan.table.columns[2].name, "id_2"); // SQLite takes ID and id as one name
    // An empty name is replaced by "field_" and the column's 1-based position, here 4.
    EXPECT_EQ(plan.table.columns[3].name, "field_4");
    EXPECT_EQ(plan.fields, (std::vector<int>{0, 1, 2, 3})); // positions among the reader's fields
    // Two notes are expected. Their wording is not checked here.
    EXPECT_EQ(plan.notes.size(), 2u);
    // Cut on a character boundary where the target keeps shorter names.
    const SourcePlan cut = planColumns(info, 9);
    // Each Cyrillic letter takes two bytes in UTF-8, so four letters come to 8 bytes.
    EXPECT_EQ(cut.table.columns[0].name, "Наим"); // 8 bytes: the next letter would pass 9
}

// tableNames turns file paths into SQL table names. It starts from the stem, then adds the folder
// or the extension to tell clashes apart, and avoids the export's own table names.
TEST(TableNames, FromTheFileStemMadeUniqueByFolderExtensionAndNumber)
{
    struct Case {
        const char *what;
        std::vector<std::string> paths;
        size_t maxBytes;
        std::vector<std::string> names;
    };
    // Worked cases. Two CLIENTS files in different folders clash despite their letter case, so
    // each name takes its folder. X.dbf and X.db share a folder, so each takes its extension.
    // zorvik_tables is reserved, so it takes its folder "d". With a limit of 10 bytes, "Поста" is
    // five two-byte letters (10 bytes). The second name clashes after cutting, so it becomes
    // "Пост_2" (8 + 2 bytes).
    const Case cases[] = {
        {"stems", {"/d/CLIENTS.DBF", "/d/Заказы.db"}, 0, {"CLIENTS", "Заказы"}},
        {"same name in two folders, letter case aside",
         {"/d/2019/CLIENTS.DBF", "/d/2020/clients.dbf", "/d/ORDERS.DBF"},
         0,
         {"2019_CLIENTS", "2020_clients", "ORDERS"}},
        {"same stem in one folder", {"/d/X.dbf", "/d/X.db"}, 0, {"X_dbf", "X_db"}},
        {"our own tables' names are not given", {"/d/zorvik_tables.dbf"}, 0, {"d_zorvik_tables"}},
        {"cut to the limit, still unique",
         {"/d/ПоставщикиА.db", "/d/ПоставщикиБ.db"},
         10,
         {"Поста", "Пост_2"}},
    };
    // The export's own two table names are passed in as names no source table may take.
    for (const Case &c : cases)
        EXPECT_EQ(tableNames(c.paths, {kTablesTable, kColumnsTable}, c.maxBytes), c.names) << c.what;
}

// The canonical module normalises the text a database gives back, so that it can be compared with
// the text written.
TEST(CanonicalText, DecimalsTimesAndDoublesFromWhatADatabaseGivesBack)
{
    const struct {
        const char *in;
        int decimals;
        const char *out;
    } numbers[] = {{"12.5", 2, "12.50"}, {"-0.50", 2, "-0.50"}, {"-0.00", 2, "0.00"}, {"007", 0, "7"},
                   {"12.000", 2, "12.00"}, {"1.239", 2, "1.239"}, {"+3", 1, "3.0"}, {"-.5", 1, "-0.5"}};
    for (const auto &n : numbers)
        EXPECT_EQ(canonical::numericText(n.in, n.decimals), n.out) << n.in;
    // A time's fraction is padded to milliseconds. An all-zero fraction on a time stamp is dropped
    // entirely.
    EXPECT_EQ(canonical::timeText("13:45:30.25"), "13:45:30.250");
    EXPECT_EQ(canonical::timeText("2024-03-15 13:45:30.000000"), "2024-03-15 13:45:30");
    EXPECT_EQ(canonical::timeText("2024-03-15 13:45:30"), "2024-03-15 13:45:30");
    // Two spellings of the same double give the same text, so a database's choice of notation does
    // not show up as a difference.
    EXPECT_EQ(canonical::doubleText("10000000000"), canonical::doubleText("1e+10"));
    EXPECT_EQ(canonical::doubleText("0.1"), "0.1");
    EXPECT_EQ(canonical::doubleText("-Infinity"), "-inf");
}

// COPY text for one row must escape tab, backslash, newline and carriage return, and must parse
// back to the same row.
TEST(PostgresDialect, CopyTextEscapesAndReadsBack)
{
    const std::vector<Column> columns = {column(SqlType::Text), column(SqlType::Text), column(SqlType::Bytes),
                                         column(SqlType::Numeric, 5, 2)};
    // A text cell holding every special character, a NULL, two raw bytes (one of them NUL) and a
    // numeric value.
    const Row row = {Cell::of("a\tb\\c\nd\re"), Cell::none(), Cell::of(std::string("\0\xff", 2)), Cell::of("1.50")};
    std::string line;
    pg::appendCopyRow(line, row, columns);
    // Cells are separated by tabs and the row ends with a newline. NULL is \N. Bytes are written
    // as \x and hex, with the backslash doubled as COPY text requires.
    EXPECT_EQ(line, "a\\tb\\\\c\\nd\\re\t\\N\t\\\\x00ff\t1.50\n");
    Row back;
    ASSERT_TRUE(pg::parseCopyRow(line, columns, back));
    EXPECT_EQ(back, row);

    // Identifiers are wrapped in double quotes, with each inner quote doubled. Non-ASCII letters
    // pass through unchanged.
    EXPECT_EQ(pg::quoteIdent("Имя \"x\""), "\"Имя \"\"x\"\"\"");
    Column id = column(SqlType::Integer);
    id.name = "ID";
    id.identity = true;
    // An identity column becomes GENERATED BY DEFAULT AS IDENTITY, and a numeric column carries
    // its width and decimals as precision and scale.
    EXPECT_EQ(pg::createTableSql("public", {"T", {id, column(SqlType::Numeric, 11, 2)}}),
              "CREATE TABLE \"public\".\"T\" (\"ID\" integer GENERATED BY DEFAULT AS IDENTITY, \"c\" numeric(11,2))");
}

// keyColumns decides whether an index expression is plain columns. It accepts one field, or
// character fields joined by "+". Anything else is an expression and gives an empty list.
TEST(IndexKeys, AFieldOrAListOfCharacterFieldsIsAKeyAnythingElseAnExpression)
{
    tables::TableInfo info;
    info.format = "dBASE";
    // Two character fields and two numeric fields, so "+" can be tried both as joining and as
    // adding.
    for (auto [name, code, type] : {std::tuple{"LAST", "C", tables::ftString}, {"FIRST", "C", tables::ftString},
                                    {"QTY", "N", tables::ftFloat}, {"PRICE", "N", tables::ftFloat}}) {
        tables::FieldInfo f;
        f.name = name;
        f.nativeCode = code;
        f.type = type;
        f.width = 10;
        info.fields.push_back(f);
    }
    const SourcePlan plan = planColumns(info, 0);
    // The expression's letter case does not matter; the plan's column name is returned.
    EXPECT_EQ(keyColumns("last", plan), (std::vector<std::string>{"LAST"}));
    // Between character fields "+" joins them, so the key is both columns in order.
    EXPECT_EQ(keyColumns("LAST + FIRST", plan), (std::vector<std::string>{"LAST", "FIRST"}));
    EXPECT_EQ(keyColumns("QTY", plan), (std::vector<std::string>{"QTY"}));
    EXPECT_TRUE(keyColumns("QTY+PRICE", plan).empty()); // a sum
    EXPECT_TRUE(keyColumns("UPPER(LAST)", plan).empty());
    // An empty expression names no key column.
    EXPECT_TRUE(keyColumns("", plan).empty());
}

// The cells made straight from a dBASE record's stored text are those the reader's values give,
// on the plain run and on the stored text off it (which the general way then decides).
TEST(StoredCells, AFieldsStoredTextGivesTheCellItsValueGives)
{
    // A field to write into the test file: its name, dBASE type letter, size, and the stored text
    // of each record.
    struct Field {
        const char *name;
        char type;
        int width, decimals;
        std::vector<std::string> stored; // one a record, padded with blanks to the width
    };
    // The stored texts cover the awkward cases: NUL bytes, leading and trailing blanks, signs
    // alone, several dots, stars, exponents, a number filling the whole width, impossible dates
    // such as a 29 February in a non-leap year (1900 and 2023 included), and logical letters
    // outside T/F/Y/N.
    const std::vector<Field> fields = {
        {"NAME", 'C', 8, 0,
         {"\x99\xe3\xaa\xa0", "  lead", "", std::string("a\0b", 3), std::string("tail \0", 6), "x \xff", "ab  cd"}},
        {"PRICE", 'N', 8, 2,
         {"   12.50", "    -.5", "+7.", "   0.000", "  -0.00", "1.2.3", "****", " 1E5", "12345678",
          std::string(8, '\0'), "  -  ", "     .", "00012.30"}},
        {"QTY", 'N', 5, 0, {"   42", "  -07", " 4.0", " 4.5", "99999", "+    ", "-0", "1 2"}},
        {"WIDE", 'N', 12, 0, {"123456789012", "-2147483649", "  .0"}},
        {"BORN", 'D', 8, 0,
         {"20240229", "20230229", "00000000", "2024-1-1", "00010101", "99991231", "20241301", "2024023 ",
          " 2024022", std::string(8, '\0'), "19000229"}},
        {"OK", 'L', 1, 0, {"T", "f", "Y", "n", "?", " ", std::string(1, '\0'), "x"}},
    };
    // There are as many records as the longest list, here 13 for PRICE. Each record starts with
    // one deletion-flag byte, hence the length starting at 1.
    size_t records = 0, length = 1;
    for (const Field &f : fields) {
        records = std::max(records, f.stored.size());
        length += size_t(f.width);
    }
    // The header is 32 bytes, plus 32 per field descriptor, plus one terminator byte: 32 + 6×32 +
    // 1 = 225.
    const size_t headerLength = 32 + 32 * fields.size() + 1;
    std::vector<unsigned char> bytes(32, 0);
    bytes[0] = 0x03;
    bytes[1] = 124;
    bytes[2] = bytes[3] = 1;
    // Only the low byte of the record count is written. This is enough while there are fewer than
    // 256 records.
    bytes[4] = uint8_t(records);
    // The header length is stored little-endian in two bytes: 225 is 0xE1 and 0x00.
    bytes[8] = uint8_t(headerLength);
    bytes[9] = uint8_t(headerLength >> 8);
    // Record length 1 + 8 + 8 + 5 + 12 + 8 + 1 = 43 fits in the low byte written here.
    bytes[10] = uint8_t(length);
    bytes[29] = 0x26; // code page 866
    for (const Field &f : fields) {
        // Each descriptor holds the name from byte 0, the type letter at byte 11, the width at
        // byte 16 and the decimals at byte 17.
        unsigned char d[32] = {};
        std::memcpy(d, f.name, std::strlen(f.name));
        d[11] = uint8_t(f.type);
        d[16] = uint8_t(f.width);
        d[17] = uint8_t(f.decimals);
        bytes.insert(bytes.end(), d, d + 32);
    }
    // 0x0D ends the descriptor list, and the records follow right after it.
    bytes.push_back(0x0D);
    for (size_t r = 0; r < records; ++r) {
        // A blank deletion flag marks the record as live.
        bytes.push_back(' ');
        for (const Field &f : fields) {
            // A field with fewer stored texts than records is blank in the remaining records.
            std::string v = r < f.stored.size() ? f.stored[r] : std::string();
            v.resize(size_t(f.width), ' ');
            bytes.insert(bytes.end(), v.begin(), v.end());
        }
    }
    // 0x1A marks the end of the data.
    bytes.push_back(0x1A);
    testutil::TempDir dir;
    const std::string path = dir.str() + "stored.dbf";
    testutil::writeAll(path, bytes);

    tables::DbfFile table(path, false);
    // The reader must take all 13 records from the header that was written.
    ASSERT_EQ(table.recordCount(), int64_t(records));
    // Counts the record-field pairs the direct path handled, instead of leaving them to the
    // general one.
    int fast = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const int field = int(i);
        const tables::FieldDef &def = table.fields()[i];
        tables::FieldInfo info;
        info.name = def.name;
        info.nativeCode = std::string(1, def.nativeType);
        info.type = def.type;
        info.width = def.width;
        info.decimals = def.decimals;
        const Column c = columnOf(info, "dBASE");
        // Each of the six fields must have a direct way to be read from its stored bytes.
        const StoredKind kind = storedKind(c, def, true);
        ASSERT_NE(kind, StoredKind::None) << def.name;
        for (int64_t r = 0; r < int64_t(records); ++r) {
            const std::string what = std::string(def.name) + ", record " + std::to_string(r + 1);
            std::string why;
            // The general path: the reader's whole value and its exact decimal text, passed
            // through cellOf.
            const std::optional<Cell> general = cellOf(c, table.wholeValue(r, field), table.decimalText(r, field), why);
            // The cell starts out holding a long leftover text, so any part of it that storedCell
            // fails to overwrite shows up as a mismatch.
            Cell cell = Cell::of("left from the row before, longer than any value here");
            const uint8_t *record = table.recordBytes(r);
            // The field's raw bytes are sliced from the record at the field's offset and width.
            // When storedCell declines them, the pair is not compared.
            if (!storedCell(kind, c, {reinterpret_cast<const char *>(record) + def.offset, size_t(def.width)},
                            table.codePage(), cell))
                continue; // the general way decides
            ++fast;
            // Wherever the direct path makes a cell, the general path must make one too, and the
            // two must be equal.
            ASSERT_TRUE(general) << what << ": " << why;
            EXPECT_EQ(cell, *general) << what << ": «" << cell.text << "» against «" << general->text << "»";
        }
    }
    // This is out of 78 pairs (6 fields × 13 records), blanks included.
    EXPECT_GE(fast, 40); // the plain run is taken
}

TEST(DbaseReader, ANumbersExactDecimalTextIsItsStoredDigits)
{
    tables::DbfFile plain(kFixtures + "/dbase/db3_plain.dbf", false);
    const int price = plain.fieldIndex("PRICE"), qty = plain.fieldIndex("QTY"), name = plain.fieldIndex("NAME");
    // The exact text is the stored digits without padding, so the trailing zero of "12.50" is
    // kept.
    EXPECT_EQ(plain.decimalText(0, price), "12.50");
    EXPECT_EQ(plain.decimalText(1, qty), "-20");
    EXPECT_EQ(plain.decimalText(0, name), ""); // not a number
    tables::DbfFile vfp(kFixtures + "/dbase/vfp_types.dbf", false);
    const int money = vfp.fieldIndex("MONEY"), amount = vfp.fieldIndex("AMT");
    EXPECT_EQ(vfp.decimalText(0, money), "12.3455");
    EXPECT_EQ(vfp.decimalText(1, money), "-0.5000");
    EXPECT_EQ(vfp.decimalText(1, amount), ""); // blank
    tables::DbfFile wide(kFixtures + "/real/dbase/dbase_8b.dbf", false);
    // All 18 stored decimals are kept, more than a double can carry.
    EXPECT_EQ(wide.decimalText(0, wide.fieldIndex("FLOAT")), "1.234567890123460000");
}

namespace {

// The whole file as a string, used to show a database kept byte for byte.
std::string fileBytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a query against a read-only connection and returns the first column of its first row. It
// returns -1 when the statement does not prepare or gives no row.
int64_t count(const fs::path &db, const std::string &sql)
{
    sqlite3 *c = nullptr;
    sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(c, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(c);
    return n;
}

// Reports any file ending in ".part" in the folder, as a load that did not finish leaves behind.
bool partsLeft(const fs::path &folder)
{
    for (const auto &e : fs::directory_iterator(folder))
        if (e.path().extension() == ".part")
            return true;
    return false;
}

// The picked files as two parallel lists, names and folders, in the form exportTables takes them.
struct Picked {
    std::vector<std::string> names, paths;
    void add(const std::string &relative)
    {
        const tables::PathParts p = tables::splitPath(kFixtures + "/" + relative);
        names.push_back(p.name);
        paths.push_back(p.folder);
    }
};

} // namespace

TEST(SqliteExport, LoadsVerifiesAndStopsAtAClashUnlessReplacing)
{
    testutil::TempDir dir;
    const fs::path db = dir.path() / "out.sqlite";
    Picked picked;
    picked.add("dbase/deleted.dbf");
    picked.add("dbase/bad_count.dbf"); // its header counts records the file does not hold
    picked.add("paradox/alltypes.db");

    // Three tables from three files go into a new database: a dBASE file with deleted records, one
    // whose header overstates its records, and a Paradox table.
    Result first = exportTables(*openSqlite(db.string()), picked.names, picked.paths);
    ASSERT_EQ(first.tables.size(), 3u);
    EXPECT_EQ(first.loadedTables(), 3);
    // The two deleted records are counted apart; the three live ones are loaded, as the count
    // below confirms.
    EXPECT_EQ(first.tables[0].deleted, 2);
    EXPECT_EQ(first.tables[0].records, 3);
    EXPECT_TRUE(first.tables[0].findings.empty());
    EXPECT_TRUE(first.tables[2].findings.empty());
    // The records its header counts but the file lacks are said: not everything arrived.
    ASSERT_EQ(first.tables[1].findings.size(), 1u);
    // The finding must mention the count the header claims, 10, against the two records present.
    EXPECT_NE(first.tables[1].findings[0].find("10"), std::string::npos) << first.tables[1].findings[0];
    EXPECT_EQ(first.tables[1].records, 2);
    // Status 1 means loaded with findings; 0 means clean and 2 means cancelled, as the tests below
    // show.
    EXPECT_EQ(first.status(), 1);
    EXPECT_EQ(count(db, "SELECT count(*) FROM deleted"), 3);
    // The export's own table gets one row per loaded table.
    EXPECT_EQ(count(db, "SELECT count(*) FROM zorvik_tables"), 3);
    EXPECT_FALSE(partsLeft(dir.path()));
    // The autoincrement goes on after the largest value (1, 2, 3), in a copy of the database.
    const fs::path copy = dir.path() / "copy.sqlite";
    // A copy is written to, so that the original stays unchanged for the byte comparison that
    // follows.
    fs::copy_file(db, copy);
    sqlite3 *c = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &c), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(c, "INSERT INTO alltypes (ALPHA) VALUES ('new')", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(c);
    // The autoincrement column was loaded with 1, 2 and 3, so the next insert gets 4.
    EXPECT_EQ(count(copy, "SELECT AUTOINC FROM alltypes WHERE ALPHA = 'new'"), 4);

    // Again without replacing: stopped before anything is written, the tables named.
    const std::string before = fileBytes(db);
    try {
        // The table "deleted" is already there. Without replace, the export must throw and name
        // the clashing table in «».
        exportTables(*openSqlite(db.string()), {picked.names[0]}, {picked.paths[0]});
        ADD_FAILURE() << "a clash went through";
    } catch (const tables::Error &e) {
        EXPECT_NE(std::string(e.what()).find("«deleted»"), std::string::npos) << e.what();
    }
    // The refusal comes before anything is written, so the file is unchanged.
    EXPECT_EQ(fileBytes(db), before);
    EXPECT_FALSE(partsLeft(dir.path()));

    // Replacing one table: it is made again, our own rows for it replaced, the others kept.
    Options replace;
    replace.replace = true;
    // With replace set, the clashing table is dropped and loaded again.
    const Result again = exportTables(*openSqlite(db.string()), {picked.names[0]}, {picked.paths[0]}, replace);
    EXPECT_EQ(again.status(), 0);
    EXPECT_EQ(count(db, "SELECT count(*) FROM deleted"), 3);
    EXPECT_EQ(count(db, "SELECT count(*) FROM zorvik_tables"), 3);
    // The replaced table's own row is replaced, not added a second time.
    EXPECT_EQ(count(db, "SELECT count(*) FROM zorvik_tables WHERE table_name = 'deleted'"), 1);
    EXPECT_EQ(count(db, "SELECT count(*) FROM zorvik_columns WHERE table_name = 'deleted'"), 2); // N and S
}

TEST(SqliteExport, ACancelledOrUncommittedLoadLeavesNoFileAndTheOldOneAsItWas)
{
    testutil::TempDir dir;
    const fs::path db = dir.path() / "out.sqlite";
    Picked picked;
    picked.add("paradox/many.db");
    // Cancel is set before the start, so no table is loaded at all.
    std::atomic<bool> cancel{true};
    Options options;
    options.cancel = &cancel;
    const Result cancelled = exportTables(*openSqlite(db.string()), picked.names, picked.paths, options);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.status(), 2);
    // A cancelled load into a new path leaves no database file behind.
    EXPECT_FALSE(fs::exists(db));
    EXPECT_FALSE(partsLeft(dir.path()));

    // Cancelled in the middle of a table (many.db has 5000 records).
    cancel = false;
    // The progress callback sets cancel once 2048 records are done, part of the way through the
    // 5000.
    options.records = [&cancel](int64_t done, int64_t) { cancel = done >= 2048; };
    EXPECT_TRUE(exportTables(*openSqlite(db.string()), picked.names, picked.paths, options).cancelled);
    EXPECT_FALSE(fs::exists(db));
    EXPECT_FALSE(partsLeft(dir.path()));

    // A database already there: kept byte for byte by a target given up.
    exportTables(*openSqlite(db.string()), picked.names, picked.paths);
    const std::string before = fileBytes(db);
    {
        // The target creates a table and appends a row but never commits. Leaving the block
        // destroys it, and the existing file must stay as it was.
        std::unique_ptr<Target> target = openSqlite(db.string());
        target->createTable({"t", {column(SqlType::Integer)}});
        target->append({Cell::of("1")});
        target->endRows();
    }
    EXPECT_EQ(fileBytes(db), before);
    EXPECT_FALSE(partsLeft(dir.path()));
}

TEST(SqliteExport, LeftoversOfDeadRunsAreRemovedAndAFileThatIsNoDatabaseIsRefused)
{
    testutil::TempDir dir;
    const fs::path db = dir.path() / "out.sqlite";
    const fs::path dead = dir.path() / "out.sqlite.zorvik-2147483646.part"; // no process has that id
    const fs::path other = dir.path() / "other.sqlite.zorvik-2147483646.part";
    std::ofstream(dead) << "x";
    std::ofstream(other) << "x";
    // Opening a target, then dropping it at once, removes the leftover for this database: a .part
    // file named after it with a process id that is not running.
    openSqlite(db.string()).reset();
    EXPECT_FALSE(fs::exists(dead));
    // The leftover belongs to another database name, so it stays.
    EXPECT_TRUE(fs::exists(other)); // another target's

    // A file that is not a SQLite database must be refused, and must not be overwritten.
    std::ofstream(db) << "not a database at all, but long enough to have a header of sorts......";
    const std::string before = fileBytes(db);
    Picked picked;
    picked.add("dbase/cp866.dbf");
    EXPECT_THROW(exportTables(*openSqlite(db.string()), picked.names, picked.paths), tables::Error);
    EXPECT_EQ(fileBytes(db), before);
}

TEST(SqliteExport, AnIndexIsNeverNamedAsATable)
{
    // ZORMAIN's tag ZORID would make the index ZORMAIN_ZORID, which a table has as its name.
    testutil::TempDir dir;
    // The copied ZORMAIN table comes with its production index, which has a ZORID tag.
    for (const char *name : {"ZORMAIN.DBF", "ZORMAIN.MDX"})
        fs::copy_file(kFixtures + "/mdx/main_rows/" + name, dir.path() / name);
    fs::copy_file(kFixtures + "/dbase/cp866.dbf", dir.path() / "ZORMAIN_ZORID.dbf");
    const fs::path db = dir.path() / "out.sqlite";
    // The second file's stem, ZORMAIN_ZORID, is taken as a table name, so the index built from the
    // tag must get a different name.
    const Result result = exportTables(*openSqlite(db.string()), {"ZORMAIN.DBF", "ZORMAIN_ZORID.dbf"},
                                       {dir.str(), dir.str()});
    EXPECT_EQ(result.loadedTables(), 2);
    // Only the count is checked: ZORMAIN has exactly one index.
    EXPECT_EQ(count(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'ZORMAIN'"), 1);
}

namespace {

// A target that changes one cell of what it reads back: the second row's last column.
class Tampering final : public Target {
public:
    // Every member forwards to the wrapped target except readBack. That one wraps the reader so
    // the verification pass sees a changed cell.
    explicit Tampering(std::unique_ptr<Target> t) : t_(std::move(t)) {}
    size_t maxNameBytes() const override { return t_->maxNameBytes(); }
    std::vector<std::string> existing(const std::vector<std::string> &n) override { return t_->existing(n); }
    void drop(const std::string &n) override { t_->drop(n); }
    void createTable(const TablePlan &p) override { t_->createTable(p); }
    void append(const Row &r) override { t_->append(r); }
    void endRows() override { t_->endRows(); }
    bool addPrimaryKey(const TablePlan &p, const std::vector<std::string> &c) override { return t_->addPrimaryKey(p, c); }
    bool addIndex(const TablePlan &p, const Index &i) override { return t_->addIndex(p, i); }
    Made addConstraint(const TablePlan &p, const Constraint &c) override { return t_->addConstraint(p, c); }
    void continueIdentity(const TablePlan &p, const Column &c) override { t_->continueIdentity(p, c); }
    std::string typeName(const Column &c) const override { return t_->typeName(c); }
    void commit() override { t_->commit(); }
    std::unique_ptr<RowReader> readBack(const TablePlan &p) override
    {
        struct Reader final : RowReader {
            std::unique_ptr<RowReader> r;
            int n = 0;
            bool next(Row &row) override
            {
                if (!r->next(row))
                    return false;
                // Counts the rows read so far, so only the second row's last cell is changed.
                if (++n == 2)
                    row.back() = Cell::of("changed");
                return true;
            }
        };
        auto reader = std::make_unique<Reader>();
        reader->r = t_->readBack(p);
        return reader;
    }

private:
    std::unique_ptr<Target> t_;
};

} // namespace

TEST(Verification, ACellThatComesBackChangedIsNamedByItsRecordAndField)
{
    testutil::TempDir dir;
    Picked picked;
    picked.add("dbase/deleted.dbf"); // records 2 and 4 deleted: the second row is record 3
    Tampering target(openSqlite((dir.path() / "out.sqlite").string()));
    // The load goes through the tampering target, so verification compares changed read-back text
    // against the table.
    const Result result = exportTables(target, picked.names, picked.paths);
    ASSERT_EQ(result.tables.size(), 1u);
    // The finding gives the source record number (3, not 2, because of the deleted records), the
    // field, the value in the database and the value in the table.
    EXPECT_EQ(result.tables[0].findings,
              (std::vector<std::string>{"запись 3, поле «S»: в базе «changed», в таблице «row3»"}));
    EXPECT_EQ(result.status(), 1);
}

// Rows travel in batches: every row comes back in order with its cells, a last part batch and
// the next table's rows included; numbers kept as doubles come back at their decimals.
TEST(SqliteTarget, RowsInBatchesComeBackInOrderWithEveryCell)
{
    testutil::TempDir dir;
    std::unique_ptr<Target> target = openSqlite((dir.path() / "rows.sqlite").string());
    const std::vector<std::string> amounts = {"0.10", "-123.45", "9999999999999.99", "0.00", "100.00",
                                              "-0.01", "1234567.80", "-9999999999999.99", "0.07"};
    // Six columns of different types: integer, two numeric scales, varchar, boolean, and
    // numeric(6,0).
    TablePlan t{"t", {column(SqlType::Integer), column(SqlType::Numeric, 15, 2), column(SqlType::Varchar, 10),
                      column(SqlType::Numeric, 20, 4), column(SqlType::Boolean), column(SqlType::Numeric, 6, 0)}};
    for (size_t i = 0; i < t.columns.size(); ++i)
        t.columns[i].name = "c" + std::to_string(i);
    std::vector<Row> rows;
    // 150 rows whose cells are NULL on different cycles. In row 14, for example: column 1 is NULL
    // (14 % 7 = 0), column 2 is "r14", column 3 ends in 4, column 4 is "f", and column 5 is 14 ×
    // 997 % 1000 = 958.
    for (int r = 0; r < 150; ++r) {
        const auto cell = [r](int every, std::string text) { return r % every ? Cell::of(std::move(text)) : Cell::none(); };
        // The first column runs from -70 to 79, so negative and positive integers are both
        // covered.
        rows.push_back({Cell::of(std::to_string(r - 70)), cell(7, amounts[size_t(r) % amounts.size()]),
                        cell(5, "r" + std::to_string(r)), cell(3, "12345678901234.567" + std::to_string(r % 10)),
                        cell(4, r % 2 ? "t" : "f"), cell(6, std::to_string(r * 997 % 1000))});
    }
    // Table t gets all 150 rows. Then table u gets 3 in the same target, so a table started after
    // another's batches must hold only its own rows.
    for (const auto &table : {std::pair<std::string, size_t>{"t", 150}, {"u", 3}}) {
        t.name = table.first;
        target->createTable(t);
        for (size_t r = 0; r < table.second; ++r)
            target->append(rows[r]);
        target->endRows();
    }
    for (const auto &table : {std::pair<std::string, size_t>{"t", 150}, {"u", 3}}) {
        t.name = table.first;
        std::unique_ptr<RowReader> reader = target->readBack(t);
        Row got;
        size_t n = 0;
        for (; reader->next(got); ++n) {
            // No more rows may come back than were appended.
            ASSERT_LT(n, table.second) << t.name;
            for (size_t c = 0; c < got.size(); ++c)
                EXPECT_EQ(got[c], rows[n][c]) << t.name << ", row " << n << ", column " << c << ": «" << got[c].text
                                              << "» against «" << rows[n][c].text << "»";
        }
        EXPECT_EQ(n, table.second) << t.name;
    }
}

TEST(SqliteTarget, AKeyOrUniqueIndexTheDataBreaksIsNotMadeAndTheRowsStayInTheirOrder)
{
    testutil::TempDir dir;
    const fs::path db = dir.path() / "out.sqlite";
    {
        std::unique_ptr<Target> target = openSqlite(db.string());
        Column id = column(SqlType::Integer), name = column(SqlType::Varchar, 10);
        id.name = "ID";
        name.name = "NAME";
        // The same two columns for both tables: "dup" will hold a repeated ID, "keyed" distinct
        // ones.
        const TablePlan dup{"dup", {id, name}}, keyed{"keyed", {id, name}};
        target->createTable(dup);
        // ID 3 appears twice.
        for (const char *row : {"3", "1", "3"})
            target->append({Cell::of(row), Cell::of(std::string("n") + row)});
        target->endRows();
        // The repeated ID breaks a primary key and a unique index, so neither is made. The
        // non-unique index on the same column is made.
        EXPECT_FALSE(target->addPrimaryKey(dup, {"ID"}));
        EXPECT_FALSE(target->addIndex(dup, {"dup_id", {"ID"}, {}, true}));
        EXPECT_TRUE(target->addIndex(dup, {"dup_id", {"ID"}, {}, false}));
        target->createTable(keyed);
        for (const char *row : {"3", "1", "2"})
            target->append({Cell::of(row), Cell::none()});
        target->endRows();
        // Distinct IDs take the primary key.
        EXPECT_TRUE(target->addPrimaryKey(keyed, {"ID"}));
        // Read back in the order loaded, not the key's.
        std::unique_ptr<RowReader> rows = target->readBack(keyed);
        Row row;
        std::string order;
        while (rows->next(row))
            order += row[0].text;
        // The rows come back in loaded order, 3, 1, 2, not sorted by the key.
        EXPECT_EQ(order, "312");
        // The reader is released before the commit.
        rows.reset();
        target->commit();
    }
    EXPECT_EQ(count(db, "SELECT count(*) FROM dup"), 3);
    EXPECT_EQ(count(db, "SELECT count(*) FROM pragma_index_list('keyed') WHERE origin = 'pk'"), 1);
    // Of dup's indexes, one non-unique index is found.
    EXPECT_EQ(count(db, "SELECT count(*) FROM pragma_index_list('dup') WHERE \"unique\" = 0"), 1);
}

// Constraints made after the rows: SQLite has its CHECKs from CREATE TABLE (the rows loaded with
// them ignored) and counts the rows that break each; a NOT NULL the rows keep makes the table again
// with it, one they break is not made. The rows stay as loaded, in their order.
TEST(SqliteTarget, ConstraintsTheRowsBreakAreCountedAndTheRowsKept)
{
    testutil::TempDir dir;
    const fs::path db = dir.path() / "out.sqlite";
    Column n = column(SqlType::Numeric, 8, 2), d = column(SqlType::Date), full = column(SqlType::Integer),
           gaps = column(SqlType::Varchar, 5);
    n.name = "N";
    d.name = "D";
    full.name = "FULL";
    gaps.name = "GAPS";
    // A default containing a quote, to check how the DEFAULT clause is quoted.
    gaps.defaultValue = Cell::of("it's");
    TablePlan t{"t", {n, d, full, gaps}};
    // Builds a constraint on one column. An omitted bound stays an empty cell.
    const auto constraint = [](Constraint::Kind kind, const char *name, const char *col, Cell min = {}, Cell max = {}) {
        Constraint c;
        c.kind = kind;
        c.name = name;
        c.columns = {col};
        c.minimum = std::move(min);
        c.maximum = std::move(max);
        return c;
    };
    t.constraints = {constraint(Constraint::Check, "n_range", "N", Cell::of("0.00"), Cell::of("100.00")),
                     constraint(Constraint::Check, "d_from", "D", Cell::of("2000-01-01")),
                     constraint(Constraint::NotNull, "full_required", "FULL"),
                     constraint(Constraint::NotNull, "gaps_required", "GAPS")};
    struct Case {
        Made::State state;
        int64_t rows;
        std::vector<int64_t> first;
    };
    // Worked against the rows: n_range (0 to 100) is broken by rows 2 and 4, while row 3's NULL
    // passes. d_from is broken only by row 1's earlier date, and row 4's NULL passes. Every row
    // has FULL, so that one is valid. Row 3 has no GAPS, so its NOT NULL is not made. Row numbers
    // count from 1.
    const Case expected[] = {
        {Made::Broken, 2, {2, 4}},   // 150.00 and -1.00; NULL passes
        {Made::Broken, 1, {1}},      // 1999-12-31
        {Made::Valid, 0, {}},
        {Made::NotMade, 1, {3}},
    };
    const Row rows[] = {
        {Cell::of("5.00"), Cell::of("1999-12-31"), Cell::of("1"), Cell::of("a")},
        {Cell::of("150.00"), Cell::of("2020-01-01"), Cell::of("2"), Cell::of("b")},
        {Cell::none(), Cell::of("2000-01-01"), Cell::of("3"), Cell::none()},
        {Cell::of("-1.00"), Cell::none(), Cell::of("4"), Cell::of("d")},
    };
    {
        std::unique_ptr<Target> target = openSqlite(db.string());
        target->createTable(t);
        for (const Row &r : rows)
            target->append(r);
        target->endRows();
        // Constraints are added after the rows, one at a time, with each checked against its
        // expected state, count and first breaking rows.
        for (size_t i = 0; i < t.constraints.size(); ++i) {
            SCOPED_TRACE(t.constraints[i].name);
            const Made made = target->addConstraint(t, t.constraints[i]);
            EXPECT_EQ(made.state, expected[i].state);
            EXPECT_EQ(made.rows, expected[i].rows);
            EXPECT_EQ(made.first, expected[i].first);
        }
        EXPECT_TRUE(target->addPrimaryKey(t, {"FULL"})); // made again once more: the NOT NULL stays
        std::unique_ptr<RowReader> back = target->readBack(t);
        Row row;
        // The rows come back unchanged and in their order after the table was made again.
        for (const Row &r : rows) {
            ASSERT_TRUE(back->next(row));
            EXPECT_EQ(row, r);
        }
        EXPECT_FALSE(back->next(row));
        back.reset();
        target->commit();
    }
    // Only the NOT NULL the rows keep is in the schema.
    EXPECT_EQ(count(db, "SELECT count(*) FROM pragma_table_info('t') WHERE \"notnull\" AND name = 'FULL'"), 1);
    EXPECT_EQ(count(db, "SELECT count(*) FROM pragma_table_info('t') WHERE \"notnull\" AND name <> 'FULL'"), 0);
    // The default is stored as the SQL literal 'it''s'; this query string doubles each quote once
    // more.
    EXPECT_EQ(count(db, "SELECT count(*) FROM pragma_table_info('t') WHERE dflt_value = '''it''''s'''"), 1);
    // Both CHECKs are written into the CREATE TABLE text with their bounds. The date bound is
    // quoted and the numeric bound is not.
    EXPECT_EQ(count(db, "SELECT count(*) FROM sqlite_master WHERE name = 't' AND sql LIKE "
                        "'%CONSTRAINT \"n_range\" CHECK (\"N\" >= 0.00 AND \"N\" <= 100.00)%' AND sql LIKE "
                        "'%CONSTRAINT \"d_from\" CHECK (\"D\" >= ''2000-01-01'')%'"),
              1);
    // Outside the load the CHECKs hold (a new connection enforces them) and the DEFAULT fills in.
    sqlite3 *c = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &c), SQLITE_OK);
    // 200 is above n_range's maximum, so a new connection must refuse the insert.
    EXPECT_NE(sqlite3_exec(c, "INSERT INTO t (N, D, FULL) VALUES (200, '2020-01-01', 9)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(c, "INSERT INTO t (N, D, FULL) VALUES (20, '2020-01-01', 9)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(c);
    // The insert gave no GAPS, so the DEFAULT supplied "it's".
    EXPECT_EQ(count(db, "SELECT count(*) FROM t WHERE FULL = 9 AND GAPS = 'it''s'"), 1);
}

// A database written before zorvik_columns had its checks' columns: its rows are kept, the new
// columns NULL.
TEST(SqliteExport, OwnTablesOfAnEarlierLayoutAreCarriedOver)
{
    testutil::TempDir dir;
    const fs::path db = dir.path() / "out.sqlite";
    {
        sqlite3 *c = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &c), SQLITE_OK);
        // The own table is made in the earlier layout: no `required` column, and one row for a
        // table "old".
        ASSERT_EQ(sqlite3_exec(c,
                               "CREATE TABLE zorvik_columns (table_name TEXT, position INTEGER, field_name TEXT, "
                               "native_type TEXT, native_name TEXT, width INTEGER, decimals INTEGER, column_name TEXT, "
                               "sql_type TEXT);"
                               "INSERT INTO zorvik_columns VALUES ('old', 1, 'F', 'C', 'Character', 3, 0, 'F', 'text')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(c);
    }
    Picked picked;
    picked.add("paradox-val/logical.db");
    const Result result = exportTables(*openSqlite(db.string()), picked.names, picked.paths);
    EXPECT_EQ(result.loadedTables(), 1);
    // The old row survives the change of layout, with the new column NULL.
    EXPECT_EQ(count(db, "SELECT count(*) FROM zorvik_columns WHERE table_name = 'old' AND required IS NULL"), 1);
    // The new table's row has its `required` flag set.
    EXPECT_EQ(count(db, "SELECT count(*) FROM zorvik_columns WHERE table_name = 'logical' AND required"), 1);
}

namespace {

// A field with a name, type and width, and no native code.
tables::FieldInfo field(const char *name, tables::FieldType type, int width = 4)
{
    tables::FieldInfo f;
    f.name = name;
    f.type = type;
    f.width = width;
    return f;
}

// A Paradox table info with its file name, fields and key fields.
tables::TableInfo paradoxTable(const char *file, std::vector<tables::FieldInfo> fields, std::vector<std::string> key = {})
{
    tables::TableInfo t;
    t.name = file;
    t.format = "Paradox";
    t.fields = std::move(fields);
    t.keyFields = std::move(key);
    return t;
}

} // namespace

// Each kind of .VAL rule as SQL, or as a note where SQL cannot hold it.
TEST(ConstraintPlan, EachRuleBecomesAConstraintOrANote)
{
    using tables::CheckValue;
    using tables::ValidityInfo;
    // Master tables: L is keyed by ID, M by the pair A and B, and U has no key.
    std::vector<tables::TableInfo> infos;
    infos.push_back(paradoxTable("L.db", {field("ID", tables::ftInteger), field("TXT", tables::ftString, 10)}, {"ID"}));
    infos.push_back(paradoxTable("M.db", {field("A", tables::ftInteger), field("B", tables::ftInteger)}, {"A", "B"}));
    infos.push_back(paradoxTable("U.db", {field("ID", tables::ftInteger)}));
    std::vector<tables::FieldInfo> fields = {field("K", tables::ftInteger),   field("CODE", tables::ftInteger),
                                             field("NAME", tables::ftString, 10), field("AMOUNT", tables::ftFloat, 8),
                                             field("WHEN", tables::ftDate),     field("A", tables::ftInteger),
                                             field("B", tables::ftInteger),     field("UCODE", tables::ftInteger),
                                             field("PAIR", tables::ftInteger),  field("SOLO", tables::ftInteger)};
    // CODE is looked up in L.db.
    fields[1].validity = ValidityInfo{false, {}, {}, {}, "", tables::LookupInfo{"L.db", false, true}};
    // NAME has a text range, which becomes the note naming «NAME».
    fields[2].validity = ValidityInfo{false, CheckValue{"A", Value::ofText("A")}, CheckValue{"M", Value::ofText("M")},
                                      {}, "", {}};
    // AMOUNT has a range of 0 to 1000 and a default of 5. These become a CHECK and the column
    // default.
    fields[3].validity = ValidityInfo{false, CheckValue{"0", Value::ofNumber(0)}, CheckValue{"1000", Value::ofNumber(1000)},
                                      CheckValue{"5", Value::ofNumber(5)}, "", {}};
    // WHEN is required and has the picture "##". It becomes a NOT NULL, and the picture becomes a
    // note.
    fields[4].validity = ValidityInfo{true, {}, {}, {}, "##", {}};
    // The letter case of "m.DB" differs from "M.db", yet the lookup must still find M. The set
    // flag asks for all corresponding fields.
    fields[5].validity = ValidityInfo{false, {}, {}, {}, "", tables::LookupInfo{"m.DB", true, false}};
    // U has no key to refer to, so this lookup becomes a note.
    fields[7].validity = ValidityInfo{false, {}, {}, {}, "", tables::LookupInfo{"U.db", false, false}};
    fields[8].validity = ValidityInfo{false, {}, {}, {}, "", tables::LookupInfo{"M.db", true, false}};
    // Without the flag, SOLO alone cannot meet M's two-field key, so it becomes a note.
    fields[9].validity = ValidityInfo{false, {}, {}, {}, "", tables::LookupInfo{"M.db", false, false}};
    tables::TableInfo detail = paradoxTable("D.db", fields, {"K"});
    // r1 prohibit maps to RESTRICT. r2's update rule is "unknown" and r3's master file is absent;
    // both end as notes.
    detail.referentialIntegrity = {{"r1", {"CODE"}, "L.DB", {"ID"}, "prohibit", "prohibit", "CODE"},
                                   {"r2", {"CODE"}, "L.db", {"ID"}, "unknown", "prohibit", "CODE"},
                                   {"r3", {"CODE"}, "gone.db", {"#1"}, "cascade", "prohibit", "CODE"}};
    infos.push_back(detail);

    std::vector<SourcePlan> plans;
    std::set<std::string> taken;
    // Gives a constraint name as table plus suffix. A name already taken gets "_2", "_3" and so
    // on, with one set shared across all plans.
    const NameGiver name = [&taken](const std::string &table, const std::string &suffix) {
        const std::string base = table + suffix;
        std::string n = base;
        for (int i = 2; !taken.insert(n).second; ++i)
            n = base + "_" + std::to_string(i);
        return n;
    };
    // Columns and checks are planned per table, with each table named from its file stem. Foreign
    // keys are planned after the loop, because they need every master table's plan.
    for (const tables::TableInfo &info : infos) {
        plans.push_back(planColumns(info, 0));
        plans.back().table.name = tables::splitPath(info.name).stem;
        planChecks(plans.back(), name);
    }
    planForeignKeys(infos, plans, name);

    // The detail table D was pushed fourth.
    const SourcePlan &d = plans[3];
    struct Expected {
        Constraint::Kind kind;
        const char *name;
        std::vector<std::string> columns;
        const char *min, *max, *master;
        std::vector<std::string> masterColumns;
        const char *onUpdate, *onDelete;
    };
    const Expected expected[] = {
        {Constraint::Check, "D_AMOUNT_range", {"AMOUNT"}, "0", "1000", "", {}, "NO ACTION", "NO ACTION"},
        {Constraint::NotNull, "D_WHEN_required", {"WHEN"}, nullptr, nullptr, "", {}, "NO ACTION", "NO ACTION"},
        {Constraint::ForeignKey, "D_r1_fk", {"CODE"}, nullptr, nullptr, "L", {"ID"}, "RESTRICT", "RESTRICT"},
        // The lookup table's values are its first field, here its whole key.
        {Constraint::ForeignKey, "D_CODE_lookup", {"CODE"}, nullptr, nullptr, "L", {"ID"}, "NO ACTION", "NO ACTION"},
        // All corresponding fields: the fields named as the lookup table's key.
        {Constraint::ForeignKey, "D_A_lookup", {"A", "B"}, nullptr, nullptr, "M", {"A", "B"}, "NO ACTION", "NO ACTION"},
        // The looked-up field stands for the key's first field whatever its name.
        {Constraint::ForeignKey, "D_PAIR_lookup", {"PAIR", "B"}, nullptr, nullptr, "M", {"A", "B"}, "NO ACTION",
         "NO ACTION"},
    };
    // Exactly six constraints, in this order.
    ASSERT_EQ(d.table.constraints.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Constraint &c = d.table.constraints[i];
        const Expected &e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_EQ(c.name, e.name);
        EXPECT_EQ(c.columns, e.columns);
        // A missing bound must come out as Cell::none().
        EXPECT_EQ(c.minimum, e.min ? Cell::of(e.min) : Cell::none());
        EXPECT_EQ(c.maximum, e.max ? Cell::of(e.max) : Cell::none());
        EXPECT_EQ(c.master, e.master);
        EXPECT_EQ(c.masterColumns, e.masterColumns);
        EXPECT_EQ(c.onUpdate, e.onUpdate);
        EXPECT_EQ(c.onDelete, e.onDelete);
    }
    // The validity default of 5 becomes AMOUNT's column default.
    EXPECT_EQ(d.table.columns[3].defaultValue, Cell::of("5"));
    // What SQL cannot hold, each in a note naming it.
    // "Just this field" into a two-field key meets no key.
    const std::vector<std::string> kept = {"«NAME»", "«##»", "«r2»", "«gone.db»", "«U.db»", "«SOLO»"};
    // Six notes, each naming what it stands for, in order.
    ASSERT_EQ(d.notes.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_NE(d.notes[i].find(kept[i]), std::string::npos) << d.notes[i];
}
