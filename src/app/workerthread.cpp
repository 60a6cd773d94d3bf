/*
 * Runs a job on a second thread while the calling thread waits on a condition variable, waking at
 * each report or after `interval`, and hands `tick` a copy of the latest report. Worker and loop
 * share one mutex-guarded state: the worker writes reports, a caught exception and the done flag,
 * and the loop reads them. After the loop the thread is joined, then any failure is rethrown here.
 */
#include "app/workerthread.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace app {

void runOnWorker(const std::function<void(const WorkerProgress &progress)> &work,
                 std::chrono::milliseconds interval,
                 const std::function<void(int index, int count, const std::string &name)> &tick)
{
    // The index stays -1 until the first report, so early ticks show none.
    struct {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        int index = -1, count = 0;
        std::string name;
        std::exception_ptr failure;
    } state;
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
            const std::lock_guard lock(state.mutex);
            state.failure = std::current_exception();
        }
        const std::lock_guard lock(state.mutex);
        state.done = true;
        state.changed.notify_one();
    });
    std::unique_lock lock(state.mutex);
    while (!state.done) {
        state.changed.wait_for(lock, interval);
        if (state.done)
            break;
        const int index = state.index, count = state.count;
        const std::string name = state.name;
        // Unlocked during tick, so the worker's reports never wait on it.
        lock.unlock();
        tick(index, count, name);
        lock.lock();
    }
    lock.unlock();
    worker.join();
    if (state.failure)
        std::rethrow_exception(state.failure);
}

} // namespace app
