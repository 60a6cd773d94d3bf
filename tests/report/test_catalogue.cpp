// The catalogue report QuickRep1: its bands, positions (mm on the laid-out pages), fonts,
// frames and texts, for the catalogues that matter.
#include "fakedataset.h"
#include "layoutchecks.h"

#include "report/cataloguereport.h"
#include "report/formats.h"
#include "report/layoutbuilder.h"

#include <gtest/gtest.h>

#include <map>

using namespace report;
using reporttest::bandsNamed;
using reporttest::elementNamed;
using reporttest::FakeCatalogue;

namespace {

// Tolerance in mm for every position and size compared below, because band tops are sums such as
// 19.3 + 8.5 and floating-point sums are not exact.
constexpr double eps = 1e-3;
// A fixed print time is passed to layOut, so the footer's date text can be compared as a literal
// string.
const QDateTime printed(QDate(2024, 3, 5), QTime(14, 7, 9));
// The Russian locale fixes the footer's date format; SystemLocaleByDefault is the only test that
// leaves it out.
const QLocale russian(QLocale::Russian, QLocale::Russia);

// Builds the report from the fake catalogue's main and field datasets, then lays it out into pages
// with the fixed time and Russian locale.
Layout catalogueLayout(FakeCatalogue &c)
{
    return layOut(catalogueReport(c.main, c.fields), printed, russian);
}

// One band expected on a page: its name, and its top edge in mm from the page's top.
struct Expected {
    const char *band;
    double top;
};

// Requires the page to hold exactly these bands, in this order, at these tops, and each to span x
// 10..200 (left 10, width 190). The size ASSERT returns from this helper only, which keeps the
// loop from indexing past the bands.
void expectBands(const Layout &layout, int page, const std::vector<Expected> &expected)
{
    const std::vector<PlacedBand> bands = layout.page(page);
    ASSERT_EQ(bands.size(), expected.size()) << "page " << page;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].name, QString::fromUtf8(expected[i].band)) << "band " << i;
        EXPECT_NEAR(bands[i].rectMm.top(), expected[i].top, eps) << "band " << i;
        EXPECT_NEAR(bands[i].rectMm.left(), 10, eps);
        EXPECT_NEAR(bands[i].rectMm.width(), 190, eps);
    }
}

// Element offsets are relative to the band's top-left corner. Every checked element is also 4.5 mm
// high, opaque, and not past the band's right edge. A missing element stops this helper before it
// is dereferenced.
void expectAt(const PlacedBand &band, const char *element, double left, double top)
{
    const PlacedElement *e = elementNamed(band, QString::fromUtf8(element));
    ASSERT_NE(e, nullptr) << element;
    EXPECT_NEAR(e->rectMm.left(), band.rectMm.left() + left, eps) << element;
    EXPECT_NEAR(e->rectMm.top(), band.rectMm.top() + top, eps) << element;
    EXPECT_NEAR(e->rectMm.height(), 4.5, eps) << element;
    EXPECT_TRUE(e->opaque) << element;
    EXPECT_LE(e->rectMm.right(), band.rectMm.right() + eps) << element;
}

// Callers must name only elements the band has, since the lookup result is dereferenced directly.
QString textOf(const PlacedBand &band, const char *element)
{
    return elementNamed(band, QString::fromUtf8(element))->text;
}

// Starts from a default FontDef and changes only the three style flags, so an expected font
// differs from the default in style alone.
FontDef arial10(bool bold, bool italic, bool underline)
{
    FontDef f;
    f.bold = bold;
    f.italic = italic;
    f.underline = underline;
    return f;
}

// Top of the page footer: 297 − 10 − 10.6 = 276.4 mm. The footer is 10.6 mm high and must end at
// 287, as checked in OneTableOfThreeFields.
constexpr double footerTop = 297 - 10 - 10.6;

} // namespace

// Each band starts where the previous one ends: title 10 + 9.3 = 19.3, column header + 8.5 = 27.8,
// box + 13.5 = 41.3, three field lines of 7.1 each up to 62.6, closing line + 2.6 = 65.2, then the
// gap band. The footer stays pinned at footerTop.
TEST(CatalogueReport, OneTableOfThreeFields)
{
    FakeCatalogue c;
    // Each field is given as a (name, type, size) triple of strings.
    c.addTable(QStringLiteral("CLIENTS.DBF"), QStringLiteral("/home/ann/db/"),
               {{QStringLiteral("ID"), QStringLiteral("Numeric"), QStringLiteral("10")},
                {QStringLiteral("NAME"), QStringLiteral("Character"), QStringLiteral("40")},
                {QStringLiteral("BORN"), QStringLiteral("Date"), QStringLiteral("8")}});
    const Layout layout = catalogueLayout(c);
    ASSERT_EQ(layout.pageCount(), 1);
    expectBands(layout, 0,
                {{"QRBand1", 10}, {"QRBand2", 19.3}, {"QRBand4", 27.8}, {"QRSubDetail1", 41.3},
                 {"QRSubDetail1", 48.4}, {"QRSubDetail1", 55.5}, {"QRBand6", 62.6}, {"QRChildBand1", 65.2},
                 {"QRBand5", footerTop}});
    const std::vector<PlacedBand> bands = layout.page(0);

    // Title.
    EXPECT_NEAR(bands[0].rectMm.height(), 9.3, eps);
    // A default-constructed FrameSides means no frame lines at all.
    EXPECT_EQ(bands[0].frame.sides, FrameSides());
    expectAt(bands[0], "QRLabel1", 84.7, 2.1);
    EXPECT_EQ(textOf(bands[0], "QRLabel1"), QStringLiteral("Описание таблиц"));
    // The title label is the band's first element; its font is the plain default.
    EXPECT_EQ(bands[0].elements[0].font, FontDef());
    // Column header: space only.
    EXPECT_NEAR(bands[1].rectMm.height(), 8.5, eps);
    // The column-header band only reserves 8.5 mm; it has no elements and no frame.
    EXPECT_TRUE(bands[1].elements.empty());
    EXPECT_EQ(bands[1].frame.sides, FrameSides());

    // The table's box.
    const PlacedBand &detail = bands[2];
    // The table's box is framed on every side and holds two rows: name and path at 2.1 mm, column
    // headings at 8.5 mm.
    EXPECT_NEAR(detail.rectMm.height(), 13.5, eps);
    EXPECT_EQ(detail.frame.sides, FrameSides(FrameSide::All));
    // Each entry is an element name, its offset in the band, its text and its font. The data texts
    // are bold italic, and the labels before them are underlined.
    const struct {
        const char *name;
        double left, top;
        const char *text;
        FontDef font;
    } detailElements[] = {
        {"QRLabel2", 6.3, 2.1, "Таблица:", arial10(false, false, true)},
        {"QRDBText2", 21.2, 2.1, "CLIENTS.DBF", arial10(true, true, false)},
        {"QRLabel3", 76.2, 2.1, "Путь:", arial10(false, false, true)},
        {"QRDBText1", 86.8, 2.1, "/home/ann/db/", arial10(true, true, false)},
        {"QRLabel4", 40.2, 8.5, "Название поля:", FontDef()},
        {"QRLabel5", 82.5, 8.5, "Тип:", FontDef()},
        {"QRLabel6", 124.9, 8.5, "Размер:", FontDef()},
    };
    for (const auto &e : detailElements) {
        SCOPED_TRACE(e.name);
        expectAt(detail, e.name, e.left, e.top);
        EXPECT_EQ(textOf(detail, e.name), QString::fromUtf8(e.text));
        EXPECT_EQ(elementNamed(detail, QString::fromUtf8(e.name))->font, e.font);
    }

    // Field lines inside the box's side lines, under the headings.
    const char *names[] = {"ID", "NAME", "BORN"}, *types[] = {"Numeric", "Character", "Date"}, *sizes[] = {"10", "40", "8"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Bands 3, 4 and 5 are the field lines, one per field.
        const PlacedBand &row = bands[3 + i];
        EXPECT_NEAR(row.rectMm.height(), 7.1, eps);
        // Only the left and right lines are drawn, so the lines continue the box's side lines down
        // to the closing band.
        EXPECT_EQ(row.frame.sides, FrameSide::Left | FrameSide::Right);
        expectAt(row, "QRDBText3", 40.2, 2.1);
        expectAt(row, "QRDBText5", 82.5, 2.1);
        expectAt(row, "QRDBText6", 124.9, 2.1);
        EXPECT_EQ(textOf(row, "QRDBText3"), QString::fromUtf8(names[i]));
        EXPECT_EQ(textOf(row, "QRDBText5"), QString::fromUtf8(types[i]));
        EXPECT_EQ(textOf(row, "QRDBText6"), QString::fromUtf8(sizes[i]));    // as given: 10, not 10.00
        for (const PlacedElement &e : row.elements)
            EXPECT_EQ(e.font, FontDef());
        // Each data column must line up with its heading in the box: the field name with "Название
        // поля:", the size with "Размер:".
        EXPECT_NEAR(elementNamed(row, QStringLiteral("QRDBText3"))->rectMm.left(),
                    elementNamed(detail, QStringLiteral("QRLabel4"))->rectMm.left(), eps);
        EXPECT_NEAR(elementNamed(row, QStringLiteral("QRDBText6"))->rectMm.left(),
                    elementNamed(detail, QStringLiteral("QRLabel6"))->rectMm.left(), eps);
    }

    // The closing line, then the gap with a line on top.
    EXPECT_NEAR(bands[6].rectMm.height(), 2.6, eps);
    // The closing band draws the bottom and both sides, which closes the box. The gap band after
    // it draws only a top line.
    EXPECT_EQ(bands[6].frame.sides, FrameSide::Bottom | FrameSide::Left | FrameSide::Right);
    EXPECT_TRUE(bands[6].elements.empty());
    EXPECT_NEAR(bands[7].rectMm.height(), 6.3, eps);
    EXPECT_EQ(bands[7].frame.sides, FrameSides(FrameSide::Top));

    // Page footer.
    const PlacedBand &footer = bands[8];
    // The footer ends 10 mm above the page's 297 mm bottom edge, at 287.
    EXPECT_NEAR(footer.rectMm.height(), 10.6, eps);
    EXPECT_NEAR(footer.rectMm.bottom(), 287, eps);
    EXPECT_EQ(footer.frame.sides, FrameSides());
    // Footer elements: printed time, page number, and the credit and contact lines, checked
    // against the functions that produce them.
    const struct {
        const char *name;
        double left, top;
        QString text;
        FontDef font;
    } footerElements[] = {
        {"QRLabel8", 10.6, 4.2, QStringLiteral("Отпечатано:"), arial10(true, false, false)},
        {"QRSysData1", 33.9, 4.2, QStringLiteral("05.03.2024 14:07:09"), FontDef()},
        {"QRLabel9", 76.2, 4.2, QStringLiteral("Страница:"), arial10(true, false, false)},
        {"QRSysData2", 95.2, 4.2, QStringLiteral("1"), FontDef()},
        {"QRLabel7", 118.5, 0.3, catalogueCreditLine(), FontDef()},
        {"QRLabel10", 118.5, 5.0, catalogueContactLine(), FontDef()},
    };
    for (const auto &e : footerElements) {
        SCOPED_TRACE(e.name);
        expectAt(footer, e.name, e.left, e.top);
        EXPECT_EQ(textOf(footer, e.name), e.text);      // whole: the credit and contact lines fit
        EXPECT_EQ(elementNamed(footer, QString::fromUtf8(e.name))->font, e.font);
    }
}

// A folder or file name too long for one line up to the band's right edge is cut in its middle
// with "…": its beginning (the root) and its end (the last folders, the trailing separator)
// stay, so the report never shows another, shorter folder. Texts that fit stay whole.
TEST(CatalogueReport, LongTextsAreShortenedInTheMiddleBeforeTheirNeighbour)
{
    // Each data text keeps to the room before the next element of its line ("Путь:" for the
    // file name, the type for the field name), or the box's right frame.
    const QString folder = QStringLiteral("/home/ann/projects/accounting/archive/2019/branch offices/north-west/"
                                          "warehouse tables/backup copies/last folder/");
    // 79 characters long, which the ASSERT below confirms. Far too long for the room before
    // "Путь:".
    const QString name = QStringLiteral("очень_длинное_имя_файла_клиентов_для_проверки_отчёта_в_пдф_номер_один_"
                                        "xxxxx.dbf");
    const QString field = QStringLiteral("FIELD_NAME_25_CHARSW");
    const QString type = QStringLiteral("ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ");
    // Sixty digits, too wide for the size column even though each digit is narrow.
    const QString size = QString(60, u'9');
    const QString shortFolder = QStringLiteral("C:\\Program Files\\Borland\\Common Files\\BDE\\");
    ASSERT_EQ(name.size(), 79);
    FakeCatalogue c;
    c.addTable(name, folder, {{field, type, size}});
    // A second table whose texts all fit. Its lines must come out unchanged (checked at the end).
    c.addTable(QStringLiteral("SHORT.DB"), shortFolder, {{QStringLiteral("ID"), QStringLiteral("String"), QStringLiteral("8")}});
    const Layout layout = catalogueLayout(c);
    // Bands with this name on page 0, in page order; both tables fit on that page.
    const std::vector<PlacedBand> boxes = bandsNamed(layout, 0, QStringLiteral("QRBand4"));
    const std::vector<PlacedBand> lines = bandsNamed(layout, 0, QStringLiteral("QRSubDetail1"));
    ASSERT_EQ(boxes.size(), 2u);
    ASSERT_EQ(lines.size(), 2u);

    const struct {
        const PlacedBand &band;
        const char *element;
        QString whole, begins, ends;
        double roomEnd;     // mm from the band's left edge: 1 mm before the next element or the frame
    } cut[] = {
        {boxes[0], "QRDBText1", folder, QStringLiteral("/home/ann/"), QStringLiteral("/last folder/"), 189},
        {boxes[0], "QRDBText2", name, QStringLiteral("очень_"), QStringLiteral("xxxxx.dbf"), 75.2},
        {lines[0], "QRDBText3", field, QStringLiteral("FIEL"), QStringLiteral("SW"), 81.5},
        {lines[0], "QRDBText5", type, QStringLiteral("ЖЖ"), QStringLiteral("ЖЖ"), 123.9},
        {lines[0], "QRDBText6", size, QStringLiteral("99"), QStringLiteral("99"), 189},
    };
    // Each text that is too long must stay on one line and carry exactly one U+2026 ellipsis. It
    // must keep its given beginning and end, become shorter, and end inside its room.
    for (const auto &e : cut) {
        SCOPED_TRACE(e.element);
        const PlacedElement *placed = elementNamed(e.band, QString::fromUtf8(e.element));
        ASSERT_NE(placed, nullptr);
        EXPECT_FALSE(placed->text.contains(u'\n'));
        EXPECT_EQ(placed->text.count(QChar(0x2026)), 1) << placed->text.toStdString();
        EXPECT_TRUE(placed->text.startsWith(e.begins)) << placed->text.toStdString();
        EXPECT_TRUE(placed->text.endsWith(e.ends)) << placed->text.toStdString();
        EXPECT_LT(placed->text.size(), e.whole.size());
        // The room's end as an absolute x. For example, the path's room end is 10 + 189 = 199: one
        // mm before the box's right frame at 10 + 190 = 200.
        const double roomEnd = e.band.rectMm.left() + e.roomEnd;
        EXPECT_LE(placed->rectMm.right(), roomEnd + eps);
        EXPECT_GT(placed->rectMm.right(), roomEnd - 10);  // the room is used, less a gap and a wide letter
    }
    EXPECT_EQ(textOf(boxes[1], "QRDBText1"), shortFolder);
    EXPECT_EQ(textOf(boxes[1], "QRDBText2"), QStringLiteral("SHORT.DB"));
    EXPECT_EQ(textOf(lines[1], "QRDBText3"), QStringLiteral("ID"));
    EXPECT_EQ(textOf(lines[1], "QRDBText5"), QStringLiteral("String"));
}

TEST(CatalogueReport, FolderCutByTheCatalogueEndsInAnEllipsis)
{
    // The catalogue keeps the first 200 characters of a folder; one that does not end in a
    // separator was cut there, and its shown end must not pass for the folder's end.
    QString long200;
    // Appends numbered folder segments until there are at least 200 characters, then truncates to
    // exactly 200. The text therefore stops inside a segment, without a trailing separator.
    for (int i = 1; long200.size() < 200; ++i)
        long200 += QStringLiteral("/папка_номер_%1_с_длинным_именем").arg(i);
    long200.truncate(200);
    QString whole200 = long200;
    // The same text, but with the last character made a separator, as if the folder ended exactly
    // at the 200-character limit.
    whole200[199] = u'/';
    const struct {
        QString stored, shownBegins, shownEnds;
        bool shortened;
    } cases[] = {
        {long200, QStringLiteral("/папка_номер_1_"), QString(QChar(0x2026)), true},
        {whole200, QStringLiteral("/папка_номер_1_"), QStringLiteral("/"), true},
        {QStringLiteral("/data/архив_за_2019_г"), QStringLiteral("/data/архив_за_2019_г\u2026"), QStringLiteral("г\u2026"), false},
        {QStringLiteral("C:\\DATA\\"), QStringLiteral("C:\\DATA\\"), QStringLiteral("\\"), false},
    };
    FakeCatalogue c;
    // All four tables share a file name and differ only in folder. The boxes come out in the order
    // the tables were added, so boxes[i] matches cases[i].
    for (const auto &e : cases)
        c.addTable(QStringLiteral("T.DBF"), e.stored, {});
    const Layout layout = catalogueLayout(c);
    const std::vector<PlacedBand> boxes = bandsNamed(layout, 0, QStringLiteral("QRBand4"));
    ASSERT_EQ(boxes.size(), std::size(cases));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(cases[i].stored.toStdString());
        const QString shown = textOf(boxes[i], "QRDBText1");
        EXPECT_TRUE(shown.startsWith(cases[i].shownBegins)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(cases[i].shownEnds)) << shown.toStdString();
        // Even when a text is cut in the middle and also ends in an ellipsis, it never ends in two
        // of them.
        EXPECT_FALSE(shown.endsWith(QString(2, QChar(0x2026)))) << shown.toStdString();
        // Only a middle cut makes the shown text shorter. The short folder without a separator
        // gains one character (the trailing ellipsis), so it counts as not shortened.
        EXPECT_EQ(shown.size() < cases[i].stored.size(), cases[i].shortened) << shown.toStdString();
    }
}

// Even with no tables, one box is printed with its labels, but with no field lines, closing line
// or gap.
TEST(CatalogueReport, EmptyCatalogueShowsOneEmptyBox)
{
    FakeCatalogue c;
    const Layout layout = catalogueLayout(c);
    ASSERT_EQ(layout.pageCount(), 1);
    expectBands(layout, 0, {{"QRBand1", 10}, {"QRBand2", 19.3}, {"QRBand4", 27.8}, {"QRBand5", footerTop}});
    const PlacedBand box = layout.page(0).at(2);
    EXPECT_EQ(textOf(box, "QRLabel2"), QStringLiteral("Таблица:"));
    EXPECT_EQ(textOf(box, "QRDBText2"), QString());
    EXPECT_EQ(textOf(box, "QRDBText1"), QString());
    // An empty data text is placed with zero width.
    EXPECT_EQ(elementNamed(box, QStringLiteral("QRDBText2"))->rectMm.width(), 0.0);
}

TEST(CatalogueReport, TableWithoutFieldsHasNoFieldLinesClosingLineOrGap)
{
    FakeCatalogue c;
    c.addTable(QStringLiteral("EMPTY.DB"), QStringLiteral("/p/"), {});
    c.addTable(QStringLiteral("ONE.DBF"), QStringLiteral("/p/"), {{QStringLiteral("A"), QStringLiteral("Logical"), QStringLiteral("1")}});
    c.addTable(QStringLiteral("EMPTY2.DB"), QStringLiteral("/p/"), {});
    const Layout layout = catalogueLayout(c);
    expectBands(layout, 0,
                {{"QRBand1", 10}, {"QRBand2", 19.3}, {"QRBand4", 27.8}, {"QRBand4", 41.3}, {"QRSubDetail1", 54.8},
                 {"QRBand6", 61.9}, {"QRChildBand1", 64.5}, {"QRBand4", 70.8}, {"QRBand5", footerTop}});
    const std::vector<PlacedBand> bands = layout.page(0);
    EXPECT_EQ(textOf(bands[2], "QRDBText2"), QStringLiteral("EMPTY.DB"));
    EXPECT_EQ(textOf(bands[3], "QRDBText2"), QStringLiteral("ONE.DBF"));
    EXPECT_EQ(textOf(bands[7], "QRDBText2"), QStringLiteral("EMPTY2.DB"));
}

TEST(CatalogueReport, SeveralPagesEachWithHeaderSpaceAndItsOwnPageNumber)
{
    // A table of 10 fields takes 13.5 + 71 + 2.6 + 6.3 = 93.4 mm.
    FakeCatalogue c;
    // Twelve tables of 10 fields each take 12 × 93.4 = 1120.8 mm. Page 1 has 276.4 − 27.8 = 248.6
    // mm of room and later pages 276.4 − 18.5 = 257.9 mm. Three pages hold at most 764.4 mm, so at
    // least four pages are needed.
    c.addTables(12, 10);
    const Layout layout = catalogueLayout(c);
    ASSERT_GE(layout.pageCount(), 4);
    int tables = 0, fields = 0;
    for (int p = 0; p < layout.pageCount(); ++p) {
        SCOPED_TRACE(p);
        const std::vector<PlacedBand> bands = layout.page(p);
        ASSERT_GE(bands.size(), 3u);
        // Only page 0 has the title at index 0. Every page then starts with the column header: at
        // 19.3 on page 0, at 10 on later pages, where content begins 8.5 mm lower at 18.5.
        const std::size_t header = p == 0 ? 1 : 0;
        EXPECT_EQ(bandsNamed(layout, p, QStringLiteral("QRBand1")).size(), p == 0 ? 1u : 0u);
        EXPECT_EQ(bands[header].name, QStringLiteral("QRBand2"));
        EXPECT_NEAR(bands[header].rectMm.top(), p == 0 ? 19.3 : 10, eps);
        EXPECT_NEAR(bands[header + 1].rectMm.top(), p == 0 ? 27.8 : 18.5, eps);
        EXPECT_EQ(bands.back().name, QStringLiteral("QRBand5"));
        EXPECT_NEAR(bands.back().rectMm.top(), footerTop, eps);
        // Each page's footer shows its own 1-based number.
        EXPECT_EQ(textOf(bands.back(), "QRSysData2"), QString::number(p + 1));
        EXPECT_EQ(textOf(bands.back(), "QRSysData1"), QStringLiteral("05.03.2024 14:07:09"));
        // Walks from the first content band up to, but not including, the footer. Each band must
        // touch the previous one and stay above footerTop.
        for (std::size_t i = header + 1; i + 1 < bands.size(); ++i) {
            EXPECT_NEAR(bands[i].rectMm.top(), bands[i - 1].rectMm.bottom(), eps);   // no gaps
            EXPECT_LE(bands[i].rectMm.bottom(), footerTop + eps);                   // nothing under the footer
            if (bands[i].name == QStringLiteral("QRBand4")) {
                // Boxes are counted across pages, so their names must run T1.dbf to T12.dbf
                // without skips or repeats.
                EXPECT_EQ(textOf(bands[i], "QRDBText2"), QStringLiteral("T%1.dbf").arg(++tables));
            } else if (bands[i].name == QStringLiteral("QRSubDetail1")) {
                // Field lines are counted from 0 across all tables, so each table's lines must
                // read F1 to F10.
                EXPECT_EQ(textOf(bands[i], "QRDBText3"), QStringLiteral("F%1").arg(fields++ % 10 + 1));
            }
        }
    }
    EXPECT_EQ(tables, 12);
    EXPECT_EQ(fields, 120);
}

TEST(CatalogueReport, NoBandRunsUnderThePageFooter)
{
    // Six tables of 1 to 40 fields each: wherever a page ends (after a field line, the closing
    // line or the gap band that follows it), every band above the footer ends above it and the
    // next one starts the next page; nothing is lost or printed twice.
    for (int fieldsEach = 1; fieldsEach <= 40; ++fieldsEach) {
        SCOPED_TRACE(fieldsEach);
        FakeCatalogue c;
        c.addTables(6, fieldsEach);
        const Layout layout = catalogueLayout(c);
        // A local count of bands by name across all pages. It hides the file-level print time
        // inside this loop.
        std::map<QString, int> printed;
        for (int p = 0; p < layout.pageCount(); ++p) {
            SCOPED_TRACE(p);
            const std::vector<PlacedBand> bands = layout.page(p);
            ASSERT_EQ(bands.back().name, QStringLiteral("QRBand5"));
            ASSERT_NEAR(bands.back().rectMm.top(), footerTop, eps);
            // The footer is excluded, so the counts below cover content bands only.
            for (std::size_t i = 0; i + 1 < bands.size(); ++i) {
                ++printed[bands[i].name];
                EXPECT_LE(bands[i].rectMm.bottom(), footerTop + eps) << bands[i].name.toStdString();
                if (i > 0) {
                    EXPECT_NEAR(bands[i].rectMm.top(), bands[i - 1].rectMm.bottom(), eps);
                }
            }
        }
        // Each table's box, closing line and gap must appear exactly once in total, and each field
        // line once. A band split across a page break, or repeated, would change these counts.
        EXPECT_EQ(printed[QStringLiteral("QRBand4")], 6);
        EXPECT_EQ(printed[QStringLiteral("QRSubDetail1")], 6 * fieldsEach);
        EXPECT_EQ(printed[QStringLiteral("QRBand6")], 6);
        EXPECT_EQ(printed[QStringLiteral("QRChildBand1")], 6);
    }
}

// One date/time case. The name labels the test instance and its failure output.
struct DateCase {
    const char *name;
    QDateTime when;
    QLocale locale;
    const char *text;
};

// Used by gtest to print a parameter in failure messages. It prints only the case name instead of
// a dump of the struct's bytes.
void PrintTo(const DateCase &c, std::ostream *os)
{
    *os << c.name;
}

class PrintedDateTime : public ::testing::TestWithParam<DateCase> {};

// The cases pin the rule: the locale's short date, a blank, then its long time. The time is
// dropped only at exactly midnight; even one millisecond past midnight shows 00:00:00.
TEST_P(PrintedDateTime, ShortDateBlankLongTime)
{
    EXPECT_EQ(printedDateTimeText(GetParam().when, GetParam().locale), QString::fromUtf8(GetParam().text));
}

// The lambda names each instance after its case name, such as
// PrintedDateTime/ShortDateBlankLongTime/Cases.Afternoon style names.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintedDateTime,
    ::testing::Values(
        DateCase{"Afternoon", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), russian, "05.03.2024 14:07:09"},
        DateCase{"MidnightShowsOnlyTheDate", QDateTime(QDate(2024, 3, 5), QTime(0, 0)), russian, "05.03.2024"},
        DateCase{"OneMillisecondPastMidnight", QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0, 1)), russian,
                 "05.03.2024 00:00:00"},
        DateCase{"OneSecondPastMidnight", QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1)), russian, "05.03.2024 00:00:01"},
        DateCase{"OtherLocale", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), QLocale(QLocale::English, QLocale::UnitedStates),
                 "3/5/24 2:07:09 PM"}),
    [](const ::testing::TestParamInfo<DateCase> &info) { return std::string(info.param.name); });

// The layOut time reaches the footer, so a midnight print shows the date alone.
TEST(CatalogueReport, FooterShowsTheDateAloneAtMidnight)
{
    FakeCatalogue c;
    const Layout layout = layOut(catalogueReport(c.main, c.fields), QDateTime(QDate(2024, 1, 1), QTime(0, 0)), russian);
    EXPECT_EQ(textOf(bandsNamed(layout, 0, QStringLiteral("QRBand5")).at(0), "QRSysData1"), QStringLiteral("01.01.2024"));
}

// Without a locale argument, layOut formats the time with the system locale. Comparing against
// printedDateTimeText with QLocale::system() makes the test hold on any machine locale.
TEST(CatalogueReport, SystemLocaleByDefault)
{
    FakeCatalogue c;
    const Layout layout = layOut(catalogueReport(c.main, c.fields), printed);
    EXPECT_EQ(textOf(bandsNamed(layout, 0, QStringLiteral("QRBand5")).at(0), "QRSysData1"),
              printedDateTimeText(printed, QLocale::system()));
}
