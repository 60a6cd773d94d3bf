// The listed tables into PostgreSQL from the window: «Перенести в базу PostgreSQL…» in the list
// box's context menu, the connection dialog's answer, the box after it, a connection that fails,
// tables already there, and Отмена in the progress window (the database stays as it was). Runs
// against the server the test run starts (ZORVIK_PG_HOST, its socket folder); each test loads
// into a schema of its own and reads what arrived through a libpq connection of its own. The
// connection dialog itself is tested as the widget and through QtDialogs' real exec().
#include "transfertest.h"
#include "app/postgresdialog.h"
#include "app/zorviewform.h"

#include <libpq-fe.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <map>

namespace {

QString host()
{
    return qEnvironmentVariable("ZORVIK_PG_HOST");
}

// The test's own connection to the test server's postgres database.
class Sql {
public:
    Sql()
        : conn_(PQconnectdb(("host='" + host().toStdString() + "' dbname=postgres user=postgres").c_str()))
    {
        PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
    }
    ~Sql() { PQfinish(conn_); }
    bool ok() const { return PQstatus(conn_) == CONNECTION_OK; }

    // The first value of the first row: "" for none, "NULL" for a null, "ERROR: ..." on failure.
    QString value(const QString &sql)
    {
        PGresult *r = PQexec(conn_, sql.toUtf8().constData());
        QString out;
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            out = QStringLiteral("ERROR: ") + QString::fromUtf8(PQresultErrorMessage(r));
        else if (status == PGRES_TUPLES_OK && PQntuples(r) > 0)
            out = PQgetisnull(r, 0, 0) ? QStringLiteral("NULL") : QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
        return out;
    }

private:
    PGconn *conn_;
};

// A schema of the test's own, made anew, named after the test function.
QString freshSchema(Sql &sql)
{
    const QString schema = QStringLiteral("win_") + QString::fromLatin1(QTest::currentTestFunction()).toLower();
    sql.value(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE").arg(schema));
    sql.value(QStringLiteral("CREATE SCHEMA \"%1\"").arg(schema));
    return schema;
}

app::PostgresConnection connectionTo(const QString &schema)
{
    app::PostgresConnection c;
    c.host = host();
    c.database = QStringLiteral("postgres");
    c.user = QStringLiteral("postgres");
    c.schema = schema;
    return c;
}

// Everything Qt logs while it lives.
class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text) { lines() << text; }
    QtMessageHandler previous_;
};

// Types `text` into `widget` a character at a time, as a keyboard of any layout would
// (QTest::keyClicks takes Latin-1 alone).
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

struct Window {
    ScriptedDialogs dialogs;
    TZORViewForm form{dialogs, {}};
    explicit Window(const Workspace &workspace)
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        dialogs.folders << workspace.path("tree");
        form.AddFolder1->trigger();
        dialogs.messages.clear();
    }
};

} // namespace

class PostgresTransferTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The dialog's own tests need no server.
        const QByteArray test = QTest::currentTestFunction();
        if (test == "dialogFieldsGiveTheConnection" || test == "qtDialogsRunTheDialog")
            return;
        if (host().isEmpty())
            QSKIP("ZORVIK_PG_HOST is not set: run through ctest, which starts the server");
        QVERIFY2(Sql().ok(), "the test server does not answer");
    }

    // The listed tables, a Paradox one among them, into a schema; the box says what was moved,
    // never the password, and the next dialog offers the same fields without it.
    void listedTablesIntoPostgres()
    {
        Workspace workspace;
        workspace.put("dbase/cp866.dbf", "tree/cp866.dbf");
        workspace.put("dbase/deleted.dbf", "tree/deleted.dbf");
        workspace.put("paradox/alltypes.db", "tree/alltypes.db");
        workspace.put("paradox/alltypes.mb", "tree/alltypes.mb");
        Sql sql;
        const QString schema = freshSchema(sql);
        ScriptedDialogs dialogs;
        TZORViewForm form(dialogs, {});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Nothing listed: the entry is there, below the SQLite one, but cannot be chosen.
        QTimer::singleShot(0, [&] {
            const QList<QAction *> actions = form.PopupMenu1->actions();
            QCOMPARE(actions.indexOf(form.Transfer2), actions.indexOf(form.Transfer1) + 1);
            QCOMPARE(form.Transfer2->text(), QStringLiteral("Перенести в базу PostgreSQL…"));
            QVERIFY(!form.Transfer2->isEnabled());
            form.PopupMenu1->close();
        });
        form.PopupMenu1->exec(form.ListBox1->mapToGlobal(QPoint(5, 5)));

        dialogs.folders << workspace.path("tree");
        form.AddFolder1->trigger();
        QCOMPARE(form.ListBox1->count(), 3);
        dialogs.messages.clear();
        QTimer::singleShot(0, [&] {
            QVERIFY(form.Transfer2->isEnabled());
            form.PopupMenu1->close();
        });
        form.PopupMenu1->exec(form.ListBox1->mapToGlobal(QPoint(5, 5)));

        const QString password = QStringLiteral("pw-Секрет-42");
        dialogs.connection = connectionTo(schema);
        dialogs.connection->password = password;
        LogCapture log;
        form.Transfer2->trigger();

        QCOMPARE(dialogs.offered.size(), 1);
        QCOMPARE(dialogs.offered.first().schema, QStringLiteral("public"));
        QCOMPARE(dialogs.errors, QStringList());
        QCOMPARE(dialogs.messages.size(), 1);
        const QString box = dialogs.messages.first();
        QVERIFY2(box.startsWith(QStringLiteral("Перенесено в базу PostgreSQL «postgres», схему «%1», таблиц: 3 из 3, "
                                               "записей: 9.")
                                    .arg(schema)),
                 qPrintable(box));
        QVERIFY(!box.contains(password));
        for (const QString &line : LogCapture::lines())
            QVERIFY2(!line.contains(password), qPrintable(line));

        QCOMPARE(sql.value(QStringLiteral("SELECT count(*) FROM \"%1\".zorvik_tables").arg(schema)), QStringLiteral("3"));
        // deleted.dbf holds five records, two of them deleted; cp866.dbf's text arrives decoded.
        QCOMPARE(sql.value(QStringLiteral("SELECT count(*) FROM \"%1\".\"deleted\"").arg(schema)), QStringLiteral("3"));
        QCOMPARE(sql.value(QStringLiteral("SELECT string_agg(t::text, '|' ORDER BY t::text) FROM \"%1\".\"cp866\" t")
                               .arg(schema)),
                 QStringLiteral("(\"ЁЖИК ёжик Ъъ\",Ярославль,3)|(\"Иванов Иван\",Москва,1)|(\"Пётр Щукин\",Санкт-Петербург,2)"));
        QVERIFY(!QApplication::overrideCursor());

        // Again: the dialog offers what was typed, but not the password.
        dialogs.connection.reset();
        form.Transfer2->trigger();
        QCOMPARE(dialogs.offered.size(), 2);
        const app::PostgresConnection again = dialogs.offered.last();
        QCOMPARE(again.host, host());
        QCOMPARE(again.schema, schema);
        QCOMPARE(again.password, QString());
        QCOMPARE(dialogs.messages.size(), 1);
    }

    // Tables of the same names already there: without the check box nothing is written and the
    // box names them and the check box; with it they are made again.
    void clashNamesTablesUntilReplaced()
    {
        Workspace workspace;
        workspace.put("dbase/cp866.dbf", "tree/cp866.dbf");
        workspace.put("dbase/deleted.dbf", "tree/deleted.dbf");
        Sql sql;
        const QString schema = freshSchema(sql);
        sql.value(QStringLiteral("CREATE TABLE \"%1\".\"deleted\" (kept text); INSERT INTO \"%1\".\"deleted\" VALUES ('ours')")
                      .arg(schema));
        Window window(workspace);
        window.dialogs.connection = connectionTo(schema);
        window.form.Transfer2->trigger();

        QCOMPARE(window.dialogs.messages, QStringList());
        QCOMPARE(window.dialogs.errors.size(), 1);
        const QString box = window.dialogs.errors.first();
        QVERIFY2(box.contains(QStringLiteral("«deleted»")) && !box.contains(QStringLiteral("cp866")), qPrintable(box));
        QVERIFY2(box.contains(QStringLiteral("отметьте «Заменить таблицы с теми же именами»")), qPrintable(box));
        QCOMPARE(sql.value(QStringLiteral("SELECT string_agg(kept, ',') FROM \"%1\".\"deleted\"").arg(schema)),
                 QStringLiteral("ours"));
        QCOMPARE(sql.value(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = '%1'").arg(schema)),
                 QStringLiteral("1"));

        window.dialogs.connection->replace = true;
        window.form.Transfer2->trigger();
        QCOMPARE(window.dialogs.errors.size(), 1);
        QCOMPARE(window.dialogs.messages.size(), 1);
        QVERIFY2(window.dialogs.messages.first().contains(QStringLiteral("таблиц: 2 из 2")),
                 qPrintable(window.dialogs.messages.first()));
        QCOMPARE(sql.value(QStringLiteral("SELECT count(*) FROM \"%1\".\"deleted\"").arg(schema)), QStringLiteral("3"));
    }

    // A connection that fails: the error box with the target's sentence, nothing else shown, the
    // password nowhere in it.
    void connectionFails_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("no server in the folder") << QStringLiteral("none") << QStringLiteral("postgres")
                                                << QStringLiteral("public")
                                                << QStringLiteral("Не удалось подключиться к серверу PostgreSQL: ");
        QTest::newRow("no such database") << QString() << QStringLiteral("zorvik_no_such_base")
                                          << QStringLiteral("public")
                                          << QStringLiteral("На сервере PostgreSQL нет такой базы данных: ");
        QTest::newRow("no such schema") << QString() << QStringLiteral("postgres") << QStringLiteral("win_no_such")
                                        << QStringLiteral("В базе PostgreSQL нет схемы «win_no_such»");
    }
    void connectionFails()
    {
        QFETCH(QString, server);
        QFETCH(QString, database);
        QFETCH(QString, schema);
        QFETCH(QString, sentence);
        Workspace workspace;
        workspace.put("dbase/deleted.dbf", "tree/deleted.dbf");
        QTemporaryDir empty;   // a socket folder with no server in it
        Window window(workspace);
        app::PostgresConnection c = connectionTo(schema);
        if (server == u"none")
            c.host = empty.path();
        c.database = database;
        c.password = QStringLiteral("pw-never-shown");
        window.dialogs.connection = c;
        LogCapture log;
        window.form.Transfer2->trigger();

        QCOMPARE(window.dialogs.messages, QStringList());
        QCOMPARE(window.dialogs.errors.size(), 1);
        const QString box = window.dialogs.errors.first();
        QVERIFY2(box.startsWith(sentence), qPrintable(box));
        QVERIFY(!box.contains(c.password));
        for (const QString &line : LogCapture::lines())
            QVERIFY2(!line.contains(c.password), qPrintable(line));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Отмена in the progress window while a big table loads over an older one of its name: the
    // box says so, and the database is as it was (the older table and its rows, none of ours).
    void cancelLeavesTheDatabase()
    {
        Workspace workspace;
        writeBigTable(workspace.path("tree/big.dbf"), 3000000);
        Sql sql;
        const QString schema = freshSchema(sql);
        sql.value(QStringLiteral("CREATE TABLE \"%1\".\"big\" (kept text); INSERT INTO \"%1\".\"big\" VALUES ('a'), ('b')")
                      .arg(schema));
        Window window(workspace);
        QCOMPARE(window.form.ListBox1->count(), 1);
        window.dialogs.connection = connectionTo(schema);
        window.dialogs.connection->replace = true;

        QVERIFY(triggerAndCancel(window.form.Transfer2));
        QCOMPARE(window.dialogs.errors, QStringList());
        QCOMPARE(window.dialogs.messages,
                 QStringList{QStringLiteral("Перенос отменён. База PostgreSQL осталась как была.")});
        QCOMPARE(sql.value(QStringLiteral("SELECT string_agg(kept, ',' ORDER BY kept) FROM \"%1\".\"big\"").arg(schema)),
                 QStringLiteral("a,b"));
        QCOMPARE(sql.value(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = '%1'").arg(schema)),
                 QStringLiteral("1"));
        QVERIFY(!QApplication::overrideCursor());
    }

    // The dialog as a user fills it: typed fields, the check box, Перенести. The connection
    // string quotes what libpq would misread and leaves the password out; the one the
    // connection is made with gives libpq every field back as typed.
    void dialogFieldsGiveTheConnection()
    {
        LogCapture log;
        app::PostgresDialog dialog({});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.schema->text(), QStringLiteral("public"));
        QCOMPARE(dialog.password->echoMode(), QLineEdit::Password);
        QVERIFY(!dialog.replace->isChecked());

        const QString password = QStringLiteral("pa ss'w\\ord=Ключ");
        typeText(dialog.host, QStringLiteral("/run/my sockets"));
        typeText(dialog.port, QStringLiteral("54x33"));   // the port takes digits alone
        typeText(dialog.database, QStringLiteral("склад 'old'"));
        typeText(dialog.user, QStringLiteral("o'brien"));
        typeText(dialog.password, password);
        QPushButton *ok = dialog.buttons->button(QDialogButtonBox::Ok);
        dialog.schema->clear();
        QVERIFY(!ok->isEnabled());
        typeText(dialog.schema, QStringLiteral("архив"));
        QVERIFY(ok->isEnabled());
        QTest::mouseClick(dialog.replace, Qt::LeftButton, {}, QPoint(4, dialog.replace->height() / 2));
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const app::PostgresConnection c = dialog.connection();
        QCOMPARE(c.schema, QStringLiteral("архив"));
        QVERIFY(c.replace);
        QCOMPARE(c.conninfo(),
                 QStringLiteral("host='/run/my sockets' port='5433' dbname='склад \\'old\\'' user='o\\'brien'"));
        QVERIFY(!c.description().contains(password));

        // What libpq makes of the string the connection is made with.
        char *problem = nullptr;
        PQconninfoOption *options = PQconninfoParse(c.connectionString().toUtf8().constData(), &problem);
        QVERIFY2(options, problem);
        std::map<QString, QString> parsed;
        for (PQconninfoOption *o = options; o->keyword; ++o)
            if (o->val)
                parsed[QString::fromUtf8(o->keyword)] = QString::fromUtf8(o->val);
        PQconninfoFree(options);
        const std::map<QString, QString> typed{{"host", "/run/my sockets"}, {"port", "5433"},
                                               {"dbname", "склад 'old'"}, {"user", "o'brien"},
                                               {"password", password}};
        QCOMPARE(parsed, typed);

        QCOMPARE(c.remembered().password, QString());
        for (const QString &line : LogCapture::lines())
            QVERIFY2(!line.contains(password), qPrintable(line));
    }

    // The real dialog through QtDialogs: it opens with the last fields but no password, and its
    // Отмена gives nothing.
    void qtDialogsRunTheDialog()
    {
        app::QtDialogs dialogs;
        app::PostgresConnection last = connectionTo(QStringLiteral("stock"));
        last.host = QStringLiteral("/run/postgresql");
        last.password = QStringLiteral("not shown again");
        last = last.remembered();
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<app::PostgresDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // A check that fails still ends the dialog's exec().
            const auto close = qScopeGuard([dialog] {
                if (dialog->isVisible())
                    dialog->reject();
            });
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            QCOMPARE(dialog->host->text(), QStringLiteral("/run/postgresql"));
            QCOMPARE(dialog->schema->text(), QStringLiteral("stock"));
            QCOMPARE(dialog->password->text(), QString());
            QCOMPARE(QApplication::focusWidget(), dialog->password);
            QTest::keyClicks(dialog->password, QStringLiteral("typed"));
            answered = true;
            QTest::keyClick(dialog->password, Qt::Key_Return);
        });
        const std::optional<app::PostgresConnection> chosen = dialogs.postgresConnection(nullptr, last);
        QVERIFY(answered);
        QVERIFY(chosen);
        QCOMPARE(chosen->password, QStringLiteral("typed"));
        QCOMPARE(chosen->conninfo(), last.conninfo());

        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<app::PostgresDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QVERIFY(!dialogs.postgresConnection(nullptr, last));
    }
};

QTEST_MAIN(PostgresTransferTest)
#include "test_pgtransfer.moc"
