// The one folder listing of the file layer, which the readers and the table description both
// look companion files up in: a file added in the same tick of the folder's modification time
// as the listing before it (file systems keep that time coarsely) is still seen.
#include "tables/file.h"
#include "tables/tableinfo.h"
#include "testutil.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string memoState(const tables::TableInfo &t)
{
    for (const tables::CompanionInfo &c : t.companions)
        if (c.kind == "memo")
            return c.state == tables::CompanionInfo::Found ? "found " + c.file : "not found";
    return "none";
}

TEST(FolderFiles, AFileAddedWithinTheFoldersTimeTickIsSeen)
{
#ifdef _WIN32
    GTEST_SKIP() << "the MinGW runtime cannot set a folder's time";
#endif
    testutil::TempDir dir;
    const std::string folder = dir.str();
    fs::copy_file(testutil::fixture("dbase/db3_memo.dbf"), dir.path() / "T.dbf");
    const auto tick = fs::last_write_time(dir.path());
    EXPECT_EQ(tables::FolderFiles(folder).find("T.dbt"), "");
    EXPECT_EQ(memoState(tables::describeTable(folder + "T.dbf")), "not found");

    // The memo file comes, and the folder's time reads as before: one coarse tick.
    fs::copy_file(testutil::fixture("dbase/db3_memo.dbt"), dir.path() / "t.DBT");
    fs::last_write_time(dir.path(), tick);
    EXPECT_EQ(tables::FolderFiles(folder).find("T.dbt"), folder + "t.DBT");
    EXPECT_EQ(memoState(tables::describeTable(folder + "T.dbf")), "found t.DBT");
}

TEST(FolderFiles, TheSpellingAsGivenFirstElseTheFirstInByteOrder)
{
#ifdef _WIN32
    GTEST_SKIP() << "names that differ only in letter case are one file there";
#endif
    testutil::TempDir dir;
    for (const char *name : {"b.TXT", "B.txt", "b.txt", "a"})
        testutil::writeAll(dir.str() + name, {'x'});
    fs::create_directory(dir.path() / "c.txt");
    const tables::FolderFiles files(dir.str());
    EXPECT_EQ(files.find("b.txt"), dir.str() + "b.txt");
    EXPECT_EQ(files.find("B.TXT"), dir.str() + "B.txt");
    EXPECT_EQ(files.find("A"), dir.str() + "a");
    EXPECT_EQ(files.find("c.txt"), "") << "a folder is no file";
}

} // namespace
