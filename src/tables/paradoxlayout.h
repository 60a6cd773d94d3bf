#pragma once
// The Paradox table file on disk (.db), as the reader, the recognition of a table and the
// description of its companion files see it. All numbers of the header are little-endian.
//
// A header of `kHeaderSize` bytes: the fixed part, for level 4 and later a data header, the
// field array (a type byte and a size byte a field), pointers, the table name and the field
// names. Then data blocks of 1 to 32 KiB, chained by their 6-byte headers, records packed in
// them. The primary index (.px) and the secondary indexes (.Xnn, .Ynn) start with a header of
// the same fixed part, their file type telling them apart.
#include <cstddef>
#include <cstdint>

namespace tables::paradox::layout {

// Table header, fixed part (little-endian).
constexpr size_t kRecordSize = 0x00;     // u16 bytes per record
constexpr size_t kHeaderSize = 0x02;     // u16 bytes before data block 1
constexpr size_t kFileType = 0x04;       // u8 0 keyed table, 2 unkeyed table, others index files
constexpr size_t kMaxTableSize = 0x05;   // u8 block size in KiB
constexpr size_t kNumRecords = 0x06;     // u32
constexpr size_t kFirstBlock = 0x0E;     // u16 head of the data block chain, 0 when empty
constexpr size_t kIndexField = 0x15;     // u8 secondary index (.Xnn): the 1-based field it is on
constexpr size_t kNumFields = 0x21;      // s16
constexpr size_t kKeyFields = 0x23;      // s16 fields of the primary key (keyed table)
constexpr size_t kEncryption1 = 0x25;    // u32 level 3: key; later: FF00FF00
constexpr size_t kChangeCount = 0x2E;    // u8 counts the table's restructurings (a .VAL keeps it)
constexpr size_t kFileVersion = 0x39;    // u8 3 .. 12
constexpr size_t kAutoIncrement = 0x49;  // u32 the last autoincrement value given
constexpr size_t kFixedEnd = 0x58;       // end of the fixed part, field array of level 3
// Data header of level 4 and later, 0x58..0x77.
constexpr size_t kEncryption2 = 0x5C;    // u32 key, 0 when not protected
constexpr size_t kCodePage = 0x6A;       // u16 code page of the text, 0 when not recorded
constexpr size_t kDataHeaderEnd = 0x78;  // field array of level 4 and later
// After the field array (2 bytes a field): a table name pointer (4), a name pointer per
// field (4 each), the table name (79 bytes; 261 at level 7), then the NUL-terminated names.
constexpr size_t kTableNamePtr = 4;
constexpr size_t kFieldNamePtr = 4;
constexpr size_t kTableName = 79;
constexpr size_t kTableName7 = 261;

constexpr uint32_t kNoKey = 0xFF00FF00;  // encryption1 of level 4 and later

// File types (byte kFileType).
constexpr uint8_t kKeyedTable = 0, kPrimaryIndex = 1, kUnkeyedTable = 2;
constexpr uint8_t kSecondaryX[] = {3, 5, 6, 8}; // .Xnn, .XGn: secondary index files
constexpr uint8_t kSecondaryY[] = {4, 7};       // .Ynn, .YGn: their B-trees

} // namespace tables::paradox::layout
