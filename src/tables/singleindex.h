#pragma once
// An index file holding one key (.ndx, .ntx, .idx), as its reader read it for describing a table:
// the tag (named after the file), how its keys are made, and every key with its record in index
// order. What stopped the reader is in `damage`; the keys read before it stay.
//
// The files do not name their table. The description ties one to a table by its name or its key
// (tableinfo_dbase.cpp), and checks its keys against the records where the key is a plain field
// list (indexcheck.h).
#include "indextag.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tables {

struct SingleIndex {
    enum Format { Ndx, Ntx, Idx };
    Format format = Ndx;
    IndexTag tag;
    // How the keys hold a value: 'C' the field's bytes (and every key of a text expression),
    // 'N' a number or a date in the format's own encoding; '?' not said by the file (.ntx and
    // .idx keep no key type: the table's field tells).
    char keyType = '?';
    int keyLength = 0;
    int decimals = 0;            // .ntx: decimals of a numeric key
    bool compact = false;        // .idx: FoxPro 2's compact form, whose leaves drop trailing blanks
    std::vector<std::pair<std::string, uint32_t>> keys; // key bytes, 1-based record number
    bool walked = false;         // every key was read
    std::optional<Finding> damage;
};

} // namespace tables
