/*
 * Lists the tags of an index file without using them for lookups. Its first 1024 bytes are a
 * header laid out like a tag's own, rooting a tree of 512-byte nodes whose keys are tag names and
 * whose values are offsets of each tag's 1024-byte header. readTags walks down the leftmost branch
 * to the first leaf, then follows right links from leaf to leaf, decoding each leaf with
 * compactleaf::items. It reads each tag's header for its key expression, filter, and unique and
 * descending flags. Damage is recorded in out.damage, and the tags read before it are kept.
 */
#include "cdxindex.h"

#include "bytes.h"
#include "compactleaf_p.h"
#include "probe.h"

#include <cstdint>

namespace tables {

namespace {

using bytes::le16;
using bytes::le32;

constexpr size_t kNode = 512;
constexpr size_t kTagHeader = 1024;

// Tag header (the directory's own header too).
constexpr size_t hRoot = 0, hKeyLength = 12, hOptions = 14, hDescending = 502, hForLength = 506,
                 hExpressionLength = 510, hExpressions = 512;
constexpr uint8_t kUnique = 0x01, kForClause = 0x08;
// Node.
constexpr size_t nAttributes = 0, nKeyCount = 2, nRight = 8, nBranchKeys = 12;
constexpr uint16_t kLeaf = 0x02;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The depth and leaf limits bound the walk, so a looping or corrupt chain of nodes ends.
constexpr int kMaxKeyLength = 240;
constexpr int kMaxDepth = 16;
constexpr int kMaxLeaves = 256;

// The key and the options from a tag's header.
void readTagHeader(IndexTag &tag, const std::vector<uint8_t> &th)
{
    const uint8_t options = th[hOptions];
    tag.unique = (options & kUnique) != 0;
    tag.descending = le16(th.data() + hDescending) != 0;
    const int forLen = le16(th.data() + hForLength);
    const int exprLen = le16(th.data() + hExpressionLength);
    const char *texts = reinterpret_cast<const char *>(th.data() + hExpressions);
    // The filter text follows the expression; both must lie within the 512 bytes after
    // hExpressions.
    if (exprLen > 0 && exprLen <= int(kTagHeader - hExpressions))
        tag.expression = std::string(texts, size_t(exprLen)).c_str();
    if ((options & kForClause) && forLen > 0 && exprLen + forLen <= int(kTagHeader - hExpressions))
        tag.filter = std::string(texts + exprLen, size_t(forLen)).c_str();
}

} // namespace

IndexTagList CdxIndex::readTags(const std::string &path)
{
    IndexTagList out;
    const Probe file(path);
    const int64_t size = file.size();
    auto damaged = [&](Finding::Kind kind, std::vector<std::string> args = {}) {
        out.damage = Finding{kind, std::move(args)};
        return out;
    };
    const std::vector<uint8_t> dir = file.read(kTagHeader, 0);
    if (dir.size() < kTagHeader)
        return damaged(Finding::IndexShorterThanHeader);
    const int keyLen = le16(dir.data() + hKeyLength);
    if (keyLen < 1 || keyLen > kMaxKeyLength)
        return damaged(Finding::IndexBadKeyLength);
    // Down the leftmost branch to the first leaf, then along the leaves to the right.
    uint32_t node = le32(dir.data() + hRoot);
    std::vector<uint8_t> n;
    for (int depth = 0;; ++depth) {
        // A node must lie whole inside the file, and the descent may take at most 17 steps.
        if (depth > kMaxDepth || int64_t(node) + int64_t(kNode) > size)
            return damaged(Finding::TagDirectoryPastEnd);
        n = file.read(kNode, node);
        if (n.size() < kNode)
            return damaged(Finding::TagDirectoryPastEnd);
        if (le16(n.data() + nAttributes) & kLeaf)
            break;
        // A branch with no keys gives an empty tag list with no damage.
        if (le16(n.data() + nKeyCount) == 0)
            return out;
        // Follows the first entry's child pointer, stored big-endian after its key and four more
        // bytes.
        node = bytes::be32(n.data() + nBranchKeys + keyLen + 4);
    }
    for (int leaves = 0; leaves < kMaxLeaves; ++leaves) {
        std::vector<std::pair<std::string, uint32_t>> items;
        const bool whole = compactleaf::items(n.data(), keyLen, items);
        for (auto &[key, headerAt] : items) {
            std::string name = std::move(key);
            // Names are padded with blanks or NUL bytes; both are stripped.
            while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
                name.pop_back();
            IndexTag tag;
            tag.name = name;
            const std::vector<uint8_t> th =
                int64_t(headerAt) + int64_t(kTagHeader) <= size ? file.read(kTagHeader, headerAt) : std::vector<uint8_t>();
            if (th.size() < kTagHeader)
                damaged(Finding::TagHeaderPastEnd, {name});
            else
                readTagHeader(tag, th);
            out.tags.push_back(tag);
        }
        // The items decoded before the damage have already been added.
        if (!whole)
            return damaged(Finding::TagDirectoryDamaged);
        const uint32_t right = le32(n.data() + nRight);
        if (right == kNone)
            return out;
        if (int64_t(right) + int64_t(kNode) > size)
            return damaged(Finding::TagDirectoryPastEnd);
        n = file.read(kNode, right);
        if (n.size() < kNode || !(le16(n.data() + nAttributes) & kLeaf))
            return damaged(Finding::TagDirectoryDamaged);
    }
    // After 256 leaves the list ends with no damage recorded.
    return out;
}

} // namespace tables
