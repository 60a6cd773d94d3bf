// The pieces around the window: the command line, the error text, the build's progress window.
#include "app/buildprogress.h"
#include "app/commandline.h"
#include "app/dialogs.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <stdexcept>

using app::CommandLine;

// Registers the enum with Qt's meta-type system so that QTest::addColumn and QFETCH can hold a
// CommandLine::Action in the test data table; without it the data-driven test below does not
// compile.
Q_DECLARE_METATYPE(app::CommandLine::Action)

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    // The rows show how arguments are read. File arguments keep their order and their duplicates.
    // An argument beginning with a dash that is not a known option counts as a file. Each option
    // that needs a value makes the row Invalid when that value is missing or empty.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QStringList>("files");

        QTest::newRow("no arguments") << QStringList{} << CommandLine::Run << QStringList{};
        QTest::newRow("files in order") << QStringList{"/d/b.dbf", "a.db", "/d/b.dbf"} << CommandLine::Run
                                        << QStringList{"/d/b.dbf", "a.db", "/d/b.dbf"};
        QTest::newRow("--help") << QStringList{"a.dbf", "--help"} << CommandLine::Help << QStringList{};
        QTest::newRow("-h") << QStringList{"-h"} << CommandLine::Help << QStringList{};
        QTest::newRow("--version") << QStringList{"--version", "-h"} << CommandLine::Version << QStringList{};
        QTest::newRow("after -- everything is a file") << QStringList{"--", "--help", "-v"} << CommandLine::Run
                                                       << QStringList{"--help", "-v"};
        QTest::newRow("an unknown option is a file") << QStringList{"-x.dbf"} << CommandLine::Run << QStringList{"-x.dbf"};
        // "o.sqlite" is taken as the --sqlite target and --replace takes no value, so only "d/"
        // and "a.db" remain as files.
        QTest::newRow("--sqlite") << QStringList{"--sqlite", "o.sqlite", "--replace", "d/", "a.db"}
                                  << CommandLine::ExportDatabase << QStringList{"d/", "a.db"};
        // "dbname=x" is consumed as the --postgres target and "s" as the schema name, leaving the
        // single table "a.db".
        QTest::newRow("--postgres") << QStringList{"--postgres", "dbname=x", "--schema", "s", "a.db"}
                                    << CommandLine::ExportDatabase << QStringList{"a.db"};
        QTest::newRow("--sql") << QStringList{"--sql", "o.sql", "a.db"} << CommandLine::ExportDatabase
                               << QStringList{"a.db"};
        // A database export with no tables to move is Invalid even though its target is given.
        QTest::newRow("--sqlite without tables") << QStringList{"--sqlite", "o.sqlite"} << CommandLine::Invalid
                                                 << QStringList{};
        QTest::newRow("--sqlite without its file") << QStringList{"--sqlite"} << CommandLine::Invalid << QStringList{};
        // Here --schema is the last argument, so nothing follows it to serve as its name.
        QTest::newRow("--schema without its name") << QStringList{"--sql", "o.sql", "a.db", "--schema"}
                                                   << CommandLine::Invalid << QStringList{};
        QTest::newRow("--pdf without its file") << QStringList{"a.dbf", "--pdf"} << CommandLine::Invalid << QStringList{};
        QTest::newRow("--csv with an empty file") << QStringList{"--csv", "", "a.dbf"} << CommandLine::Invalid
                                                  << QStringList{};
        QTest::newRow("--export without its file") << QStringList{"a.dbf", "--export"} << CommandLine::Invalid
                                                   << QStringList{};
    }

    // The files are compared only for Run and ExportDatabase. For Help, Version and Invalid the
    // expected list is empty and goes unchecked.
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QStringList, files);
        const CommandLine line = app::parseCommandLine(arguments);
        QCOMPARE(line.action, action);
        if (action == CommandLine::Run || action == CommandLine::ExportDatabase)
            QCOMPARE(line.files, files);
    }

    // The database export's options: which target, its name, the schema and --replace.
    void databaseOptions()
    {
        // The schema comes back as "public" even for an SQLite target, where no --schema was
        // given.
        const CommandLine sqlite = app::parseCommandLine({"--sqlite", "o.sqlite", "--replace", "a.db"});
        QCOMPARE(sqlite.database, CommandLine::Sqlite);
        QCOMPARE(sqlite.databaseTarget, QStringLiteral("o.sqlite"));
        QVERIFY(sqlite.replace);
        QCOMPARE(sqlite.schema, QStringLiteral("public"));
        // Here --schema comes before --postgres, and --replace is absent, so replace must stay
        // false.
        const CommandLine pg = app::parseCommandLine({"--schema", "stock", "--postgres", "dbname=x", "a.db"});
        QCOMPARE(pg.database, CommandLine::Postgres);
        QCOMPARE(pg.databaseTarget, QStringLiteral("dbname=x"));
        QCOMPARE(pg.schema, QStringLiteral("stock"));
        QVERIFY(!pg.replace);
        QCOMPARE(app::parseCommandLine({"--sql", "o.sql", "a.db"}).database, CommandLine::Script);
    }

    // "--open" marks the files as handed over by the desktop; without it they are plain
    // command-line files. It is an option only before "--".
    void openOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QStringList>("files");

        QTest::newRow("plain files") << QStringList{"/d/a.dbf"} << false << QStringList{"/d/a.dbf"};
        QTest::newRow("--open before the files") << QStringList{"--open", "/d/a.dbf", "/e/b.db"} << true
                                                 << QStringList{"/d/a.dbf", "/e/b.db"};
        QTest::newRow("--open after them") << QStringList{"/d/a.dbf", "--open"} << true << QStringList{"/d/a.dbf"};
        QTest::newRow("--open alone") << QStringList{"--open"} << true << QStringList{};
        // After "--", "--open" is an ordinary file name and does not set the flag.
        QTest::newRow("--open after -- is a file") << QStringList{"--", "--open"} << false << QStringList{"--open"};
    }

    // Every row parses to Run, so the action is checked along with the flag and the files.
    void openOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, open);
        QFETCH(QStringList, files);
        const CommandLine line = app::parseCommandLine(arguments);
        QCOMPARE(line.action, CommandLine::Run);
        QCOMPARE(line.open, open);
        QCOMPARE(line.files, files);
    }

    // --help names every option the command line takes in its usage lines and gives each a line
    // of its own, all in one layout: the option two blanks in, its description from one column
    // on, continuation lines indented to that column.
    void helpListsEveryOption()
    {
        const QStringList lines = app::helpText().split(u'\n');
        const QStringList options{"--pdf", "--export", "--csv", "--sqlite", "--postgres", "--sql", "--schema", "--replace",
                                  "--codepage", "--open", "-h, --help", "-v, --version", "--"};
        QString usage;
        // The usage block is collected as the "Использование:" line plus the indented lines after
        // it that are not option lines. Collection stops at the first line that fits neither case.
        for (const QString &line : lines)
            if (line.startsWith(QStringLiteral("Использование:")) || (!usage.isEmpty() && line.startsWith(u' ') && !line.trimmed().startsWith(u'-')))
                usage += line;
            else if (!usage.isEmpty())
                break;
        // "--" is left out here because every other option name already contains it, so the check
        // would always pass.
        for (const char *option : {"--pdf", "--export", "--csv", "--sqlite", "--postgres", "--sql", "--schema", "--replace",
                                   "--codepage", "--open", "--help", "--version"})
            QVERIFY2(usage.contains(QLatin1String(option)), option);

        // An option line is two blanks, then the option text starting with a dash (matched
        // lazily), then at least two blanks, then the description. capturedStart(2) is the column
        // where the description begins.
        static const QRegularExpression optionLine(QStringLiteral("^  (-\\S.*?)  +(\\S.*)$"));
        QSet<QString> listed;
        int column = -1;
        for (const QString &line : lines) {
            const QRegularExpressionMatch m = optionLine.match(line);
            // Only lines starting "  -" are checked; any such line that fails the pattern fails
            // the test.
            if (!line.startsWith(QStringLiteral("  -")))
                continue;
            QVERIFY2(m.hasMatch(), qPrintable(line));
            // The first word, with its comma removed, is recorded. For example, "-h, --help" gives
            // "-h", and the next line then adds the second word, "--help".
            listed << m.captured(1).section(u' ', 0, 0).remove(u',');
            if (m.captured(1).startsWith(QStringLiteral("-h,")) || m.captured(1).startsWith(QStringLiteral("-v,")))
                listed << m.captured(1).section(u' ', 1, 1);
            // The first option line fixes the description column, and every later option line must
            // match it.
            if (column < 0)
                column = int(m.capturedStart(2));
            QVERIFY2(m.capturedStart(2) == column, qPrintable(line));
        }
        // Taking the part after the last comma reduces "-v, --version" to "--version". Entries
        // without a comma, such as "--", are checked as they stand.
        for (const QString &option : options)
            QVERIFY2(listed.contains(option.section(u',', -1).trimmed()), qPrintable(option));
        // Continuation lines of an option's description start at its column.
        bool inOptions = false;
        // An indented line that follows an option line counts as a continuation until a blank line
        // ends the block. Its first non-blank character must sit at the description column.
        for (const QString &line : lines) {
            if (line.startsWith(QStringLiteral("  -"))) {
                inOptions = true;
                continue;
            }
            if (line.trimmed().isEmpty()) {
                inOptions = false;
                continue;
            }
            if (inOptions && line.startsWith(u' '))
                QVERIFY2(line.indexOf(QRegularExpression(QStringLiteral("\\S"))) == column, qPrintable(line));
        }
    }

    void errorText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        // errorText adds a full stop unless the message already ends in one. A question mark
        // therefore still gets a full stop appended, and an empty message stays empty.
        QTest::newRow("no full stop") << "Файл «A.DBF»: не найден" << "Файл «A.DBF»: не найден.";
        QTest::newRow("full stop kept") << "Таблица закрыта." << "Таблица закрыта.";
        QTest::newRow("ends in a number") << "Размер 1.5" << "Размер 1.5.";
        QTest::newRow("question mark") << "Что это?" << "Что это?.";
        QTest::newRow("empty") << "" << "";
    }

    void errorText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The message travels inside a std::runtime_error held by an exception_ptr, the same form
        // a caught exception would take.
        QCOMPARE(app::errorText(std::make_exception_ptr(std::runtime_error(message.toStdString()))), shown);
    }

    void errorTextOfAnUnknownException()
    {
        // An exception that is not a std::exception, here a thrown int, yields a fixed sentence.
        QCOMPARE(app::errorText(std::make_exception_ptr(42)), QStringLiteral("Непредвиденная ошибка."));
    }

    // A short build shows nothing; once the delay has passed, the table and the count.
    void buildProgress()
    {
        QWidget parent;
        // With a one-hour delay, the first call comes well before the window is due, so no window
        // exists yet.
        app::BuildProgress slow(&parent, std::chrono::hours(1));
        slow(0, 3, "A.DBF");
        QVERIFY(!slow.window());

        // A zero delay means the window may appear at once.
        app::BuildProgress shown(&parent, std::chrono::milliseconds(0));
        shown(0, 3, "A.DBF");
        // The label counts from one while the bar counts from zero. The call (1, 3, "Клиенты.dbf")
        // shows "Таблица 2 из 3", with a value of 1 and a maximum of 3.
        shown(1, 3, "Клиенты.dbf");
        QVERIFY(shown.window());
        QVERIFY(shown.window()->isVisible());
        QCOMPARE(shown.window()->labelText(), QStringLiteral("Таблица 2 из 3: Клиенты.dbf"));
        QCOMPARE(shown.window()->value(), 1);
        QCOMPARE(shown.window()->maximum(), 3);
    }
};

QTEST_MAIN(ShellTest)
#include "test_shell.moc"
