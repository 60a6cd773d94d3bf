/*
 * Implements the dialogs interface with Qt's file dialogs, message boxes, the report preview
 * window and the PostgreSQL connection dialog, and gives the base class's folder, save and
 * connection dialogs their cancelled answers for runs with no window. Message and error boxes go
 * through one helper that titles them with the application title and leaves them unowned while the
 * parent is hidden. A preview is held in a guarded pointer from its creation until it closes, so
 * closePreview can reach it, and the save formats set beforehand are handed to it.
 */
#include "app/dialogs.h"

#include "app/postgresdialog.h"
#include "app/version.h"

#include "report/previewwindow.h"

#include <QFileDialog>
#include <QMessageBox>

namespace app {

namespace {

// Boxes shown before the window is (for example during start-up) have no owner.
QWidget *owner(QWidget *parent)
{
    return parent && parent->isVisible() ? parent : nullptr;
}

void showBox(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    // The box lives on the stack; exec runs it modally and returns once OK is pressed, after which
    // the box is destroyed.
    QMessageBox box(icon, QString::fromUtf8(version::applicationTitle), text, QMessageBox::Ok, owner(parent));
    box.exec();
}

} // namespace

QStringList QtDialogs::openFiles(QWidget *parent, const OpenDialog &dialog)
{
    QFileDialog fileDialog(parent, dialog.Title);
    fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
    fileDialog.setFileMode(QFileDialog::ExistingFiles);
    // The descriptions already name their patterns: they are shown without Qt's "(patterns)".
    fileDialog.setOption(QFileDialog::HideNameFilterDetails);
    // With an empty Filter the list is empty, so no filter is set or selected.
    const QStringList filters = nameFilters(dialog.Filter);
    fileDialog.setNameFilters(filters);
    if (!filters.isEmpty())
        fileDialog.selectNameFilter(filters.first());
    fileDialog.setDefaultSuffix(dialog.DefaultExt);
    // A cancelled dialog gives an empty list, the interface's answer for nothing chosen.
    if (fileDialog.exec() != QDialog::Accepted)
        return {};
    return fileDialog.selectedFiles();
}

QStringList nameFilters(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Parts are read two at a time, so a trailing description without patterns is dropped.
    // Example: "DBF files|*.dbf;*.DBF|All|*.*" splits into four parts and gives "DBF files (*.dbf
    // *.DBF)" at i = 0 and "All (*.*)" at i = 2.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Qt separates patterns with spaces; simplified then squeezes the runs a doubled or edge
        // ';' leaves, so "*.a;;*.b" becomes "*.a *.b".
        patterns.replace(u';', u' ');
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.simplified());
    }
    return filters;
}

// Messages end in a full stop, as the error box's do.
void QtDialogs::message(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::NoIcon, withFullStop(text));
}

void QtDialogs::error(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::Critical, text);
}

void QtDialogs::preview(QWidget *parent, const report::Layout &layout)
{
    // preview_ is a QPointer: if the window is destroyed while shown, it reads null, closePreview
    // does nothing, and the delete below is a delete of null.
    preview_ = new report::PreviewWindow(layout, parent);
    preview_->setSaveFormats(saveFormats_);
    report::showUntilClosed(preview_);
    delete preview_.data();
}

void QtDialogs::setSaveFormats(const QList<report::SaveFormat> &formats)
{
    saveFormats_ = formats;
}

void QtDialogs::closePreview()
{
    // Does nothing when no preview was made or its window is already gone.
    if (preview_)
        preview_->close();
}

// Dialogs a run without a window never shows: cancelled.
QString Dialogs::openFolder(QWidget *, const QString &)
{
    return {};
}

QString Dialogs::saveFile(QWidget *, const QString &, const QString &, const QString &)
{
    return {};
}

std::optional<PostgresConnection> Dialogs::postgresConnection(QWidget *, const PostgresConnection &)
{
    return std::nullopt;
}

QString QtDialogs::openFolder(QWidget *parent, const QString &title)
{
    // getExistingDirectory returns an empty string on cancel, which is the interface's cancelled
    // answer.
    return QFileDialog::getExistingDirectory(parent, title);
}

QString QtDialogs::saveFile(QWidget *parent, const QString &title, const QString &filter, const QString &suggested)
{
    // suggested is the dialog's starting file; an empty string comes back on cancel.
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

std::optional<PostgresConnection> QtDialogs::postgresConnection(QWidget *parent, const PostgresConnection &initial)
{
    PostgresDialog dialog(initial, parent);
    // On OK the fields are read after exec returns, while the dialog still exists; cancel gives
    // nullopt.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.connection();
}

} // namespace app
