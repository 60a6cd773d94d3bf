#pragma once
// A Clipper index (.ntx): one key, a B-tree of 1024-byte pages addressed by their byte offset.
//   header (the first page)
//     0  u16 signature: 6 (Clipper 5, Harbour), 3 (Summer '87); bit 0 set: a FOR condition is kept
//     2  u16 update count      4  u32 root page        8  u32 first free page
//    12  u16 item length (key length + 8)   14 u16 key length   16 u16 decimals of a numeric key
//    18  u16 items a page holds            20 u16 half of that
//    22  the key expression, NUL-terminated, 256 bytes (may start with "alias->")
//   278  u8 unique             280  u8 descending (Clipper 5.3, Harbour)
//   282  the FOR condition, NUL-terminated, 256 bytes (with bit 0 of the signature)
//   538  the tag name, NUL-terminated (Harbour; earlier writers leave it zero)
//   page
//     0  u16 keys on the page, then u16 offsets (within the page) of items+1 items; an item is
//        [u32 child page][u32 record][key]. A page of n keys has n + 1 children (all 0 in a leaf),
//        and its keys are entries of their own: in key order, child i comes before key i, and
//        child n after the last key.
//   keys: the expression's value as text. A character field gives its bytes; a date gives
//   YYYYMMDD; a number gives STR(value, length, decimals) with its leading blanks as zeros, and a
//   negative number has its minus as a zero and every digit d as the character 0x2C - d, so that
//   negatives sort first, the largest magnitude lowest.
#include "singleindex.h"

#include <string>
#include <string_view>

namespace tables {

class NtxIndex {
public:
    // Reads the header and, with `walk`, the keys; never throws.
    static SingleIndex read(const std::string &path, bool walk = true);
    // The key a field of dBASE type `type` holding `raw` has in an .ntx of `keyLength` (and
    // `decimals`); empty for a type the reader does not make keys of.
    static std::string keyOf(char type, std::string_view raw, int keyLength, int decimals);
};

} // namespace tables
