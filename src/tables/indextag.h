#pragma once
// One tag of an index file as its reader tells it, for describing a table: the key and the
// options, and what stopped the reader (the tags read before it stay).
#include "finding.h"

#include <optional>
#include <string>
#include <vector>

namespace tables {

struct IndexTag {
    std::string name;
    std::string expression;      // key expression; empty when its header could not be read
    std::string filter;          // FOR condition, empty when none
    bool descending = false;
    bool unique = false;
};

struct IndexTagList {
    std::vector<IndexTag> tags;
    std::optional<Finding> damage; // what is wrong with the file, the last thing found
};

} // namespace tables
