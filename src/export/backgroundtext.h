#pragma once
// The text of an export made on a second thread while the tables are still being read.
#include "export/text.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace exporter {

// A Text made on a thread of its own while the tables are still being read: add() hands over
// what describes a table and returns at once; the thread makes the description and its text.
// finish() waits for the last one and gives the descriptions back in the order they came.
// Destroyed unfinished (the build failed), it stops the thread and drops what it holds.
class BackgroundText {
public:
    explicit BackgroundText(Format format);
    ~BackgroundText();
    BackgroundText(const BackgroundText &) = delete;
    BackgroundText &operator=(const BackgroundText &) = delete;

    void add(std::function<tables::TableInfo()> describe);
    // Rethrows what failed on the thread (memory running out).
    std::vector<tables::TableInfo> finish();
    // The text, once finish() has returned.
    Text &text() { return text_; }

private:
    void run();
    void stop(bool drop);

    Text text_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable room_;
    std::deque<std::function<tables::TableInfo()>> waiting_;
    bool closed_ = false;
    std::atomic<bool> dropping_ = false;
    std::exception_ptr failure_;
    std::vector<tables::TableInfo> done_;
    std::thread thread_;
};

} // namespace exporter
