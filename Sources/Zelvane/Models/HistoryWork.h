// The history's own thread: the window reads and writes history files there, one job at a
// time in the order given, so its main thread never waits on the disk and a recording is
// always on disk before a reading given after it.
#pragma once

#include <functional>

namespace zelvane::HistoryWork {

// Runs `job` on the history's thread, after every job given before it.
void run(std::function<void()> job);
// Waits until every job given so far has ended. The application waits so before it quits, so
// the last scan's snapshot is not cut off.
void waitForAll();

} // namespace zelvane::HistoryWork
