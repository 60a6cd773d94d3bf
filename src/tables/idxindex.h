#pragma once
// A FoxPro single-key index (.idx), in either form. Nodes are 512 bytes, addressed by their byte
// offset; numbers in the header and the node heads are little-endian, those inside items
// big-endian.
//   header
//     0  u32 root node          4  u32 free list (-1 none)     8  u32 end of file (plain form)
//    12  u16 key length        14  u8 options: 1 unique, 8 FOR condition, 0x20 compact
//    15  u8 signature
//   the plain form (FoxBASE, FoxPro 1; 512 bytes of header):
//    16  the key expression, NUL-terminated, 220 bytes
//   236  the FOR condition, NUL-terminated, 220 bytes
//   the compact form (FoxPro 2; 1024 bytes of header, as a tag of a .cdx):
//   502  u16 descending (1)    506 u16 FOR condition's length   510 u16 key expression's length
//   512  the key expression, then the FOR condition, not terminated
//   node
//     0  u16 attributes: 1 root, 2 leaf     2  u16 keys     4  u32 left and 8 u32 right sibling
//     plain form: from 12, items of [key][u32 record in a leaf, child node in a branch]
//     compact branch: from 12, items of [key][u32 record][u32 child]
//     compact leaf: u16 free bytes, u32 record mask, u8 duplicate and trailing masks, u8 bits of
//        the record number, the duplicate count and the trailing count, u8 bytes an item takes;
//        from 24 the items, each a record number and the counts of the bytes the key shares with
//        the key before and of its trailing blanks; the rest of each key is packed from the
//        node's end downwards.
//   keys: a character key is the expression's text blank-padded; a number or a date (its
//   Julian day number) is an IEEE double, big-endian, with its sign bit set when it is positive
//   and every bit inverted when it is negative, so the bytes sort as the numbers do.
#include "singleindex.h"

#include <string>
#include <string_view>

namespace tables {

class IdxIndex {
public:
    // Reads the header and, with `walk`, the keys; never throws. Keys of a compact index are kept
    // without the trailing bytes its leaves drop.
    static SingleIndex read(const std::string &path, bool walk = true);
    // The key a field of dBASE type `type` holding `raw` has in an .idx of `keyLength`; empty
    // for a type the reader does not make keys of.
    static std::string keyOf(char type, std::string_view raw, int keyLength);
};

} // namespace tables
