/*
 * Writes a table's records to a CSV file for the command line and supports the window's CSV save:
 * the text for a partial save, a progress window that appears after half a second while a wait
 * cursor shows throughout, and the suggested file name.
 */
#include "app/records.h"

#include "app/dialogs.h"
#include "tables/file.h"
#include "tables/recordsource.h"
#include "tables/table.h"

#include "app/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProgressDialog>

#include <cstdlib>

namespace app {

QString csvProblemText(const selection::CsvResult &result)
{
    // An empty problem means every record was read, so there is nothing to say.
    if (result.problem.empty())
        return {};
    // Example: 120 records written, 3 unreadable values, problem "bad block" gives "Записано
    // записей: 120, но не всё удалось прочитать (пустых значений: 3): bad block" followed by a
    // full stop.
    QString text = QStringLiteral("Записано записей: %1, но не всё удалось прочитать").arg(result.records);
    if (result.unreadable > 0)
        text += QStringLiteral(" (пустых значений: %1)").arg(result.unreadable);
    return text + QStringLiteral(": ") + withFullStop(QString::fromStdString(result.problem));
}

int exportCsv(const QString &csv, const QString &table, int codePage, QTextStream &errors)
{
    try {
        const auto source = tables::openRecordSource(table.toStdString(), tables::ttDefault, codePage);
        const selection::CsvResult result = selection::saveCsv(*source, csv);
        if (result.problem.empty())
            return EXIT_SUCCESS;
        errors << csvProblemText(result) << Qt::endl;
        // A partial export exits with kCsvIncomplete instead of success or EXIT_FAILURE.
        return kCsvIncomplete;
    } catch (...) {
        errors << errorText(std::current_exception()) << Qt::endl;
        return EXIT_FAILURE;
    }
}

CsvProgressWindow::CsvProgressWindow(QWidget *parent) : parent_(parent)
{
    clock_.start();
    // The pointer says the program is busy from the first moment; the windows repaint once
    // (the save dialog's place included) before the records are read.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // User input is held back, so nothing can be clicked before the progress window exists.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

CsvProgressWindow::~CsvProgressWindow()
{
    // The window is destroyed before the wait cursor is restored.
    dialog_.reset();
    QGuiApplication::restoreOverrideCursor();
}

bool CsvProgressWindow::operator()(int64_t done, int64_t total)
{
    if (!dialog_) {
        // Exports that finish within half a second never show a window.
        if (clock_.elapsed() < 500)
            return true;
        dialog_ = std::make_unique<QProgressDialog>(QString(), QStringLiteral("Отмена"), 0, 1000, parent_);
        dialog_->setWindowTitle(QString::fromUtf8(version::applicationTitle));
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setMinimumDuration(0);
        dialog_->show();
    }
    // Progress is in thousandths: 250 of 1000 records gives 250; a total of 0 shows 0 instead of
    // dividing by zero.
    dialog_->setValue(total > 0 ? int(done * 1000 / total) : 0);
    dialog_->setLabelText(QStringLiteral("Записано записей: %1 из %2").arg(done).arg(total));
    QCoreApplication::processEvents();
    return !dialog_->wasCanceled();
}

QString suggestedCsvName(const tables::Table &table)
{
    // Only the stem of the table's name is used, and the CSV goes in the table's folder: stem
    // orders gives DatabaseName followed by orders.csv.
    const tables::PathParts parts = tables::splitPath(table.DatabaseName + table.TableName);
    return QString::fromStdString(table.DatabaseName + parts.stem + ".csv");
}

} // namespace app
