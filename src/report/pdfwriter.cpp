/*
 * Renders a laid-out report to PDF in memory and only then replaces the file. A failure while
 * rendering throws before anything is written, so an existing file is left as it was.
 */
#include "pdfwriter.h"

#include "error.h"
#include "layout.h"
#include "pagepainter.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

namespace report {

void writePdf(const Layout &layout, const QString &path)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setPageLayout(layout.pageSetup().pageLayout());
        writer.setResolution(1200);
        writer.setTitle(layout.title());
        writer.setCreator(QStringLiteral("Zorvik"));
        // With no pages, a painter is still begun, so the output is a blank document rather than
        // empty bytes.
        if (layout.pageCount() == 0) {
            QPainter blank;
            if (!blank.begin(&writer))
                tables::failFile(path.toStdString(), "не удаётся записать документ PDF");
        } else {
            printPages(layout, writer, 0, layout.pageCount() - 1);
        }
    }
    replaceFile(path, pdf.data());
}

} // namespace report
