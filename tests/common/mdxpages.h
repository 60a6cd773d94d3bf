#pragma once
// The pages of a production index file as the disk holds it, read byte by byte without the
// engine: for checks after every write path that allocates blocks, and after kills.
#include "testutil.h"
#include "tables/bytes.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace testutil {

// What is wrong with the pages of an index file as the disk holds it, read here byte by byte:
// the file header's page count against the file's length, and every tag header and node the
// trees reach against that count. `settled`: a write path has finished, so the count must be
// the file's length exactly. Otherwise a writer stopped between two writes may have left blocks
// the header does not count yet (harmless while nothing points to them), and a header no reader
// takes (a rewrite under way) has no tree to check.
inline std::string mdxPageProblems(const std::string &mdx, bool settled = true)
{
    const std::vector<unsigned char> m = testutil::readAll(mdx);
    if (m.size() < 2048)
        return "the file holds " + std::to_string(m.size()) + " bytes\n";
    if (m[0] != 2 && m[0] != 3)
        return settled ? "version byte " + std::to_string(m[0]) + "\n" : "";
    const uint64_t pages = tables::bytes::le32(m.data() + 32), blockBytes = tables::bytes::le16(m.data() + 22);
    std::string out;
    if (pages * 512 > m.size() || (settled && pages * 512 != m.size()))
        out += "the header counts " + std::to_string(pages) + " pages, the file holds " + std::to_string(m.size()) +
               " bytes\n";
    auto at = [&](uint64_t page, const std::string &what) -> const unsigned char * {
        if (page < 4 || (page * 512 + blockBytes) > pages * 512 || page * 512 + blockBytes > m.size()) {
            out += what + " at page " + std::to_string(page) + " lies beyond the " + std::to_string(pages) +
                   " pages the header counts (" + std::to_string(m.size()) + " bytes in the file)\n";
            return nullptr;
        }
        return m.data() + page * 512;
    };
    for (unsigned i = 0; i < tables::bytes::le16(m.data() + 28) && i < 47; ++i) {
        const unsigned char *th = at(tables::bytes::le32(m.data() + 544 + 32 * i), "tag header " + std::to_string(i));
        if (!th)
            continue;
        const uint32_t item = tables::bytes::le16(th + 18);
        if (item < 5 || item + 12 > blockBytes) {
            out += "tag " + std::to_string(i) + ": item length " + std::to_string(item) + "\n";
            continue;
        }
        std::vector<uint32_t> todo = {tables::bytes::le32(th)};
        std::set<uint32_t> seen;
        while (!todo.empty()) {
            const uint32_t page = todo.back();
            todo.pop_back();
            if (!seen.insert(page).second)
                continue;
            const unsigned char *b = at(page, "a node of tag " + std::to_string(i));
            if (!b)
                continue;
            const uint32_t k = tables::bytes::le32(b);
            if (uint64_t(k) * item + 12 > blockBytes) {
                out += "page " + std::to_string(page) + ": " + std::to_string(k) + " keys\n";
                continue;
            }
            const uint32_t tail = tables::bytes::le32(b + 8 + k * item);
            if (tail == 0)
                continue; // a leaf: its pointers are record numbers
            for (uint32_t j = 0; j < k; ++j)
                todo.push_back(tables::bytes::le32(b + 8 + j * item));
            todo.push_back(tail);
        }
    }
    return out;
}

} // namespace testutil
