// The headless export: the start-up and Do it without a window. This test links no widgets and
// runs under a QGuiApplication, as `zorvik --pdf` does.
#include "shippedcatalogue.h"
#include "app/pdfexport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class HeadlessTest : public QObject {
    Q_OBJECT
private slots:
    // Each test in a fresh working folder of its own.
    void init()
    {
        // Each test gets a new temporary folder; unique_ptr lets cleanup destroy it on demand.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QDir::setCurrent(dir_->path());
    }

    void exportsTheReportOfThePickedTables()
    {
        copyCatalogue();
        QString messages;
        QTextStream errors(&messages);
        const QString table = QStringLiteral(ZORVIK_FIXTURES "/dbase/cp866.dbf");

        // Returns 0 and writes nothing to the error stream when the catalogue and the table are
        // both readable.
        QCOMPARE(app::exportPdf(QStringLiteral("out.pdf"), {table}, errors), 0);
        QCOMPARE(messages, QString());
        QFile pdf(QStringLiteral("out.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // Checks only the PDF header magic, not the content.
        QVERIFY(pdf.readAll().startsWith("%PDF-"));
    }

    void aTableThatCannotBeReadFailsWithItsMessage()
    {
        copyCatalogue();
        QString messages;
        QTextStream errors(&messages);

        // A missing table gives a nonzero result and a message naming it that ends with a full
        // stop. No output file is left behind.
        QVERIFY(app::exportPdf(QStringLiteral("bad.pdf"), {QStringLiteral("gone.dbf")}, errors) != 0);
        QVERIFY(messages.contains(QStringLiteral("gone.dbf")));
        QVERIFY(messages.trimmed().endsWith(u'.'));
        QVERIFY(!QFile::exists(QStringLiteral("bad.pdf")));
    }

    void withoutTheCatalogueBothMessagesAndAFailure()
    {
        QString messages;
        QTextStream errors(&messages);

        // Without Data/, each missing catalogue table gets its own line, ZORMain before ZORDet,
        // and the export fails.
        QVERIFY(app::exportPdf(QStringLiteral("e.pdf"), {}, errors) != 0);
        QCOMPARE(messages, QStringLiteral("Не могу открыть файл ZORMain.dbf из поддиректории Data\\\n"
                                          "Не могу открыть файл ZORDet.dbf из поддиректории Data\\\n"));
    }

    void cleanup()
    {
        // Leaves the temporary folder before destroying it, so it is no longer the current one
        // when it is removed.
        QDir::setCurrent(QDir::tempPath());
        dir_.reset();
    }

private:
    // Copies the shipped catalogue into Data/ and gives the owner write permission on each copy.
    static void copyCatalogue()
    {
        QDir().mkpath(QStringLiteral("Data"));
        for (const char *file : {"ZORMain.dbf", "ZORMAIN.MDX", "ZORDet.dbf", "ZORDET.MDX"}) {
            const QString target = QStringLiteral("Data/") + QLatin1String(file);
            QVERIFY(QFile::copy(shippedCatalogue() + QLatin1String(file), target));
            QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
        }
    }

    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_MAIN(HeadlessTest)
#include "test_headless.moc"
