#pragma once
// Do it: the one loop over the pick list. It empties the catalogue, opens each picked table in
// Current, writes its main row and field rows, and hands the table, still open, to a sink that
// may describe it. The window's Do it, zorvik --pdf, zorvik --export and the preview's Save of
// the tables' structure all run it; they differ only in what they ask of it below.
#include "catalogue/catalogue.h"
#include "tables/tableinfo.h"

#include <functional>
#include <string>
#include <vector>

namespace catalogue {

// What the build does with a picked table that cannot be read.
enum class Unreadable {
    // The table's exception leaves the build; the rows of the tables before it stay (Do it, --pdf).
    Stop,
    // The table goes to the sink described with its error, gets no catalogue row and no number,
    // and the build goes on with the next one (--export, the preview's Save).
    Record,
};

// `progress(i, n, name)` is called before each table is read; `codePageOf(i)` gives the code
// page the user chose for the i-th table (0: as the table says).
using Progress = std::function<void(int index, int count, const std::string &name)>;
using CodePageOf = std::function<int(size_t index)>;

// What describes one table handed over by a build: called once, it gives the description (with
// the table's number, folder and name, and the catalogue's view of each field) and lets the
// file go. It may be called later and on another thread, while the build reads the next tables.
using Describing = std::function<tables::TableInfo()>;
// Receives each table of a build, in pick list order, as soon as its catalogue rows are written.
using Sink = std::function<void(Describing &&describe)>;

struct Options {
    Unreadable unreadable = Unreadable::Stop;
    // None: the tables are not described, and Current stays open on the last table read (the
    // grid shows it). With one, each table's file is handed to it and Current ends closed.
    Sink sink{};
    Progress progress{};
    CodePageOf codePageOf{};
};

// The catalogue tables a build fills: MainData and TablesData with their link.
struct CatalogueTables {
    tables::Table &MainData;
    tables::Table &TablesData;
    tables::DataSource &DataSource2;
};

// The build over the pick list (NameList and PathList, as the pick list holds them). With the
// catalogue tables it empties them first (the main catalogue, then the field catalogue) and
// writes the rows of each table read, numbered 1, 2, 3 … for the tables that could be read, all
// put on the disk with one sync at the end; rows written before a failure stay. Without them
// (null) it reads the same tables in the same way and hands over the same descriptions with the
// same numbers, but writes nothing anywhere.
void build(tables::Table &Current, const CatalogueTables *catalogue, const std::vector<std::string> &NameList,
           const std::vector<std::string> &PathList, const Options &how = {});
void build(tables::Table &Current, tables::Table &MainData, tables::Table &TablesData, tables::DataSource &DataSource2,
           const std::vector<std::string> &NameList, const std::vector<std::string> &PathList,
           const Options &how = {});

// The build without the catalogue tables, each unreadable table recorded: the descriptions, in
// pick list order, of tables a build has already put in the catalogue.
std::vector<tables::TableInfo> describeTables(const std::vector<std::string> &NameList,
                                              const std::vector<std::string> &PathList,
                                              const Progress &progress = {}, const CodePageOf &codePageOf = {});

// The components Do it works on: Current for the picked table being read, the catalogue tables
// MainData and TablesData with their link DataSource2. The main window holds one set for its
// life; zorvik --pdf and --export make their own.
class Components {
public:
    Components();
    Components(const Components &) = delete;
    Components &operator=(const Components &) = delete;

    // Start-up: opens both catalogue tables. A table that cannot be opened gets its message and
    // the terminate request through `host`. Returns false when either failed.
    bool open(Host &host);
    // Start-up: empties the field catalogue, then the main catalogue; a table that did not open
    // is left alone (the application is ending anyway).
    void empty();
    // The build over the pick list into the catalogue tables.
    void build(const std::vector<std::string> &NameList, const std::vector<std::string> &PathList,
               const Options &how = {});

    tables::Table Current;
    tables::Table MainData;      // Data/ZORMain.dbf
    tables::Table TablesData;    // Data/ZORDet.dbf, following MainData through DataSource2
    tables::DataSource DataSource2;
};

} // namespace catalogue
