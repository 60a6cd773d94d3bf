#include "export/backgroundtext.h"

namespace exporter {

using tables::TableInfo;

namespace {

// The thread is woken for a batch of tables, not for each: a wake-up costs more than the text of
// a small table. A table waits with its files open, so the build waits in turn when the thread
// falls behind by two batches.
constexpr size_t kBatch = 16;
constexpr size_t kMostWaiting = 2 * kBatch;

} // namespace

BackgroundText::BackgroundText(Format format)
    : text_(format)
    , thread_([this] { run(); })
{
}

BackgroundText::~BackgroundText()
{
    stop(true);
}

void BackgroundText::stop(bool drop)
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropping_ = drop;
        if (drop)
            waiting_.clear();
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void BackgroundText::add(std::function<tables::TableInfo()> describe)
{
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return waiting_.size() < kMostWaiting; });
        waiting_.push_back(std::move(describe));
        wake = waiting_.size() == kBatch;
    }
    if (wake)
        wake_.notify_one();
}

void BackgroundText::run()
{
    std::deque<std::function<TableInfo()>> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closed_ || waiting_.size() >= kBatch; });
        if (waiting_.empty())
            return;
        batch.swap(waiting_);
        lock.unlock();
        room_.notify_one();
        for (std::function<TableInfo()> &describe : batch) {
            if (failure_ || dropping_.load())
                break;
            try {
                done_.push_back(describe());
                describe = nullptr; // lets the table's files go
                text_.add(done_.back());
            } catch (...) {
                failure_ = std::current_exception();
            }
        }
        batch.clear();
        lock.lock();
    }
}

std::vector<tables::TableInfo> BackgroundText::finish()
{
    stop(false);
    if (failure_)
        std::rethrow_exception(failure_);
    return std::move(done_);
}

} // namespace exporter
