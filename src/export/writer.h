#pragma once
// One writer per structure format. A text is its head, a line per table in its contents list,
// what closes that list, a section per table and its end; Text puts these together.
#include "tables/tableinfo.h"

#include <memory>
#include <string>
#include <string_view>

namespace exporter {

class Writer {
public:
    virtual ~Writer() = default;
    virtual std::string head() const = 0;
    // The table's line in the contents list, for formats that have one.
    virtual void contentsLine(std::string &, const tables::TableInfo &, size_t /*position*/) const {}
    virtual void section(std::string &out, const tables::TableInfo &table, size_t position) const = 0;
    // What closes the contents list, and what ends the text, after `count` tables.
    virtual std::string_view middle(size_t /*count*/) const { return {}; }
    // The table's links to other tables (its referential-integrity masters, its lookup tables),
    // for the list of them all before the end; and that list from what was gathered, empty when
    // there are none. Formats for people only.
    virtual void gatherLinks(std::string &, const tables::TableInfo &) const {}
    virtual std::string linksPart(std::string_view /*gathered*/) const { return {}; }
    virtual std::string_view tail(size_t /*count*/) const { return {}; }
};

std::unique_ptr<Writer> htmlWriter();
std::unique_ptr<Writer> markdownWriter();
std::unique_ptr<Writer> jsonWriter();
std::unique_ptr<Writer> csvWriter();

} // namespace exporter
