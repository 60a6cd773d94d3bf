/*
 * Reads each picked table in turn into Current, numbering only those that open (1, 2, 3 …), and
 * hands a description of every table, opened or not, to the `later` callback as a closure. When
 * catalogue tables are given, they are emptied first, and each opened table gets one main row and
 * one row per field under its number. The closures keep what they need, so the description can be
 * made after Current has moved on to the next table. The overloads that return a vector run each
 * closure at once and collect the results in NameList order.
 */
#include "catalogue/documentation.h"

#include "tables/codepage.h"
#include "tables/recordsource.h"

namespace catalogue {

namespace {

constexpr size_t kNameWidth = 20;       // ZOR_NAME
constexpr int kCatalogueCodePage = 1251; // the catalogue files' language driver (0xC9)

} // namespace

void addCatalogueView(tables::TableInfo &info, const tables::FieldDefs &presented)
{
    // `next` walks `presented` in step with the non-system fields only. For example, fields A,
    // system S, B with presented {a, b} pair A with a and B with b, and S takes none. Fields past
    // the end of `presented` stay uncatalogued.
    size_t next = 0;
    for (tables::FieldInfo &f : info.fields) {
        if (f.system || next >= presented.size())
            continue;
        const tables::FieldDef &d = presented[next++];
        f.catalogued = true;
        // As stored: cut to the column's width, letters the catalogue's code page lacks as '?'.
        f.catalogueName = tables::codepage::toUtf8(
            tables::codepage::fromUtf8(tables::codepage::leftChars(d.name, kNameWidth), kCatalogueCodePage),
            kCatalogueCodePage);
        f.catalogueType = typeLabel(d.type);
        // The size comes from the presented definition, the same value writeFieldRow stores in
        // ZOR_SIZE.
        f.catalogueSize = d.size;
    }
}

void buildDocumented(tables::Table &Current, const CatalogueTables *catalogue,
                     const std::vector<std::string> &NameList, const std::vector<std::string> &PathList,
                     const DescribeLater &later, const Progress &progress, const CodePageOf &codePageOf)
{
    // Counts only the tables that opened, so ZORID, ZOR_ID and info.number agree. With three
    // picked tables and the second unreadable, the numbers are 1 and 2.
    int number = 0;
    const auto readTables = [&] {
        for (size_t i = 0; i < NameList.size(); ++i) {
            if (progress)
                progress(int(i), int(NameList.size()), NameList[i]);
            // Without a codePageOf, 0 means the table is read as it says.
            const int codePage = codePageOf ? codePageOf(i) : 0;
            // If PathList is shorter than NameList, at() throws outside the try below. The build
            // ends there, and the rows already written are flushed by writeAndSync.
            const std::string &folder = PathList.at(i), &name = NameList[i];
            try {
                openTable(Current, folder, name, codePage);
            } catch (const std::exception &) {
                // The reason is told by describing the file on its own.
                later([folder, name, codePage] {
                    // Current could not open the file, so it is described by its path alone.
                    tables::TableInfo info = tables::describeTable(folder + name, codePage);
                    if (info.error.empty())
                        info.error = "не удалось открыть таблицу";
                    info.folder = folder;
                    info.name = name;
                    return info;
                });
                // An unreadable table gets no number and no catalogue row.
                continue;
            }
            ++number;
            if (catalogue) {
                writeMainRow(catalogue->MainData, name, folder, number);
                for (const tables::FieldDef &f : Current.fields())
                    writeFieldRow(catalogue->TablesData, f.name, typeLabel(f.type), f.size, number);
            }
            // The closure holds this shared source, so the description can still read the file
            // after Current opens the next table.
            std::shared_ptr<const tables::RecordSource> source = Current.takeSource();
            later([source, folder, name, codePage, number] {
                tables::TableInfo info = tables::describeTable(folder + name, *source, codePage);
                info.number = number;
                info.folder = folder;
                info.name = name;
                // The engine's field list from the same source is paired with the description's
                // fields.
                addCatalogueView(info, source->fields());
                return info;
            });
        }
    };
    // Without catalogue tables nothing is emptied, written or synced.
    if (!catalogue)
        return readTables();
    // emptyFields turns the link off while it deletes, so the detail rows of every main row are
    // visited, not only those of the current one.
    emptyMain(catalogue->MainData);
    emptyFields(catalogue->TablesData, catalogue->DataSource2);
    // If reading throws, the rows of the earlier tables are flushed and the exception goes on;
    // otherwise both tables are synced once.
    writeAndSync(catalogue->MainData, catalogue->TablesData, readTables);
}

std::vector<tables::TableInfo> buildDocumented(tables::Table &Current, const CatalogueTables *catalogue,
                                               const std::vector<std::string> &NameList,
                                               const std::vector<std::string> &PathList,
                                               const Progress &progress, const CodePageOf &codePageOf)
{
    std::vector<tables::TableInfo> tables;
    tables.reserve(NameList.size());
    // The callback runs describe() at once on this thread, so each description is made before the
    // next table is opened.
    buildDocumented(
        Current, catalogue, NameList, PathList, [&tables](const Describing &describe) { tables.push_back(describe()); },
        progress, codePageOf);
    return tables;
}

void buildDocumented(tables::Table &Current, tables::Table &MainData, tables::Table &TablesData,
                     tables::DataSource &DataSource2, const std::vector<std::string> &NameList,
                     const std::vector<std::string> &PathList, const DescribeLater &later,
                     const Progress &progress, const CodePageOf &codePageOf)
{
    // Holds only references, for the length of this call.
    const CatalogueTables catalogue{MainData, TablesData, DataSource2};
    buildDocumented(Current, &catalogue, NameList, PathList, later, progress, codePageOf);
}

std::vector<tables::TableInfo> buildDocumented(tables::Table &Current, tables::Table &MainData,
                                               tables::Table &TablesData, tables::DataSource &DataSource2,
                                               const std::vector<std::string> &NameList,
                                               const std::vector<std::string> &PathList,
                                               const Progress &progress, const CodePageOf &codePageOf)
{
    const CatalogueTables catalogue{MainData, TablesData, DataSource2};
    return buildDocumented(Current, &catalogue, NameList, PathList, progress, codePageOf);
}

std::vector<tables::TableInfo> describeTables(const std::vector<std::string> &NameList,
                                              const std::vector<std::string> &PathList, const CodePageOf &codePageOf)
{
    // A table of its own, so no caller's Current is touched; a null catalogue means nothing is
    // written.
    tables::Table Current;
    return buildDocumented(Current, nullptr, NameList, PathList, {}, codePageOf);
}

} // namespace catalogue
