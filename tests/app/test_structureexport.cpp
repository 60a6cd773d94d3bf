// zorvik --export without a window and without Qt Gui: this test links Qt Core alone and runs
// under a QCoreApplication, as the export does. With a Data/ folder the catalogue is filled as
// Do it fills it; a table that cannot be read is documented with its error and the export goes on.
#include "shippedcatalogue.h"
#include "app/structureexport.h"
#include "tables/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

class StructureExportTest : public QObject {
    Q_OBJECT
private slots:
    void withAndWithoutTheCatalogue_data()
    {
        QTest::addColumn<bool>("catalogue");
        QTest::newRow("Data/ below the current folder") << true;
        QTest::newRow("no Data/") << false;
    }
    void withAndWithoutTheCatalogue()
    {
        QFETCH(bool, catalogue);
        // In a fresh working folder of its own.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString back = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const auto restore = qScopeGuard([&back] { QDir::setCurrent(back); });
        if (catalogue) {
            QDir().mkpath(QStringLiteral("Data"));
            for (const QString &file : catalogueFiles)
                QVERIFY(QFile::copy(shippedCatalogue() + file, QStringLiteral("Data/") + file));
        }
        QString messages;
        QTextStream errors(&messages);
        const QStringList files{QStringLiteral(ZORVIK_FIXTURES "/dbase/cp866.dbf"), QStringLiteral("gone.dbf"),
                                QStringLiteral(ZORVIK_FIXTURES "/paradox/cyr1251.db")};

        QCOMPARE(app::exportStructure(QStringLiteral("out.json"), files, {}, errors), 1);
        errors.flush();
        QVERIFY2(messages.contains(QStringLiteral("gone.dbf»: не удаётся открыть: файл не найден")), qPrintable(messages));
        QFile out(QStringLiteral("out.json"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QJsonArray tables = QJsonDocument::fromJson(out.readAll()).object()[QStringLiteral("tables")].toArray();
        QCOMPARE(tables.size(), 3);
        const int numbers[] = {1, 0, 2};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(tables[i].toObject()[QStringLiteral("number")].toInt(), numbers[i]);

        if (catalogue) {
            tables::Table MainData;
            MainData.DatabaseName = "Data/";
            MainData.TableName = "ZORMain.dbf";
            MainData.Open();
            QStringList names;
            for (MainData.First(); !MainData.Eof(); MainData.Next())
                names << QString::fromStdString(MainData.fieldAsString("ZORTBLNAME"));
            QCOMPARE(names, (QStringList{QStringLiteral("cp866.dbf"), QStringLiteral("cyr1251.db")}));
        } else {
            QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("out.json")});
        }
    }

    // A table's findings are named after it, each as a clause after the file's name, as a
    // reader's warning is; the file name and the words are the finding's own, not a sentence
    // with its first letter lowered.
    void findingsAfterTheFileName()
    {
        QTemporaryDir dir; // the working folder too: no Data/ there, no catalogue
        QVERIFY(dir.isValid());
        const QString back = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const auto restore = qScopeGuard([&back] { QDir::setCurrent(back); });
        const QString table = dir.filePath(QStringLiteral("no_fields.dbf"));
        QVERIFY(QFile::copy(QStringLiteral(ZORVIK_FIXTURES "/dbase/no_fields.dbf"), table));
        QString messages;
        QTextStream errors(&messages);
        QCOMPARE(app::exportStructure(dir.filePath(QStringLiteral("out.md")), {table}, {}, errors), 1);
        errors.flush();
        QCOMPARE(messages, QStringLiteral("Файл «%1»: в таблице нет ни одного поля.\n").arg(table));
    }
};

QTEST_GUILESS_MAIN(StructureExportTest)
#include "test_structureexport.moc"
