/*
 * Turns the files and folders named on a command line into pick-list entries, writing the search's
 * notes to the error stream.
 */
#include "app/headless.h"

#include "selection/intake.h"
#include "selection/picklist.h"

#include <QDir>

namespace app {

NamedTables namedTables(const QStringList &files, const QList<int> &codePages, QTextStream &errors)
{
    // What was skipped is said, but the report or export is made all the same.
    std::vector<std::string> named;
    for (const QString &file : files)
        named.push_back(file.toStdString());
    // intake.named[i] is the index of the argument that intake.paths[i] came from, used below to
    // pick its code page.
    const selection::Intake intake = selection::expandPaths(named);
    for (const std::string &note : intake.notes)
        errors << QString::fromStdString(note) << Qt::endl;
    NamedTables out;
    for (size_t i = 0; i < intake.paths.size(); ++i) {
        // Paths get native separators before they are added; the callback passed to appendPath
        // ignores whatever text it gets.
        selection::appendPath(QDir::toNativeSeparators(QString::fromStdString(intake.paths[i])).toStdString(), out.NameList,
                              out.PathList, [](const std::string &) {});
        const qsizetype from = qsizetype(intake.named[i]);
        // Arguments past the end of codePages get 0: with two files and one code page, tables from
        // the second file get 0.
        out.codePages.push_back(from < codePages.size() ? codePages[from] : 0);
    }
    return out;
}

} // namespace app
