/*
 * Checks how a path is cut into a folder part and a name part under each path style, and that
 * appending a path grows the list box, the name list and the folder list together. splitPath_data
 * supplies rows of style, path, expected folder and expected name, and splitPath runs each row
 * through selection::splitPath. In every row the folder keeps its trailing separator, so folder
 * followed by name gives back the path.
 */
#include "selection/picklist.h"

#include <QTest>

// Registers PathStyle with Qt's meta-type system so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(selection::PathStyle)

using selection::PathStyle;

namespace {

// Turns a std::string list into a QStringList so QCOMPARE can check it against QStringList
// literals.
QStringList toQt(const std::vector<std::string> &list)
{
    QStringList out;
    for (const std::string &s : list)
        out << QString::fromStdString(s);
    return out;
}

} // namespace

class PickListTest : public QObject {
    Q_OBJECT
private slots:
    void splitPath_data()
    {
        QTest::addColumn<PathStyle>("style");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");

        QTest::newRow("windows: drive and folders") << PathStyle::Windows << R"(C:\DATA\CLIENTS.DBF)" << R"(C:\DATA\)" << "CLIENTS.DBF";
        QTest::newRow("windows: bare name") << PathStyle::Windows << "CLIENTS.DBF" << "" << "CLIENTS.DBF";
        // In Windows style a drive colon ends the folder part, so "A:" is the folder even with no
        // backslash after it.
        QTest::newRow("windows: drive colon only") << PathStyle::Windows << "A:CLIENTS.DBF" << "A:" << "CLIENTS.DBF";
        QTest::newRow("windows: root folder") << PathStyle::Windows << R"(\ORDERS.DB)" << R"(\)" << "ORDERS.DB";
        QTest::newRow("windows: network share") << PathStyle::Windows << R"(\\srv\base\Клиенты.dbf)" << R"(\\srv\base\)" << "Клиенты.dbf";
        // Under Windows a slash stays inside the name; only WindowsFiles, in the next row, also
        // cuts at a slash.
        QTest::newRow("windows: slash is no separator") << PathStyle::Windows << "C:data/x.dbf" << "C:" << "data/x.dbf";
        QTest::newRow("windows files: a slash too") << PathStyle::WindowsFiles << R"(C:\Temp\t-1/Notes.dbt)" << R"(C:\Temp\t-1/)" << "Notes.dbt";
        QTest::newRow("windows: folder only") << PathStyle::Windows << R"(C:\DATA\)" << R"(C:\DATA\)" << "";
        QTest::newRow("posix: folders") << PathStyle::Posix << "/home/ann/data/clients.dbf" << "/home/ann/data/" << "clients.dbf";
        QTest::newRow("posix: bare name") << PathStyle::Posix << "clients.dbf" << "" << "clients.dbf";
        QTest::newRow("posix: relative folder") << PathStyle::Posix << "data/Заказы.db" << "data/" << "Заказы.db";
        QTest::newRow("posix: root") << PathStyle::Posix << "/x.dbf" << "/" << "x.dbf";
        // Under Posix only a slash separates, so backslash and colon stay in the name.
        QTest::newRow("posix: backslash and colon are name characters") << PathStyle::Posix << R"(/tmp/a:b\c.dbf)" << "/tmp/" << R"(a:b\c.dbf)";
        QTest::newRow("empty") << PathStyle::Posix << "" << "" << "";
    }

    void splitPath()
    {
        QFETCH(PathStyle, style);
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const selection::PathParts parts = selection::splitPath(path.toStdString(), style);
        QCOMPARE(QString::fromStdString(parts.folder), folder);
        QCOMPARE(QString::fromStdString(parts.name), name);
    }

    // The list box, NameList and PathList grow together, duplicates included.
    void appendPathKeepsTheListsInStep()
    {
        std::vector<std::string> names, paths;
        QStringList items;
        const auto addItem = [&](const std::string &name) { items << QString::fromStdString(name); };
        // The first and last paths are the same: each is appended again, and the bare name "B.DB"
        // gets an empty folder.
        for (const char *path : {"/d/A.DBF", "B.DB", "/e/A.DBF", "/d/A.DBF"})
            selection::appendPath(path, names, paths, addItem, PathStyle::Posix);

        const QStringList expectedNames{"A.DBF", "B.DB", "A.DBF", "A.DBF"};
        QCOMPARE(items, expectedNames);
        QCOMPARE(toQt(names), expectedNames);
        // The paths list holds only each entry's folder part, by index beside its name.
        QCOMPARE(toQt(paths), (QStringList{"/d/", "", "/e/", "/d/"}));
    }
};

QTEST_GUILESS_MAIN(PickListTest)
#include "test_picklist.moc"
