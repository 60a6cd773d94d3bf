#include "compactleaf_p.h"

#include "bytes.h"

namespace tables::compactleaf {

namespace {

using bytes::le16;
using bytes::le32;

constexpr size_t nKeyCount = 2, nRecordMask = 14, nRecordBits = 20, nDuplicateBits = 21, nTrailingBits = 22,
                 nItemBytes = 23, nLeafItems = 24;

} // namespace

// An item holds a record number (a 32-bit mask says which bits), then the duplicate and the
// trailing counts (no more than a key's 240 bytes), all in its own bytes. Counts past that are
// damage, and no shift is made by them.
bool items(const uint8_t *n, int keyLength, std::vector<std::pair<std::string, uint32_t>> &out)
{
    const int keys = le16(n + nKeyCount);
    const uint32_t recMask = le32(n + nRecordMask);
    const int recBits = n[nRecordBits], dupBits = n[nDuplicateBits], trailBits = n[nTrailingBits],
              bytesPer = n[nItemBytes];
    if (bytesPer < 1 || bytesPer > 8 || recBits > 32 || dupBits > 8 || trailBits > 8 ||
        recBits + dupBits + trailBits > 8 * bytesPer)
        return false;
    const auto bitsAt = [](uint64_t item, int from, int count) {
        return int((item >> from) & ((uint64_t(1) << count) - 1));
    };
    int keyEnd = int(kNodeBytes);
    std::string previous;
    for (int k = 0; k < keys; ++k) {
        if (int(nLeafItems) + (k + 1) * bytesPer > keyEnd)
            return false;
        uint64_t item = 0;
        for (int b = 0; b < bytesPer; ++b)
            item |= uint64_t(n[nLeafItems + size_t(k * bytesPer + b)]) << (8 * b);
        const uint32_t record = uint32_t(item) & recMask;
        const int dup = bitsAt(item, recBits, dupBits);
        const int trail = bitsAt(item, recBits + dupBits, trailBits);
        const int stored = keyLength - dup - trail;
        if (stored < 0 || dup > int(previous.size()) || keyEnd - stored < int(nLeafItems) + keys * bytesPer)
            return false;
        keyEnd -= stored;
        std::string key = previous.substr(0, size_t(dup)) +
                          std::string(reinterpret_cast<const char *>(n + keyEnd), size_t(stored));
        previous = key;
        out.emplace_back(std::move(key), record);
    }
    return true;
}

} // namespace tables::compactleaf
