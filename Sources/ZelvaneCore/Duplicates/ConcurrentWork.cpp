#include "ZelvaneCore/Duplicates/ConcurrentWork.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace zelvane::ConcurrentWork {

void forEach(std::size_t count, std::size_t width, const std::function<void(std::size_t)>& body) {
    if (count == 0) return;
    width = std::clamp<std::size_t>(width, 1, count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) body(i);
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(width - 1);
    try {
        for (std::size_t i = 1; i < width; ++i) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Out of threads: the helpers that did start, and this thread, share the rest.
    }
    work();
}

} // namespace zelvane::ConcurrentWork
