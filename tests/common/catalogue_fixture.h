#pragma once
// A scratch working directory holding the four empty catalogue files as shipped, with the
// catalogue's components set up as the window sets them up.
#include "catalogue/catalogue.h"
#include "catalogue/doit.h"
#include "tables/dbffile.h"
#include "tables/table.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <sstream>

#include <string>
#include <vector>

using namespace tables;
using testutil::TempDir;
namespace fs = std::filesystem;

struct RecordingHost : catalogue::Host {
    std::vector<std::string> messages;
    int terminations = 0;
    void showMessage(const std::string &t) override { messages.push_back(t); }
    void terminate() override { ++terminations; }
};

// Writes the four empty catalogue files, as shipped, into DIR/Data. They are made afresh (as
// mkcatalogue makes them), never copied from the source tree's Data/, which a run of the tool
// there may have filled.
inline void makeShippedCatalogue(const fs::path &dir)
{
    fs::create_directories(dir / "Data");
    catalogue::createFiles((dir / "Data").string());
}

// Live (not deleted) records of a table file, as the bytes on disk hold them, whatever the
// components still keep in their buffers.
inline int64_t liveRecords(const std::string &path)
{
    DbfFile f(path, false);
    int64_t n = 0;
    for (int64_t r = 0; r < f.recordCount(); ++r)
        n += f.isDeleted(r) ? 0 : 1;
    return n;
}

// A scratch working directory holding the shipped, empty catalogue files in Data/.
class CatalogueTest : public ::testing::Test {
public:
protected:
    void SetUp() override
    {
        old_ = fs::current_path();
        makeShippedCatalogue(tmp_.path());
        fs::current_path(tmp_.path());
        catalogue::setUp(MainData, TablesData, DataSource2);
    }
    void TearDown() override
    {
        MainData.Close();
        TablesData.Close();
        fs::current_path(old_);
    }
    void openBoth()
    {
        ASSERT_TRUE(catalogue::open(MainData, TablesData, host));
    }
    int rows(Table &t)
    {
        int n = 0;
        for (t.First(); !t.Eof(); t.Next())
            ++n;
        return n;
    }
    std::vector<std::string> fieldNames()
    {
        std::vector<std::string> out;
        for (TablesData.First(); !TablesData.Eof(); TablesData.Next())
            out.push_back(TablesData.fieldAsString("ZOR_NAME"));
        return out;
    }
    void writeTables(int count, int fields)
    {
        for (int t = 1; t <= count; ++t) {
            catalogue::writeMainRow(MainData, "T" + std::to_string(t) + ".DBF", "/data/", t);
            for (int f = 1; f <= fields; ++f) {
                std::string name = "F";
                name += std::to_string(t);
                name += '_';
                name += std::to_string(f);
                catalogue::writeFieldRow(TablesData, name, "String", f, t);
            }
        }
    }

    TempDir tmp_;
    fs::path old_;
    Table MainData, TablesData;
    DataSource DataSource2;
    RecordingHost host;
};

// The catalogue opened, and a pick list of fixture files (relative to tests/fixtures, or absolute)
// to build it from.
class PickListTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        openBoth();
    }
    // Picks files the way the pick list holds them.
    void pick(const std::vector<std::string> &files)
    {
        for (const std::string &f : files) {
            const std::string full = f.front() == '/' ? f : testutil::fixture(f);
            const size_t slash = full.find_last_of('/');
            PathList.push_back(full.substr(0, slash + 1));
            NameList.push_back(full.substr(slash + 1));
        }
    }
    // The catalogue as text: "1 NAME.DBF" for a main row, then "  FIELD Label size" per field row
    // ("DEC!" where ZOR_DEC, never written, has a value).
    std::string dump()
    {
        std::ostringstream out;
        for (MainData.First(); !MainData.Eof(); MainData.Next()) {
            out << MainData.fieldAsString("ZORID") << ' ' << MainData.fieldAsString("ZORTBLNAME") << '\n';
            for (TablesData.First(); !TablesData.Eof(); TablesData.Next())
                out << "  " << TablesData.fieldAsString("ZOR_NAME") << ' ' << TablesData.fieldAsString("ZOR_TYPE") << ' '
                    << TablesData.fieldAsString("ZOR_SIZE") << (TablesData.fieldAsString("ZOR_DEC").empty() ? "" : " DEC!")
                    << '\n';
        }
        return out.str();
    }
    Table Current;
    std::vector<std::string> NameList, PathList;
};
