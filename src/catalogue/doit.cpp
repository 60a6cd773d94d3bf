/*
 * Runs the build over the picked tables, with Options choosing what happens to a table that cannot
 * be opened: Stop rethrows and ends the build, and any other choice skips it. The sink, if any,
 * receives one Describing closure per table, built by describeRead or describeUnreadable. With
 * catalogue tables the build empties them, writes one main row and the field rows for each opened
 * table under its number, then syncs. Components holds the catalogue tables and Current: its
 * constructor links them, then open, empty and build work on those members.
 */
#include "catalogue/doit.h"

#include "tables/codepage.h"
#include "tables/recordsource.h"

#include <memory>

namespace catalogue {

namespace {

constexpr size_t kNameWidth = 20;       // ZOR_NAME
constexpr int kCatalogueCodePage = 1251; // the catalogue files' language driver (0xC9)

// Puts the catalogue's view of each field (name as stored, type label, size) beside the table's
// fields, from the fields the table engine presented in `presented`.
void addCatalogueView(tables::TableInfo &info, const tables::FieldDefs &presented)
{
    // The n-th non-system field pairs with presented[n]; system fields take no entry, and fields
    // past its end stay uncatalogued.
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
        f.catalogueSize = d.size;
    }
}

// A table read: described from the file Current had open.
Describing describeRead(std::shared_ptr<const tables::RecordSource> source, const std::string &folder,
                        const std::string &name, int codePage, int number)
{
    // Captures by value, and the shared source keeps the file readable after Current moves on, so
    // the sink may call this later.
    return [source, folder, name, codePage, number] {
        tables::TableInfo info = tables::describeTable(folder + name, *source, codePage);
        info.number = number;
        info.folder = folder;
        info.name = name;
        addCatalogueView(info, source->fields());
        return info;
    };
}

// A table that could not be opened: the reason is told by describing the file on its own.
Describing describeUnreadable(const std::string &folder, const std::string &name, int codePage)
{
    // If describing the path alone reports no error, the entry still gets a message saying the
    // table could not be opened.
    return [folder, name, codePage] {
        tables::TableInfo info = tables::describeTable(folder + name, codePage);
        if (info.error.empty())
            info.error = "не удалось открыть таблицу";
        info.folder = folder;
        info.name = name;
        return info;
    };
}

} // namespace

void build(tables::Table &Current, const CatalogueTables *catalogue, const std::vector<std::string> &NameList,
           const std::vector<std::string> &PathList, const Options &how)
{
    // Counts opened tables only, so catalogue numbers have no gaps for skipped files.
    int number = 0;
    const auto readTables = [&] {
        for (size_t i = 0; i < NameList.size(); ++i) {
            if (how.progress)
                how.progress(int(i), int(NameList.size()), NameList[i]);
            const int codePage = how.codePageOf ? how.codePageOf(i) : 0;
            const std::string &folder = PathList.at(i), &name = NameList[i];
            try {
                openTable(Current, folder, name, codePage);
            } catch (const std::exception &) {
                // With catalogue tables, writeAndSync flushes the rows of the earlier tables
                // before this exception goes on.
                if (how.unreadable == Unreadable::Stop)
                    throw;
                // Without a sink, an unreadable table is skipped and leaves no trace.
                if (how.sink)
                    how.sink(describeUnreadable(folder, name, codePage));
                continue;
            }
            ++number;
            if (catalogue) {
                writeMainRow(catalogue->MainData, name, folder, number);
                for (const tables::FieldDef &f : Current.fields())
                    writeFieldRow(catalogue->TablesData, f.name, typeLabel(f.type), f.size, number);
            }
            // The source is taken from Current only when a sink is there to receive it.
            if (how.sink)
                how.sink(describeRead(Current.takeSource(), folder, name, codePage, number));
        }
    };
    // Without catalogue tables nothing is emptied, written or synced.
    if (!catalogue)
        return readTables();
    // Both tables are emptied before any row is written, so the catalogue holds only this build's
    // tables.
    emptyMain(catalogue->MainData);
    emptyFields(catalogue->TablesData, catalogue->DataSource2);
    writeAndSync(catalogue->MainData, catalogue->TablesData, readTables);
}

void build(tables::Table &Current, tables::Table &MainData, tables::Table &TablesData, tables::DataSource &DataSource2,
           const std::vector<std::string> &NameList, const std::vector<std::string> &PathList, const Options &how)
{
    const CatalogueTables catalogue{MainData, TablesData, DataSource2};
    build(Current, &catalogue, NameList, PathList, how);
}

std::vector<tables::TableInfo> describeTables(const std::vector<std::string> &NameList,
                                              const std::vector<std::string> &PathList, const Progress &progress,
                                              const CodePageOf &codePageOf)
{
    std::vector<tables::TableInfo> described;
    described.reserve(NameList.size());
    tables::Table Current;
    // Record keeps going past unreadable tables; each description is made at once, in NameList
    // order.
    build(Current, nullptr, NameList, PathList,
          {Unreadable::Record, [&described](Describing &&describe) { described.push_back(describe()); }, progress,
           codePageOf});
    return described;
}

Components::Components()
{
    // The column and index definitions and the link are put in place here, before open can be
    // called.
    setUp(MainData, TablesData, DataSource2);
}

bool Components::open(Host &host)
{
    return catalogue::open(MainData, TablesData, host);
}

void Components::empty()
{
    // Only an open table is emptied, so a table whose open failed, or that was never opened, is
    // left alone.
    if (TablesData.Active())
        emptyFields(TablesData, DataSource2);
    if (MainData.Active())
        emptyMain(MainData);
}

void Components::build(const std::vector<std::string> &NameList, const std::vector<std::string> &PathList,
                       const Options &how)
{
    // Builds into this object's own tables and Current.
    catalogue::build(Current, MainData, TablesData, DataSource2, NameList, PathList, how);
}

} // namespace catalogue
