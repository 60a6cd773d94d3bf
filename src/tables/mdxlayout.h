#pragma once
// The dBASE IV production index (.mdx) on disk, as its reader, its writer and the description of
// a table see it. All numbers are little-endian.
//
// The file is a sequence of 512-byte pages; pointers are page numbers. Pages 0-3 hold the
// file header (version, table name, block size, tag count, page count) and the tag table
// (32-byte entries from byte 544: tag header page, name, key type). Each tag header and each
// node takes one block (normally 2 pages = 1024 bytes). A node holds a u32 key count, a u32
// we leave zero, then items of [u32 pointer][key]. In a leaf the pointers are record numbers
// and the pointer after the last item is 0; in a branch they are child pages, key j is the
// highest key under child j, and the pointer after the last item leads to the keys above.
// Equal keys are kept in ascending record order.
#include <cstddef>
#include <cstdint>

namespace tables::mdxlayout {

constexpr uint32_t kPage = 512;

// File header.
constexpr size_t hVersion = 0, hDate = 1, hName = 4, hBlockPages = 20, hBlockBytes = 22, hProduction = 24,
                 hSlots = 25, hSlotLength = 26, hTagCount = 28, hLanguage = 31, hPages = 32, hUpdated = 44;
constexpr size_t kHeaderBytes = 2048;     // the file header and the tag table: pages 0-3
constexpr size_t kTagTable = 544, kTagEntry = 32, kTagRootFlag = 529;
constexpr size_t eHeaderPage = 0, eName = 4, eNameSize = 11; // tag table entry
constexpr int kMaxTags = 47;

// Tag header.
constexpr size_t tRoot = 0, tPagesUsed = 4, tFormat = 8, tType = 9, tKeyLength = 12, tMaxKeys = 14,
                 tSecondary = 16, tItemLength = 18, tCounter = 20, tUnique = 23, tExpression = 24,
                 tForClause = 245, tHasKeys = 246, tFor = 762;
constexpr size_t kExpressionSize = 221;   // NUL-padded key expression
constexpr uint8_t kFormatDescending = 0x08, kFormatUnique = 0x40;
constexpr size_t kTagHeaderBytes = 1024;  // one block of the usual size

} // namespace tables::mdxlayout
