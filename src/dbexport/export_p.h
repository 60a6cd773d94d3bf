#pragma once
// The steps of the database export after a table's rows are in (export.cpp): its key, its
// indexes, its identities continued and its constraints, each saying in the table's result what
// the database holds.
#include "dbexport/export.h"
#include "dbexport/plan.h"
#include "tables/tableinfo.h"

#include <set>
#include <string>

namespace dbexport {

// A name no index or table of this load has (`taken`, lower case), nor a table already in the
// target, cut to `maxBytes` (0: no limit); the name is added to `taken`.
std::string uniqueIndexName(Target &target, const std::string &base, std::set<std::string> &taken, size_t maxBytes);
// Keys and indexes of a loaded table; identity columns continued.
void addKeys(Target &target, const tables::TableInfo &info, const SourcePlan &plan, TableResult &result,
             std::set<std::string> &indexNames);
// Makes the table's NOT NULL and CHECK constraints (`foreign` false) or its FOREIGN KEYs (true),
// and says in the findings what the database holds where the rows break one.
void addConstraints(Target &target, const SourcePlan &plan, TableResult &result, bool foreign);

} // namespace dbexport
