// Painting and PDF output of laid-out pages.
#include "fakedataset.h"
#include "layoutchecks.h"

#include "report/cataloguereport.h"
#include "report/error.h"
#include "report/layoutbuilder.h"
#include "report/pagepainter.h"
#include "report/pdfwriter.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtMath>

#include <gtest/gtest.h>

using namespace report;
using reporttest::bandsNamed;
using reporttest::FakeCatalogue;
using reporttest::pdfPages;

namespace {

Layout threePages()
{
    FakeCatalogue c;
    c.addTables(8, 10);
    return layOut(catalogueReport(c.main, c.fields));
}

// Whether a pixel next to the point is darker than mid-grey (a thin line falls between pixels).
bool darkAt(const QImage &image, double xMm, double yMm, double pixelsPerMm)
{
    const int x = qRound(xMm * pixelsPerMm), y = qRound(yMm * pixelsPerMm);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.valid(x + dx, y + dy) && qGray(image.pixel(x + dx, y + dy)) < 128)
                return true;
    return false;
}

// A catalogue whose texts are too long for their places: a folder of 200 characters (the
// catalogue's width), a 79-character file name, field names of 20 characters.
Layout longTexts()
{
    QString folder = QStringLiteral("/home/");
    for (int i = 1; folder.size() < 200; ++i)
        folder += QStringLiteral("папка_номер_%1_с_длинным_именем/").arg(i);
    folder.truncate(200);
    QString name = QStringLiteral("очень_длинное_имя_файла_клиентов_для_проверки_отчёта_номер_");
    name += QString(75 - name.size(), u'ж') + QStringLiteral(".dbf");
    FakeCatalogue c;
    c.addTable(name, folder,
               {{QStringLiteral("FIELD_NAME_25_CHARSW"), QStringLiteral("Character"), QStringLiteral("10")},
                {QStringLiteral("ШШШШШШШШШШШШШШШШШШШШ"), QStringLiteral("WWWWWWWWWWWWWWWWWWWW"),
                 QStringLiteral("4294967295000000000000000000000000000000000000000000000")}});
    return layOut(catalogueReport(c.main, c.fields));
}

// The right edge (mm) of the rightmost pixel darker than mid-grey in the rectangle (in mm), or
// its left edge when there is none.
double inkRight(const QImage &image, const QRectF &mm, double pixelsPerMm)
{
    const int left = qCeil(mm.left() * pixelsPerMm), right = qFloor(mm.right() * pixelsPerMm);
    const int top = qCeil(mm.top() * pixelsPerMm), bottom = qFloor(mm.bottom() * pixelsPerMm);
    for (int x = std::min(right, image.width() - 1); x >= std::max(left, 0); --x)
        for (int y = std::max(top, 0); y <= bottom && y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128)
                return (x + 1) / pixelsPerMm;
    return mm.left();
}

// Every data text of the first page is painted within the room to its right: no ink between
// the end of its laid-out rectangle and the next element of its row (or the band's right
// frame).
void expectTextsInTheirRoom(const Layout &layout, const QImage &image, double k)
{
    // mm: the last letter of an italic text leans past its advance (more when the italic is
    // made by slanting an upright font); a line is a pixel wide.
    const double slack = std::max(0.6, 1.5 / k);
    for (const PlacedBand &band : layout.page(0)) {
        for (const PlacedElement &e : band.elements) {
            if (e.kind != ElementKind::DataText || e.text.isEmpty())
                continue;
            SCOPED_TRACE(e.name.toStdString() + " " + e.text.toStdString());
            double next = band.rectMm.right();
            for (const PlacedElement &other : band.elements)
                if (other.rectMm.left() > e.rectMm.left() && other.rectMm.top() < e.rectMm.bottom()
                    && other.rectMm.bottom() > e.rectMm.top())
                    next = std::min(next, other.rectMm.left());
            EXPECT_LE(e.rectMm.right(), next);
            const QRectF row(QPointF(e.rectMm.left(), e.rectMm.top() + 0.5), QPointF(next - slack, e.rectMm.bottom() - 0.5));
            EXPECT_LE(inkRight(image, row, k), e.rectMm.right() + slack);
        }
    }
}

} // namespace

TEST(Pdf, WritesEveryPage)
{
    const Layout layout = threePages();
    ASSERT_EQ(layout.pageCount(), 3);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("описание.pdf"));
    writePdf(layout, path);
    EXPECT_EQ(pdfPages(path), 3);
}

TEST(Pdf, UnwritablePathIsNamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("нет/отчёт.pdf"));
    try {
        writePdf(threePages(), path);
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Файл «%1»: не удаётся записать").arg(path))) << e.what();
        // The system's reason in Russian too: no Latin letters outside the file's name.
        EXPECT_FALSE(QString::fromUtf8(e.what()).mid(path.size() + 8).contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << e.what();
    }
}

TEST(Printing, PageRangeAndCopies)
{
    const Layout layout = threePages();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("range.pdf"));
    {
        QPdfWriter writer(path);
        writer.setPageLayout(layout.pageSetup().pageLayout());
        printPages(layout, writer, 1, 2, 2);
    }
    EXPECT_EQ(pdfPages(path), 4);
}

TEST(Painting, FramesLandWhereTheLayoutPutsThem)
{
    // Not a picture comparison: the frame lines of the first table's box must be where its
    // band is, at any scale, and the page around it white.
    FakeCatalogue c;
    c.addTables(1, 3);
    const Layout layout = layOut(catalogueReport(c.main, c.fields));
    const PlacedBand box = bandsNamed(layout, 0, QStringLiteral("QRBand4")).at(0);
    for (double k : {2.0, 5.0}) {
        SCOPED_TRACE(k);
        QImage image(qRound(210 * k), qRound(297 * k), QImage::Format_RGB32);
        image.fill(Qt::gray);
        QPainter painter(&image);
        paintPage(layout, 0, painter, k);
        painter.end();
        const double midY = box.rectMm.center().y(), midX = box.rectMm.center().x();
        EXPECT_TRUE(darkAt(image, box.rectMm.left(), midY, k));
        EXPECT_TRUE(darkAt(image, box.rectMm.right(), midY, k));
        EXPECT_TRUE(darkAt(image, midX, box.rectMm.top(), k));
        EXPECT_TRUE(darkAt(image, midX, box.rectMm.bottom(), k));
        EXPECT_FALSE(darkAt(image, 5, 5, k));          // margin: white paper
        EXPECT_FALSE(darkAt(image, 105, 200, k));      // empty body below the box
    }
}

TEST(Painting, TextsStayInTheRoomTheLayoutGaveThem)
{
    // The width a text was shortened to is the width it is painted in, on the screen at any
    // zoom and on paper, whatever fonts stand in for Arial here.
    const Layout layout = longTexts();
    for (double k : {96 / 25.4 * 0.5, 96 / 25.4, 96 / 25.4 * 1.5, 300 / 25.4}) {
        SCOPED_TRACE(k);
        QImage image(qRound(210 * k), qRound(297 * k), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintPage(layout, 0, painter, k);
        painter.end();
        expectTextsInTheirRoom(layout, image, k);
    }
}
