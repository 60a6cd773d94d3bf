// Records out: the neutral text of each kind of value (one table of cases), CSV quoting, whole
// files written from fixture tables (deleted records left out, damage reported, the byte order
// mark and line ends), and the cells copied from the grid.
#include "values.h"
#include "selection/csvexport.h"
#include "selection/tablemodel.h"
#include "tables/error.h"
#include "tables/paradoxfile.h"
#include "tables/recordsource.h"
#include "tables/table.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

using tables::Value;
using namespace testvalues;

namespace {

// The kind defaults to plain text; the memo and missing rows pass their own kind.
Value text(const std::string &s, Value::Kind kind = Value::Kind::Text) { return Value::ofText(s, kind); }
// Turns a calendar date into the day count that Date and DateTime values hold, so rows can be
// written as dates; the «first date» row shows that day 1 prints as 0001-01-01.
int64_t day(int y, int m, int d) { return QDate(y, m, d).toJulianDay() - 1721425; }

// Returns an empty array when the file cannot be opened, so a comparison fails instead of the test
// stopping.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens a fixture table by its path under kFixtures with the default table type; the returned
// pointer owns the source.
std::unique_ptr<tables::RecordSource> fixture(const char *name)
{
    return tables::openRecordSource((kFixtures + u'/' + QLatin1String(name)).toStdString(), tables::ttDefault);
}

} // namespace

// In QtTest each private slot is a test, and a slot named x_data supplies the rows for slot x.
class CsvExportTest : public QObject {
    Q_OBJECT

private slots:
    // The given column is what appendNeutral returns. It is false for values that cannot be shown,
    // and those values add nothing to the output.
    void neutral_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("given");
        QTest::newRow("null") << Value::null() << "" << true;
        QTest::newRow("text") << text("Иванов, Иван") << "Иванов, Иван" << true;
        QTest::newRow("integer") << Value::ofInteger(-1234) << "-1234" << true;
        QTest::newRow("number, field decimals") << Value::ofNumber(12.5, 2) << "12.50" << true;
        // Eighteen decimals are asked for, yet past the double's own digits only zeros follow, not
        // the noise of its binary expansion.
        QTest::newRow("number, no noise past the double") << Value::ofNumber(1.23456789012346, 18) << "1.234567890123460000" << true;
        // 2/3 with 3 decimals rounds 0.6666… up to 0.667.
        QTest::newRow("number, rounded to its decimals") << Value::ofNumber(2.0 / 3.0, 3) << "0.667" << true;
        // With no decimals given, the value is written as the shortest text that reads back as the
        // same double.
        QTest::newRow("number, shortest") << Value::ofNumber(-3.25) << "-3.25" << true;
        QTest::newRow("number, whole") << Value::ofNumber(10000000000.0) << "10000000000" << true;
        // Very large and very small magnitudes use an exponent, written with its sign and at least
        // two digits, as 1e+100 and 1.5e-07 show.
        QTest::newRow("number, huge") << Value::ofNumber(-1e100) << "-1e+100" << true;
        QTest::newRow("number, tiny") << Value::ofNumber(1.5e-7) << "1.5e-07" << true;
        // Negative zero is written without its minus sign.
        QTest::newRow("number, negative zero") << Value::ofNumber(-0.0, 2) << "0.00" << true;
        // Currency is padded to two decimals even when the value needs fewer; with four stored
        // decimals, all four are kept.
        QTest::newRow("currency, two decimals at least") << number(Value::Kind::Currency, 1234.5) << "1234.50" << true;
        QTest::newRow("currency, four stored") << number(Value::Kind::Currency, 12.3456, 4) << "12.3456" << true;
        QTest::newRow("true") << of(Value::Kind::Boolean, 1) << "true" << true;
        QTest::newRow("false") << of(Value::Kind::Boolean, 0) << "false" << true;
        QTest::newRow("date") << of(Value::Kind::Date, day(2024, 3, 15)) << "2024-03-15" << true;
        QTest::newRow("first date") << of(Value::Kind::Date, 1) << "0001-01-01" << true;
        QTest::newRow("last date") << of(Value::Kind::Date, day(9999, 12, 31)) << "9999-12-31" << true;
        QTest::newRow("leap day") << of(Value::Kind::Date, day(2000, 2, 29)) << "2000-02-29" << true;
        // Day 0 lies before the first date, so the value is refused and nothing is written.
        QTest::newRow("date out of range") << of(Value::Kind::Date, 0) << "" << false;
        // Times are milliseconds since midnight: 13 × 3,600,000 + 45 × 60,000 + 30 × 1,000 =
        // 49,530,000.
        QTest::newRow("time") << of(Value::Kind::Time, 49530000) << "13:45:30" << true;
        // Milliseconds appear only when they are not zero: 250 more gives .250.
        QTest::newRow("time with ms") << of(Value::Kind::Time, 49530250) << "13:45:30.250" << true;
        // 86,400,000 ms is a full day, one past the last valid time.
        QTest::newRow("time out of range") << of(Value::Kind::Time, 86400000) << "" << false;
        QTest::newRow("date and time") << of(Value::Kind::DateTime, day(1999, 12, 31), 86399000) << "1999-12-31T23:59:59" << true;
        // A bad time part makes the whole date and time unreadable, valid date included.
        QTest::newRow("date and bad time") << of(Value::Kind::DateTime, day(1999, 12, 31), -1) << "" << false;
        QTest::newRow("memo, whole") << text("line 1\r\nline 2", Value::Kind::Memo) << "line 1\r\nline 2" << true;
        // A memo holding a NUL byte is written as hex of every byte: a is 61, NUL is 00 and b is
        // 62.
        QTest::newRow("memo with NUL bytes") << text(std::string("a\0b", 3), Value::Kind::Memo) << "610062" << true;
        // The binary value is built by hand so its bytes include 00 and FF, and size is set to
        // match the four bytes.
        Value blob = of(Value::Kind::Binary);
        blob.text = std::string("\x00\x01\xFE\xFF", 4);
        blob.size = 4;
        QTest::newRow("binary") << blob << "0001feff" << true;
        // A Missing value carries its problem as text, yet writes nothing and reports false.
        QTest::newRow("missing") << text("нет файла примечаний", Value::Kind::Missing) << "" << false;
    }
    void neutral()
    {
        QFETCH(Value, value);
        QFETCH(QString, expected);
        QFETCH(bool, given);
        std::string out;
        // out starts empty, so afterwards it holds just this value's text.
        QCOMPARE(selection::appendNeutral(out, value), given);
        QCOMPARE(QString::fromStdString(out), expected);
    }

    void quoting()
    {
        // A field is quoted when it holds a comma, a quote, CR or LF, or when it starts or ends
        // with a space. Inner quotes are doubled, and plain or empty text stays bare.
        const std::pair<const char *, const char *> cases[] = {
            {"plain", "plain"}, {"", ""}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
            {"two\nlines", "\"two\nlines\""}, {"cr\r", "\"cr\r\""}, {" lead", "\" lead\""}, {"trail ", "\"trail \""},
        };
        for (const auto &[in, out] : cases) {
            std::string s;
            selection::appendCsvField(s, in);
            QCOMPARE(QString::fromStdString(s), QString::fromUtf8(out));
        }
    }

    // Deleted records are left out; the mark, the header line and CR LF are there.
    void deletedLeftOut()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("deleted.csv");
        // Only kept records are counted: 3 are written.
        const selection::CsvResult result = selection::saveCsv(*fixture("dbase/deleted.dbf"), out);
        QCOMPARE(result.records, int64_t(3));
        QVERIFY(result.problem.empty());
        // EF BB BF is the UTF-8 byte order mark; it is followed by the names line and the rows
        // with N = 1, 3 and 5, each ended by CR LF.
        QCOMPARE(readAll(out), QByteArray("\xEF\xBB\xBFN,S\r\n1,row1\r\n3,row3\r\n5,row5\r\n"));
    }

    // A table written here with texts that need quoting, read back byte for byte.
    void quotedCells()
    {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/";
        auto field = [](const char *n, char t, int w) { tables::FieldDef f; f.name = n; f.nativeType = t; f.width = w; return f; };
        // Creates Q.DBF with a 20-character NAME field and a one-character logical OK field.
        tables::createDbaseTable(folder, "Q.DBF", {field("NAME", 'C', 20), field("OK", 'L', 1)}, {}, 0xC9);
        {
            // The Table lives in its own block, so it is destroyed before the export opens the
            // same file.
            tables::Table t;
            t.DatabaseName = folder;
            t.TableName = "Q.DBF";
            t.ReadOnly = false;
            t.Open();
            // Each name needs quoting for a different reason: a comma, quotes, a leading space.
            for (const char *name : {"Рога, копыта", "\"Ромашка\"", " left"}) {
                t.Insert();
                t.setFieldAsString("NAME", name);
                // T is stored as the logical true, which the CSV writes as true.
                t.setFieldAsString("OK", "T");
                t.Post();
            }
        }
        const QString out = dir.filePath("q.csv");
        selection::saveCsv(*tables::openRecordSource(folder + "Q.DBF", tables::ttDefault), out);
        // The quotes around «Ромашка» are doubled inside a quoted field, which gives three quotes
        // on each side.
        QCOMPARE(QString::fromUtf8(readAll(out)),
                 QString::fromUtf8("\xEF\xBB\xBFNAME,OK\r\n\"Рога, копыта\",true\r\n\"\"\"Ромашка\"\"\",true\r\n\" left\",true\r\n"));
    }

    // Binary and memo values come out whole: the FoxPro general field's bytes, the memo of
    // 1,500 characters.
    void wholeValues()
    {
        QTemporaryDir dir;
        const QString fox = dir.filePath("fox.csv"), memo = dir.filePath("memo.csv");
        selection::saveCsv(*fixture("dbase/fox26_memo.dbf"), fox);
        // The general field's bytes follow the memo text as hex, 010203.
        QVERIFY(readAll(fox).contains(",FoxPro memo text,010203\r\n"));
        selection::saveCsv(*fixture("dbase/db3_memo.dbf"), memo);
        // The 1,500-character memo is written whole, not cut.
        QVERIFY(readAll(memo).contains("second," + QByteArray(1500, 'x') + " end,2\r\n"));
        // Paradox: a BLOB held in its leader, Bytes in the record, a graphic of some 20,000 bytes in the .MB.
        const QString paradox = dir.filePath("paradox.csv"), graphic = dir.filePath("graphic.csv");
        selection::saveCsv(*fixture("paradox/alltypes.db"), paradox);
        // The short memo held in the BLOB's leader comes out as text, and the BLOB's bytes come
        // out as hex.
        QVERIFY(readAll(paradox).contains(",short memo,000102feff7f,"));
        QVERIFY(readAll(paradox).contains(",0102030405060708,"));
        selection::saveCsv(*fixture("real/paradox/graphic240.db"), graphic);
        // Splitting on LF leaves a CR at the end of each line; lines[1] is the first record.
        const QList<QByteArray> lines = readAll(graphic).split('\n');
        // The record number comes first, then the graphic's bytes in hex from its first byte on.
        QVERIFY(lines.size() > 2 && lines[1].startsWith("1,010000016e4e0000424d"));
        // trimmed drops the CR, and a line of over 20,000 characters shows the graphic's data was
        // read from the .MB rather than left out.
        QVERIFY(lines[1].trimmed().size() > 20000);
    }

    // Damage: the file is written, with what could be read, and the problem is said.
    void damage_data()
    {
        // records is how many records were written, unreadable is how many of those held a value
        // that could not be read, and problem is a piece of the message.
        QTest::addColumn<QString>("table");
        QTest::addColumn<qint64>("records");
        QTest::addColumn<qint64>("unreadable");
        QTest::addColumn<QString>("problem");
        // The header claims more records than the data holds; the two present are written and none
        // is unreadable.
        QTest::newRow("count beyond the data") << "dbase/bad_count.dbf" << qint64(2) << qint64(0) << "в заголовке указано записей";
        // Without its memo file, every one of the 67 records is written yet counted as unreadable.
        QTest::newRow("memo file missing") << "real/dbase/dbase_83_missing_memo.dbf" << qint64(67) << qint64(67) << "нет файла примечаний";
    }
    void damage()
    {
        QFETCH(QString, table);
        QFETCH(qint64, records);
        QFETCH(qint64, unreadable);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        // The table name goes through UTF-8 because fixture takes a C string.
        const selection::CsvResult result = selection::saveCsv(*fixture(table.toUtf8().constData()), dir.filePath("out.csv"));
        QCOMPARE(qint64(result.records), records);
        QCOMPARE(qint64(result.unreadable), unreadable);
        QVERIFY2(QString::fromStdString(result.problem).contains(problem), result.problem.c_str());
    }

    // A file that cannot be written is reported, naming it; an older file stays as it was.
    void unwritable()
    {
        QTemporaryDir dir;
        const QString old = dir.filePath("keep.csv");
        {
            QFile f(old);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        // A missing folder throws instead of returning a result.
        QVERIFY_THROWS_EXCEPTION(tables::Error, selection::saveCsv(*fixture("dbase/cp866.dbf"), dir.filePath("no/such/folder/x.csv")));
        // A progress callback that returns false cancels the export, and the result reports it
        // through cancelled.
        QVERIFY(selection::saveCsv(*fixture("dbase/cp866.dbf"), old, [](int64_t, int64_t) { return false; }).cancelled);
        // The cancelled export leaves the older file's contents as they were.
        QCOMPARE(readAll(old), QByteArray("old"));
        // Only keep.csv remains: neither failed export leaves a file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.csv"});
    }

    // Paradox time stamps on the first and the last day they can hold, and the moment after the
    // last: the grid, the CSV file and the copied cells show the two days, and the moment after
    // is unreadable in each.
    void paradoxTimestampBounds()
    {
        QTemporaryDir dir;
        QByteArray bytes = readAll(kFixtures + "/paradox/alltypes.db");
        // stamp becomes the TIMESTAMP field's offset within a record, and recordSize the furthest
        // end of any field.
        int stamp = -1, recordSize = 0;
        {
            tables::ParadoxFile original((kFixtures + "/paradox/alltypes.db").toStdString());
            QCOMPARE(original.recordCount(), int64_t(3));
            for (const tables::FieldDef &f : original.fields()) {
                if (f.name == "TIMESTAMP")
                    stamp = f.offset;
                recordSize = std::max(recordSize, f.offset + f.width);
            }
        }
        QVERIFY(stamp >= 0);
        // The 16-bit word is read little-endian; records then follow every recordSize bytes.
        const int firstRecord = (uchar(bytes[2]) | uchar(bytes[3]) << 8) + 6; // block 1, after its 6-byte header
        const double kDayMs = 86400000.0;
        // The three values are in milliseconds: 86,400,000 is day 1 at midnight, the second is the
        // last day at 23:59:59.999, and the third is midnight of the day after, which is out of
        // range.
        const double stored[] = {1 * kDayMs, double(day(9999, 12, 31)) * kDayMs + 86399999.0, double(day(9999, 12, 31) + 1) * kDayMs};
        for (int r = 0; r < 3; ++r) {
            uint64_t bits;
            // memcpy copies the double's bits into the integer without breaking aliasing rules.
            std::memcpy(&bits, &stored[r], sizeof bits);
            bits |= 0x8000000000000000ull; // a positive value is stored with its sign bit set
            // Bytes are written most significant first: i = 0 writes bits 56 to 63.
            for (int i = 0; i < 8; ++i)
                bytes[firstRecord + r * recordSize + stamp + i] = char(bits >> (56 - 8 * i));
        }
        const QString path = dir.filePath("stamps.db");
        // The .MB is copied beside the new table under the matching name, so the copy has its memo
        // file too.
        QVERIFY(QFile::copy(kFixtures + "/paradox/alltypes.mb", dir.filePath("stamps.mb")));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }

        tables::Table table;
        table.DatabaseName = (dir.path() + u'/').toStdString();
        table.TableName = "stamps.db";
        table.Open();
        selection::TableModel model(&table);
        // The Russian locale makes the grid show day.month.year.
        model.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        model.reset();
        int column = -1;
        // The column is found by its header, not by its position.
        for (int c = 0; c < model.columnCount(); ++c)
            if (model.headerData(c, Qt::Horizontal).toString() == u"TIMESTAMP")
                column = c;
        QVERIFY(column >= 0);
        QCOMPARE(model.data(model.index(0, column)).toString(), QStringLiteral("01.01.0001 00:00:00"));
        QCOMPARE(model.data(model.index(1, column)).toString(), QStringLiteral("31.12.9999 23:59:59"));
        // An unreadable cell shows text in parentheses instead of a date.
        QVERIFY(model.data(model.index(2, column)).toString().startsWith(u'('));

        const QString csv = dir.filePath("stamps.csv");
        const selection::CsvResult result = selection::saveCsv(*tables::openRecordSource(path.toStdString(), tables::ttDefault), csv);
        QCOMPARE(qint64(result.records), qint64(3));
        QCOMPARE(qint64(result.unreadable), qint64(1));
        const QList<QByteArray> lines = readAll(csv).split('\n');
        QCOMPARE(lines.size(), 5); // the names, three records, nothing after the last CR LF
        // No cell before the time stamp holds a comma, so the cells can be counted to it.
        const int csvColumn = int(lines[0].split(',').indexOf("TIMESTAMP"));
        QVERIFY(csvColumn >= 0);
        // The CSV writes ISO date and time, with milliseconds only when they are not zero.
        QCOMPARE(lines[1].split(',').value(csvColumn), QByteArray("0001-01-01T00:00:00"));
        QCOMPARE(lines[2].split(',').value(csvColumn), QByteArray("9999-12-31T23:59:59.999"));
        // The unreadable stamp leaves an empty cell.
        QCOMPARE(lines[3].split(',').value(csvColumn), QByteArray());

        QItemSelectionModel selected(&model);
        for (int r = 0; r < 3; ++r)
            selected.select(model.index(r, column), QItemSelectionModel::Select);
        // The copied cells use the ISO form, not the grid's Russian text. Each row ends with a
        // newline, so the unreadable one is an empty line.
        QCOMPARE(selection::copiedCells(model, selected.selectedIndexes()),
                 QStringLiteral("0001-01-01T00:00:00\n9999-12-31T23:59:59.999\n\n"));
    }

    // Ctrl+C: the cells selected in the grid, tab-separated, rows as the grid shows them.
    void copiedCells()
    {
        tables::Table table;
        // Deleted records are not rows of the grid, so rows 0 to 2 are the records with 1, 3 and
        // 5.
        table.DatabaseName = (kFixtures + "/dbase/").toStdString();
        table.TableName = "deleted.dbf";
        table.Open();
        selection::TableModel model(&table);
        model.reset();
        QItemSelectionModel selected(&model);
        // The selection is a 2 × 2 block over rows 0 and 1, then column 1 of row 2 alone.
        selected.select(QItemSelection(model.index(0, 0), model.index(1, 1)), QItemSelectionModel::Select);
        selected.select(model.index(2, 1), QItemSelectionModel::Select);
        // Row 2's unselected first cell is left empty but keeps its tab, so the cells stay under
        // their columns.
        QCOMPARE(selection::copiedCells(model, selected.selectedIndexes()), QStringLiteral("1\trow1\n3\trow3\n\trow5\n"));
        // An empty selection copies nothing.
        QCOMPARE(selection::copiedCells(model, {}), QString());
    }
};

// Runs the tests without a GUI application; the moc include below is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(CsvExportTest)
#include "test_csvexport.moc"
