/*
 * Reads a secondary index's header to learn which table fields its key is on, its name and whether
 * it sorts descending, then checks the index against its table. The check compares the raw stored
 * bytes of the key fields, so it needs no decoding. Each index entry counts its key value up and
 * each table record counts its value down. The records left owing are reported by 1-based number,
 * along with any difference in count.
 */
#include "paradoxindex.h"

#include "bytes.h"
#include "error.h"
#include "indexcheck.h"
#include "paradoxlayout.h"
#include "probe.h"

#include <algorithm>
#include <map>

namespace tables {

namespace {

using namespace paradox::layout;

// Offset in the fixed part of the 16-bit length of the whole header, which is read again at that
// length.
constexpr size_t kHeaderLength = 0x02;
constexpr uint16_t kDescendingBit = 0x8000;

} // namespace

SecondaryIndexKey readSecondaryKey(const std::string &path, const ParadoxFile &index, const FieldDefs &tableFields)
{
    SecondaryIndexKey out;
    const Probe file(path);
    const std::vector<uint8_t> fixed = file.read(kFixedEnd, 0);
    if (fixed.size() < kFixedEnd) {
        out.damage = Finding{Finding::IndexShorterThanHeader, {}};
        return out;
    }
    const std::vector<uint8_t> h = file.read(bytes::le16(fixed.data() + kHeaderLength), 0);
    const int n = int(index.fields().size());
    const int versionByte = index.versionByte();
    // From version byte 5 on, the fixed part is longer before the field array begins.
    const size_t base = versionByte >= 5 ? kDataHeaderEnd : kFixedEnd;
    size_t pos = base + 2 * size_t(n) + kTableNamePtr + kFieldNamePtr * size_t(n) +
                 (versionByte >= 12 ? kTableName7 : kTableName);
    // Steps past one NUL-terminated text; at the header's end pos may stop one past h.size().
    auto skipText = [&]() {
        while (pos < h.size() && h[pos] != 0)
            ++pos;
        ++pos;
    };
    for (int i = 0; i < n; ++i)
        skipText();
    // The field numbers must fit in the header, or the file is not taken as a secondary index.
    if (pos + 2 * size_t(n) > h.size()) {
        out.damage = Finding{Finding::NotSecondaryIndex, {}};
        return out;
    }
    const size_t numbersAt = pos;
    pos += 2 * size_t(n);
    skipText(); // the sort order
    if (pos < h.size()) {
        const size_t start = pos;
        skipText();
        // min keeps the copy inside the header; c_str() drops the terminating NUL that was copied
        // with the name.
        out.name = std::string(reinterpret_cast<const char *>(h.data() + start), std::min(pos, h.size()) - start).c_str();
    }
    const int sortFields = std::clamp<int>(int16_t(bytes::le16(h.data() + kKeyFields)), 0, n);
    for (int i = 0; i < sortFields; ++i) {
        const uint16_t number = bytes::le16(h.data() + numbersAt + 2 * size_t(i));
        // The high bit marks a descending field and the rest is 1-based, so 0 gives -1 and ends
        // the loop.
        const int field = (number & ~kDescendingBit) - 1;
        // The first field that is out of range or named unlike the index's stops the key, keeping
        // the fields before it.
        if (field < 0 || field >= int(tableFields.size()) || tableFields[size_t(field)].name != index.fields()[size_t(i)].name)
            break;
        out.fields.push_back(field);
        out.descending = out.descending || (number & kDescendingBit);
    }
    return out;
}

std::vector<Finding> checkSecondary(const ParadoxFile &table, const ParadoxFile &index, const SecondaryIndexKey &key,
                                    const std::string &fileName)
{
    std::vector<Finding> out;
    // With no key fields there is nothing to compare, so no finding is made.
    if (key.fields.empty())
        return out;
    // Each value of the key, counted up by the index's entries and down by the table's records;
    // the records left owing are those the index lacks or has with another value.
    std::map<std::string, int64_t> count;
    std::vector<std::pair<std::string, int64_t>> records;
    try {
        const int64_t entries = index.recordCount(), rows = table.recordCount();
        for (int64_t e = 0; e < entries; ++e) {
            std::string v;
            for (size_t i = 0; i < key.fields.size(); ++i)
                v += index.rawField(e, int(i));
            ++count[v];
        }
        for (int64_t r = 0; r < rows; ++r) {
            std::string v;
            for (int f : key.fields)
                v += table.rawField(r, f);
            records.emplace_back(std::move(v), r + 1);
        }
        if (entries != rows)
            out.push_back({Finding::IndexKeyCountDiffers, {fileName, std::to_string(entries), std::to_string(rows)}});
    } catch (const Error &) {
        return out; // records that cannot be read are said by the table's own checks
    }
    std::vector<int64_t> bad;
    // Example: entries A, A and records A, B give count A=2; record 1 takes A to 1, record 2 takes
    // B to -1 and is bad.
    for (const auto &[v, r] : records)
        if (--count[v] < 0)
            bad.push_back(r);
    if (!bad.empty()) {
        std::string named;
        // Only the first kRecordsNamed bad records are listed, but the count given covers all of
        // them.
        for (size_t i = 0; i < bad.size() && i < size_t(indexcheck::kRecordsNamed); ++i)
            named += (named.empty() ? "" : ", ") + std::to_string(bad[i]);
        out.push_back({Finding::IndexKeysDisagree, {fileName, std::to_string(bad.size()), named}});
    }
    return out;
}

} // namespace tables
