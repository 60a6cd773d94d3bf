// Intake of folders for the pick list: which files are tables (every fixture table, whatever
// its extension; no companion file), the order of a folder tree, and what is skipped with a
// note (a damaged table, a symbolic-link loop, a dangling link, a name not in the system's
// encoding, a file that vanishes during the search, an unreadable folder), and cancelling.
#include "selection/intake.h"
#include "tables/error.h"
#include "tables/file.h"
#include "tables/recognise.h"
#include "tables/recordsource.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace {

const QString kFixtures = QStringLiteral(ZORVIK_FIXTURES);

std::string local(const QString &path) { return path.toStdString(); }

void copy(const QString &fixture, const QString &to)
{
    QDir().mkpath(QFileInfo(to).path());
    QFile::remove(to);
    QVERIFY2(QFile::copy(kFixtures + u'/' + fixture, to), qPrintable(fixture));
}

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList relative(const std::vector<std::string> &paths, const QString &root)
{
    QStringList out;
    for (const std::string &p : paths)
        out << QDir(root).relativeFilePath(QString::fromStdString(p));
    return out;
}

bool anyNote(const selection::Intake &intake, const char *part)
{
    for (const std::string &n : intake.notes)
        if (n.find(part) != std::string::npos)
            return true;
    return false;
}

// A dBASE table of version `version` (level 3 layout, or level 7 for 0x04) with no records and
// one field of kind `kind`, 8 bytes wide, or no fields at all when `kind` is negative.
QByteArray oneFieldTable(uint8_t version, int kind)
{
    const bool level7 = version == 0x04;
    const int start = level7 ? 68 : 32, size = level7 ? 48 : 32;
    const int fields = kind < 0 ? 0 : 1;
    QByteArray t(start + size * fields + 1, '\0');
    t[0] = char(version);
    t[1] = 124; t[2] = 3; t[3] = 15;
    t[8] = char(t.size() & 0xFF); t[9] = char(t.size() >> 8);
    t[10] = char(1 + 8 * fields);
    if (fields) {
        t.replace(start, 2, "F1");
        t[start + (level7 ? 32 : 11)] = char(kind);
        t[start + (level7 ? 33 : 16)] = 8;
    }
    t[t.size() - 1] = 0x0D;
    return t + char(0x1A);
}

bool opens(const std::string &path)
{
    try {
        tables::openRecordSource(path, tables::ttDefault);
        return true;
    } catch (const tables::Error &) {
        return false;
    }
}

} // namespace

class IntakeTest : public QObject {
    Q_OBJECT

private slots:
    // Every table among the fixtures is recognised by its header, whatever the extension says,
    // and no memo, blob or index file is.
    void recognisesFixtures()
    {
        int tables = 0;
        QDirIterator it(kFixtures, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString suffix = QFileInfo(path).suffix().toLower();
            const tables::TableKind kind = tables::recogniseTableFile(local(path));
            if (suffix == u"dbf" || suffix == u"db") {
                QVERIFY2(kind == (suffix == u"db" ? tables::TableKind::Paradox : tables::TableKind::DBase), qPrintable(path));
                ++tables;
            } else {
                QVERIFY2(kind == tables::TableKind::None || !tables::isCompanionExtension(local(u'.' + suffix)),
                         qPrintable(path));
                if (tables::isCompanionExtension(local(u'.' + suffix)))
                    QVERIFY2(kind == tables::TableKind::None, qPrintable(path));
            }
        }
        QVERIFY(tables > 40);
    }

    // Telling a table from another file agrees with reading it: the folder search finds exactly
    // the files the reader opens, among the fixtures (companion files aside, which the search
    // passes over by name) and among tables with a field of every kind a descriptor can hold.
    void searchFindsWhatTheReaderOpens()
    {
        QTemporaryDir dir;
        int generated = 0;
        for (const uint8_t version : {uint8_t(0x03), uint8_t(0x04)})
            for (int kind = -1; kind < 256; ++kind) {
                write(dir.path() + QStringLiteral("/v%1_%2.dbf").arg(version).arg(kind + 1, 3, 10, QChar(u'0')),
                      oneFieldTable(version, kind));
                ++generated;
            }
        int opened = 0;
        for (const QString &root : {kFixtures, dir.path()}) {
            const selection::Intake intake = selection::expandPaths({local(root)});
            const std::set<std::string> found(intake.paths.begin(), intake.paths.end());
            QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const std::string path = local(it.next());
                if (tables::isCompanionExtension(tables::splitPath(path).extension))
                    continue;
                const bool open = opens(path);
                QVERIFY2(open == (found.count(path) == 1),
                         (path + (open ? ": opened, not found" : ": found, not opened")).c_str());
                opened += root == dir.path() && open;
            }
        }
        QCOMPARE(opened, generated);
    }

    void recognisesBytes_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("kind");
        QByteArray dbase(66, '\0');
        dbase[0] = 0x03; dbase[1] = 124; dbase[2] = 3; dbase[3] = 15;
        dbase[8] = 65; dbase[10] = 11;     // header 65 bytes, records of 11
        dbase.replace(32, 4, "NAME");
        dbase[32 + 11] = 'C';
        dbase[32 + 16] = 10;
        dbase[64] = 0x0D;
        dbase[65] = 0x1A;
        QTest::newRow("dBASE III") << dbase << int(tables::TableKind::DBase);
        // The reader refuses a header longer than the file, and so does the search.
        QTest::newRow("dBASE III cut after its fixed header") << dbase.left(32) << int(tables::TableKind::None);
        QByteArray wide = dbase.left(32);
        wide[8] = char(32 + 4 * 32 + 1);
        wide[10] = 41;
        for (int i = 0; i < 4; ++i) {
            QByteArray d(32, '\0');
            d.replace(0, 2, "F" + QByteArray::number(i));
            d[11] = 'C';
            d[16] = 10;
            wide += d;
        }
        wide += "\x0D\x1A";
        QTest::newRow("the first bytes of a longer header") << wide.left(128) << int(tables::TableKind::DBase);
        QByteArray tooWide = wide;
        tooWide[32 + 16] = 40;
        QTest::newRow("fields wider than the record") << tooWide.left(128) << int(tables::TableKind::None);
        QByteArray badMonth = dbase;
        badMonth[2] = 13;
        QTest::newRow("month 13") << badMonth << int(tables::TableKind::None);
        QByteArray noName = dbase;
        noName[32] = 0;
        QTest::newRow("descriptor without a name (read as such)") << noName << int(tables::TableKind::DBase);
        QByteArray shortHeader = dbase;
        shortHeader[8] = 20;
        QTest::newRow("header length below 33") << shortHeader << int(tables::TableKind::None);
        QByteArray text("3 apples and 2 pears, a text that starts with a dBASE version byte.");
        text[0] = 0x03;
        QTest::newRow("text") << text << int(tables::TableKind::None);
        QTest::newRow("empty") << QByteArray() << int(tables::TableKind::None);
        QByteArray paradox(128, '\0');
        paradox[0] = 20; paradox[2] = 0; paradox[3] = 8;   // record 20 bytes, header 2048
        paradox[4] = 2; paradox[5] = 2; paradox[0x21] = 3; paradox[0x39] = 12;
        QTest::newRow("Paradox 7") << paradox << int(tables::TableKind::Paradox);
        for (int kib : {0, 33, 64}) {
            QByteArray other = paradox;
            other[5] = char(kib);
            QTest::newRow(qPrintable(QStringLiteral("Paradox, blocks of %1 KiB").arg(kib))) << other << int(tables::TableKind::None);
        }
        QByteArray primaryIndex = paradox;
        primaryIndex[4] = 1;
        QTest::newRow("Paradox primary index (.PX)") << primaryIndex << int(tables::TableKind::None);
        QByteArray secondary = paradox;
        secondary[4] = 3;
        QTest::newRow("Paradox secondary index") << secondary << int(tables::TableKind::None);
    }
    void recognisesBytes()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, kind);
        QCOMPARE(int(tables::recogniseTable(reinterpret_cast<const uint8_t *>(head.constData()), size_t(head.size()))), kind);
    }

    // Every block size Paradox writes (1 to 4 KiB by the table's largest size, 8 to 32 KiB in
    // version 7) is found by the folder search.
    void paradoxBlockSizes()
    {
        QTemporaryDir dir;
        QByteArray paradox(2048, '\0'); // the whole header: a file cut inside it is no table
        paradox[0] = 20; paradox[2] = 0; paradox[3] = 8;   // record 20 bytes, header 2048
        paradox[4] = 2; paradox[0x21] = 3; paradox[0x39] = 12;
        QStringList expected;
        for (int kib : {1, 2, 3, 4, 8, 16, 32}) {
            paradox[5] = char(kib);
            const QString name = QStringLiteral("blocks%1.db").arg(kib);
            write(dir.path() + u'/' + name, paradox);
            expected << name;
        }
        const selection::Intake intake = selection::expandPaths({local(dir.path())});
        QCOMPARE(relative(intake.paths, dir.path()), expected);
        QVERIFY(intake.notes.empty());
    }

    void companions()
    {
        for (const char *e : {".dbt", ".fpt", ".mb", ".mdx", ".cdx", ".ndx", ".ntx", ".px", ".x02", ".y0a", ".xg0", ".val", ".cpg", ".tv", ".fam", ".scx", ".frx", ".pjx"})
            QVERIFY2(tables::isCompanionExtension(e), e);
        for (const char *e : {".dbf", ".db", ".dbc", ".dat", "", ".x", ".xyz", ".txt"})
            QVERIFY2(!tables::isCompanionExtension(e), e);
    }

    void naturalOrder()
    {
        const std::vector<std::string> sorted = {"a", "A1", "a2", "a02b", "a10", "B", "b2.dbf", "b10.dbf", "table9", "TABLE10",
                                                 "Таблица1", "таблица2", "Таблица10", "ё"};
        for (size_t i = 0; i + 1 < sorted.size(); ++i) {
            QVERIFY2(selection::naturalLess(sorted[i], sorted[i + 1]), (sorted[i] + " < " + sorted[i + 1]).c_str());
            QVERIFY2(!selection::naturalLess(sorted[i + 1], sorted[i]), (sorted[i + 1] + " !< " + sorted[i]).c_str());
        }
        // Names equal but for case or leading zeros still have an order, so sorting is stable.
        QVERIFY(selection::naturalLess("A", "a") != selection::naturalLess("a", "A"));
        QVERIFY(selection::naturalLess("a01", "a1") != selection::naturalLess("a1", "a01"));
    }

    // The tree the users bring: nested folders in natural order, tables with other extensions,
    // a companion file without its table, a text file, a damaged table, a link loop.
    void folderTree()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        copy("dbase/cp866.dbf", root + "/top.dbf");
        copy("dbase/db3_memo.dbf", root + "/data/clients.dbf");
        copy("dbase/db3_memo.dbt", root + "/data/clients.dbt");
        copy("dbase/db4_memo.dbt", root + "/data/orphan.dbt");      // its table is gone
        copy("paradox/alltypes.db", root + "/data/10/ALLTYPES.DB");
        copy("paradox/alltypes.mb", root + "/data/10/ALLTYPES.MB");
        copy("dbase/cp1251.dbf", root + "/data/2/ledger.dat");     // a table by its header
        copy("dbase/short_count.dbf", root + "/data/2/short.dbf"); // damaged further on: still a table
        copy("real/dbase/dbase_30.dbf", root + "/data/2/Item2.DBF");
        copy("real/dbase/dbase_30.fpt", root + "/data/2/Item2.FPT");
        copy("real/dbase/dbase_03.dbf", root + "/data/2/item10.dbf");
        write(root + "/data/readme.txt", "Tables of the old ledger.\n");
        write(root + "/data/broken.dbf", QByteArray("\x03 not a header at all, just some bytes written over it", 54));
        QVERIFY(::symlink("..", QFile::encodeName(root + "/data/10/up")) == 0);
        QVERIFY(::symlink("missing.dbf", QFile::encodeName(root + "/data/dangling.dbf")) == 0);
        ::mkfifo(QFile::encodeName(root + "/data/pipe.dbf"), 0600);   // never opened

        const selection::Intake intake = selection::expandPaths({local(root)});
        QCOMPARE(relative(intake.paths, root), (QStringList{"top.dbf", "data/clients.dbf", "data/2/Item2.DBF", "data/2/item10.dbf",
                                                             "data/2/ledger.dat", "data/2/short.dbf", "data/10/ALLTYPES.DB"}));
        QCOMPARE(intake.folders, 4);
        QVERIFY(!intake.cancelled);
        QCOMPARE(intake.notes.size(), size_t(3));
        QVERIFY(anyNote(intake, "broken.dbf» пропущен: это не таблица"));
        QVERIFY(anyNote(intake, "/data/10/up» пропущена: она ведёт в папку, которая её содержит"));
        QVERIFY(anyNote(intake, "dangling.dbf» пропущена: она никуда не ведёт"));
        QCOMPARE(intake.passedOver, 6);   // clients.dbt, orphan.dbt, ALLTYPES.MB, Item2.FPT, readme.txt, broken.dbf
        QVERIFY(!selection::intakeSummary(intake).isEmpty());
    }

    // Files are taken as named, even when they are not there; folders are searched in turn.
    void namedPaths()
    {
        QTemporaryDir dir;
        copy("dbase/cp866.dbf", dir.path() + "/sub/a.dbf");
        const std::string missing = local(dir.path() + "/nothing.dbf");
        const std::string text = local(dir.path() + "/notes.txt");
        write(QString::fromStdString(text), "text");
        const selection::Intake intake = selection::expandPaths({missing, local(dir.path() + "/sub/"), text});
        QCOMPARE(relative(intake.paths, dir.path()), (QStringList{"nothing.dbf", "sub/a.dbf", "notes.txt"}));
        QVERIFY(intake.notes.empty());
    }

    void nameNotInTheSystemEncoding()
    {
        QTemporaryDir dir;
        copy("dbase/cp866.dbf", dir.path() + "/good.dbf");
        const QByteArray bad = QFile::encodeName(dir.path()) + "/\xC1\xE0\xE7\xE0.dbf"; // "База" in 1251
        QVERIFY(QFile::copy(kFixtures + "/dbase/cp866.dbf", dir.path() + "/tmp.dbf"));
        QVERIFY(::rename(QFile::encodeName(dir.path() + "/tmp.dbf"), bad) == 0);
        const selection::Intake intake = selection::expandPaths({local(dir.path())});
        QCOMPARE(relative(intake.paths, dir.path()), QStringList{"good.dbf"});
        QVERIFY(anyNote(intake, "имя не в кодировке системы"));
        ::unlink(bad); // QTemporaryDir cannot remove it
    }

    // A file and a folder removed between the listing of their folder and their reading:
    // each skipped with a note, nothing else. (A folder that cannot be opened for lack of
    // access takes the same way, see unreadableFolder.)
    void vanishDuringTheSearch()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 300; ++i)
            copy("dbase/cp866.dbf", dir.path() + QStringLiteral("/t%1.dbf").arg(i));
        copy("dbase/cp866.dbf", dir.path() + "/sub/gone.dbf");
        int calls = 0;
        const selection::Intake intake = selection::expandPaths({local(dir.path())}, [&](const selection::IntakeProgress &) {
            if (++calls == 2) { // after the first 256 files
                QFile::remove(dir.path() + "/t299.dbf");
                QDir(dir.path() + "/sub").removeRecursively();
            }
            return true;
        });
        QCOMPARE(int(intake.paths.size()), 299);
        QCOMPARE(intake.notes.size(), size_t(2));
        QVERIFY(anyNote(intake, "t299.dbf»: не удаётся открыть: файл не найден"));
        QVERIFY(anyNote(intake, "sub/» пропущена: исчезла во время просмотра"));
    }

    void cancelled()
    {
        QTemporaryDir dir;
        copy("dbase/cp866.dbf", dir.path() + "/a/x.dbf");
        copy("dbase/cp866.dbf", dir.path() + "/b/y.dbf");
        std::vector<std::string> folders;
        const selection::Intake intake = selection::expandPaths({local(dir.path())}, [&](const selection::IntakeProgress &p) {
            folders.push_back(p.folder);
            return folders.size() < 2;
        });
        QVERIFY(intake.cancelled);
        QCOMPARE(folders.size(), size_t(2));
    }

    // Permission bits bind everyone but root, so the search runs in a child that, started as
    // root, gives root up first (user and group "nobody") and hands back what it found.
    void unreadableFolder()
    {
        QTemporaryDir dir;
        copy("dbase/cp866.dbf", dir.path() + "/open/a.dbf");
        copy("dbase/cp866.dbf", dir.path() + "/closed/b.dbf");
        for (const char *folder : {"", "/open"})
            QVERIFY(::chmod(QFile::encodeName(dir.path() + folder), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir.path() + "/open/a.dbf"), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir.path() + "/closed"), 0) == 0);
        int out[2];
        QVERIFY(::pipe(out) == 0);
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            ::close(out[0]);
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(3);
            const selection::Intake intake = selection::expandPaths({local(dir.path())});
            std::string said;
            for (const std::string &p : intake.paths)
                said += "table " + p + "\n";
            for (const std::string &n : intake.notes)
                said += "note " + n + "\n";
            ::_exit(::write(out[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 4);
        }
        ::close(out[1]);
        std::string said;
        char buf[512];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
            said.append(buf, size_t(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::chmod(QFile::encodeName(dir.path() + "/closed"), 0700);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) != 3, "could not give up root");
        QCOMPARE(WEXITSTATUS(status), 0);
        const QString open = dir.path() + "/open/a.dbf", closed = dir.path() + "/closed/";
        QCOMPARE(QString::fromStdString(said), QStringLiteral("table %1\nnote Папка «%2» пропущена: нет доступа.\n").arg(open, closed));
    }
};

QTEST_GUILESS_MAIN(IntakeTest)
#include "test_intake.moc"
