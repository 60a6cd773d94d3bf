#pragma once
// Internals of the Paradox reader, reachable by its tests.
#include "fielddef.h"
#include "value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tables::paradox {

// Field type bytes of the field array in the header.
enum TypeCode : uint8_t {
    tcAlpha = 0x01, tcDate = 0x02, tcShort = 0x03, tcLong = 0x04, tcMoney = 0x05, tcNumber = 0x06,
    tcLogical = 0x09, tcMemo = 0x0C, tcBlob = 0x0D, tcFmtMemo = 0x0E, tcOle = 0x0F, tcGraphic = 0x10,
    tcTime = 0x14, tcTimestamp = 0x15, tcAutoInc = 0x16, tcBcd = 0x17, tcBytes = 0x18
};

// The BLOB kinds keep a leader and a pointer into the .mb file in the record.
bool isBlob(uint8_t code);
// The generic kind a type byte stands for.
FieldType genericType(uint8_t code);
// Bytes a field of a fixed-size kind takes; 0 for the kinds sized by their size byte.
int fixedWidth(uint8_t code);

// A value that cannot be read, saying why; a binary value of `size` bytes (without them);
// memo text of `length` stored bytes in `codePage`.
Value missing(std::string why);
Value binary(int64_t size);
Value memoValue(std::string_view data, uint32_t length, int codePage);

// Decodes a value held wholly in the record: every kind but the BLOB kinds. `bytes` holds
// field.width bytes; Alpha text is converted from `codePage` to UTF-8.
Value decodeStored(const FieldDef &field, const uint8_t *bytes, int codePage);

// The header of a Paradox index file (.px, .Xnn, .Ynn) beside a table: its file type (see
// paradoxlayout.h) and, for a secondary index, the 1-based field it is on; fileType -1 when the
// file is shorter than a header or cannot be read.
struct IndexHeader {
    int fileType = -1;
    int field = 0;
};
IndexHeader readIndexHeader(const std::string &path);
// The extension of a secondary index file (lower case, without the dot): .Xnn and .Ynn with two
// hexadecimal digits, .XGn and .YGn.
bool isSecondaryIndexExtension(std::string_view ext);

// What makes the reader refuse a Paradox table, judged on the fixed part of its header (the
// first `n` bytes of the file, of `fileSize` bytes): a file type other than a table's, a version
// byte outside 3 to 12, a block size no writer uses (1, 2, 3 or 4 KiB, and 8, 16 or 32 in level
// 7), a record that does not fit a block, a header shorter than its fixed parts or longer than
// the file, a field count outside 1 to 255. The reader's message (the file's name left out);
// empty when nothing is wrong. The reader asks it before it reads on, the folder search of a
// file's first bytes: both tell a table from another file alike. With `secondaryIndex` the file
// is to be a secondary index (.Xnn, .XGn), read as the table of its entries.
std::string headerProblem(const uint8_t *head, size_t n, int64_t fileSize, bool secondaryIndex = false);

// Table protection: a password-protected table keeps its header plain and stores its data
// blocks (and its .mb) scrambled in chunks of 256 bytes, by a fixed scheme whose only key is
// the header's password checksum. Undoing it needs no password.
constexpr int kScrambleChunk = 256;
// One chunk in place; a and b come from the key, c and d from where the chunk lies.
void unscrambleChunk(uint8_t *chunk, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// The first `size` bytes (whole chunks) of data block `blockNumber` (1-based), in place.
void unscrambleDataBlock(uint8_t *bytes, size_t size, uint32_t key, int blockNumber);
// Whole chunks of a .mb file, in place: every chunk the same way, wherever it lies.
void unscrambleBlobChunks(uint8_t *bytes, size_t size, uint32_t key);

} // namespace tables::paradox
