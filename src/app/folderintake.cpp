/*
 * Feeds folder-search progress into a cancellable progress window that appears only once the
 * search has lasted past a delay, and converts path lists between Qt and standard strings.
 */
#include "app/folderintake.h"

#include "app/progresswindow.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace app {

// The clock starts here, so the delay counts from when this object is made, not from the first
// report.
IntakeProgress::IntakeProgress(QWidget *parent, std::chrono::milliseconds delay) : parent_(parent), delay_(delay)
{
    clock_.start();
}

IntakeProgress::~IntakeProgress() = default;

bool IntakeProgress::operator()(const selection::IntakeProgress &state)
{
    if (!dialog_) {
        // Before the delay passes no window is made and the search is told to go on.
        if (clock_.elapsed() < delay_.count())
            return true;
        // Made once, with maximum 0, so the window shows a busy bar with no percentage.
        dialog_ = showCancellableProgress(parent_, 0);
    }
    dialog_->setLabelText(QStringLiteral("Поиск таблиц: найдено %1, просмотрено папок %2\n%3")
                              .arg(state.tables)
                              .arg(state.folders)
                              .arg(QString::fromStdString(state.folder)));
    // The window is modal: only it takes input while the search runs.
    QCoreApplication::processEvents();
    // Returns false once the user has pressed Отмена, true otherwise.
    return !dialog_->wasCanceled();
}

std::vector<std::string> toPaths(const QStringList &paths)
{
    std::vector<std::string> out;
    out.reserve(size_t(paths.size()));
    for (const QString &path : paths)
        out.push_back(path.toStdString());
    return out;
}

QStringList fromPaths(const std::vector<std::string> &paths)
{
    QStringList out;
    out.reserve(qsizetype(paths.size()));
    for (const std::string &path : paths)
        out << QString::fromStdString(path);
    return out;
}

} // namespace app
