/*
 * Writes a finished export to its path in one piece via tables::replaceFile, and tells whether a
 * table was read without error or findings.
 */
#include "export/structure.h"

#include "tables/file.h"

namespace exporter {

void writeWhole(const std::string &path, const std::string &bytes)
{
    writeWhole(path, std::vector<std::string_view>{bytes});
}

void writeWhole(const std::string &path, const std::vector<std::string_view> &pieces)
{
    tables::replaceFile(path, pieces);
}

bool clean(const tables::TableInfo &table)
{
    return table.error.empty() && table.findings.empty();
}

} // namespace exporter
