// Where the report preview opens, on a real X server with a window manager that decorates the
// windows (run by with_window_manager.sh): Do it through the real preview window, its frame
// measured as the window manager drew it.
#include "shippedcatalogue.h"
#include "app/dialogs.h"
#include "app/zorviewform.h"
#include "report/previewwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Waits until the window manager has framed `window` and it has stopped moving for a while.
bool settled(QWidget *window)
{
    if (!QTest::qWaitFor([window] { return window->isVisible() && !window->windowHandle()->frameMargins().isNull(); }, 5000))
        return false;
    QRect last;
    for (int still = 0, i = 0; i < 100; ++i) {
        QTest::qWait(50);
        const QRect now = window->frameGeometry();
        still = now == last ? still + 1 : 0;
        last = now;
        if (still == 6)
            return true;
    }
    return false;
}

} // namespace

class PlacementTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server with a window manager (with_window_manager.sh)");
        QDir::setCurrent(dir_.path());
        QDir().mkpath("Data");
        for (const QString &file : catalogueFiles) {
            QVERIFY(QFile::copy(shippedCatalogue() + file, "Data/" + file));
            QFile::setPermissions("Data/" + file, QFile::permissions("Data/" + file) | QFile::WriteOwner);
        }
        QVERIFY(QFile::copy(QStringLiteral(ZORVIK_FIXTURES "/dbase/cp866.dbf"), "cp866.dbf"));
    }

    // The whole frame, title bar included, inside the screen's available area; beside the main
    // window where the screen has room for the page there, else centred over it.
    void previewFitsTheScreen_data()
    {
        QTest::addColumn<QPoint>("mainAt");
        QTest::addColumn<bool>("beside");
        QTest::newRow("main window where it was designed") << QPoint(248, 137) << true;
        QTest::newRow("main window at the right edge") << QPoint(880, 300) << true;
        QTest::newRow("main window in the middle") << QPoint(450, 137) << false;
    }

    void previewFitsTheScreen()
    {
        QFETCH(QPoint, mainAt);
        QFETCH(bool, beside);
        app::QtDialogs dialogs;
        TZORViewForm form(dialogs, {dir_.filePath("cp866.dbf")});
        form.move(mainAt);
        form.show();
        QVERIFY(settled(&form));
        const QRect area = form.screen()->availableGeometry();
        const QRect main = form.frameGeometry();

        QRect frame, client;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            report::PreviewWindow *preview = nullptr;
            (void)QTest::qWaitFor([&] {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (auto *p = qobject_cast<report::PreviewWindow *>(top); p && p->isVisible())
                        preview = p;
                return preview != nullptr;
            }, 5000);
            if (!preview)
                return;
            seen = settled(preview);
            frame = preview->frameGeometry();
            client = preview->geometry();
            preview->close();
        });
        form.Button3->click();

        QVERIFY(seen);
        QVERIFY2(client.top() > frame.top(), qPrintable(text(frame) + " / " + text(client)));    // a title bar
        QVERIFY2(area.contains(frame), qPrintable(text(frame) + " in " + text(area)));
        QVERIFY2(frame.height() >= area.height() - 2, qPrintable(text(frame)));
        if (beside) {
            QVERIFY2(!frame.intersects(main), qPrintable(text(frame) + " over " + text(main)));
        } else {
            QVERIFY2(qAbs(frame.center().x() - area.center().x()) <= 1, qPrintable(text(frame)));
        }
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(PlacementTest)
#include "test_placement.moc"
