#pragma once
// A leaf node of FoxPro's compact index form, as a compact .idx and a .cdx (its tags and its tag
// directory alike) keep it: 512 bytes, each item packing a record number with the counts of
// bytes shared with the previous key and of trailing blanks dropped, the keys' remaining bytes
// stored from the node's end backwards.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tables::compactleaf {

constexpr size_t kNodeBytes = 512;

// The items of the leaf `node` (kNodeBytes bytes) of keys `keyLength` bytes long, each as its key
// (less the trailing blanks the leaf drops) and its record number, appended to `out` in order;
// false when they do not fit the node, the items read before that appended all the same.
bool items(const uint8_t *node, int keyLength, std::vector<std::pair<std::string, uint32_t>> &out);

} // namespace tables::compactleaf
