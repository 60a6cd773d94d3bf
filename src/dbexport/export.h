#pragma once
// The database export: the tables of a pick list into one target, each table planned, loaded
// record by record, its keys and indexes made, read back and compared cell by cell with a second
// pass over the file; then our own two tables, zorvik_tables and zorvik_columns, which say where
// everything came from. Plain C++, no Qt; the command line and the window both run it.
#include "dbexport/target.h"
#include "tables/error.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dbexport {

struct TableResult {
    std::string path;                  // the source file
    std::string table;                 // the SQL table (planned, also where it was not read)
    bool loaded = false;
    int64_t records = 0;               // rows loaded
    int64_t deleted = 0;               // dBASE records marked deleted, left out
    std::string error;                 // not empty: the table could not be read (the message names it)
    std::vector<std::string> findings; // what changed or could not be verified: naming the record and field
    std::vector<std::string> notes;    // what was not made and why (an index on an expression, a renamed column)
};

struct Result {
    std::vector<TableResult> tables;
    bool cancelled = false;            // nothing was committed
    int64_t records() const;
    int loadedTables() const;
    // 0 every table loaded and verified clean, 1 loaded with tables not read or findings,
    // 2 nothing loaded.
    int status() const;
};

struct Options {
    bool replace = false;              // tables of the same names are dropped and made again
    // Called before each table is loaded, with its position among `count`.
    std::function<void(int index, int count, const std::string &path)> progress{};
    // Called now and then while a table's records are loaded: how many of its records were read.
    std::function<void(int64_t done, int64_t count)> records{};
    // Set from anywhere to stop; checked between records. A cancelled run commits nothing.
    const std::atomic<bool> *cancel = nullptr;
    // The code page the user chose for the i-th table (0: as the table says).
    std::function<int(size_t index)> codePageOf{};
    // The time written to zorvik_tables.loaded_at ("YYYY-MM-DD HH:MM:SS", UTC); empty: now.
    std::string loadedAt{};
};

// Loads the pick list (NameList, PathList as the pick list holds them) into `target` and commits
// it; where no table could be loaded, nothing is committed. Throws tables::Error, having committed nothing, when tables of the same names are there and
// `replace` is not set (the message names them) and when the target fails; a table that cannot be
// read is recorded and the others go on.
Result exportTables(Target &target, const std::vector<std::string> &NameList, const std::vector<std::string> &PathList,
                    const Options &options = {});

// Thrown when tables of the names planned are already in the target and `replace` is not set;
// the message names them.
class Clash : public tables::Error {
public:
    using tables::Error::Error;
};

// The names of our own tables.
inline constexpr const char *kTablesTable = "zorvik_tables";
inline constexpr const char *kColumnsTable = "zorvik_columns";

} // namespace dbexport
