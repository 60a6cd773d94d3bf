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
class FolderFiles;
class ParadoxFile;
class RecordSource;

namespace describe {

// Fill in `t` (its path, size and time already there) from the open table.
void dbase(TableInfo &t, const DbfFile &dbf, int forcedCodePage);
void paradox(TableInfo &t, const ParadoxFile &px, int forcedCodePage);
// The checks and referential integrity the table's .VAL at `valPath` holds (the table's fields
// already described), checked against the tables of the folder and the table's records; what
// is wrong with the file goes to its `companion` entry.
void validity(TableInfo &t, const ParadoxFile &px, const std::string &valPath, CompanionInfo &companion,
              const FolderFiles &files);

std::string fileNameOf(const std::string &path);
// The size of a file; -1 when it cannot be told.
int64_t sizeOf(const std::string &path);
// The highest value an autoincrement field holds in the records the file has; 0 when none.
int64_t highestValue(const RecordSource &source, int field);
// A companion file the table wants or has: `found` is its path, empty when it is missing; then
// it is named `expected` and the table gets the finding `missing` about it.
CompanionInfo companionFile(TableInfo &t, const std::string &kind, const std::string &found,
                            const std::string &expected, Finding::Kind missing);
// What a reader's exception says is wrong, without the file's name.
Finding saidBy(const std::exception &e);

} // namespace describe
} // namespace tables
