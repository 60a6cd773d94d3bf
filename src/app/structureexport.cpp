#include "app/structureexport.h"

#include "app/headless.h"

#include "catalogue/doit.h"
#include "export/structure.h"
#include "tables/error.h"
#include "tables/finding.h"

#include <optional>

namespace app {

namespace {

// Do it's build of the tables named, each unreadable table recorded. With a Data folder below
// the current folder it is the start-up and Do it: the catalogue opened, emptied and filled as
// the window fills it. Without one it is the same build without the catalogue tables: the same
// descriptions with the same numbers, and nothing written. Returns false, nothing built, when
// the Data folder is there but its catalogue could not be opened (the start-up's messages are
// then on `errors`).
bool documentNamed(const QStringList &files, const QList<int> &codePages, const catalogue::Sink &sink,
                   QTextStream &errors)
{
    std::optional<catalogue::Components> job;
    if (catalogue::dataFolderExists()) {
        ErrorStreamHost host(errors);
        job.emplace();
        if (!job->open(host))
            return false;
        job->empty();
    }
    const NamedTables named = namedTables(files, codePages, errors);
    const catalogue::Options how{.unreadable = catalogue::Unreadable::Record,
                                 .sink = sink,
                                 .codePageOf = [&named](size_t i) { return named.codePageOf(i); }};
    if (job) {
        job->build(named.NameList, named.PathList, how);
    } else {
        tables::Table Current;
        catalogue::build(Current, nullptr, named.NameList, named.PathList, how);
    }
    return true;
}

} // namespace

int exportStructure(const QString &output, const QStringList &files, const QList<int> &codePages,
                    QTextStream &errors)
{
    const std::string target = output.toStdString();
    const std::optional<exporter::Format> format = exporter::formatOf(target);
    if (!format) {
        errors << QStringLiteral("zorvik: не знаю, в каком виде записать «%1»: нужно расширение .html, .md, .json или .csv")
                      .arg(output)
               << Qt::endl;
        return exporter::NotWritten;
    }
    try {
        // Do it's build, into the catalogue when there is a Data folder, else without it. Each
        // table is described and its text made on a second thread while the build reads the next
        // tables.
        exporter::BackgroundText text(*format);
        if (!documentNamed(files, codePages,
                           [&text](catalogue::Describing &&describe) { text.add(std::move(describe)); }, errors))
            return exporter::NotWritten;
        const std::vector<tables::TableInfo> described = text.finish();
        exporter::writeWhole(target, text.text().pieces());
        bool allClean = true;
        for (const tables::TableInfo &t : described) {
            allClean = allClean && exporter::clean(t);
            if (!t.error.empty()) {
                errors << QString::fromStdString(t.error) << Qt::endl;
                continue;
            }
            // Each finding named after its table, as an error is.
            for (const tables::Finding &f : t.found)
                errors << QString::fromStdString(tables::withFullStop(tables::fileWarning(t.path, {f}))) << Qt::endl;
        }
        return allClean ? exporter::AllClean : exporter::SomeProblems;
    } catch (...) {
        errors << QString::fromStdString(tables::errorText(std::current_exception())) << Qt::endl;
        return exporter::NotWritten;
    }
}

} // namespace app
