/*
 * Shows a laid-out report one page at a time in a main window built around a PageView, with tool
 * bar actions for zoom, paging, printing, saving and loading. The view's page and zoom signals
 * drive updateStatus, which rewrites the two status labels and enables the paging actions. Every
 * dialog goes through the PreviewDialogs functions, the standard Qt ones unless setDialogs
 * replaces them, and every action body runs inside guarded so a failure becomes an error box. The
 * printer is kept printing whole sheets with the layout's paper, since the report draws its own
 * margins. The window is sized and placed in the constructor and again once the window manager has
 * framed it; showUntilClosed and preview run it in a nested event loop.
 */
#include "previewwindow.h"

#include "error.h"
#include "pagepainter.h"
#include "pageview.h"
#include "pdfwriter.h"
#include "previewicons_p.h"
#include "reportfile.h"

#include <QAction>
#include <QCloseEvent>
#include <QShowEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

namespace report {

namespace {

// save() compares the filter the dialog hands back with this same text to recognise a PDF choice
// when the path has no suffix, so the offered and compared strings must stay identical.
QString pdfFilter()
{
    return QStringLiteral("Документ PDF (*.pdf)");
}

} // namespace

// Each lambda fills one PreviewDialogs member with the real Qt dialog, parented to the preview
// window that calls it.
PreviewDialogs PreviewDialogs::standard()
{
    PreviewDialogs d;
    d.pageSetup = [](QPrinter &printer, QWidget *parent) {
        // Without a printer Qt's page setup has no paper of its own to show (and complains on the
        // terminal): the user is told plainly instead.
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            // Returns false, as a cancelled dialog would, so the printer is left untouched.
            QMessageBox::information(parent, QStringLiteral("Zorvik"),
                                     QStringLiteral("Принтер не установлен: настраивать нечего. Отчёт печатается "
                                                    "на бумаге A4, книжной, с полями 10 мм; его можно сохранить в PDF."));
            return false;
        }
        QPageSetupDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    d.print = [](QPrinter &printer, int pageCount, QWidget *parent) {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Печать"));
        // The lower bound of 1 keeps the range valid for a report with no pages, though print()
        // returns before asking when there are none.
        dialog.setMinMax(1, std::max(1, pageCount));
        dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage
                          | QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
        return dialog.exec() == QDialog::Accepted;
    };
    d.saveFileName = [](QWidget *parent, const QString &suggested, const QStringList &filters, QString *filter) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить отчёт"), suggested,
                                            filters.join(QStringLiteral(";;")), filter);
    };
    d.openFileName = [](QWidget *parent, const QStringList &filters) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Открыть отчёт"), QString(),
                                            filters.join(QStringLiteral(";;")));
    };
    d.error = [](QWidget *parent, const QString &message) {
        QMessageBox::critical(parent, QStringLiteral("Zorvik"), message);
    };
    return d;
}

PreviewWindow::PreviewWindow(const Layout &layout, QWidget *parent)
    : QMainWindow(parent, Qt::Window)
    , printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
    , dialogs_(PreviewDialogs::standard())
{
    // Closing only hides the window, so it can still be deleted by preview() after the event loop
    // returns.
    setAttribute(Qt::WA_DeleteOnClose, false);
    view_ = new PageView(this);
    setCentralWidget(view_);
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName(QStringLiteral("pageStatus"));
    zoomLabel_ = new QLabel(this);
    zoomLabel_->setObjectName(QStringLiteral("zoomStatus"));
    statusBar()->addWidget(pageLabel_, 1);
    statusBar()->addPermanentWidget(zoomLabel_);
    // The actions and labels must exist before setReportLayout, whose updateStatus writes the
    // labels and enables actions; placeOnScreen then measures the tool bar and status bar they
    // fill.
    createActions();
    connect(view_, &PageView::pageChanged, this, &PreviewWindow::updateStatus);
    connect(view_, &PageView::zoomChanged, this, &PreviewWindow::updateStatus);
    connect(view_, &PageView::pageTurnRequested, this, [this](int delta) { setPage(currentPage() + delta); });

    // One copy, one side, all pages, the first paper bin; the layout's own paper, and no margins
    // of the printer's (the report keeps its own).
    printer_->setCopyCount(1);
    printer_->setDuplex(QPrinter::DuplexNone);
    printer_->setPrintRange(QPrinter::AllPages);
    printer_->setPaperSource(QPrinter::Upper);

    setReportLayout(layout);
    placeOnScreen(parent);
    view_->setFocus();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::createActions()
{
    QToolBar *bar = addToolBar(QStringLiteral("Просмотр"));
    bar->setObjectName(QStringLiteral("previewToolBar"));
    bar->setMovable(false);
    QStyle *s = style();
    // Each action's label and tool tip are the same text, and its object name is what updateStatus
    // matches to enable the paging actions. WindowShortcut makes the keys work wherever focus is
    // inside this window. A null slot leaves the connection to the caller.
    auto add = [&](const QString &name, const QIcon &icon, const QString &tip, QList<QKeySequence> keys,
                   void (PreviewWindow::*slot)()) {
        QAction *a = bar->addAction(icon, tip);
        a->setObjectName(name);
        a->setToolTip(tip);
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        actions_.append(a);
        return a;
    };
    add(QStringLiteral("zoomFit"), previewIcon(PreviewIcon::ZoomFit), QStringLiteral("По размеру окна"), {}, &PreviewWindow::zoomToFit);
    add(QStringLiteral("zoom100"), previewIcon(PreviewIcon::Zoom100), QStringLiteral("Масштаб 100%"), {}, &PreviewWindow::zoomTo100);
    add(QStringLiteral("zoomWidth"), previewIcon(PreviewIcon::ZoomWidth), QStringLiteral("По ширине страницы"), {}, &PreviewWindow::zoomToWidth);
    bar->addSeparator();
    add(QStringLiteral("firstPage"), s->standardIcon(QStyle::SP_MediaSkipBackward), QStringLiteral("Первая страница"),
        {QKeySequence(Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_Home)}, &PreviewWindow::firstPage);
    add(QStringLiteral("previousPage"), s->standardIcon(QStyle::SP_ArrowLeft), QStringLiteral("Предыдущая страница"),
        {QKeySequence(Qt::Key_PageUp)}, &PreviewWindow::previousPage);
    add(QStringLiteral("nextPage"), s->standardIcon(QStyle::SP_ArrowRight), QStringLiteral("Следующая страница"),
        {QKeySequence(Qt::Key_PageDown)}, &PreviewWindow::nextPage);
    add(QStringLiteral("lastPage"), s->standardIcon(QStyle::SP_MediaSkipForward), QStringLiteral("Последняя страница"),
        {QKeySequence(Qt::Key_End), QKeySequence(Qt::CTRL | Qt::Key_End)}, &PreviewWindow::lastPage);
    bar->addSeparator();
    add(QStringLiteral("printerSetup"), previewIcon(PreviewIcon::PrinterSetup), QStringLiteral("Настройка принтера"), {},
        &PreviewWindow::printerSetup);
    add(QStringLiteral("print"), previewIcon(PreviewIcon::Print), QStringLiteral("Печать"), {QKeySequence(Qt::CTRL | Qt::Key_P)},
        &PreviewWindow::print);
    bar->addSeparator();
    add(QStringLiteral("save"), s->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Сохранить"),
        {QKeySequence(Qt::CTRL | Qt::Key_S)}, &PreviewWindow::save);
    add(QStringLiteral("load"), s->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Открыть"),
        {QKeySequence(Qt::CTRL | Qt::Key_O)}, &PreviewWindow::load);
    bar->addSeparator();
    QAction *close = add(QStringLiteral("close"), s->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Закрыть"),
                         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}, nullptr);
    // Connected to QWidget::close, not a PreviewWindow slot, so closeEvent runs and emits closed.
    connect(close, &QAction::triggered, this, &QWidget::close);
}

void PreviewWindow::setDialogs(const PreviewDialogs &dialogs)
{
    dialogs_ = dialogs;
}

void PreviewWindow::placeOnScreen(const QWidget *near)
{
    // The screen of near's top-level window, else the primary screen; with no screen at all the
    // size and position stay as they are.
    const QWidget *main = near ? near->window() : nullptr;
    QScreen *screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = expectedFrame(main);
    // The client height: the available height less the frame's top and bottom, so the whole frame
    // fits the area.
    const int height = area.height() - frame.top() - frame.bottom();
    // Polishing first makes the bars' size hints reflect the style before they are measured.
    ensurePolished();
    int chrome = 0;
    for (const QWidget *bar : {static_cast<const QWidget *>(findChild<QToolBar *>()), static_cast<const QWidget *>(statusBar())})
        chrome += bar ? bar->sizeHint().height() : 0;
    const int frameSides = frame.left() + frame.right();
    // Example: an area of 1920 by 1040 with a 4, 30, 4, 4 frame gives a height of 1006; with 65
    // pixels of bars the view is asked for the width fitting a page 941 high, say 700. Width is
    // min(1912, 700) = 700 and left (1920 − 700 − 8) / 2 = 606.
    const int fitting = std::max(view_->sizeFittingPage(height - chrome).width(), minimumSizeHint().width());
    int width = std::min(area.width() - frameSides, fitting);
    int left = area.left() + (area.width() - width - frameSides) / 2;
    // Beside the main window, on its roomier side, where that side takes most of the page's
    // width; else centred over it.
    if (main && main->isVisible()) {
        const QRect taken = main->frameGeometry();
        const int roomLeft = taken.left() - area.left();
        const int roomRight = area.left() + area.width() - (taken.left() + taken.width());
        const int room = std::max(roomLeft, roomRight) - frameSides;
        // Continuing the example, a main window framed from 0 to 1200 leaves roomLeft 0 and
        // roomRight 720, so room is 712. That is at least three quarters of 700, so the width
        // stays 700 and the window starts at 1200, its frame touching the main window's right
        // edge.
        if (room >= std::max(minimumSizeHint().width(), fitting * 3 / 4)) {
            width = std::min(width, room);
            // On the left side the preview's right frame edge meets the main window's left edge,
            // hence the frame sides subtracted as well.
            left = roomRight >= roomLeft ? taken.left() + taken.width() : taken.left() - width - frameSides;
        }
    }
    resize(width, height);
    // A window's position is its frame's.
    move(left, area.top());
}

// The window manager's frame is known once it has decorated the window; before, the main
// window's frame (drawn by the same window manager) stands for it, or a title bar and thin
// borders are allowed for.
QMargins PreviewWindow::expectedFrame(const QWidget *main) const
{
    if (windowHandle() && isVisible() && !windowHandle()->frameMargins().isNull())
        return windowHandle()->frameMargins();
    if (main && main->windowHandle() && main->isVisible() && !main->windowHandle()->frameMargins().isNull())
        return main->windowHandle()->frameMargins();
    // Once showEvent has stopped waiting, a window still without frame margins is taken to have
    // none; before that, a title bar and thin borders are allowed for.
    return framed_ ? QMargins() : QMargins(4, 30, 4, 4);
}

void PreviewWindow::setReportLayout(const Layout &layout)
{
    view_->setReportLayout(layout);
    // Paper and orientation follow the layout; setFullPage then stops the printer adding its own
    // margins to the layout's.
    printer_->setPageLayout(layout.pageSetup().pageLayout());
    printer_->setFullPage(true);      // the layout keeps its own margins
    printer_->setDocName(layout.title());
    setWindowTitle(layout.title().isEmpty() ? QStringLiteral("Предварительный просмотр")
                                            : QStringLiteral("Предварительный просмотр — %1").arg(layout.title()));
    updateStatus();
}

const Layout &PreviewWindow::reportLayout() const
{
    return view_->reportLayout();
}

int PreviewWindow::currentPage() const
{
    return view_->page();
}

double PreviewWindow::zoom() const
{
    return view_->zoom();
}

void PreviewWindow::updateStatus()
{
    // Pages are counted from 0 internally and shown from 1, and the zoom is shown rounded to a
    // percent, for example 0.756 as 76%. On page 0 of a one-page report both paging groups are
    // disabled.
    const int pages = reportLayout().pageCount();
    pageLabel_->setText(pages == 0 ? QStringLiteral("Нет страниц")
                                    : QStringLiteral("Страница %1 из %2").arg(currentPage() + 1).arg(pages));
    zoomLabel_->setText(QStringLiteral("Масштаб %1%").arg(qRound(zoom() * 100)));
    const bool notFirst = currentPage() > 0, notLast = currentPage() + 1 < pages;
    for (QAction *a : std::as_const(actions_)) {
        const QString n = a->objectName();
        if (n == QLatin1String("firstPage") || n == QLatin1String("previousPage"))
            a->setEnabled(notFirst);
        else if (n == QLatin1String("nextPage") || n == QLatin1String("lastPage"))
            a->setEnabled(notLast);
    }
}

void PreviewWindow::zoomToFit()
{
    view_->setZoomMode(PageView::ZoomMode::FitPage);
}

void PreviewWindow::zoomTo100()
{
    view_->setZoom(1.0);
}

void PreviewWindow::zoomToWidth()
{
    view_->setZoomMode(PageView::ZoomMode::FitWidth);
}

void PreviewWindow::firstPage()
{
    setPage(0);
}

void PreviewWindow::previousPage()
{
    setPage(currentPage() - 1);
}

void PreviewWindow::nextPage()
{
    setPage(currentPage() + 1);
}

void PreviewWindow::lastPage()
{
    setPage(reportLayout().pageCount() - 1);
}

void PreviewWindow::setPage(int page)
{
    view_->setPage(page);
}

// A failure that report::guarded turns into a message is shown through dialogs_.error, parented to
// this window.
void PreviewWindow::guarded(const std::function<void()> &operation)
{
    report::guarded(operation, [this](const QString &text) { dialogs_.error(this, text); });
}

void PreviewWindow::printerSetup()
{
    guarded([this] {
        // The page setup shows the report's own page, its margins included; the printer then
        // goes back to printing whole sheets, the report keeping its margins itself.
        const PageSetup page = reportLayout().pageSetup();
        // Showing the layout's margins in the dialog needs the printer out of full-page mode while
        // it is open.
        printer_->setFullPage(false);
        printer_->setPageMargins(page.marginsMm, QPageLayout::Millimeter);
        // The guard runs whether the dialog returns or throws, so the printer always goes back to
        // whole sheets with zero margins; only the paper and orientation chosen stay in it.
        const auto wholeSheets = qScopeGuard([this] {
            printer_->setFullPage(true);
            printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        });
        dialogs_.pageSetup(*printer_, this);
    });
}

void PreviewWindow::print()
{
    guarded([this] {
        const Layout layout = reportLayout();
        // The page count is checked first, so an empty report opens no print dialog.
        if (layout.pageCount() == 0 || !dialogs_.print(*printer_, layout.pageCount(), this))
            return;
        // The dialog counts pages from 1 and printPages from 0: a range of 2 to 4 becomes first 1,
        // last 3. A selection prints every page.
        int first = 0, last = layout.pageCount() - 1;
        switch (printer_->printRange()) {
        case QPrinter::PageRange:
            first = printer_->fromPage() - 1;
            last = printer_->toPage() - 1;
            break;
        case QPrinter::CurrentPage:
            first = last = currentPage();
            break;
        case QPrinter::AllPages:
        case QPrinter::Selection:
            break;
        }
        // A printer that makes copies itself is sent the pages once; otherwise copyCount is passed
        // on to printPages.
        const int copies = printer_->supportsMultipleCopies() ? 1 : printer_->copyCount();
        printPages(layout, *printer_, first, last, copies);
    });
}

void PreviewWindow::save()
{
    guarded([this] {
        const QString own = reportFileFilter();
        // Starting from the report file's own filter means a dialog that sets no filter leaves a
        // suffixless name saved as a report file.
        QString filter = own;
        const QString suggested = (reportLayout().title().isEmpty() ? QStringLiteral("Отчёт") : reportLayout().title())
            + QLatin1Char('.') + QLatin1String(reportFileSuffix);
        QStringList filters{own, pdfFilter()};
        for (const SaveFormat &f : saveFormats_)
            filters << f.filter;
        QString path = dialogs_.saveFileName(this, suggested, filters, &filter);
        if (path.isEmpty())
            return;
        // The extra formats are tried first, by suffix or, without one, by the chosen filter, then
        // PDF, then the report file. For example "out" with the PDF filter becomes "out.pdf",
        // while "out.txt" matching no format is written as a report file under that name.
        const QString suffix = QFileInfo(path).suffix().toLower();
        // The structure formats, named by the file's suffix or else by the filter chosen.
        for (const SaveFormat &f : saveFormats_) {
            if (suffix == f.suffix || (suffix.isEmpty() && filter == f.filter)) {
                f.write(suffix.isEmpty() ? path + QLatin1Char('.') + f.suffix : path);
                return;
            }
        }
        const bool pdf = suffix == QLatin1String("pdf") || (suffix.isEmpty() && filter == pdfFilter());
        if (suffix.isEmpty())
            path += pdf ? QStringLiteral(".pdf") : QLatin1Char('.') + QLatin1String(reportFileSuffix);
        if (pdf)
            writePdf(reportLayout(), path);
        else
            saveReportFile(reportLayout(), path);
    });
}

void PreviewWindow::load()
{
    guarded([this] {
        // Only the report-file filter is offered; PDF and the extra formats cannot be opened.
        const QString path = dialogs_.openFileName(this, {reportFileFilter()});
        if (path.isEmpty())
            return;
        // If loading throws, neither this nor the clearing below runs, so the shown report and its
        // save formats stay as they were.
        setReportLayout(loadReportFile(path));
        // The further formats write the tables the window was opened with, not a loaded report.
        saveFormats_.clear();
    });
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The window manager draws its frame some time after the window is shown: the first
    // placement is made again once the frame is there, or after a while without one (no
    // window manager, no frame).
    if (!placedShown_ && !event->spontaneous()) {
        placedShown_ = true;
        auto *waiting = new QTimer(this);
        waiting->setInterval(20);
        shownAt_.start();
        connect(waiting, &QTimer::timeout, this, [this, waiting] {
            // Polled every 20 ms: a frame appearing after about 60 ms ends the wait on the third
            // tick, and with no frame the wait ends after two seconds.
            const bool decorated = windowHandle() && !windowHandle()->frameMargins().isNull();
            if (!decorated && shownAt_.elapsed() < 2000)
                return;
            framed_ = true;
            waiting->stop();
            // deleteLater, because this runs inside the timer's own timeout.
            waiting->deleteLater();
            placeOnScreen(parentWidget());
        });
        waiting->start();
    }
}

void PreviewWindow::closeEvent(QCloseEvent *event)
{
    // The base class accepts the event unless something has ignored it, and closed is emitted only
    // for an accepted close.
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void showUntilClosed(PreviewWindow *window)
{
    // The nested loop keeps other windows working while the call waits. Quitting on destroyed as
    // well stops the loop from waiting forever for a window deleted before it was closed.
    QEventLoop loop;
    QObject::connect(window, &PreviewWindow::closed, &loop, &QEventLoop::quit);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    loop.exec();
}

void preview(const Layout &layout, QWidget *parent)
{
    // The QPointer goes null if the window is destroyed during the loop, and deleting null does
    // nothing, so the window is never deleted twice.
    QPointer<PreviewWindow> window = new PreviewWindow(layout, parent);
    showUntilClosed(window);
    delete window.data();
}

} // namespace report
