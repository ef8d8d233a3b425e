// Spreading many small independent jobs over a few threads: the duplicate finder's hashing and
// the duplicate search's questions about shared storage. A machine out of threads only slows
// the work down: what no thread could be started for runs on the caller's.
#pragma once

#include <cstddef>
#include <functional>

namespace zelvane::ConcurrentWork {

// Calls `body(i)` for every index below `count` on up to `width` threads, the calling one
// among them, each taking the next index as it frees up; returns when all are done.
void forEach(std::size_t count, std::size_t width, const std::function<void(std::size_t)>& body);

} // namespace zelvane::ConcurrentWork
