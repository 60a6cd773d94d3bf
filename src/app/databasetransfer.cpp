/*
 * Moves the listed tables into a database from the window while keeping it responsive. transfer
 * runs the export through runOnWorker, passing a callback that shows a cancellable progress window
 * once the delay has passed, updates it and processes events. Pressing Отмена sets an atomic flag
 * that the export receives as options.cancel. transferToSqlite and transferToPostgres only supply
 * the factory that opens the target. The summary functions turn a Result into the text of the box
 * shown afterwards, and suggestedDatabaseName picks the file offered in the save dialog.
 */
#include "app/databasetransfer.h"

#include "app/progresswindow.h"
#include "app/workerthread.h"
#include "dbexport/postgres.h"
#include "dbexport/sqlite.h"
#include "tables/file.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProgressDialog>

#include <atomic>
#include <memory>

namespace app {

dbexport::Result transfer(QWidget *parent, const TargetFactory &open, bool replace,
                          const std::vector<std::string> &names, const std::vector<std::string> &paths,
                          const std::vector<int> &codePages, std::chrono::milliseconds delay)
{
    // Shared by the progress callback, which sets it, and the export, which reads it from its own
    // thread; hence atomic.
    std::atomic<bool> cancel{false};
    dbexport::Result result;

    // The busy pointer from the first moment; the window with Отмена once the move has taken
    // longer than the delay. User input reaches that window alone (it is modal), so nothing else starts.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> dialog;
    const auto shown = [&](int index, int count, const std::string &path) {
        // The window is made on the first call after the delay; with the default 500 ms, a move
        // that ends sooner shows only the busy pointer.
        if (!dialog && clock.elapsed() >= delay.count())
            dialog = showCancellableProgress(parent, 1);
        // A call with a negative index leaves the window's value and text as they were, but still
        // processes events and checks for Отмена.
        if (dialog && index >= 0) {
            dialog->setMaximum(count);
            dialog->setValue(index);
            dialog->setLabelText(tableOfCount(index, count, tables::splitPath(path).name));
        }
        QCoreApplication::processEvents();
        // The flag is set only once; the cancel button is removed and the label changed, and the
        // window stays until the export returns.
        if (dialog && dialog->wasCanceled() && !cancel.load()) {
            cancel = true;
            dialog->setCancelButton(nullptr);
            dialog->setLabelText(QStringLiteral("Перенос отменяется…"));
        }
    };
    const auto work = [&](const WorkerProgress &progress) {
        std::unique_ptr<dbexport::Target> target = open();
        dbexport::Options options;
        options.replace = replace;
        options.cancel = &cancel;
        // Positions past the end of codePages fall back to 0, so a shorter list is accepted.
        options.codePageOf = [&codePages](size_t i) { return i < codePages.size() ? codePages[i] : 0; };
        options.progress = progress;
        result = dbexport::exportTables(*target, names, paths, options);
    };
    // The window goes and the pointer comes back before a failure reaches the caller.
    const auto over = [&] {
        dialog.reset();
        QGuiApplication::restoreOverrideCursor();
    };
    // The cursor was overridden before this try, so both the normal and the throwing path call
    // over() exactly once; otherwise the busy pointer would remain after a failure.
    try {
        runOnWorker(work, std::chrono::milliseconds(50), shown);
    } catch (...) {
        over();
        throw;
    }
    over();
    return result;
}

dbexport::Result transferToSqlite(QWidget *parent, const QString &file, const std::vector<std::string> &names,
                                  const std::vector<std::string> &paths, const std::vector<int> &codePages,
                                  std::chrono::milliseconds delay)
{
    const std::string target = file.toStdString();
    // The save dialog has asked whether to replace the file.
    return transfer(parent, [&target] { return dbexport::openSqlite(target); }, true, names, paths, codePages, delay);
}

dbexport::Result transferToPostgres(QWidget *parent, const PostgresConnection &connection,
                                    const std::vector<std::string> &names, const std::vector<std::string> &paths,
                                    const std::vector<int> &codePages, std::chrono::milliseconds delay)
{
    const std::string schema = connection.schema.toStdString();
    // The connection string is built inside the factory, so it is made on the thread that opens
    // the target.
    return transfer(
        parent, [&] { return dbexport::openPostgres(connection.connectionString().toStdString(), schema); },
        connection.replace, names, paths, codePages, delay);
}

namespace {

// `into` says where, after "Перенесено в"; `unchanged` is the sentence of a cancelled run.
QString summary(const QString &into, const QString &unchanged, const dbexport::Result &result)
{
    // A cancelled run reports only that it was cancelled, without counts, unread tables or
    // findings.
    if (result.cancelled)
        return QStringLiteral("Перенос отменён. ") + unchanged;
    QStringList lines;
    // One pass of arg(): a '%' in a file or database name is not taken for a place holder.
    lines << QStringLiteral("Перенесено в %1 таблиц: %2 из %3, записей: %4.")
                 .arg(into, QString::number(result.loadedTables()), QString::number(result.tables.size()),
                      QString::number(result.records()));
    QStringList unread, findings;
    for (const dbexport::TableResult &t : result.tables) {
        if (!t.error.empty()) {
            unread << QString::fromStdString(t.error);
            continue;
        }
        const QString name = QString::fromStdString(tables::splitPath(t.path).name);
        for (const std::string &f : t.findings)
            findings << QStringLiteral("«%1»: %2").arg(name, QString::fromStdString(f));
        for (const std::string &n : t.notes)
            findings << QStringLiteral("«%1»: %2").arg(name, QString::fromStdString(n));
    }
    if (!unread.isEmpty())
        lines << QStringLiteral("Не прочитаны (%1):").arg(unread.size()) << unread;
    // Unread tables are all listed, but only the first ten findings are: with 14 findings, ten
    // lines follow, then a line saying 4 more.
    constexpr int kShown = 10;
    if (!findings.isEmpty()) {
        lines << QStringLiteral("Замечания (%1):").arg(findings.size());
        lines << findings.mid(0, kShown);
        if (findings.size() > kShown)
            lines << QStringLiteral("… и ещё %1.").arg(findings.size() - kShown);
    }
    // The all-clear sentence appears only when there is nothing unread and no finding or note.
    if (unread.isEmpty() && findings.isEmpty())
        lines << QStringLiteral("Все значения сверены с таблицами, расхождений нет.");
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString transferSummary(const QString &file, const dbexport::Result &result)
{
    // The comma after the file name ends the phrase that the counts follow in summary's first
    // line.
    return summary(QStringLiteral("файл «%1»,").arg(file), QStringLiteral("Файл «%1» остался как был.").arg(file), result);
}

QString transferSummary(const PostgresConnection &connection, const dbexport::Result &result)
{
    return summary(connection.description() + u',', QStringLiteral("База PostgreSQL осталась как была."), result);
}

QString suggestedDatabaseName(const std::vector<std::string> &paths)
{
    if (paths.empty())
        return QStringLiteral("tables.sqlite");
    // Trailing separators are dropped only to take the last part's name, which is then appended to
    // the untrimmed path: "/data/old/" gives "/data/old/old.sqlite".
    std::string folder = paths.front();
    std::string base = folder;
    while (!base.empty() && (base.back() == '/' || base.back() == '\\'))
        base.pop_back();
    const std::string name = tables::splitPath(base).name;
    // An empty name, as for a path made only of separators, falls back to "tables".
    return QString::fromStdString(folder + (name.empty() ? std::string("tables") : name) + ".sqlite");
}

} // namespace app
