#pragma once
// The text of a structure export, made table by table.
#include "tables/tableinfo.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace exporter {

enum class Format { Html, Markdown, Json, Csv };

// The format an output file's extension names (.html/.htm, .md, .json, .csv; any letter case).
std::optional<Format> formatOf(const std::string &path);

class Writer;

// The text of an export made table by table, in the order the tables come: the same text as
// render() gives for all of them at once. It is kept in pieces (the head, the contents list,
// the sections in chunks of about a megabyte), so a big export is never copied to grow.
class Text {
public:
    explicit Text(Format format);
    ~Text();
    Text(Text &&) noexcept;
    Text &operator=(Text &&) noexcept;

    void add(const tables::TableInfo &table);
    // The text of the tables added so far, closed: the pieces to write one after another.
    std::vector<std::string_view> pieces() const;
    std::string whole() const;

private:
    std::string &section();

    std::unique_ptr<Writer> writer_;
    size_t count_ = 0;
    std::string head_;
    std::string contents_;
    std::vector<std::string> sections_;
    std::string links_;                 // gathered from the tables
    mutable std::string linksPart_;     // the list made of them, kept for pieces()
};

std::string render(Format format, const std::vector<tables::TableInfo> &tables);

} // namespace exporter
