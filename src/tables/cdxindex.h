#pragma once
// A FoxPro compound index (.cdx): the tags of one table in one file, read for their names,
// keys and options (the trees themselves are not walked).
//
// The file is a sequence of 512-byte nodes; pointers are byte offsets. The file starts with the
// header of the tag directory, itself a compact index whose keys are the tag names and whose
// record numbers are the offsets of the tags' headers. A header (1024 bytes) holds:
//   0  u32 root node        12 u16 key length        14 u8 options (1 unique, 8 FOR clause)
//   502 u16 descending      506 u16 FOR length       510 u16 key expression length
//   512 the key expression, then the FOR expression, not terminated.
// A node: u16 attributes (2 leaf), u16 key count, u32 left and u32 right sibling (-1 none);
// a leaf then keeps u16 free bytes, u32 record number mask, u8 duplicate and trailing masks,
// u8 bits for the record number, the duplicate and the trailing count, u8 bytes per item, and
// from byte 24 the items; the keys, cut of what they share with the key before and of their
// trailing blanks, are packed from the node's end downwards. A branch keeps, from byte 12,
// entries of [key][u32 record][u32 child] with the numbers big-endian.
#include "indextag.h"

#include <string>

namespace tables {

class CdxIndex {
public:
    // Reads the tag directory of the file at `path`, never throws: a file that cannot be read
    // or is damaged gives the tags read before and says what is wrong in `damage`.
    static IndexTagList readTags(const std::string &path);
};

} // namespace tables
