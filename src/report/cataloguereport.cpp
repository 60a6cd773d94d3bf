/*
 * Builds the catalogue report's definition as a set of bands, which the layout builder walks
 * later. There is a title band, an empty column header, and a framed detail band for each
 * main-data row with the table's name and folder. A sub-detail band gives one line for each row of
 * the second data set, and a group footer with its child band closes the frame. A page footer
 * carries the printing time, the page number and two fixed lines.
 */
#include "cataloguereport.h"

#include "dataset.h"

namespace report {

namespace {

// Every font in the report is Arial at 10 pt and differs only in style, so each style is made once
// below and copied into the elements that use it.
FontDef arial10(bool bold, bool italic, bool underline)
{
    FontDef f;
    f.family = QStringLiteral("Arial");
    f.pointSize = 10;
    f.bold = bold;
    f.italic = italic;
    f.underline = underline;
    return f;
}

// The catalogue stores a folder with its closing separator, cut to the column's width when it is
// longer; a stored folder without that separator was cut, and shows so with a closing "…" (kept
// when the text is shortened in its middle), rather than passing its last letters off as the
// folder's end.
QString folderAsShown(const QString &stored)
{
    // An empty value, or one that ends in either separator, is shown unchanged. For example,
    // "C:\Data\" stays as it is, while "C:\Dat" becomes "C:\Dat…".
    if (stored.isEmpty() || stored.endsWith(u'/') || stored.endsWith(u'\\'))
        return stored;
    return stored + QChar(0x2026);
}

} // namespace

QString catalogueCreditLine()
{
    return QStringLiteral("Zorvik 1.0 — описание таблиц");
}

QString catalogueContactLine()
{
    return QStringLiteral("Вопросы и замечания: zorvik@example.org");
}

Report catalogueReport(DataSet &mainData, DataSet &tablesData)
{
    Report QuickRep1(QStringLiteral("QuickRep1"));
    QuickRep1.title = QStringLiteral("Описание таблиц");
    QuickRep1.dataSet = &mainData;
    // With no main-data rows, the builder still places one detail band, and its data texts come
    // out empty. lastPageFooter also puts the page footer on the final page.
    QuickRep1.printIfEmpty = true;
    QuickRep1.lastPageFooter = true;
    // PageSetup and FontDef defaults are the report's: A4 portrait, 10 mm margins, Arial 10.

    const FontDef underlined = arial10(false, false, true);
    const FontDef boldItalic = arial10(true, true, false);
    const FontDef bold = arial10(true, false, false);

    // Band heights and element positions are in millimetres. The builder places the title band
    // only on the first page, above the column header.
    Band *QRBand1 = QuickRep1.addBand(BandKind::Title, QStringLiteral("QRBand1"), 9.3);
    QRBand1->addLabel(QStringLiteral("QRLabel1"), 84.7, 2.1, QStringLiteral("Описание таблиц"));

    QuickRep1.addBand(BandKind::ColumnHeader, QStringLiteral("QRBand2"), 8.5);

    // The detail band is framed on all four sides. Its data texts bind to mainData, so they show
    // the current main row's fields.
    Band *QRBand4 = QuickRep1.addBand(BandKind::Detail, QStringLiteral("QRBand4"), 13.5);
    QRBand4->frame.sides = FrameSide::All;
    QRBand4->addLabel(QStringLiteral("QRLabel2"), 6.3, 2.1, QStringLiteral("Таблица:"), underlined);
    QRBand4->addDataText(QStringLiteral("QRDBText2"), 21.2, 2.1, QStringLiteral("ZORTBLNAME"), boldItalic).dataSet = &mainData;
    QRBand4->addLabel(QStringLiteral("QRLabel3"), 76.2, 2.1, QStringLiteral("Путь:"), underlined);
    // The folder passes through folderAsShown before it is measured, so the appended "…" survives
    // when a long value is shortened in its middle.
    Element &QRDBText1 = QRBand4->addDataText(QStringLiteral("QRDBText1"), 86.8, 2.1, QStringLiteral("ZORTBLPATH"), boldItalic);
    QRDBText1.dataSet = &mainData;
    QRDBText1.shown = folderAsShown;
    QRBand4->addLabel(QStringLiteral("QRLabel4"), 40.2, 8.5, QStringLiteral("Название поля:"));
    QRBand4->addLabel(QStringLiteral("QRLabel5"), 82.5, 8.5, QStringLiteral("Тип:"));
    QRBand4->addLabel(QStringLiteral("QRLabel6"), 124.9, 8.5, QStringLiteral("Размер:"));

    // For each main row, the sub-detail rewinds tablesData to its first row. With printIfEmpty
    // off, an empty tablesData places neither this band nor its footer.
    Band *QRSubDetail1 = QuickRep1.addBand(BandKind::SubDetail, QStringLiteral("QRSubDetail1"), 7.1);
    QRSubDetail1->frame.sides = FrameSide::Left | FrameSide::Right;
    QRSubDetail1->dataSet = &tablesData;
    QRSubDetail1->printIfEmpty = false;
    QRSubDetail1->addDataText(QStringLiteral("QRDBText3"), 40.2, 2.1, QStringLiteral("ZOR_NAME")).dataSet = &tablesData;
    QRSubDetail1->addDataText(QStringLiteral("QRDBText5"), 82.5, 2.1, QStringLiteral("ZOR_TYPE")).dataSet = &tablesData;
    QRSubDetail1->addDataText(QStringLiteral("QRDBText6"), 124.9, 2.1, QStringLiteral("ZOR_SIZE")).dataSet = &tablesData;

    // The group footer follows the sub-detail rows and closes the side frame with a bottom line.
    // Its child band, drawn with a top line, is placed right after it.
    Band *QRBand6 = QuickRep1.addBand(BandKind::GroupFooter, QStringLiteral("QRBand6"), 2.6);
    QRBand6->frame.sides = FrameSide::Bottom | FrameSide::Left | FrameSide::Right;
    QRSubDetail1->footer = QRBand6;

    Band *QRChildBand1 = QuickRep1.addBand(BandKind::Child, QStringLiteral("QRChildBand1"), 6.3);
    QRChildBand1->frame.sides = FrameSide::Top;
    QRBand6->child = QRChildBand1;

    // The page footer is placed at the bottom of each page's body. Its date and time come from the
    // printing time given to layOut, and its page number counts from 1.
    Band *QRBand5 = QuickRep1.addBand(BandKind::PageFooter, QStringLiteral("QRBand5"), 10.6);
    QRBand5->addLabel(QStringLiteral("QRLabel8"), 10.6, 4.2, QStringLiteral("Отпечатано:"), bold);
    QRBand5->addSysData(QStringLiteral("QRSysData1"), 33.9, 4.2, SysData::DateTime);
    QRBand5->addLabel(QStringLiteral("QRLabel9"), 76.2, 4.2, QStringLiteral("Страница:"), bold);
    QRBand5->addSysData(QStringLiteral("QRSysData2"), 95.2, 4.2, SysData::PageNumber);
    // These two fixed lines share one column and are stacked at 0.3 mm and 5.0 mm from the band's
    // top.
    QRBand5->addLabel(QStringLiteral("QRLabel7"), 118.5, 0.3, catalogueCreditLine());
    QRBand5->addLabel(QStringLiteral("QRLabel10"), 118.5, 5.0, catalogueContactLine());

    return QuickRep1;
}

} // namespace report
