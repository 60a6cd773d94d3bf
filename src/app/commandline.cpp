/*
 * Turns the argument list into a CommandLine in one pass from left to right. Options that take a
 * value consume the next argument, flags set fields, and everything else becomes a table file
 * paired with the code page chosen by the most recent --codepage. A help or version request
 * returns at once, and a missing or bad value returns an Invalid line carrying a message. After
 * the pass, the database and CSV actions are checked against the number of files. helpText and
 * versionText give the fixed texts printed for Help and Version.
 */
#include "app/commandline.h"

#include "app/version.h"
#include "tables/codepagechoice.h"

namespace app {

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    // Cleared by "--"; from then on every argument, even "--pdf" or "-h", lands in files.
    bool options = true;
    // The code page given to each later file; it stays 0 until a --codepage sets it, so files
    // named before any --codepage get 0.
    int codePage = 0;
    // Marks the line Invalid with the message and returns a copy of it, so each branch can write
    // return invalid(...) and parsing stops at the first error.
    auto invalid = [&line](const QString &problem) {
        line.action = CommandLine::Invalid;
        line.problem = problem;
        return line;
    };
    // The option at `i` has no value after it.
    auto lacksValue = [&arguments](qsizetype i) { return i + 1 >= arguments.size() || arguments[i + 1].isEmpty(); };
    // Options that take a value advance i themselves (arguments[++i]), so the loop's own ++i then
    // steps past the value and it is never read as an option or a file.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (options && argument == u"--export") {
            // Only an absent or empty next argument counts as missing; a value that looks like an
            // option is taken as given, so "--export --open" exports to a file named "--open".
            if (lacksValue(i))
                return invalid(QStringLiteral("после --export нужно имя файла (.html, .md, .json или .csv)"));
            // Action options overwrite one another: "--pdf a.pdf --export b.json" ends as
            // ExportStructure, while pdf still holds a.pdf.
            line.action = CommandLine::ExportStructure;
            line.exportFile = arguments[++i];
        } else if (options && argument == u"--codepage") {
            if (lacksValue(i))
                return invalid(QStringLiteral("после --codepage нужна кодовая страница"));
            // The choice reaches only files named after it: "a.dbf --codepage 866 b.dbf" gives
            // a.dbf 0 and b.dbf the value parsed from 866.
            codePage = tables::codepage::parseChoice(arguments[++i].toStdString());
            // A negative result means the name was not recognised; arguments[i] is the value here,
            // because i was already advanced past the option.
            if (codePage < 0)
                return invalid(QStringLiteral("неизвестная кодовая страница «%1»; можно: auto, 866, 1251, koi8-r, "
                                              "437, 850, 852, 1250, 1252, utf-8").arg(arguments[i]));
        } else if (options && argument == u"--pdf") {
            if (lacksValue(i))
                return invalid(QStringLiteral("после --pdf нужно имя файла PDF"));
            line.action = CommandLine::ExportPdf;
            line.pdf = arguments[++i];
        } else if (options && argument == u"--csv") {
            if (lacksValue(i))
                return invalid(QStringLiteral("после --csv нужно имя файла CSV"));
            line.action = CommandLine::ExportCsv;
            line.csv = arguments[++i];
        } else if (options && (argument == u"--sqlite" || argument == u"--postgres" || argument == u"--sql")) {
            if (lacksValue(i))
                return invalid(argument == u"--postgres"
                                   ? QStringLiteral("после --postgres нужна строка подключения")
                                   : QStringLiteral("после %1 нужно имя файла").arg(argument));
            line.action = CommandLine::ExportDatabase;
            // Whichever of the three database options came last decides the kind, as for the other
            // actions.
            line.database = argument == u"--sqlite"     ? CommandLine::Sqlite
                            : argument == u"--postgres" ? CommandLine::Postgres
                                                        : CommandLine::Script;
            line.databaseTarget = arguments[++i];
        } else if (options && argument == u"--schema") {
            if (lacksValue(i))
                return invalid(QStringLiteral("после --schema нужно имя схемы"));
            // Recorded whatever the action is; nothing here rejects --schema given with --sqlite
            // or with no database option at all.
            line.schema = arguments[++i];
        } else if (options && argument == u"--replace") {
            // A flag with no value; giving it more than once changes nothing.
            line.replace = true;
        } else if (options && argument == u"--open") {
            line.open = true;
        } else if (options && argument == u"--") {
            // "--" itself is not kept as a file name.
            options = false;
        } else if (options && (argument == u"-h" || argument == u"--help" || argument == u"-?")) {
            // Returns at once, so the arguments after it are never looked at, not even to reject
            // them; an error earlier on the line has already returned, so "--codepage xyz -h" is
            // Invalid, not Help.
            line.action = CommandLine::Help;
            return line;
        } else if (options && (argument == u"-v" || argument == u"--version")) {
            line.action = CommandLine::Version;
            return line;
        } else {
            // Anything not matched, whether a table, a folder or an unknown option such as "-x",
            // becomes a file, and its code page is appended at the same time so files and
            // codePages always have the same length.
            line.files << argument;
            line.codePages << codePage;
        }
    }
    // Checked only after the loop, because the tables may be named before or after the database
    // option.
    if (line.action == CommandLine::ExportDatabase && line.files.isEmpty())
        return invalid(QStringLiteral("после %1 нужны таблицы или папки")
                           .arg(line.database == CommandLine::Sqlite     ? QStringLiteral("--sqlite ФАЙЛ")
                                : line.database == CommandLine::Postgres ? QStringLiteral("--postgres СТРОКА")
                                                                         : QStringLiteral("--sql ФАЙЛ")));
    // CSV needs exactly one table, so both none and two fail; unlike the checks above, this sets
    // the fields in place rather than calling invalid, with the same outcome.
    if (line.action == CommandLine::ExportCsv && line.files.size() != 1) {
        line.action = CommandLine::Invalid;
        line.problem = QStringLiteral("после --csv ФАЙЛ нужна ровно одна таблица");
    }
    // Run when no action option was given, an empty argument list included.
    return line;
}

// Every option has a line of its own, its description from the same column on.
QString helpText()
{
    // The Russian and English blocks describe the same usage and options; a change to an option
    // must be made in both and kept in step with the checks and messages of parseCommandLine.
    return QStringLiteral(
        "Использование: zorvik [--codepage КС] [--open] [таблица | папка ...]\n"
        "               zorvik --pdf ФАЙЛ [--codepage КС] [таблица | папка ...]\n"
        "               zorvik --export ФАЙЛ [--codepage КС] [таблица | папка ...]\n"
        "               zorvik --csv ФАЙЛ [--codepage КС] таблица\n"
        "               zorvik --sqlite ФАЙЛ [--replace] [--codepage КС] таблица | папка ...\n"
        "               zorvik --postgres СТРОКА [--schema СХЕМА] [--replace] [--codepage КС] таблица | папка ...\n"
        "               zorvik --sql ФАЙЛ [--schema СХЕМА] [--replace] [--codepage КС] таблица | папка ...\n"
        "               zorvik --help | --version\n"
        "Описывает структуру таблиц dBASE (.dbf) и Paradox (.db): для каждой выбранной таблицы\n"
        "её поля с типами и размерами, в виде отчёта для печати.\n"
        "\n"
        "Таблицы, названные в командной строке, попадают в список «Базы:»; ещё их можно\n"
        "добавить кнопкой «Добавить». «Делай!» строит описание, «Посмотреть» показывает\n"
        "записи выбранной таблицы. Папка вместо таблицы -- все таблицы в ней и во вложенных\n"
        "папках.\n"
        "\n"
        "Описание хранится в таблицах Data/ZORMain.dbf и Data/ZORDet.dbf (с индексами\n"
        "ZORMAIN.MDX и ZORDET.MDX) в текущем каталоге; они должны существовать до запуска.\n"
        "Они нужны окну и --pdf; --export и --csv работают в любом каталоге (--export\n"
        "заполняет описание, только если каталог Data есть).\n"
        "\n"
        "  --pdf ФАЙЛ          построить описание названных таблиц без окна и записать отчёт\n"
        "                      в ФАЙЛ (PDF); ошибки -- в стандартный поток ошибок, код\n"
        "                      выхода 0 при успехе, иначе не 0\n"
        "  --export ФАЙЛ       построить описание без окна и записать полную структуру\n"
        "                      таблиц в ФАЙЛ: .html, .md, .json или .csv (по расширению);\n"
        "                      таблица, которую не удалось прочитать, описывается с ошибкой;\n"
        "                      код выхода 0 -- все таблицы прочитаны без замечаний, 1 -- файл\n"
        "                      записан, но есть ошибки или замечания, 2 -- неверная команда\n"
        "                      или файл не записан\n"
        "  --csv ФАЙЛ ТАБЛИЦА  записать все записи таблицы (кроме удалённых) в ФАЙЛ CSV\n"
        "                      (UTF-8); каталог Data и экран не нужны; код выхода 0, 3 если\n"
        "                      не всё удалось прочитать, иначе 1\n"
        "  --sqlite ФАЙЛ       перенести таблицы в базу SQLite ФАЙЛ (новый файл заменяет старый\n"
        "                      целиком после проверки); каждое значение сверяется с таблицей;\n"
        "                      код выхода 0 -- всё перенесено и сверено, 1 -- перенесено, но\n"
        "                      есть непрочитанные таблицы или замечания, 2 -- ничего не перенесено\n"
        "  --postgres СТРОКА   то же в базу PostgreSQL (строка подключения libpq: URI или\n"
        "                      host=... dbname=...; пароль из PGPASSWORD или ~/.pgpass), одной\n"
        "                      транзакцией\n"
        "  --sql ФАЙЛ          то же в виде скрипта для psql -f (UTF-8, COPY)\n"
        "  --schema СХЕМА      схема PostgreSQL для --postgres и --sql (по умолчанию public)\n"
        "  --replace           заменить таблицы с теми же именами; без него такие таблицы\n"
        "                      не трогаются и ничего не записывается\n"
        "  --codepage КС       кодовая страница таблиц, названных после неё: auto, 866, 1251,\n"
        "                      koi8-r, 437, 850, 852, 1250, 1252, utf-8\n"
        "  --open              таблицы открыты из файлового менеджера («Открыть с помощью»):\n"
        "                      они попадают в список как выбранные кнопкой «Добавить», и\n"
        "                      «Посмотреть» показывает их сразу\n"
        "  -h, --help          эта справка\n"
        "  -v, --version       версия программы\n"
        "  --                  всё дальнейшее -- имена таблиц\n"
        "\n"
        "Usage: zorvik [--codepage CP] [--open] [table | folder ...]\n"
        "       zorvik --pdf FILE [--codepage CP] [table | folder ...]\n"
        "       zorvik --export FILE [--codepage CP] [table | folder ...]\n"
        "       zorvik --csv FILE [--codepage CP] table\n"
        "       zorvik --sqlite FILE [--replace] [--codepage CP] table | folder ...\n"
        "       zorvik --postgres CONN [--schema NAME] [--replace] [--codepage CP] table | folder ...\n"
        "       zorvik --sql FILE [--schema NAME] [--replace] [--codepage CP] table | folder ...\n"
        "       zorvik --help | --version\n"
        "Documents the structure of dBASE (.dbf) and Paradox (.db) tables as a printable report.\n"
        "The tables named are put on the pick list; a folder stands for every table in it and\n"
        "below it. The catalogue is kept in Data/ZORMain.dbf and Data/ZORDet.dbf below the\n"
        "current directory, which must exist for the window and --pdf; --export (filling the\n"
        "catalogue only where Data/ exists) and --csv run in any directory.\n"
        "\n"
        "  --pdf FILE          build the catalogue of the tables named without a window and\n"
        "                      write the report to FILE (PDF); exit status 0 on success\n"
        "  --export FILE       write the complete structure of the tables to FILE (.html, .md,\n"
        "                      .json or .csv); exit 0 all clean, 1 written with errors or\n"
        "                      findings, 2 not written or a wrong command line\n"
        "  --csv FILE TABLE    write every live record of TABLE to FILE (CSV, UTF-8); needs no\n"
        "                      catalogue and no display; exit 0, 3 when not all could be read\n"
        "  --sqlite FILE       move the tables into the SQLite database FILE (a new file renamed\n"
        "                      over the old one), every value read back and compared; exit 0\n"
        "                      all moved and verified, 1 moved with tables not read or\n"
        "                      findings, 2 nothing moved\n"
        "  --postgres CONN     the same into PostgreSQL, CONN as libpq takes it (a URI or\n"
        "                      key=value words; passwords from PGPASSWORD or ~/.pgpass), in\n"
        "                      one transaction\n"
        "  --sql FILE          the same as a script for psql -f (UTF-8, COPY)\n"
        "  --schema NAME       PostgreSQL's schema for --postgres and --sql (default public)\n"
        "  --replace           drop and make again tables of the same names; without it they\n"
        "                      are left alone and nothing is written\n"
        "  --codepage CP       code page of the tables named after it (auto, 866, 1251, koi8-r,\n"
        "                      437, 850, 852, 1250, 1252, utf-8)\n"
        "  --open              the tables come from a file manager (\"Open with\"): listed as\n"
        "                      if picked with Add, so View shows them at once\n"
        "  -h, --help          this help\n"
        "  -v, --version       the version\n"
        "  --                  everything after it names tables\n");
}

QString versionText()
{
    // The product version appears twice through %2; all five values go through one multi-argument
    // arg() call, so a '%' inside any of them is not taken for a placeholder.
    return QStringLiteral("%1 %2\n%3\nFile version %4, product version %2.\n%5\n")
        .arg(QString::fromUtf8(version::productName), QString::fromUtf8(version::productVersion),
             QString::fromUtf8(version::description), QString::fromUtf8(version::fileVersion),
             QString::fromUtf8(version::comment));
}

} // namespace app
