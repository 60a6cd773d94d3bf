#pragma once
// A Paradox table's validity checks and referential integrity as SQL: DEFAULT on the column,
// NOT NULL for a required field, CHECK for a minimum and maximum, FOREIGN KEY for a rule and for a
// lookup that meets its table's key. What cannot become SQL (a picture, a text range, a rule
// whose update rule is not known, a lookup that meets no key) is said in the table's notes; it
// stays in zorvik_columns. Plain C++, no Qt.
#include "dbexport/plan.h"
#include "tables/tableinfo.h"

#include <functional>
#include <string>
#include <vector>

namespace dbexport {

// A name for a constraint of `table`: the table's name and `suffix` ("_A_required"), unique among
// every name of the load and within the dialect's limit (the table's part cut first).
using NameGiver = std::function<std::string(const std::string &table, const std::string &suffix)>;

// Sets each column's DEFAULT and adds the NOT NULL and CHECK constraints of the table's fields.
void planChecks(SourcePlan &plan, const NameGiver &name);

// Adds the FOREIGN KEY constraints of every planned table (plans[i] of infos[i]; a plan without
// columns is a table that is not loaded), for its rules and lookups whose master is planned too.
void planForeignKeys(const std::vector<tables::TableInfo> &infos, std::vector<SourcePlan> &plans,
                     const NameGiver &name);

// What the constraint stands for, for a finding: "обязательное поле «A»", "ссылка «r» на «M»".
std::string ruleText(const SourcePlan &plan, const Constraint &c);

// The lookup of a field as zorvik_columns records it: "joina.db", "+ all corresponding fields".
std::string lookupText(const tables::LookupInfo &lookup);

} // namespace dbexport
