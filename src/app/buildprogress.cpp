#include "app/buildprogress.h"

#include "app/progresswindow.h"
#include "app/version.h"

#include "app/workerthread.h"

#include <QCoreApplication>

namespace app {

BuildProgress::BuildProgress(QWidget *parent, std::chrono::milliseconds delay) : parent_(parent), delay_(delay)
{
    clock_.start();
    ++running_;
}

BuildProgress::~BuildProgress()
{
    --running_;
}

void BuildProgress::operator()(int index, int count, const std::string &name)
{
    if (!dialog_) {
        if (clock_.elapsed() < delay_.count())
            return;
        // No cancel button: a build stops only where it fails.
        dialog_ = std::make_unique<QProgressDialog>(QString(), QString(), 0, count, parent_);
        dialog_->setWindowTitle(QString::fromUtf8(version::applicationTitle));
        dialog_->show();
    }
    dialog_->setMaximum(count);
    dialog_->setValue(index);
    dialog_->setLabelText(tableOfCount(index, count, name));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void runWithProgress(QWidget *parent, const std::function<void(const catalogue::Progress &progress)> &work,
                     std::chrono::milliseconds delay)
{
    BuildProgress shown(parent, delay);
    // Woken by each table, and now and then between them so that the windows repaint.
    runOnWorker(work, std::chrono::milliseconds(100), [&shown](int index, int count, const std::string &name) {
        if (index >= 0)
            shown(index, count, name);
    });
}

} // namespace app
