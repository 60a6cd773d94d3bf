/*
 * Builds the cancellable progress window the application's long tasks share and the per-table
 * label text they show.
 */
#include "app/progresswindow.h"

#include "app/version.h"

#include <QProgressDialog>

namespace app {

std::unique_ptr<QProgressDialog> showCancellableProgress(QWidget *parent, int maximum)
{
    auto dialog = std::make_unique<QProgressDialog>(QString(), QStringLiteral("Отмена"), 0, maximum, parent);
    dialog->setWindowTitle(QString::fromUtf8(version::applicationTitle));
    dialog->setWindowModality(Qt::ApplicationModal);
    // Shown at once; with auto reset and auto close off, reaching maximum leaves it open until its
    // owner destroys it.
    dialog->setMinimumDuration(0);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->show();
    return dialog;
}

QString tableOfCount(int index, int count, const std::string &name)
{
    // index is 0-based, so index 2 of 10 reads Таблица 3 из 10.
    return QStringLiteral("Таблица %1 из %2: %3").arg(index + 1).arg(count).arg(QString::fromStdString(name));
}

} // namespace app
