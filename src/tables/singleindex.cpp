/*
 * Shared parts of the one-key index readers: header text extraction, and a Reading that opens the
 * file through Probe and keeps what stopped a reader.
 */
#include "singleindex_p.h"

#include <utility>

namespace tables::singleindex {

std::string textAt(const std::vector<uint8_t> &h, size_t at, size_t bytes)
{
    std::string t(reinterpret_cast<const char *>(h.data() + at), bytes);
    // Reassigning from c_str() cuts the text at its first NUL.
    t = t.c_str();
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return t;
}

Reading::Reading(const std::string &path, SingleIndex::Format format, size_t headerBytes)
    : file(path), size(file.size()), header(file.read(headerBytes, 0))
{
    out.format = format;
}

SingleIndex Reading::damaged(Finding::Kind kind, std::vector<std::string> args)
{
    out.damage = Finding{kind, std::move(args)};
    return out;
}

} // namespace tables::singleindex
