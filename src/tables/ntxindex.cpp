#include "ntxindex.h"

#include "bytes.h"
#include "dbflayout.h"
#include "indexkey.h"
#include "singleindex_p.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace tables {

namespace {

using bytes::le16;
using bytes::le32;

constexpr size_t kPage = 1024;
constexpr size_t hSignature = 0, hRoot = 4, hItemLength = 12, hKeyLength = 14, hDecimals = 16, hMaxItems = 18,
                 hExpression = 22, hUnique = 278, hDescending = 280, hFor = 282, hTagName = 538;
constexpr size_t kExpressionBytes = 256, kTagNameBytes = 12;
constexpr uint16_t kForCondition = 0x01;
constexpr int kMaxKeyLength = 256;
constexpr int kMaxDepth = 32;

} // namespace

SingleIndex NtxIndex::read(const std::string &path, bool walk)
{
    singleindex::Reading r(path, SingleIndex::Ntx, kPage);
    SingleIndex &out = r.out;
    const std::vector<uint8_t> &h = r.header;
    if (h.size() < kPage)
        return r.damaged(Finding::IndexShorterThanHeader);
    const uint16_t signature = le16(h.data() + hSignature);
    if (signature != 3 && (signature & 0x06) != 0x06)
        return r.damaged(Finding::IndexUnknownSignature, {std::to_string(signature)});
    out.tag.expression = singleindex::textAt(h, hExpression, kExpressionBytes);
    out.tag.unique = h[hUnique] != 0;
    out.tag.descending = h[hDescending] != 0;
    if (signature & kForCondition)
        out.tag.filter = singleindex::textAt(h, hFor, kExpressionBytes);
    const std::string name = singleindex::textAt(h, hTagName, kTagNameBytes);
    if (!name.empty() && static_cast<unsigned char>(name[0]) >= 0x20)
        out.tag.name = name;
    out.keyLength = le16(h.data() + hKeyLength);
    out.decimals = le16(h.data() + hDecimals);
    const int itemLength = le16(h.data() + hItemLength);
    const int maxItems = le16(h.data() + hMaxItems);
    if (out.keyLength < 1 || out.keyLength > kMaxKeyLength || itemLength != out.keyLength + 8)
        return r.damaged(Finding::IndexBadKeyLength);
    if (maxItems < 1 || 2 + 2 * size_t(maxItems + 1) > kPage)
        return r.damaged(Finding::IndexPageDamaged, {"0"});

    if (!walk)
        return out;
    // In order: step 2i goes down child i, step 2i + 1 takes key i.
    struct Frame { uint32_t at; std::vector<uint8_t> bytes; uint32_t step; };
    std::vector<Frame> stack;
    std::set<uint32_t> seen;
    auto item = [&](const Frame &f, uint32_t i) -> const uint8_t * {
        const size_t at = le16(f.bytes.data() + 2 + 2 * size_t(i));
        if (at < 2 || at + 8 + size_t(out.keyLength) > kPage)
            return nullptr;
        return f.bytes.data() + at;
    };
    auto push = [&](uint32_t at) -> bool {
        if (at == 0 || at % kPage != 0 || int64_t(at) + int64_t(kPage) > r.size) {
            r.damaged(Finding::IndexPagePastEnd, {std::to_string(at / kPage)});
            return false;
        }
        if (!seen.insert(at).second) {
            r.damaged(Finding::IndexPageTwice, {std::to_string(at / kPage)});
            return false;
        }
        if (stack.size() >= size_t(kMaxDepth)) {
            r.damaged(Finding::IndexTooDeep);
            return false;
        }
        std::vector<uint8_t> b = r.file.read(kPage, at);
        if (b.size() < kPage || le16(b.data()) > maxItems) {
            r.damaged(Finding::IndexPageDamaged, {std::to_string(at / kPage)});
            return false;
        }
        stack.push_back({at, std::move(b), 0});
        return true;
    };
    if (!push(le32(h.data() + hRoot)))
        return out;
    while (!stack.empty()) {
        Frame &f = stack.back();
        const uint32_t keys = le16(f.bytes.data());
        if (f.step > 2 * keys) {
            stack.pop_back();
            continue;
        }
        const uint32_t i = f.step / 2;
        const uint8_t *it = item(f, i);
        if (!it)
            return r.damaged(Finding::IndexPageDamaged, {std::to_string(f.at / kPage)});
        if (f.step++ % 2 == 1) {
            out.keys.emplace_back(std::string(reinterpret_cast<const char *>(it + 8), size_t(out.keyLength)),
                                  le32(it + 4));
            continue;
        }
        if (const uint32_t child = le32(it); child != 0 && !push(child))
            return out;
    }
    out.walked = true;
    return std::move(r.out);
}

std::string NtxIndex::keyOf(char type, std::string_view raw, int keyLength, int decimals)
{
    switch (type) {
    case 'C':
        return indexkey::characterKey(raw, keyLength);
    case 'D': {
        dbflayout::DateDigits d;
        if (!dbflayout::dateDigits(raw, d))
            return indexkey::characterKey("", keyLength);
        char b[16];
        std::snprintf(b, sizeof b, "%04d%02d%02d", d.year, d.month, d.day);
        return indexkey::characterKey(b, keyLength);
    }
    case 'L': {
        const char c = raw.empty() ? ' ' : raw[0];
        return indexkey::characterKey(c == 'T' || c == 't' || c == 'Y' || c == 'y' ? "T" : "F", keyLength);
    }
    case 'N':
    case 'F': {
        const std::string text(raw);
        const double v = std::strtod(text.c_str(), nullptr);
        char b[400];
        const int n = std::snprintf(b, sizeof b, "%*.*f", keyLength, decimals, v);
        if (n != keyLength)
            return std::string(size_t(keyLength), '*'); // what STR() gives a number too wide
        std::string k(b, size_t(n));
        size_t p = 0;
        while (p < k.size() && k[p] == ' ')
            k[p++] = '0';
        if (p < k.size() && k[p] == '-') {
            k[p] = '0';
            for (char &c : k)
                if (c >= '0' && c <= '9')
                    c = char(0x2C - (c - '0'));
        }
        return k;
    }
    default:
        return {};
    }
}

} // namespace tables
