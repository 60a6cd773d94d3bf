// The listed tables into SQLite from the window: «Перенести в базу SQLite…» in the list box's
// context menu, the save dialog's answer, the box after it, and Отмена in the progress window of
// a long move (the older file stays as it was, nothing is left beside it).
#include "transfertest.h"
#include "app/databasetransfer.h"
#include "app/zorviewform.h"

#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>

namespace {

// One number an SQL query gives, or -1.
long long queryNumber(const QString &database, const char *sql)
{
    sqlite3 *db = nullptr;
    long long value = -1;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

} // namespace

class TransferWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The listed tables, one of them not a table, into a new file; the box says what was moved.
    void listedTablesIntoSqlite()
    {
        Workspace workspace;
        workspace.put("dbase/cp866.dbf", "tree/cp866.dbf");
        workspace.put("dbase/deleted.dbf", "tree/deleted.dbf");
        workspace.put("paradox/alltypes.db", "tree/alltypes.db");
        workspace.put("paradox/alltypes.mb", "tree/alltypes.mb");
        ScriptedDialogs dialogs;
        TZORViewForm form(dialogs, {});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Nothing listed: the entry is there but cannot be chosen.
        QTimer::singleShot(0, [&] {
            QCOMPARE(form.PopupMenu1->actions().contains(form.Transfer1), true);
            QVERIFY(!form.Transfer1->isEnabled());
            form.PopupMenu1->close();
        });
        form.PopupMenu1->exec(form.ListBox1->mapToGlobal(QPoint(5, 5)));

        dialogs.folders << workspace.path("tree");
        form.AddFolder1->trigger();
        QCOMPARE(form.ListBox1->count(), 3);
        dialogs.messages.clear();
        dialogs.saveAs = workspace.path("stock.sqlite");
        QTimer::singleShot(0, [&] {
            QVERIFY(form.Transfer1->isEnabled());
            form.PopupMenu1->close();
        });
        form.PopupMenu1->exec(form.ListBox1->mapToGlobal(QPoint(5, 5)));
        form.Transfer1->trigger();

        QCOMPARE(dialogs.errors, QStringList());
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY2(dialogs.messages.first().startsWith(QStringLiteral("Перенесено в файл «%1», таблиц: 3 из 3, записей:")
                                                         .arg(dialogs.saveAs)),
                 qPrintable(dialogs.messages.first()));
        QCOMPARE(queryNumber(dialogs.saveAs, "SELECT count(*) FROM zorvik_tables"), 3);
        // deleted.dbf holds five records, two of them deleted.
        QCOMPARE(queryNumber(dialogs.saveAs, "SELECT count(*) FROM \"deleted\""), 3);
        QVERIFY(!QApplication::overrideCursor());
    }

    // Отмена in the progress window of a long move: the box says so, the older file is as it
    // was, and nothing is left beside it.
    void cancelLeavesTheOlderFile()
    {
        Workspace workspace;
        writeBigTable(workspace.path("tree/big.dbf"), 3000000);
        const QString target = workspace.path("old.sqlite");
        {
            QFile older(target);
            QVERIFY(older.open(QIODevice::WriteOnly));
        }
        const QByteArray before = contents(target);
        ScriptedDialogs dialogs;
        TZORViewForm form(dialogs, {});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        dialogs.folders << workspace.path("tree");
        form.AddFolder1->trigger();
        QCOMPARE(form.ListBox1->count(), 1);
        dialogs.saveAs = target;

        QVERIFY(triggerAndCancel(form.Transfer1));
        QCOMPARE(dialogs.errors, QStringList());
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages.first(), QStringLiteral("Перенос отменён. Файл «%1» остался как был.").arg(target));
        QCOMPARE(contents(target), before);
        QCOMPARE(QDir(workspace.path(".")).entryList({"old.sqlite*"}, QDir::Files | QDir::Hidden), QStringList{"old.sqlite"});
        QVERIFY(!QApplication::overrideCursor());
    }

    // The box names the file or the database as given, a '%' in the name included.
    void summaryNamesTheTargetAsGiven()
    {
        dbexport::Result result;
        dbexport::TableResult table;
        table.path = "/data/a.dbf";
        table.table = "a";
        table.loaded = true;
        table.records = 7;
        result.tables.push_back(table);
        QCOMPARE(app::transferSummary(QStringLiteral("/data/100%1 %2.sqlite"), result).section(u'\n', 0, 0),
                 QStringLiteral("Перенесено в файл «/data/100%1 %2.sqlite», таблиц: 1 из 1, записей: 7."));
        app::PostgresConnection connection;
        connection.database = QStringLiteral("склад%3");
        connection.password = QStringLiteral("secret");
        QCOMPARE(app::transferSummary(connection, result).section(u'\n', 0, 0),
                 QStringLiteral("Перенесено в базу PostgreSQL «склад%3», схему «public», таблиц: 1 из 1, записей: 7."));
    }
};

QTEST_MAIN(TransferWindowTest)
#include "test_transfer.moc"
