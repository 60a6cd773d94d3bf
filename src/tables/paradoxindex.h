#pragma once
// A Paradox secondary index beside its table: a single-field .Xnn or a composite .XGn, read for
// the fields of its key, and its entries checked against the table's records. Its B-tree, the
// .Ynn/.YGn, is not read.
//
// An .Xnn/.XGn is laid out as a table (paradoxlayout.h; ParadoxFile opens it as one): the same
// header, then data blocks whose records are the index's entries. A record holds the key's
// fields, then the primary key's fields (for an unkeyed table "Tup No" instead), then "Blk Num",
// the table's data block the record is in (and for an unkeyed table "Tup Offset"). Established
// from files Paradox 5 and 7 wrote (C.X02, fk4.XG0, indexed.xg0):
//   0x15  u8   .Xnn: the 1-based table field the index is on. In both composite samples it is
//              equally the count of the key's fields and the first key field's number (2 and 2,
//              1 and 1): not used.
//   0x23  s16  the fields of the entries' sort key: the key's and the primary key's
//   0x55  u8   0x11 in the descending sample, 0x00 or 0x01 ascending
//   after the field names, a u16 per field: for each field of the key its 1-based table field,
//   with bit 15 set where the field sorts descending (0x8001); for the others their own position
//   in the index file. After that the sort order's name, and in an .XGn the index's name, each
//   NUL-terminated.
// The key's fields are the leading fields whose number names a table field of the same name.
#include "finding.h"
#include "paradoxfile.h"

#include <optional>
#include <string>
#include <vector>

namespace tables {

struct SecondaryIndexKey {
    std::string name;            // the index's name (composite); empty when it has none
    std::vector<int> fields;     // 0-based fields of the table the key is made of, in order
    bool descending = false;     // some field of the key sorts descending
    std::optional<Finding> damage;
};

// The key of the secondary index `path`, open as `index`, of a table with `tableFields`.
SecondaryIndexKey readSecondaryKey(const std::string &path, const ParadoxFile &index, const FieldDefs &tableFields);

// The entries of `index` against the records of `table`: as many, and the same values of the
// key's fields (compared as stored, in no particular order). Findings name the file as
// `fileName`; none when they agree.
std::vector<Finding> checkSecondary(const ParadoxFile &table, const ParadoxFile &index, const SecondaryIndexKey &key,
                                    const std::string &fileName);

} // namespace tables
