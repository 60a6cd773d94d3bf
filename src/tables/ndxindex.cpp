#include "ndxindex.h"

#include "bytes.h"
#include "indexkey.h"
#include "singleindex_p.h"

#include <cstdlib>
#include <set>

namespace tables {

namespace {

using bytes::le16;
using bytes::le32;

constexpr size_t kPage = 512;
constexpr size_t hRoot = 0, hKeyLength = 12, hKeyType = 16, hItemLength = 18, hUnique = 23, hExpression = 24;
constexpr int kMaxKeyLength = 100;
constexpr int kMaxDepth = 32;

} // namespace

SingleIndex NdxIndex::read(const std::string &path, bool walk)
{
    singleindex::Reading r(path, SingleIndex::Ndx, kPage);
    SingleIndex &out = r.out;
    const std::vector<uint8_t> &h = r.header;
    if (h.size() < kPage)
        return r.damaged(Finding::IndexShorterThanHeader);
    out.tag.expression = singleindex::textAt(h, hExpression, kPage - hExpression);
    out.tag.unique = h[hUnique] != 0;
    out.keyLength = le16(h.data() + hKeyLength);
    const int itemLength = le16(h.data() + hItemLength);
    out.keyType = le16(h.data() + hKeyType) ? 'N' : 'C';
    if (out.keyLength < 1 || out.keyLength > kMaxKeyLength || (out.keyType == 'N' && out.keyLength != 8) ||
        itemLength < out.keyLength + 8 || itemLength > int(kPage) - 4)
        return r.damaged(Finding::IndexBadKeyLength);
    const uint32_t capacity = uint32_t((kPage - 4) / size_t(itemLength));

    if (!walk)
        return out;
    // Depth first from the root, children in order; a branch's keys only guide the way down.
    struct Frame { uint32_t page; std::vector<uint8_t> bytes; uint32_t next; int depth; };
    std::vector<Frame> stack;
    std::set<uint32_t> seen;
    int leafDepth = -1;
    auto push = [&](uint32_t page, int depth) -> bool {
        if (page == 0 || int64_t(page) * int64_t(kPage) + int64_t(kPage) > r.size) {
            r.damaged(Finding::IndexPagePastEnd, {std::to_string(page)});
            return false;
        }
        if (!seen.insert(page).second) {
            r.damaged(Finding::IndexPageTwice, {std::to_string(page)});
            return false;
        }
        if (depth > kMaxDepth) {
            r.damaged(Finding::IndexTooDeep);
            return false;
        }
        std::vector<uint8_t> b = r.file.read(kPage, int64_t(page) * int64_t(kPage));
        if (b.size() < kPage || le32(b.data()) > capacity) {
            r.damaged(Finding::IndexPageDamaged, {std::to_string(page)});
            return false;
        }
        stack.push_back({page, std::move(b), 0, depth});
        return true;
    };
    if (!push(le32(h.data() + hRoot), 1))
        return out;
    while (!stack.empty()) {
        Frame &f = stack.back();
        const uint32_t keys = le32(f.bytes.data());
        const uint8_t *items = f.bytes.data() + 4;
        const bool leaf = le32(items) == 0;
        if (leaf) {
            if (leafDepth < 0)
                leafDepth = f.depth;
            else if (leafDepth != f.depth)
                return r.damaged(Finding::IndexPageDamaged, {std::to_string(f.page)});
            for (uint32_t k = 0; k < keys; ++k) {
                const uint8_t *item = items + size_t(k) * size_t(itemLength);
                out.keys.emplace_back(std::string(reinterpret_cast<const char *>(item + 8), size_t(out.keyLength)),
                                      le32(item + 4));
            }
            stack.pop_back();
            continue;
        }
        // A branch of `keys` keys has keys + 1 children.
        if (f.next > keys) {
            stack.pop_back();
            continue;
        }
        if (4 + size_t(f.next) * size_t(itemLength) + 4 > kPage)
            return r.damaged(Finding::IndexPageDamaged, {std::to_string(f.page)});
        const uint32_t child = le32(items + size_t(f.next) * size_t(itemLength));
        const int depth = f.depth + 1;
        ++f.next;
        if (!push(child, depth))
            return out;
    }
    out.walked = true;
    return std::move(r.out);
}

std::string NdxIndex::keyOf(char type, std::string_view raw, char keyType, int keyLength)
{
    if (type == 'C' || (type == 'D' && keyType == 'C'))
        return indexkey::characterKey(raw, keyLength);
    if (keyLength != 8)
        return {};
    if (type == 'D')
        return indexkey::dateKey(raw);
    if (type != 'N' && type != 'F')
        return {};
    const std::string text(raw);
    return indexkey::doubleKey(std::strtod(text.c_str(), nullptr));
}

} // namespace tables
