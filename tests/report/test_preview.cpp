// The preview window: tool bar, keys, status line, zoom, save and load, printing, and the
// preview call that returns when the window is closed. Dialogs are answered through the
// window's PreviewDialogs.
#include "fakedataset.h"

#include "report/cataloguereport.h"
#include "report/layoutbuilder.h"
#include "report/pageview.h"
#include "report/previewwindow.h"
#include "report/reportfile.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

using namespace report;
using reporttest::FakeCatalogue;
using reporttest::pdfPages;

namespace {

// Lays out the catalogue report of a fake catalogue with the given number of tables and fields per
// table. The page count comes from the layout: 12 tables of 10 fields give the 5 pages that
// initTestCase checks.
Layout catalogueOf(int tables, int fieldsEach)
{
    FakeCatalogue c;
    c.addTables(tables, fieldsEach);
    return layOut(catalogueReport(c.main, c.fields));
}

// Dialogs that fail the test if asked, unless a test answers them.
PreviewDialogs unexpectedDialogs()
{
    PreviewDialogs d;
    d.pageSetup = [](QPrinter &, QWidget *) { QTest::qFail("unexpected page setup dialog", __FILE__, __LINE__); return false; };
    d.print = [](QPrinter &, int, QWidget *) { QTest::qFail("unexpected print dialog", __FILE__, __LINE__); return false; };
    d.saveFileName = [](QWidget *, const QString &, const QStringList &, QString *) { QTest::qFail("unexpected save dialog", __FILE__, __LINE__); return QString(); };
    d.openFileName = [](QWidget *, const QStringList &) { QTest::qFail("unexpected open dialog", __FILE__, __LINE__); return QString(); };
    d.error = [](QWidget *, const QString &m) { QTest::qFail(qPrintable("unexpected error: " + m), __FILE__, __LINE__); };
    return d;
}

// The page numbers a PDF's pages show in their footers ("Страница: N"), read with pdftotext.
QList<int> printedPageNumbers(const QString &path)
{
    // The "-" argument makes pdftotext write the text to standard output, so no second file has to
    // be read back.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // On a timeout of 30 s or a nonzero exit this returns {-1}. No expected list contains -1, so
    // the comparison fails instead of passing on an empty list.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {-1};
    QList<int> out;
    static const QRegularExpression number(QStringLiteral("Страница:\\s*(\\d+)"));
    // pdftotext ends each page with a form feed. SkipEmptyParts drops the empty piece after the
    // last one, so there is one entry per page.
    for (const QString &page : QString::fromUtf8(p.readAllStandardOutput()).split(u'\f', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = number.match(page);
        // A page with no footer still counts, as 0. An unnumbered page then shows up as a mismatch
        // instead of vanishing from the list.
        out << (m.hasMatch() ? m.captured(1).toInt() : 0);
    }
    return out;
}

// The page view, and what the status line says of the page ("Страница 3 из 5") and the zoom.
PageView *pageView(const PreviewWindow &w)
{
    // findChild returns the first PageView among the window's descendants, or null if there is
    // none.
    return w.findChild<PageView *>();
}

QString statusText(const PreviewWindow &w, const char *label)
{
    // The label is found by object name. If it is missing, a placeholder that names it is
    // returned, so a QCOMPARE shows which label is absent instead of dereferencing null.
    const auto *l = w.findChild<QLabel *>(QString::fromLatin1(label));
    return l ? l->text() : QStringLiteral("(no %1)").arg(QString::fromLatin1(label));
}

QString pageStatusText(const PreviewWindow &w) { return statusText(w, "pageStatus"); }
QString zoomStatusText(const PreviewWindow &w) { return statusText(w, "zoomStatus"); }

} // namespace

// Qt Test runs the private slots in declaration order. Each slot with a _data twin runs once per
// row that the twin adds. Every test builds its own PreviewWindow over the shared layout_.
class PreviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        layout_ = catalogueOf(12, 10);     // 5 pages
        QCOMPARE(layout_.pageCount(), 5);
    }

    void toolBarInOrderWithIconsAndRussianTips()
    {
        PreviewWindow w(layout_);
        const QStringList tips = {"По размеру окна", "Масштаб 100%", "По ширине страницы", "Первая страница",
                                  "Предыдущая страница", "Следующая страница", "Последняя страница",
                                  "Настройка принтера", "Печать", "Сохранить", "Открыть", "Закрыть"};
        QStringList actual;
        // The bar is found by its object name. Separators are skipped below, so only real actions
        // are compared, in bar order, and each of them must carry an icon.
        const QList<QAction *> onBar = w.findChild<QToolBar *>(QStringLiteral("previewToolBar"))->actions();
        for (QAction *a : onBar) {
            if (a->isSeparator())
                continue;
            actual << a->toolTip();
            QVERIFY2(!a->icon().isNull(), qPrintable(a->toolTip()));
        }
        QCOMPARE(actual, tips);
    }

    void keysTurnPagesAndClose_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        // The test starts on page index 1, so PgDn gives 2, PgUp and Home give 0, and End gives 4,
        // the last of five.
        QTest::addColumn<int>("expectedPage");      // -1: the window closes
        QTest::newRow("PgDn") << QKeyCombination(Qt::Key_PageDown) << 2;
        QTest::newRow("PgUp") << QKeyCombination(Qt::Key_PageUp) << 0;
        QTest::newRow("Home") << QKeyCombination(Qt::Key_Home) << 0;
        QTest::newRow("End") << QKeyCombination(Qt::Key_End) << 4;
        QTest::newRow("Esc") << QKeyCombination(Qt::Key_Escape) << -1;
        QTest::newRow("Ctrl+W") << QKeyCombination(Qt::ControlModifier, Qt::Key_W) << -1;
    }

    void keysTurnPagesAndClose()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(int, expectedPage);
        PreviewWindow w(layout_);
        w.setDialogs(unexpectedDialogs());
        QSignalSpy closed(&w, &PreviewWindow::closed);
        w.show();
        // Waiting until the window is active lets the key clicks reach a focused, shown widget.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Starting from the second page makes moves in both directions visible. Starting from the
        // first page, PgUp and Home would look the same as doing nothing.
        w.setPage(1);
        // The key goes to the page view, not to the window, so the shortcuts must work while the
        // view has the keyboard.
        QTest::keyClick(pageView(w), key.key(), key.keyboardModifiers());
        if (expectedPage < 0) {
            QCOMPARE(closed.count(), 1);
            QVERIFY(!w.isVisible());
        } else {
            QCOMPARE(w.currentPage(), expectedPage);
            QVERIFY(w.isVisible());
        }
    }

    void statusLineShowsPageAndZoom()
    {
        PreviewWindow w(layout_);
        w.show();
        // The status line counts pages from 1, while currentPage() counts from 0.
        QCOMPARE(pageStatusText(w), QStringLiteral("Страница 1 из 5"));
        w.nextPage();
        w.nextPage();
        QCOMPARE(pageStatusText(w), QStringLiteral("Страница 3 из 5"));
        w.lastPage();
        w.nextPage();       // past the end: stays
        QCOMPARE(pageStatusText(w), QStringLiteral("Страница 5 из 5"));
        w.zoomTo100();
        QCOMPARE(zoomStatusText(w), QStringLiteral("Масштаб 100%"));
    }

    void zoomModes()
    {
        PreviewWindow w(layout_);
        // At 700 pixels high an A4 page at 100% does not fit on common screens, so fitting the
        // window must zoom below 1.
        w.resize(800, 700);
        w.show();
        // Waiting for exposure gives the viewport its real size before the zoom is computed from
        // it.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        PageView *view = pageView(w);
        const QRect viewport = view->viewport()->rect();

        w.zoomToFit();
        QVERIFY(QRectF(viewport).contains(view->pageRect()));
        QVERIFY(w.zoom() < 1.0);

        w.zoomToWidth();
        // In width mode the page is as wide as the viewport minus 24 pixels, within one pixel of
        // rounding.
        QVERIFY(qAbs(view->pageRect().width() - (view->viewport()->width() - 24)) <= 1.0);

        w.zoomTo100();
        QCOMPARE(w.zoom(), 1.0);
        // At 100% the page is 210 mm at the view's logical DPI. At 96 dpi that is 210 / 25.4 × 96
        // ≈ 793.7 pixels.
        QVERIFY(qAbs(view->pageRect().width() - 210 / 25.4 * view->logicalDpiX()) <= 1.0);
        QCOMPARE(zoomStatusText(w), QStringLiteral("Масштаб 100%"));
    }

    void saveAsPdfOrReportFile_data()
    {
        // Columns: the name the save dialog returns, whether the PDF filter is chosen (false means
        // the first filter, the report file), the name expected on disk, and whether that file is
        // a PDF.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pdfFilter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("pdf");
        QTest::newRow("pdf by extension") << "a.pdf" << false << "a.pdf" << true;
        QTest::newRow("report file by extension") << "b.zrep" << true << "b.zrep" << false;
        QTest::newRow("pdf by filter") << "c" << true << "c.pdf" << true;
        // A name's own suffix wins over the chosen filter, as in the first two rows. Without a
        // suffix the filter's suffix is appended, so "c" becomes c.pdf and "d" becomes d.zrep.
        QTest::newRow("report file by filter") << "d" << false << "d.zrep" << false;
    }

    void saveAsPdfOrReportFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, pdfFilter);
        QFETCH(QString, written);
        QFETCH(bool, pdf);
        QTemporaryDir dir;
        PreviewWindow w(layout_);
        PreviewDialogs d = unexpectedDialogs();
        QStringList offered;
        d.saveFileName = [&](QWidget *, const QString &, const QStringList &filters, QString *filter) {
            offered = filters;
            *filter = filters.at(pdfFilter ? 1 : 0);
            return dir.filePath(name);
        };
        w.setDialogs(d);
        w.save();
        // Exactly these two filters are offered, report file first, when no further formats are
        // set.
        QCOMPARE(offered, QStringList({reportFileFilter(), QStringLiteral("Документ PDF (*.pdf)")}));
        const QString path = dir.filePath(written);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        // The content is checked by reading it back: the PDF's page count, or the report file
        // loaded again.
        if (pdf)
            QCOMPARE(pdfPages(path), 5);
        else
            QCOMPARE(loadReportFile(path).pageCount(), 5);
    }

    // Further formats: offered after the report file and PDF, chosen by the name's suffix or,
    // without one, by the filter; a failing writer shows its error.
    void saveInFurtherFormats()
    {
        QTemporaryDir dir;
        PreviewWindow w(layout_);
        QStringList written;
        // Each format is a filter text, a suffix and a writer that receives the path. The CSV
        // writer logs the call and then throws as a full disk would.
        w.setSaveFormats({{QStringLiteral("Структура: JSON (*.json)"), QStringLiteral("json"),
                           [&](const QString &path) { written << QStringLiteral("json ") + path; }},
                          {QStringLiteral("Структура: CSV (*.csv)"), QStringLiteral("csv"),
                           [&](const QString &path) {
                               written << QStringLiteral("csv ") + path;
                               throw std::runtime_error("Файл «x.csv»: не удаётся записать: нет места на диске");
                           }}});
        PreviewDialogs d = unexpectedDialogs();
        QStringList offered, errors;
        QString name, chosen;
        d.saveFileName = [&](QWidget *, const QString &, const QStringList &filters, QString *filter) {
            offered = filters;
            *filter = chosen;
            return dir.filePath(name);
        };
        d.error = [&](QWidget *, const QString &message) { errors << message; };
        w.setDialogs(d);
        // a.json is saved with the report-file filter. The .json suffix wins, so the JSON writer
        // runs and no a.zrep is made, as the last check confirms.
        name = QStringLiteral("a.json");
        chosen = reportFileFilter();
        w.save();
        // "b" has no suffix, so the chosen JSON filter decides and appends .json.
        name = QStringLiteral("b");
        chosen = QStringLiteral("Структура: JSON (*.json)");
        w.save();
        // The JSON filter is still chosen, but the .csv suffix picks the CSV writer. Its exception
        // becomes the single error that is shown.
        name = QStringLiteral("c.csv");
        w.save();
        QCOMPARE(offered, QStringList({reportFileFilter(), QStringLiteral("Документ PDF (*.pdf)"),
                                       QStringLiteral("Структура: JSON (*.json)"), QStringLiteral("Структура: CSV (*.csv)")}));
        QCOMPARE(written, QStringList({"json " + dir.filePath("a.json"), "json " + dir.filePath("b.json"),
                                       "csv " + dir.filePath("c.csv")}));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors[0].contains(QStringLiteral("нет места на диске")));
        QVERIFY(!QFile::exists(dir.filePath("a.zrep")));
    }

    // Whatever leaves an operation of the window is shown in the error box, a failure that is
    // not a standard exception as well: nothing leaves a slot.
    void aFailureOfAnyKindIsShown()
    {
        QTemporaryDir dir;
        PreviewWindow w(layout_);
        w.setSaveFormats({{QStringLiteral("Структура: JSON (*.json)"), QStringLiteral("json"),
                           [](const QString &) { throw 42; }}});
        PreviewDialogs d = unexpectedDialogs();
        d.saveFileName = [&](QWidget *, const QString &, const QStringList &, QString *) { return dir.filePath("a.json"); };
        QStringList errors;
        d.error = [&](QWidget *, const QString &message) { errors << message; };
        w.setDialogs(d);
        w.save();
        QCOMPARE(errors, QStringList{QStringLiteral("Непредвиденная ошибка.")});
    }

    void loadOpensAReportFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("один.zrep"));
        // A one-table report is written first, so a successful load is visible as a change from 5
        // pages to 1.
        saveReportFile(catalogueOf(1, 2), path);
        PreviewWindow w(layout_);
        PreviewDialogs d = unexpectedDialogs();
        d.openFileName = [&](QWidget *, const QStringList &filters) {
            return filters == QStringList{reportFileFilter()} ? path : QString();
        };
        w.setDialogs(d);
        // Going to the last page before loading makes the reset to page 0 observable.
        w.lastPage();
        w.load();
        QCOMPARE(w.reportLayout().pageCount(), 1);
        QCOMPARE(w.currentPage(), 0);
        QCOMPARE(pageStatusText(w), QStringLiteral("Страница 1 из 1"));
    }

    // The further formats describe the tables of the report the window was opened with: once
    // another report is loaded, only the report file and PDF are offered, and a name with one
    // of their suffixes writes the loaded report, never those tables.
    void loadedReportIsSavedOnlyAsReportOrPdf()
    {
        QTemporaryDir dir;
        const QString loaded = dir.filePath(QStringLiteral("один.zrep"));
        saveReportFile(catalogueOf(1, 2), loaded);
        PreviewWindow w(layout_);
        QStringList written;
        w.setSaveFormats({{QStringLiteral("Структура: JSON (*.json)"), QStringLiteral("json"),
                           [&](const QString &path) { written << path; }}});
        PreviewDialogs d = unexpectedDialogs();
        d.openFileName = [&](QWidget *, const QStringList &) { return loaded; };
        QStringList offered;
        d.saveFileName = [&](QWidget *, const QString &, const QStringList &filters, QString *filter) {
            offered = filters;
            *filter = filters.last();
            return dir.filePath(QStringLiteral("b"));
        };
        w.setDialogs(d);
        w.load();
        w.save();
        QCOMPARE(offered, QStringList({reportFileFilter(), QStringLiteral("Документ PDF (*.pdf)")}));
        QCOMPARE(written, QStringList{});
        QCOMPARE(pdfPages(dir.filePath(QStringLiteral("b.pdf"))), 1);
    }

    void loadOfAForeignFileShowsTheErrorAndKeepsThePages()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("чужой.zrep"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The bytes are not a report file, so loading has to fail with the "not a report file"
        // message.
        f.write("Not a report at all");
        f.close();
        PreviewWindow w(layout_);
        PreviewDialogs d = unexpectedDialogs();
        d.openFileName = [&](QWidget *, const QStringList &) { return path; };
        QStringList errors;
        d.error = [&](QWidget *, const QString &m) { errors << m; };
        w.setDialogs(d);
        w.load();
        QCOMPARE(errors, QStringList{QStringLiteral("Файл «%1»: это не файл отчёта Zorvik.").arg(path)});
        // After the failed load the window still holds the original 5 pages.
        QCOMPARE(w.reportLayout().pageCount(), 5);
    }

    void printerStartsWithOneCopyAllPagesNoDuplex()
    {
        PreviewWindow w(layout_);
        QPrinter &p = w.printer();
        QCOMPARE(p.copyCount(), 1);
        QCOMPARE(p.duplex(), QPrinter::DuplexNone);
        QCOMPARE(p.printRange(), QPrinter::AllPages);
        QVERIFY(p.fullPage());
        QCOMPARE(p.pageLayout().pageSize().id(), QPageSize::A4);
        QCOMPARE(p.pageLayout().orientation(), QPageLayout::Portrait);
        // Printer setup shows the report's own page, A4 portrait with its 10 mm margins; after it
        // the printer prints whole sheets again.
        int setups = 0;
        QPageLayout shown;
        PreviewDialogs d = unexpectedDialogs();
        d.pageSetup = [&](QPrinter &printer, QWidget *) {
            ++setups;
            shown = printer.pageLayout();
            // Accepting only the window's own printer object makes the dialog's answer depend on
            // being handed the right printer.
            return &printer == &w.printer();
        };
        w.setDialogs(d);
        w.printerSetup();
        QCOMPARE(setups, 1);
        QCOMPARE(shown.pageSize().id(), QPageSize::A4);
        QCOMPARE(shown.orientation(), QPageLayout::Portrait);
        QCOMPARE(shown.margins(QPageLayout::Millimeter), QMarginsF(10, 10, 10, 10));
        QVERIFY(p.fullPage());
        // After setup the margins go back to zero and fullPage stays on, so printing covers whole
        // sheets while the dialog showed the report's 10 mm margins.
        QCOMPARE(p.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(0, 0, 0, 0));
    }

    // Printer setup where no printer is installed says so in a plain box, and nothing about
    // non-native printers reaches the terminal.
    void printerSetupWithoutAPrinter()
    {
        // The check only means something with no printer installed, so machines with a printer
        // skip it.
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("a printer is installed here");
        PreviewWindow w(layout_);
        w.show();
        QStringList shown;
        // Every 20 ms any modal widget is recorded and closed: a message box by its OK button,
        // other dialogs by reject. A page setup dialog that appears instead of the box is logged
        // under its class name, which fails the checks.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                shown << (box ? box->text() : QString::fromLatin1(modal->metaObject()->className()));
                if (box)
                    box->button(QMessageBox::Ok)->click();
                else
                    QMetaObject::invokeMethod(modal, "reject");
            }
        });
        closer.start(20);
        // The handler has to be a captureless lambda to convert to a QtMessageHandler function
        // pointer. The list is therefore static and is cleared on each run.
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
            warnings << m;
        });
        w.printerSetup();
        // The previous handler is restored before any assertion, so later output reaches the
        // terminal as usual.
        qInstallMessageHandler(previous);

        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(QStringLiteral("Принтер не установлен")), qPrintable(shown[0]));
        QVERIFY2(shown[0].contains(QStringLiteral("A4")) && shown[0].contains(QStringLiteral("10 мм")), qPrintable(shown[0]));
        for (const QString &warning : std::as_const(warnings))
            QVERIFY2(!warning.contains(QStringLiteral("non-native")), qPrintable(warning));
    }

    void printUsesTheChosenRange_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // from and to are page numbers counted from 1. With CurrentPage, shown index 3 prints the
        // page numbered 4.
        QTest::addColumn<int>("shown");             // the page the preview shows, from 0
        QTest::addColumn<QList<int>>("printed");    // the page numbers on the printed pages
        QTest::newRow("all") << int(QPrinter::AllPages) << 0 << 0 << 0 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("2 to 3") << int(QPrinter::PageRange) << 2 << 3 << 0 << QList<int>{2, 3};
        QTest::newRow("current") << int(QPrinter::CurrentPage) << 0 << 0 << 3 << QList<int>{4};
    }

    void printUsesTheChosenRange()
    {
        QFETCH(int, range);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, shown);
        QFETCH(QList<int>, printed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("printed.pdf"));
        PreviewWindow w(layout_);
        // Advancing shown times sets the page that the CurrentPage row prints.
        for (int i = 0; i < shown; ++i)
            w.nextPage();
        QCOMPARE(w.currentPage(), shown);
        PreviewDialogs d = unexpectedDialogs();
        d.print = [&](QPrinter &printer, int pageCount, QWidget *) {
            if (pageCount != 5)
                return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            printer.setPrintRange(QPrinter::PrintRange(range));
            printer.setFromTo(from, to);
            return true;
        };
        w.setDialogs(d);
        w.print();
        QCOMPARE(pdfPages(path), int(printed.size()));
        // The footers read by pdftotext show which pages were printed and in what order, not just
        // how many.
        QCOMPARE(printedPageNumbers(path), printed);
    }

    void previewReturnsWhenClosedAndLeavesTheParentUsable()
    {
        QWidget main;
        QPushButton *button = new QPushButton(QStringLiteral("Ещё"), &main);
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&] { ++clicks; });
        main.show();
        bool seen = false;
        // The zero timer fires once the event loop inside preview() runs. By then the preview is
        // shown, and the lambda can click the main window and queue the close.
        QTimer::singleShot(0, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *p = qobject_cast<PreviewWindow *>(top);
                if (!p || !p->isVisible())
                    continue;
                seen = true;
                // No modal widget may be active while the preview is open, so the main window
                // keeps taking input.
                QVERIFY(QApplication::activeModalWidget() == nullptr);
                QTest::mouseClick(button, Qt::LeftButton);     // the main window still answers
                QMetaObject::invokeMethod(p, "close", Qt::QueuedConnection);
            }
        });
        // preview() blocks until the window closes, so the assertions below see the final state.
        preview(layout_, &main);
        QVERIFY(seen);
        // One click proves the main window's button answered while the preview was open.
        QCOMPARE(clicks, 1);
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<PreviewWindow *>(top) || !top->isVisible());
    }

    // The preview fits the available area of the main window's screen: the whole page in the
    // view, top to bottom, the window never larger than the screen; beside the main window where
    // one side has room for most of the page, else centred. (The real window manager's frame:
    // tests/app/test_placement.cpp.)
    void fitsTheScreenOfTheMainWindow_data()
    {
        // The main window's rectangles are taken from the primary screen's available area: a small
        // window at the left edge, one 210 pixels from the right edge, and one half the width of
        // the area in its middle.
        QTest::addColumn<QRect>("main");
        QTest::addColumn<bool>("beside");
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::newRow("room on the right") << QRect(10, 10, 200, 150) << true;
        QTest::newRow("room on the left") << QRect(area.right() - 210, 10, 200, 150) << true;
        QTest::newRow("no room either side") << QRect(area.center().x() - area.width() / 4, 10, area.width() / 2, 150) << false;
    }

    void fitsTheScreenOfTheMainWindow()
    {
        QFETCH(QRect, main);
        QFETCH(bool, beside);
        QWidget mainWindow;
        mainWindow.setGeometry(main);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        PreviewWindow w(layout_, &mainWindow);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The short wait lets the placement and the window frame settle before the geometry is
        // read.
        QTest::qWait(50);
        const QRect area = mainWindow.screen()->availableGeometry();
        const QRect frame = w.frameGeometry();

        QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
        // The window is as high as the available area, within one pixel.
        QVERIFY(frame.height() >= area.height() - 1);     // as high as the screen allows
        if (beside)
            QVERIFY(!frame.intersects(mainWindow.frameGeometry()));
        else
            QVERIFY(qAbs(frame.center().x() - area.center().x()) <= 1);
        // The page fits the view and all of it is shown.
        const QRectF page = pageView(w)->pageRect();
        const QRect viewport = pageView(w)->viewport()->rect();
        // The page rectangle is shrunk by a pixel on each side, so the rounding from toAlignedRect
        // does not fail the containment check.
        QVERIFY(viewport.contains(page.toAlignedRect().adjusted(1, 1, -1, -1)));
        // The page must come within 30 pixels of the viewport in at least one direction, so
        // fitting does not leave it small.
        QVERIFY(page.height() > viewport.height() - 30 || page.width() > viewport.width() - 30);
        QVERIFY(w.statusBar()->isVisible());
        // The status bar's bottom-right corner lies inside the frame, so the bar is not pushed
        // off-screen.
        QVERIFY(frame.contains(w.statusBar()->mapToGlobal(w.statusBar()->rect().bottomRight())));
    }

    void thousandsOfPagesOpenAndJumpToTheLast()
    {
        // 9000 tables of 8 fields give well over 2000 pages, which tests opening and jumping on a
        // very large layout.
        const Layout big = catalogueOf(9000, 8);
        QVERIFY(big.pageCount() > 2000);
        PreviewWindow w(big);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.lastPage();
        QCOMPARE(w.currentPage(), big.pageCount() - 1);
        QCOMPARE(pageStatusText(w), QStringLiteral("Страница %1 из %1").arg(big.pageCount()));
        // repaint() paints the last page at once instead of queueing it, so painting that page
        // runs inside the test.
        pageView(w)->viewport()->repaint();
    }

private:
    // Built once in initTestCase and read by every test that shows the 5-page catalogue.
    Layout layout_;
};

// QTEST_MAIN creates the application object that widget tests need and runs the slots. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(PreviewTest)
#include "test_preview.moc"
