// Do it's one loop under its two policies: stopping at a table that cannot be read, or recording
// it. Recorded, the catalogue rows are those Do it writes for the readable tables, numbered as Do
// it numbers them; the table that cannot be read is described with its error instead of stopping
// the build; each table is described beside its rows; a failing catalogue write still stops it.
#include "catalogue/doit.h"
#include "catalogue_fixture.h"
#include "tables/error.h"
#include "tables/file.h"

#include <sstream>

namespace {

class DoItTest : public PickListTest {
protected:
    // The build recording unreadable tables, into the catalogue or without it, each table
    // described as it is handed over.
    std::vector<TableInfo> documented(Table &current, bool intoCatalogue = true, const catalogue::CodePageOf &codePageOf = {})
    {
        std::vector<TableInfo> described;
        const catalogue::CatalogueTables tables{MainData, TablesData, DataSource2};
        catalogue::build(current, intoCatalogue ? &tables : nullptr, NameList, PathList,
                         {.unreadable = catalogue::Unreadable::Record,
                          .sink = [&described](catalogue::Describing &&describe) { described.push_back(describe()); },
                          .codePageOf = codePageOf});
        return described;
    }
    std::vector<TableInfo> documented() { return documented(Current); }
};

TEST_F(DoItTest, SameRowsAsDoItAndUnreadableTablesDocumented)
{
    // Do it over the readable tables alone.
    pick({"dbase/cp866.dbf", "paradox/cyr1251.db", "dbase/db4_memo.dbf"});
    catalogue::build(Current, MainData, TablesData, DataSource2, NameList, PathList);
    const std::string doIt = dump();

    // The documenting build with unreadable files between them.
    NameList.clear();
    PathList.clear();
    pick({"dbase/cp866.dbf", "/nonexistent/gone.dbf", "paradox/cyr1251.db", "dbase/fields.txt", "dbase/db4_memo.dbf"});
    const std::vector<TableInfo> tables = documented();
    EXPECT_EQ(dump(), doIt);
    ASSERT_EQ(tables.size(), 5u);
    const int numbers[] = {1, 0, 2, 0, 3};
    for (size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(tables[i].number, numbers[i]) << i;
        EXPECT_EQ(tables[i].name, NameList[i]);
        EXPECT_EQ(tables[i].folder, PathList[i]);
        EXPECT_EQ(tables[i].error.empty(), numbers[i] != 0) << tables[i].error;
    }
    EXPECT_NE(tables[1].error.find("не найден"), std::string::npos);
    // The catalogue's view beside each field: the name as stored (cut to 20), the label, the size.
    ASSERT_EQ(tables[4].fields.size(), 6u);
    EXPECT_TRUE(tables[4].fields[0].catalogued);
    EXPECT_EQ(tables[4].fields[0].catalogueName, "NAME");
    EXPECT_EQ(tables[4].fields[0].catalogueType, "String");
    EXPECT_EQ(tables[4].fields[0].catalogueSize, 20);
    EXPECT_EQ(tables[4].fields[5].catalogueType, "Memo");
    EXPECT_EQ(tables[2].fields[2].catalogueName, tables[2].fields[2].name); // Cyrillic fits the catalogue

    // Described again without the catalogue (the preview's Save): the same descriptions.
    std::vector<int> progress;
    const std::vector<TableInfo> again = catalogue::describeTables(
        NameList, PathList, [&progress](int i, int n, const std::string &) { progress.push_back(i * 10 + n); });
    EXPECT_EQ(progress, (std::vector<int>{5, 15, 25, 35, 45}));
    ASSERT_EQ(again.size(), tables.size());
    for (size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(again[i].number, tables[i].number);
        EXPECT_EQ(again[i].fields.size(), tables[i].fields.size());
    }
}

std::string summary(const TableInfo &t)
{
    std::ostringstream out;
    out << t.number << ' ' << t.folder << t.name << " [" << t.error << "] " << t.level << ' ' << t.codePage.codePage
        << ' ' << t.fileRecords.value_or(-1) << '\n';
    for (const auto &f : t.fields)
        out << "  " << f.name << ' ' << f.catalogueName << ' ' << f.nativeCode << ' ' << f.width << '\n';
    for (const auto &c : t.companions)
        out << "  " << c.file << ' ' << int(c.state) << '\n';
    for (const auto &f : t.findings)
        out << "  " << f << '\n';
    return out.str();
}

TEST_F(DoItTest, DescribedAfterTheBuildAsDuringIt)
{
    // An export describes each table on another thread while the build reads the next ones: a
    // table handed over keeps its files, whatever Current opens after it.
    pick({"dbase/cp866.dbf", "/nonexistent/gone.dbf", "paradox/cyr1251.db", "dbase/db4_memo.dbf",
          "dbase/bad_count.dbf"});
    std::vector<std::string> now;
    for (const TableInfo &t : documented())
        now.push_back(summary(t));
    const std::string rows = dump();

    std::vector<catalogue::Describing> later;
    catalogue::build(Current, MainData, TablesData, DataSource2, NameList, PathList,
                     {.unreadable = catalogue::Unreadable::Record,
                      .sink = [&later](catalogue::Describing &&describe) { later.push_back(std::move(describe)); }});
    EXPECT_FALSE(Current.Active());
    EXPECT_EQ(dump(), rows);
    catalogue::openTable(Current, testutil::fixture("dbase/"), "db3_memo.dbf", 0);
    ASSERT_EQ(later.size(), now.size());
    for (size_t i = 0; i < later.size(); ++i)
        EXPECT_EQ(summary(later[i]()), now[i]) << i;
}

TEST_F(DoItTest, WithoutTheCatalogueTheSameDescriptionsAndNothingWritten)
{
    // The export run where there is no catalogue: the same tables described the same way, the
    // unreadable ones skipped by the numbering alike, and the catalogue files not touched.
    pick({"/nonexistent/gone.dbf", "dbase/cp866.dbf", "dbase/fields.txt", "paradox/cyr1251.db", "dbase/db4_memo.dbf",
          "dbase/bad_count.dbf", "dbase/cp866.dbf"});
    std::vector<std::string> with;
    for (const TableInfo &t : documented(Current, true, [](size_t i) { return i == 6 ? 1251 : 0; }))
        with.push_back(summary(t));
    const std::string rows = dump();
    MainData.flush(true);
    TablesData.flush(true);
    const auto mainBytes = testutil::readAll("Data/ZORMain.dbf"), fieldBytes = testutil::readAll("Data/ZORDet.dbf");

    Table Elsewhere;
    std::vector<std::string> without;
    for (const TableInfo &t : documented(Elsewhere, false, [](size_t i) { return i == 6 ? 1251 : 0; }))
        without.push_back(summary(t));
    EXPECT_EQ(without, with);
    EXPECT_EQ(with[0].substr(0, 2), "0 ");
    EXPECT_EQ(with[6].substr(0, 2), "5 ");
    EXPECT_FALSE(Elsewhere.Active());
    EXPECT_EQ(dump(), rows);
    EXPECT_EQ(testutil::readAll("Data/ZORMain.dbf"), mainBytes);
    EXPECT_EQ(testutil::readAll("Data/ZORDet.dbf"), fieldBytes);
}

TEST_F(DoItTest, ChosenCodePagesAndLongNames)
{
    pick({"dbase/db7_types.dbf", "dbase/cp866.dbf"});
    const std::vector<TableInfo> tables = documented(Current, true, [](size_t i) { return i == 1 ? 1251 : 0; });
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].fields[1].name, "LONG_FIELD_NAME_OF_31_CHARACTER");
    EXPECT_EQ(tables[0].fields[1].catalogueName, "LONG_FIELD_NAME_OF_3");
    EXPECT_EQ(tables[1].codePage.codePage, 1251);
    EXPECT_EQ(tables[1].codePage.source, CodePageVerdict::User);
    EXPECT_EQ(Current.CodePage, 1251);
}

TEST_F(DoItTest, StoppingAtAnUnreadableTableHandsOverTheTablesBeforeIt)
{
    pick({"dbase/cp866.dbf", "dbase/db4_memo.dbf", "/nonexistent/gone.dbf", "paradox/cyr1251.db"});
    std::vector<std::string> handed, progress;
    try {
        catalogue::build(Current, MainData, TablesData, DataSource2, NameList, PathList,
                         {.unreadable = catalogue::Unreadable::Stop,
                          .sink = [&handed](catalogue::Describing &&describe) { handed.push_back(summary(describe())); },
                          .progress = [&progress](int, int, const std::string &name) { progress.push_back(name); }});
        ADD_FAILURE() << "the build did not stop";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("gone.dbf"), std::string::npos) << e.what();
    }
    EXPECT_EQ(progress, (std::vector<std::string>{"cp866.dbf", "db4_memo.dbf", "gone.dbf"}));
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[1].substr(0, 2), "2 ");
    // The rows of the tables before it stay, and are on the disk.
    EXPECT_EQ(liveRecords("Data/ZORMain.dbf"), 2);
    EXPECT_EQ(dump().substr(0, 12), "1 cp866.dbf\n");
}

TEST_F(DoItTest, CatalogueWriteFailureStopsIt)
{
    pick({"dbase/cp866.dbf", "dbase/db4_memo.dbf"});
    faults::failAt(faults::Write, 1, ENOSPC);
    EXPECT_THROW(documented(), Error);
    faults::reset();
}

} // namespace
