#pragma once
// A single-key index file (.ndx, .ntx, .idx) against the table it goes with: which of the table's
// fields its key expression names, and whether its keys are the records' values.
#include "finding.h"
#include "singleindex.h"

#include <string>
#include <vector>

namespace tables {

class DbfFile;

namespace indexcheck {

// The names a key expression takes from the table: every name that is not a function (a name
// before "("), an alias (a name before "->"), a logical word between dots (.AND.) or inside
// quotes, upper case, in order, each once.
std::vector<std::string> namesIn(const std::string &expression);

// The table's fields (0-based) the key is made of when the expression is a plain field list: one
// field, or character fields joined by "+" (each may carry an "alias->"); empty otherwise.
std::vector<int> plainFields(const std::string &expression, const DbfFile &dbf);

// The keys of `index` (walked whole) against the records of `dbf`, for a key on `fields`: each
// key must name a record and be that record's value in the index's encoding, and (without a FOR
// condition) every record must have its key, one for each distinct value in a unique index.
// Records marked deleted count: an index keeps them until the table is packed. Findings name
// the file as `fileName`; none when all agree.
std::vector<Finding> check(const SingleIndex &index, const std::string &fileName, const DbfFile &dbf,
                           const std::vector<int> &fields);

// How many records a finding names at most.
inline constexpr int kRecordsNamed = 5;

} // namespace indexcheck
} // namespace tables
