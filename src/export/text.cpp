/*
 * Chooses a format from a file's extension and builds the export with that format's writer.
 * Text::add gives each table the next position, counting from 1. It passes the table to the
 * contents, to a section chunk and to the links buffer. pieces() lays out head, contents, middle,
 * sections, links part and tail as views into this Text. Those views stay valid only while the
 * Text lives and is not changed, and pieces() is not called again.
 */
#include "export/text.h"

#include "export/writer.h"

namespace exporter {

std::optional<Format> formatOf(const std::string &path)
{
    // The extension counts only when its dot comes after the last slash. So "dir.d/file" gives
    // nullopt, and "out/Report.HTM" gives Html once lowercased.
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    std::string ext;
    for (char c : path.substr(dot + 1))
        ext += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "html" || ext == "htm")
        return Format::Html;
    if (ext == "md" || ext == "markdown")
        return Format::Markdown;
    if (ext == "json")
        return Format::Json;
    if (ext == "csv")
        return Format::Csv;
    return std::nullopt;
}

namespace {

std::unique_ptr<Writer> writerFor(Format format)
{
    switch (format) {
    case Format::Html: return htmlWriter();
    case Format::Markdown: return markdownWriter();
    case Format::Json: return jsonWriter();
    case Format::Csv: return csvWriter();
    }
    // Reached only for a value outside the enum, which falls back to CSV.
    return csvWriter();
}

} // namespace

Text::Text(Format format)
    : writer_(writerFor(format))
    , head_(writer_->head())
{
}

Text::~Text() = default;
Text::Text(Text &&) noexcept = default;
Text &Text::operator=(Text &&) noexcept = default;

std::string &Text::section()
{
    // Sections go into 1 MiB chunks, and a section is never split across two. The reserve of 1.25
    // MiB lets the section that crosses the limit usually finish without reallocating.
    constexpr size_t kChunk = size_t(1) << 20;
    if (sections_.empty() || sections_.back().size() >= kChunk) {
        sections_.emplace_back();
        sections_.back().reserve(kChunk + kChunk / 4);
    }
    return sections_.back();
}

void Text::add(const tables::TableInfo &t)
{
    // Positions start at 1; the JSON writer relies on that to open its array at the first table.
    const size_t position = ++count_;
    writer_->contentsLine(contents_, t, position);
    writer_->section(section(), t, position);
    writer_->gatherLinks(links_, t);
}

std::vector<std::string_view> Text::pieces() const
{
    std::vector<std::string_view> out = {head_, contents_, writer_->middle(count_)};
    for (const std::string &s : sections_)
        out.push_back(s);
    // The links part is kept in a member so the view returned for it stays valid after this call.
    linksPart_ = writer_->linksPart(links_);
    if (!linksPart_.empty())
        out.push_back(linksPart_);
    out.push_back(writer_->tail(count_));
    return out;
}

std::string Text::whole() const
{
    const std::vector<std::string_view> parts = pieces();
    size_t size = 0;
    for (std::string_view p : parts)
        size += p.size();
    std::string s;
    s.reserve(size);
    for (std::string_view p : parts)
        s += p;
    return s;
}

std::string render(Format format, const std::vector<tables::TableInfo> &tables)
{
    Text text(format);
    for (const tables::TableInfo &t : tables)
        text.add(t);
    return text.whole();
}

} // namespace exporter
