#include "app/structureexport.h"

#include "app/headless.h"

#include "export/structure.h"
#include "report/error.h"

#include <QDir>

namespace app {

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
            for (const std::string &f : t.findings) {
                QString finding = QString::fromStdString(f);
                if (!finding.isEmpty())
                    finding[0] = finding[0].toLower(); // it follows a colon
                errors << QStringLiteral("Файл «%1»: %2").arg(QString::fromStdString(t.path), finding) << Qt::endl;
            }
        }
        return allClean ? exporter::AllClean : exporter::SomeProblems;
    } catch (...) {
        errors << report::errorText(std::current_exception()) << Qt::endl;
        return exporter::NotWritten;
    }
}

} // namespace app
