#pragma once
// The SQLite target: a new database file written beside the one named (the old one's contents
// copied into it first, when there is one), filled in one transaction with prepared inserts, and
// renamed over the old one at commit. Until then the file named stays as it was; a target
// destroyed uncommitted removes its new file. A run killed on the way leaves its new file named
// "NAME.zorvik-PID.part" beside the target, and the next run for the same target removes it.
#include "dbexport/target.h"

#include <memory>
#include <string>

namespace dbexport {

// Throws tables::Error naming `path` when the new file cannot be made beside it or the old file
// is not an SQLite database.
std::unique_ptr<Target> openSqlite(const std::string &path);

} // namespace dbexport
