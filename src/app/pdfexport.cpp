/*
 * Runs the catalogue start-up and build without a window and writes the laid-out report to a PDF
 * file, turning any exception into a message on the error stream and a failure exit code.
 */
#include "app/pdfexport.h"

#include "app/headless.h"
#include "app/locale.h"
#include "catalogue/doit.h"
#include "report/cataloguepages.h"
#include "report/error.h"
#include "report/pdfwriter.h"

#include <QDateTime>

#include <cstdlib>

namespace app {

int exportPdf(const QString &pdf, const QStringList &files, QTextStream &errors, const QList<int> &codePages)
{
    ErrorStreamHost host(errors);
    try {
        catalogue::Components job;
        const report::CataloguePages pages(job.MainData, job.TablesData);
        // Problems opening the catalogue are told through the host, so only the exit code is
        // returned here.
        if (!job.open(host))
            return EXIT_FAILURE;
        job.empty();
        const NamedTables named = namedTables(files, codePages, errors);
        // With Unreadable::Stop a table that cannot be read ends the build; codePageOf maps each
        // pick-list entry to its code page by index.
        job.build(named.NameList, named.PathList,
                  {.unreadable = catalogue::Unreadable::Stop,
                   .codePageOf = [&named](size_t i) { return named.codePageOf(i); }});
        // The report is dated with the current time and formatted in the user's locale.
        report::writePdf(pages.layOut(QDateTime::currentDateTime(), userLocale()), pdf);
    } catch (...) {
        errors << report::errorText(std::current_exception()) << Qt::endl;
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

} // namespace app
