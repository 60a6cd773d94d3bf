#pragma once
// The description of a table is put together from what its reader read: one assembler per
// format (tableinfo_dbase.cpp, tableinfo_paradox.cpp) over the helpers of tableinfo.cpp.
#include "finding.h"
#include "tableinfo.h"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace tables {

class DbfFile;
class ParadoxFile;
class RecordSource;

namespace describe {

// Fill in `t` (its path, size and time already there) from the open table.
void dbase(TableInfo &t, const DbfFile &dbf, int forcedCodePage);
void paradox(TableInfo &t, const ParadoxFile &px, int forcedCodePage);

// The regular files of a folder by their lower-case names, kept per folder while its modification
// time stays the same: the tables of one folder list it once, and looking up a table's companion
// files in any letter case costs no system call. Each thread that describes tables keeps its own.
struct Listing {
    int64_t mtime = -1;
    std::vector<std::pair<std::string, std::string>> files; // (lower-case name, name), sorted
};
const Listing &listing(const std::string &folder);
// The file beside a table named `stem + ext` in any letter case (the spelling as given first);
// the whole path, or empty.
std::string companion(const Listing &l, const std::string &folder, const std::string &stem, const std::string &ext);

std::string fileNameOf(const std::string &path);
// The size of a file; -1 when it cannot be told.
int64_t sizeOf(const std::string &path);
// The highest value an autoincrement field holds in the records the file has; 0 when none.
int64_t highestValue(const RecordSource &source, int field);
// A companion file the table wants or has: `found` is its path, empty when it is missing; then
// it is named `expected` and the table gets the finding `missing` about it.
CompanionInfo companionFile(TableInfo &t, const std::string &kind, const std::string &found,
                            const std::string &expected, Finding::Kind missing);
// Adds the finding's sentence to the table's, once.
void addFinding(TableInfo &t, const Finding &finding);
// What a reader's exception says is wrong, without the file's name.
Finding saidBy(const std::exception &e);

} // namespace describe
} // namespace tables
