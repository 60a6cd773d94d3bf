// The tag table of a production index, read for describing a table: each tag's name, key,
// options and FOR condition, without opening its tree (mdxindex.cpp does that).
#include "mdxindex.h"

#include "bytes.h"
#include "mdxlayout.h"
#include "probe.h"

namespace tables {

using namespace mdxlayout;

IndexTagList MdxIndex::readTags(const std::string &path)
{
    IndexTagList out;
    const Probe file(path);
    const int64_t size = file.size();
    const std::vector<uint8_t> h = file.read(kHeaderBytes, 0);
    if (h.size() < kHeaderBytes) {
        out.damage = Finding{Finding::IndexShorterThanHeader, {}};
        return out;
    }
    const int count = bytes::le16(h.data() + hTagCount);
    if (count > kMaxTags) {
        out.damage = Finding{Finding::IndexBadTagCount, {std::to_string(count)}};
        return out;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t *e = h.data() + kTagTable + kTagEntry * size_t(i);
        const uint32_t page = bytes::le32(e + eHeaderPage);
        IndexTag tag;
        tag.name = std::string(reinterpret_cast<const char *>(e + eName), eNameSize).c_str();
        const int64_t at = int64_t(page) * kPage;
        const std::vector<uint8_t> th =
            page >= 4 && at + int64_t(kTagHeaderBytes) <= size ? file.read(kTagHeaderBytes, at) : std::vector<uint8_t>();
        if (th.size() < kTagHeaderBytes) {
            out.damage = Finding{Finding::TagHeaderPastEnd, {tag.name}};
            out.tags.push_back(tag);
            continue;
        }
        tag.descending = (th[tFormat] & kFormatDescending) != 0;
        tag.unique = (th[tFormat] & kFormatUnique) != 0 || th[tUnique] != 0;
        tag.expression = std::string(reinterpret_cast<const char *>(th.data() + tExpression), kExpressionSize).c_str();
        if (th[tForClause] == 1)
            tag.filter = std::string(reinterpret_cast<const char *>(th.data() + tFor), kTagHeaderBytes - tFor).c_str();
        out.tags.push_back(tag);
    }
    return out;
}

} // namespace tables
