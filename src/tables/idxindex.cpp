/*
 * Reads a FoxPro .idx into a SingleIndex through singleindex::Reading, which holds the header
 * bytes, the open file and its size, and records damage. The header gives the form (plain or
 * compact), key length, uniqueness, expression and FOR condition. With `walk`, nodes are followed
 * depth first on an explicit stack, and leaf keys with their record numbers are collected. Any
 * rejected node records a finding and returns what was gathered, with `walked` left unset. keyOf
 * builds a field's key in the same byte encoding, so indexcheck can compare the two.
 */
#include "idxindex.h"

#include "bytes.h"
#include "compactleaf_p.h"
#include "indexkey.h"
#include "singleindex_p.h"

#include <cstdlib>
#include <cstring>
#include <set>

namespace tables {

namespace {

using bytes::be32;
using bytes::le16;
using bytes::le32;

constexpr size_t kNode = 512, kCompactHeader = 1024;
constexpr size_t hRoot = 0, hKeyLength = 12, hOptions = 14, hPlainExpression = 16, hPlainFor = 236,
                 hDescending = 502, hForLength = 506, hExpressionLength = 510, hExpressions = 512;
constexpr size_t kPlainTextBytes = 220;
constexpr uint8_t kUnique = 0x01, kForCondition = 0x08, kCompact = 0x20;
// Node.
constexpr size_t nAttributes = 0, nKeyCount = 2, nItems = 12;
constexpr uint16_t kLeaf = 0x02;
constexpr int kMaxKeyLength = 240;
constexpr int kMaxDepth = 32;

} // namespace

SingleIndex IdxIndex::read(const std::string &path, bool walk)
{
    // Up to the compact form's 1024 header bytes are asked for; a plain header needs only 512,
    // hence the separate size checks below.
    singleindex::Reading r(path, SingleIndex::Idx, kCompactHeader);
    SingleIndex &out = r.out;
    const std::vector<uint8_t> &h = r.header;
    if (h.size() < kNode)
        return r.damaged(Finding::IndexShorterThanHeader);
    const uint8_t options = h[hOptions];
    out.compact = (options & kCompact) != 0;
    out.tag.unique = (options & kUnique) != 0;
    out.keyLength = le16(h.data() + hKeyLength);
    if (out.compact) {
        if (h.size() < kCompactHeader)
            return r.damaged(Finding::IndexShorterThanHeader);
        out.tag.descending = le16(h.data() + hDescending) != 0;
        const size_t exprLen = le16(h.data() + hExpressionLength), forLen = le16(h.data() + hForLength);
        // The expression is taken only when its stated length fits in the 512 bytes after offset
        // 512. The FOR condition is taken only when both fit together, since it follows the
        // expression.
        if (exprLen <= kCompactHeader - hExpressions)
            out.tag.expression = singleindex::textAt(h, hExpressions, exprLen);
        if ((options & kForCondition) && forLen > 0 && exprLen + forLen <= kCompactHeader - hExpressions)
            out.tag.filter = singleindex::textAt(h, hExpressions + exprLen, forLen);
    } else {
        out.tag.expression = singleindex::textAt(h, hPlainExpression, kPlainTextBytes);
        if (options & kForCondition)
            out.tag.filter = singleindex::textAt(h, hPlainFor, kPlainTextBytes);
    }
    // Example: plain, key length 10: item 14 bytes, capacity (512-12)/14 = 35 keys per node.
    // Compact items carry a record number and a child, so they take 8 bytes besides the key.
    const size_t item = size_t(out.keyLength) + (out.compact ? 8 : 4);
    // The key length must be 1..240 and at least one item must fit in a node.
    if (out.keyLength < 1 || out.keyLength > kMaxKeyLength || nItems + item > kNode)
        return r.damaged(Finding::IndexBadKeyLength);
    const size_t capacity = (kNode - nItems) / item;

    if (!walk)
        return out;
    // Depth first; a branch's keys only guide the way down, a leaf's are the entries.
    struct Frame { uint32_t at; std::vector<uint8_t> bytes; uint32_t next; int depth; };
    std::vector<Frame> stack;
    std::set<uint32_t> seen;
    int leafDepth = -1;
    auto push = [&](uint32_t at, int depth) -> bool {
        // A node must lie on a 512-byte boundary, after the header, and wholly inside the file.
        // Findings name it by its page number (offset / 512).
        if (at % kNode != 0 || at < (out.compact ? kCompactHeader : kNode) || int64_t(at) + int64_t(kNode) > r.size) {
            r.damaged(Finding::IndexPagePastEnd, {std::to_string(at / kNode)});
            return false;
        }
        // A node reached a second time means a cycle or a shared child, so the walk stops instead
        // of looping.
        if (!seen.insert(at).second) {
            r.damaged(Finding::IndexPageTwice, {std::to_string(at / kNode)});
            return false;
        }
        if (depth > kMaxDepth) {
            r.damaged(Finding::IndexTooDeep);
            return false;
        }
        std::vector<uint8_t> b = r.file.read(kNode, at);
        if (b.size() < kNode) {
            r.damaged(Finding::IndexPagePastEnd, {std::to_string(at / kNode)});
            return false;
        }
        const bool leaf = le16(b.data() + nAttributes) & kLeaf;
        // Compact leaves pack their items differently, so their count is not bounded by
        // `capacity`; compactleaf::items checks them instead.
        if (!(out.compact && leaf) && le16(b.data() + nKeyCount) > capacity) {
            r.damaged(Finding::IndexPageDamaged, {std::to_string(at / kNode)});
            return false;
        }
        stack.push_back({at, std::move(b), 0, depth});
        return true;
    };
    // The root starts at depth 1. If it is rejected, `out` keeps the header with `walked` false.
    if (!push(le32(h.data() + hRoot), 1))
        return out;
    while (!stack.empty()) {
        Frame &f = stack.back();
        const uint8_t *n = f.bytes.data();
        const uint32_t keys = le16(n + nKeyCount);
        if (le16(n + nAttributes) & kLeaf) {
            // Every leaf must lie at the depth of the first leaf met.
            if (leafDepth < 0)
                leafDepth = f.depth;
            else if (leafDepth != f.depth)
                return r.damaged(Finding::IndexPageDamaged, {std::to_string(f.at / kNode)});
            if (out.compact) {
                if (!compactleaf::items(n, out.keyLength, out.keys))
                    return r.damaged(Finding::IndexPageDamaged, {std::to_string(f.at / kNode)});
            } else {
                for (uint32_t k = 0; k < keys; ++k) {
                    const uint8_t *it = n + nItems + size_t(k) * item;
                    // In a plain leaf each key is followed by its record number, big-endian.
                    out.keys.emplace_back(std::string(reinterpret_cast<const char *>(it), size_t(out.keyLength)),
                                          be32(it + out.keyLength));
                }
            }
            stack.pop_back();
            continue;
        }
        // Every child of this branch has been visited.
        if (f.next >= keys) {
            stack.pop_back();
            continue;
        }
        const uint8_t *it = n + nItems + size_t(f.next) * item;
        // The child follows the key in the plain form, and the key plus record number in the
        // compact form.
        const uint32_t child = be32(it + out.keyLength + (out.compact ? 4 : 0));
        // Advanced before push, because push_back may reallocate `stack` and leave `f` dangling.
        ++f.next;
        const int depth = f.depth + 1;
        if (!push(child, depth))
            return out;
    }
    // Only a walk that reached every node sets `walked`; indexcheck::check compares nothing
    // otherwise.
    out.walked = true;
    return std::move(r.out);
}

std::string IdxIndex::keyOf(char type, std::string_view raw, int keyLength)
{
    if (type == 'C')
        return indexkey::characterKey(raw, keyLength);
    // Numbers and dates are 8-byte doubles; any other length, or another type, yields no key.
    if (keyLength != 8)
        return {};
    double v = 0;
    if (type == 'D') {
        const std::string le = indexkey::dateKey(raw); // the Julian day number, little-endian
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= uint64_t(static_cast<unsigned char>(le[size_t(i)])) << (8 * i);
        std::memcpy(&v, &bits, 8);
        if (v > 1e99)
            v = 0; // a blank date
    } else if (type == 'N' || type == 'F') {
        const std::string text(raw);
        // Text that does not parse yields 0.
        v = std::strtod(text.c_str(), nullptr);
    } else {
        return {};
    }
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // A positive number gets its sign bit set and a negative one has every bit inverted. Written
    // big-endian, the bytes then sort as the numbers do. Example: 1.0 (3FF0…0) becomes BFF0…0,
    // -1.0 (BFF0…0) becomes 400F…F, and 0.0 becomes 8000…0.
    bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
    std::string k(8, '\0');
    for (int i = 0; i < 8; ++i)
        k[size_t(i)] = char(bits >> (8 * (7 - i)));
    return k;
}

} // namespace tables
