/*
 * Opens the file read-only once in the constructor and turns every Error from opening or reading
 * into an answer: no file and size -1, or an empty or short byte vector.
 */
#include "probe.h"

#include "error.h"

namespace tables {

Probe::Probe(const std::string &path)
{
    try {
        file_ = std::make_unique<File>(path, File::ReadOnly);
        size_ = file_->sizeWhenOpened();
    } catch (const Error &) {
        file_.reset();
    }
}

Probe::~Probe() = default;

std::vector<uint8_t> Probe::read(size_t n, int64_t at) const
{
    if (!file_)
        return {};
    try {
        std::vector<uint8_t> b(n);
        // readAt reports how many bytes it got, so the vector shrinks to that count at the end of
        // the file.
        b.resize(file_->readAt(b.data(), n, at));
        return b;
    } catch (const Error &) {
        return {};
    }
}

} // namespace tables
