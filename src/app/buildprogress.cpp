#include "app/buildprogress.h"

#include "app/version.h"

#include <QCoreApplication>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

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
    dialog_->setLabelText(QStringLiteral("Таблица %1 из %2: %3").arg(index + 1).arg(count).arg(QString::fromStdString(name)));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void runWithProgress(QWidget *parent, const std::function<void(const catalogue::Progress &progress)> &work,
                     std::chrono::milliseconds delay)
{
    struct {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        int index = -1, count = 0;
        std::string name;
        std::exception_ptr failure;
    } state;
    BuildProgress shown(parent, delay);
    std::thread worker([&state, &work] {
        try {
            work([&state](int index, int count, const std::string &name) {
                const std::lock_guard lock(state.mutex);
                state.index = index;
                state.count = count;
                state.name = name;
                state.changed.notify_one();
            });
        } catch (...) {
            state.failure = std::current_exception();
        }
        const std::lock_guard lock(state.mutex);
        state.done = true;
        state.changed.notify_one();
    });
    std::unique_lock lock(state.mutex);
    while (!state.done) {
        // Woken by each table, and now and then between them so that the windows repaint.
        state.changed.wait_for(lock, std::chrono::milliseconds(100));
        if (state.done || state.index < 0)
            continue;
        const int index = state.index, count = state.count;
        const std::string name = state.name;
        lock.unlock();
        shown(index, count, name);
        lock.lock();
    }
    lock.unlock();
    worker.join();
    if (state.failure)
        std::rethrow_exception(state.failure);
}

} // namespace app
