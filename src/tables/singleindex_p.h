#pragma once
// What the readers of the one-key index files (.ndx, .ntx, .idx) share: the file and its header
// opened the same way, what stopped the reader kept the same way, and the header's texts read
// the same way.
#include "finding.h"
#include "probe.h"
#include "singleindex.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tables::singleindex {

// `bytes` bytes of `h` from `at` as text: up to the first NUL, trailing blanks dropped.
std::string textAt(const std::vector<uint8_t> &h, size_t at, size_t bytes);

// One reading of an index file: what has been read so far, the file, its size, and up to
// `headerBytes` bytes from its start (fewer when the file is shorter: the reader checks).
struct Reading {
    Reading(const std::string &path, SingleIndex::Format format, size_t headerBytes);

    // Keeps `kind` as what stopped the reader and returns what has been read.
    SingleIndex damaged(Finding::Kind kind, std::vector<std::string> args = {});

    SingleIndex out;
    const Probe file;
    const int64_t size;
    const std::vector<uint8_t> header;
};

} // namespace tables::singleindex
