// The catalogue build over picked tables: one main row per table, one field row per field with
// its type label and size, numbered in pick-list order; a failing table stops the build.
#include "catalogue_fixture.h"
#include "tables/error.h"

#include <sstream>

namespace {

// Adds only a shorthand, so every test runs the build with the same six arguments in the same
// order: the picks come from NameList and PathList, index by index, and the rows go to MainData
// and TablesData.
class BuildTest : public PickListTest {
protected:
    void build() { catalogue::build(Current, MainData, TablesData, DataSource2, NameList, PathList); }
};

// A fixture path and the whole dump expected once that file alone has been built.
struct Golden { const char *file; const char *catalogue; };

// What each kind of table gives: the labels and sizes a user reads in the report.
const Golden kGolden[] = {
    {"paradox/alltypes.db",
     "1 alltypes.db\n  ALPHA String 20\n  DATE DateTime 0\n  SHORT Numeric 0\n  LONGINT Numeric 0\n"
     "  MONEY Currency 0\n  NUMBER Numeric 0\n  LOGICAL Boolean 0\n  MEMO Memo 10\n  BLOB BLOB 10\n"
     "  FMTMEMO Memo 10\n  OLE OLE 10\n  GRAPHIC Graphic 10\n  TIME DateTime 0\n  TIMESTAMP DateTime 0\n"
     "  AUTOINC Counter 0\n  BCD BCD 2\n  BYTES Bytes 8\n  FIELD_NAME_25_CHARS_ String 10\n"},
    {"dbase/db3_plain.dbf",
     "1 db3_plain.dbf\n  NAME String 20\n  QTY Numeric 0\n  PRICE Numeric 0\n  BORN DateTime 0\n  OK Boolean 0\n"},
    {"dbase/db4_memo.dbf",
     "1 db4_memo.dbf\n  NAME String 20\n  AMOUNT Numeric 0\n  PRICE Numeric 0\n  WHEN DateTime 0\n  OK Boolean 0\n"
     "  NOTES Memo 10\n"},
    {"dbase/vfp_types.dbf",
     "1 vfp_types.dbf\n  NAME String 20\n  MONEY Currency 0\n  STAMP DateTime 0\n  CNT Numeric 0\n  DBL Numeric 0\n"
     "  WHEN DateTime 0\n  NOTE Memo 4\n  OBJ OLE 4\n  AMT Numeric 0\n"},
    {"dbase/db7_types.dbf",
     "1 db7_types.dbf\n  NAME String 20\n  LONG_FIELD_NAME_OF_3 Numeric 0\n  AUTO Counter 0\n  STAMP DateTime 0\n"
     "  DBL Numeric 0\n  NUM Numeric 0\n  WHEN DateTime 0\n  OK Boolean 0\n"},
    {"dbase/clipper_wide.dbf", "1 clipper_wide.dbf\n  ID Numeric 0\n  LONGTXT String 300\n"},
    {"dbase/fox26_memo.dbf",
     "1 fox26_memo.dbf\n  CODE String 10\n  AMOUNT Numeric 0\n  WHEN DateTime 0\n  FLAG Boolean 0\n"
     "  DESCR Memo 10\n  PIC OLE 10\n"},
    {"dbase/empty.dbf", "1 empty.dbf\n  NAME String 10\n  N Numeric 0\n  D DateTime 0\n"},
    // An empty GIS layer's table: a main row and no field rows.
    {"dbase/no_fields.dbf", "1 no_fields.dbf\n"},
};

} // namespace

TEST_F(BuildTest, EachKindGivesItsLabelsAndSizes)
{
    // Both lists are cleared before each pick, so every dump holds one table, numbered 1.
    for (const Golden &g : kGolden) {
        NameList.clear();
        PathList.clear();
        pick({g.file});
        // ASSERT ends the test at the first table that throws, since its dump would mean nothing;
        // the file name in the message tells which one.
        ASSERT_NO_THROW(build()) << g.file;
        EXPECT_EQ(dump(), g.catalogue) << g.file;
    }
}

TEST_F(BuildTest, NumbersFollowThePickListAndStartAgainAtOne)
{
    // A repeated pick is not merged: it gets its own main row and its own copy of the field rows.
    pick({"dbase/empty.dbf", "dbase/empty.dbf", "dbase/clipper_wide.dbf"}); // the same file twice
    build();
    const std::string expected = "1 empty.dbf\n  NAME String 10\n  N Numeric 0\n  D DateTime 0\n"
                                 "2 empty.dbf\n  NAME String 10\n  N Numeric 0\n  D DateTime 0\n"
                                 "3 clipper_wide.dbf\n  ID Numeric 0\n  LONGTXT String 300\n";
    EXPECT_EQ(dump(), expected);
    // Building again empties what is there first; it does not add rows 4 to 6 after the old ones.
    build(); // again: the same catalogue, numbered from 1
    EXPECT_EQ(dump(), expected);
    // Current stays open on the last table; MainData stands on its last row.
    EXPECT_TRUE(Current.Active());
    EXPECT_EQ(Current.TableName, "clipper_wide.dbf");
}

TEST_F(BuildTest, AnEmptyPickListEmptiesTheCatalogue)
{
    pick({"dbase/empty.dbf"});
    build();
    NameList.clear();
    PathList.clear();
    // With both lists empty, the build only clears what the first build left.
    build();
    EXPECT_EQ(dump(), "");
    // With the link off, rows(TablesData) counts every field row rather than only those of the
    // current main row, so any leftover field row would show.
    DataSource2.setEnabled(false);
    EXPECT_EQ(rows(TablesData), 0);
}

TEST_F(BuildTest, AFailingTableStopsTheBuildAndKeepsTheRowsBeforeIt)
{
    // `said` is a piece of the error text; `bytes` is what the bad file holds, and an empty vector
    // means no file is written.
    struct Bad { const char *what; std::vector<unsigned char> bytes; const char *said; };
    const Bad bads[] = {
        {"missing", {}, "не найден"},
        {"empty file", {0}, "пуст"},
        {"not a table", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', ' ', 'n', 'o', 't', ' ', 'a', ' ',
                         't', 'a', 'b', 'l', 'e', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.'}, "dBASE"},
    };
    for (const Bad &bad : bads) {
        NameList.clear();
        PathList.clear();
        pick({"dbase/empty.dbf"});
        // The name follows the byte count, so each case writes its own file; the one-byte case is
        // named bad_1.dbf.
        std::string name = std::string("bad_") + (bad.bytes.empty() ? "missing" : std::to_string(bad.bytes.size())) + ".dbf";
        if (!bad.bytes.empty()) {
            std::vector<unsigned char> bytes = bad.bytes;
            // One byte only marks the empty file: the vector is not empty, so the file gets
            // written, but with zero bytes.
            if (bytes.size() == 1)
                bytes.clear();
            testutil::writeAll(tmp_.str() + name, bytes);
        }
        // The bad table is the second of three picks, so one good table comes before it and one
        // after it.
        NameList.push_back(name);
        PathList.push_back(tmp_.str());
        pick({"dbase/clipper_wide.dbf"});
        try {
            build();
            // ADD_FAILURE lets the checks that follow still run for this case.
            ADD_FAILURE() << bad.what << ": the build did not fail";
        } catch (const Error &e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find(name), std::string::npos) << bad.what << ": " << msg;
            EXPECT_NE(msg.find(bad.said), std::string::npos) << bad.what << ": " << msg;
        }
        // Only table 1 stays; clipper_wide.dbf, picked after the bad file, is never reached.
        EXPECT_EQ(dump(), "1 empty.dbf\n  NAME String 10\n  N Numeric 0\n  D DateTime 0\n") << bad.what;
        // On the disk already, not only in the components' buffers: a crash now keeps them.
        EXPECT_EQ(liveRecords("Data/ZORMain.dbf"), 1) << bad.what;
        EXPECT_EQ(liveRecords("Data/ZORDet.dbf"), 3) << bad.what;
    }
}

TEST_F(BuildTest, AnotherExtensionIsRecognisedByTheHeader)
{
    // Neither ".dbf" nor ".db": a dBASE table, a Paradox table, or neither, told by its bytes.
    struct Case { const char *from, *name, *catalogue, *said; };
    // A null `catalogue` means comparing against the same file built under its .db name; a
    // non-null `said` means the build must fail with that reason.
    const Case cases[] = {
        {"dbase/empty.dbf", "empty.tab", "1 empty.tab\n  NAME String 10\n  N Numeric 0\n  D DateTime 0\n", nullptr},
        {"paradox/empty.db", "EMPTY.PDX", nullptr, nullptr},
        {"dbase/fields.txt", "fields.txt", "", "это не таблица dBASE или Paradox"},
        {"dbase/empty.dbf", "noextension", "1 noextension\n  NAME String 10\n  N Numeric 0\n  D DateTime 0\n", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testutil::copy(testutil::fixture(c.from), tmp_.str() + c.name);
        NameList = {c.name};
        PathList = {tmp_.str()};
        if (c.said) {
            try {
                build();
                ADD_FAILURE() << "the build did not fail";
            } catch (const Error &e) {
                // The whole message is checked: «, the full path, », a colon, then the reason.
                EXPECT_EQ(std::string(e.what()), "Файл «" + tmp_.str() + c.name + "»: " + c.said) << e.what();
            }
            // The failing file is the only pick, so nothing is left in the catalogue.
            EXPECT_EQ(dump(), c.catalogue);
            continue;
        }
        ASSERT_NO_THROW(build());
        if (c.catalogue) {
            EXPECT_EQ(dump(), c.catalogue);
        } else {
            // The Paradox table gives the same rows as under its own extension.
            const std::string asParadox = dump();
            NameList.clear();
            PathList.clear();
            pick({c.from});
            build();
            std::string expected = dump();
            // Replaces the 8 characters of "empty.db", so "1 empty.db\n…" becomes "1 EMPTY.PDX\n…"
            // and the two dumps differ only in the name.
            expected.replace(expected.find("empty.db"), 8, c.name);
            EXPECT_EQ(asParadox, expected);
            // Without this, two builds that both gave no field rows would still compare equal.
            EXPECT_NE(asParadox.find("\n  "), std::string::npos) << "no field rows";
        }
    }
}

TEST_F(BuildTest, TheCatalogueReadsBackInAnIndependentReader)
{
    if (!testutil::havePython("dbfread"))
        GTEST_SKIP() << "python3-dbfread missing";
    pick({"paradox/alltypes.db", "dbase/db4_memo.dbf"});
    build();
    int rc = 0;
    // Prints the last three ZORDet rows as dbfread reads them; it reads the numeric columns as
    // floats, which is why 0.0 and 2.0 are expected.
    std::string out = testutil::run(testutil::python() +
                                        " -c \"import dbfread; print([(r['ZOR_NAME'], r['ZOR_TYPE'], r['ZOR_SIZE'], r['ZOR_ID']) "
                                        "for r in dbfread.DBF('Data/ZORDet.dbf')][-3:])\"",
                                    &rc);
    ASSERT_EQ(rc, 0) << out;
    // These are the last three fields of db4_memo.dbf, the second pick, so ZOR_ID is 2 for each of
    // them.
    EXPECT_EQ(out, "[('WHEN', 'DateTime', 0.0, 2.0), ('OK', 'Boolean', 0.0, 2.0), ('NOTES', 'Memo', 10.0, 2.0)]\n");
}

TEST_F(BuildTest, PathsWithCyrillicNamesAreReadAndStored)
{
    fs::create_directories(testutil::u8(tmp_.str() + "Данные"));
    testutil::copy(testutil::fixture("dbase/cp866.dbf"), tmp_.str() + "Данные/клиенты.dbf");
    NameList = {"клиенты.dbf"};
    // The folder is given with its trailing slash, and it is stored with that slash.
    PathList = {tmp_.str() + "Данные/"};
    build();
    MainData.First();
    EXPECT_EQ(MainData.fieldAsString("ZORTBLNAME"), "клиенты.dbf");
    EXPECT_EQ(MainData.fieldAsString("ZORTBLPATH"), tmp_.str() + "Данные/");
    EXPECT_EQ(dump(), "1 клиенты.dbf\n  NAME String 20\n  CITY String 20\n  N Numeric 0\n");
}

// Harbour's own kinds in a level-3 table are labelled as what they hold, size 0.
TEST_F(BuildTest, HarbourKindsAreLabelledAsWhatTheyHold)
{
    testutil::TempDir dir;
    tables::FieldDefs fields;
    // Each Harbour type code with a width that suits it; the expected dump labels '^' as Numeric
    // and '+' as Counter.
    for (auto [name, kind, width] : {std::tuple{"STAMP", '@', 8}, {"CHANGED", '=', 8}, {"VERSION", '^', 8},
                                     {"COUNTER", '+', 4}, {"SHORT", '2', 2}, {"LONG", '4', 4}, {"DOUBLE", '8', 8}}) {
        tables::FieldDef f;
        f.name = name;
        f.nativeType = kind;
        f.width = width;
        fields.push_back(f);
    }
    tables::createDbaseTable(dir.str(), "harbour.dbf", fields, {}, 0x57);
    NameList = {"harbour.dbf"};
    PathList = {dir.str()};
    ASSERT_NO_THROW(build());
    EXPECT_EQ(dump(), "1 harbour.dbf\n  STAMP DateTime 0\n  CHANGED DateTime 0\n  VERSION Numeric 0\n"
                      "  COUNTER Counter 0\n  SHORT Numeric 0\n  LONG Numeric 0\n  DOUBLE Numeric 0\n");
}
