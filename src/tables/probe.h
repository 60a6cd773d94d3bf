#pragma once
// A file read only to describe it, where a failure is an answer and not an error: a file that
// cannot be opened has no size and reads as no bytes.
#include "file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tables {

class Probe {
public:
    explicit Probe(const std::string &path);
    ~Probe();

    bool opened() const { return file_ != nullptr; }
    // The size when opened; -1 when the file could not be opened.
    int64_t size() const { return size_; }
    // Up to `n` bytes at `at`: fewer at the end of the file, none when it cannot be read.
    std::vector<uint8_t> read(size_t n, int64_t at = 0) const;

private:
    std::unique_ptr<File> file_;
    int64_t size_ = -1;
};

} // namespace tables
