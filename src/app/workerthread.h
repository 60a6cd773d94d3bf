#pragma once
// A piece of work run on a thread of its own while this thread keeps the windows alive: what the
// build's progress window and the move into a database both do.
#include <chrono>
#include <functional>
#include <string>

namespace app {

// What the work reports before each table: its 0-based index, the count, and a name or path.
using WorkerProgress = std::function<void(int index, int count, const std::string &name)>;

// Runs `work` on a thread of its own, handing it a WorkerProgress to call (on that thread), and
// returns once it is over, rethrowing what it threw. Meanwhile `tick` is called on this thread
// with the latest report (index -1 before the first) each time one arrives and at least every
// `interval`; it is not called once the work is over.
void runOnWorker(const std::function<void(const WorkerProgress &progress)> &work,
                 std::chrono::milliseconds interval,
                 const std::function<void(int index, int count, const std::string &name)> &tick);

} // namespace app
