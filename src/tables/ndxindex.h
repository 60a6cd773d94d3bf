#pragma once
// A dBASE III index (.ndx): one key, a B+tree of 512-byte pages numbered from the file's start.
//   header (page 0)
//     0  u32 root page          4  u32 pages in the file (the next free page)
//     8  u32 (xbase64 keeps its key count + 1 here; dBASE leaves it 0)
//    12  u16 key length        14  u16 keys a page holds
//    16  u16 key type: 0 character, 1 numeric (numbers and dates)
//    18  u16 item length (key length + 8, rounded up to a multiple of 4)
//    23  u8  unique (1)        24  the key expression, NUL-terminated (blanks may follow it)
//   page
//     0  u32 keys on the page, then items of [u32 child page][u32 record][key]; a leaf's children
//        are 0; a branch holds one child more than keys (the last item has only its child) and
//        its keys repeat the highest key below them, with record 0.
//   keys: character keys are the expression's text blank-padded; numeric keys are IEEE doubles,
//   little-endian; a date key is the date's Julian day number as such a double.
#include "singleindex.h"

#include <string>
#include <string_view>

namespace tables {

class NdxIndex {
public:
    // Reads the header and, with `walk`, the keys; never throws.
    static SingleIndex read(const std::string &path, bool walk = true);
    // The key a field of dBASE type `type` ('C', 'N', 'F', 'D') holding `raw` (its bytes in the
    // record) has in an .ndx of `keyType` and `keyLength`; empty for a type such an index cannot
    // be made on. A date under a character key is its text, YYYYMMDD (as xbase64 makes it).
    static std::string keyOf(char type, std::string_view raw, char keyType, int keyLength);
};

} // namespace tables
