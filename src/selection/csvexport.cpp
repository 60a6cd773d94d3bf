/*
 * Turns a table's records into CSV and selected grid cells into tab-separated text. writeRecords
 * builds the CSV in a string buffer (byte order mark, a line of field names, then one line per
 * record not deleted) and hands it to a put callback each time it passes about a megabyte, and
 * once at the end. writeCsv's callback writes to a QIODevice; saveCsv's writes to a
 * tables::Replacement, which is committed only when the write was not cancelled. Unreadable cells
 * are counted and left empty, a read error ends the output at the last whole record, and only the
 * first problem is kept for the user.
 */
#include "selection/csvexport.h"

#include "selection/tablemodel.h"
#include "tables/error.h"
#include "tables/file.h"
#include "tables/formatting.h"
#include "tables/table.h"
#include "tables/recordsource.h"

#include <QIODevice>

#include <cerrno>
#include <set>

namespace selection {

using tables::Value;

void appendCsvField(std::string &out, std::string_view text)
{
    tables::appendCsvField(out, text, tables::CsvQuoting::EdgeBlanks);
}

namespace {

// 1 MiB (1048576 bytes); checked after each whole record, so a piece handed to put can run one
// record past it.
constexpr size_t kFlushAt = 1 << 20;

// The CSV text of the table, handed to `put` in pieces of about a megabyte (put empties it).
template <class Put>
CsvResult writeRecords(const tables::RecordSource &source, Put put, const CsvProgress &progress)
{
    CsvResult result;
    const tables::FieldDefs &fields = source.fields();
    const int64_t records = source.recordCount();
    std::string buffer = "\xEF\xBB\xBF";
    for (size_t f = 0; f < fields.size(); ++f) {
        if (f)
            buffer += ',';
        appendCsvField(buffer, fields[f].name);
    }
    buffer += "\r\n";
    // Keeps only the first message; later problems still count in unreadable but are not reported.
    auto problem = [&](const std::string &what) {
        if (result.problem.empty())
            result.problem = what;
    };
    // Called once with 0 before any record; stopping here returns before put is ever called, so
    // nothing is written.
    if (progress && !progress(0, records)) {
        result.cancelled = true;
        return result;
    }
    const std::string warning = source.warning();
    if (!warning.empty())
        problem(warning);
    for (int64_t r = 0; r < records; ++r) {
        // Where this record's line began, so a read error can drop its partly written fields.
        const size_t lineStart = buffer.size();
        try {
            // A deleted record adds nothing: no fields, no line end, no count.
            if (source.isDeleted(r))
                continue;
            for (int f = 0; f < int(fields.size()); ++f) {
                if (f)
                    buffer += ',';
                const Value value = source.wholeValue(r, f);
                // The field's own start, so quoteCsvField can quote just the text appended after
                // it, in place.
                const size_t start = buffer.size();
                // A value that cannot be given leaves its field empty; the line still has all its
                // commas.
                if (!appendNeutral(buffer, value)) {
                    ++result.unreadable;
                    problem("запись " + std::to_string(r + 1) + ", поле «" + fields[size_t(f)].name + "»: " +
                            (value.kind == Value::Kind::Missing ? value.text : std::string("неверное значение")));
                }
                tables::quoteCsvField(buffer, start, tables::CsvQuoting::EdgeBlanks);
            }
        } catch (const tables::Error &e) {
            // The record area cannot be read from here on: the lines before it stand.
            buffer.resize(lineStart);
            problem(e.what());
            break;
        }
        buffer += "\r\n";
        ++result.records;
        if (buffer.size() >= kFlushAt) {
            put(buffer);
            // Progress is reported only after a flush, with r + 1 records examined, deleted ones
            // included.
            if (progress && !progress(r + 1, records)) {
                result.cancelled = true;
                // The pieces already put stay written; the rest of the buffer is dropped.
                return result;
            }
        }
    }
    // The last put happens even with an empty buffer.
    put(buffer);
    return result;
}

} // namespace

CsvResult writeCsv(const tables::RecordSource &source, QIODevice &out, const CsvProgress &progress)
{
    return writeRecords(
        source,
        [&out](std::string &buffer) {
            // A short write throws with the errno text; the exception leaves writeRecords, so no
            // result is returned.
            if (out.write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size()))
                throw tables::Error("Файл «" + out.objectName().toStdString() + "»: ошибка записи: " +
                                    tables::systemErrorText(errno));
            buffer.clear();
        },
        progress);
}

CsvResult saveCsv(const tables::RecordSource &source, const QString &path, const CsvProgress &progress)
{
    tables::Replacement file(path.toStdString(), {"не удаётся создать", "ошибка записи"});
    CsvResult result = writeRecords(
        source,
        [&file](std::string &buffer) {
            file.write(buffer);
            buffer.clear();
        },
        progress);
    // Without commit the Replacement leaves the target as it was; an exception from a write also
    // skips this line.
    if (!result.cancelled)
        file.commit();
    return result;
}

QString tabSeparated(const std::vector<std::vector<QString>> &rows)
{
    QString text;
    for (const auto &row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c)
                text += u'\t';
            QString cell = row[c];
            for (QChar &ch : cell)
                if (ch == u'\t' || ch == u'\n' || ch == u'\r')
                    ch = u' ';
            text += cell;
        }
        text += u'\n';
    }
    return text;
}

QString copiedCells(const TableModel &model, const QModelIndexList &selected)
{
    // No table or an empty selection gives an empty text.
    const tables::RecordSource *source = model.table() ? model.table()->source() : nullptr;
    if (!source || selected.isEmpty())
        return {};
    // Sorted sets give rows and columns in ascending grid order whatever the selection order.
    // Selecting (0,1) and (2,3) gives a two-by-two block whose cells (0,3) and (2,1) stay empty.
    std::set<int> rows, columns;
    std::set<std::pair<int, int>> cells;
    for (const QModelIndex &index : selected) {
        rows.insert(index.row());
        columns.insert(index.column());
        cells.insert({index.row(), index.column()});
    }
    std::vector<std::vector<QString>> table;
    for (const int row : rows) {
        const int64_t record = model.recordOfRow(row);
        std::vector<QString> line;
        for (const int column : columns) {
            std::string text;
            // A row with no record (record < 0) and a cell inside the block but not selected both
            // copy as empty.
            if (record >= 0 && cells.count({row, column})) {
                try {
                    // If appendNeutral returns false it has appended nothing, so the cell is
                    // copied empty.
                    appendNeutral(text, source->wholeValue(record, column));
                } catch (const tables::Error &) {
                    // A cell that cannot be read is copied empty, as the grid shows it.
                }
            }
            line.push_back(QString::fromStdString(text));
        }
        table.push_back(std::move(line));
    }
    return tabSeparated(table);
}

} // namespace selection
