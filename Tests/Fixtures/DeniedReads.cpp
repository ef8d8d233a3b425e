/*
 * Puts one file under a fanotify permission mark and answers its read events with denials from a
 * background thread. The thread starts only once the group, the mark and the stop pipe all exist;
 * otherwise unavailable_ holds the reason and nothing is denied. The destructor writes to the
 * pipe, joins the thread and only then closes the descriptors the thread was using.
 */
#include "Fixtures/DeniedReads.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

namespace zelvane::fixtures {

DeniedReads::DeniedReads(const std::string& path) {
    // Permission events need a content class; a plain notification group refuses FAN_ACCESS_PERM.
    group_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (group_ < 0) {
        unavailable_ = std::string("no fanotify group: ") + std::strerror(errno);
        return;
    }
    if (::fanotify_mark(group_, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, path.c_str()) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
        unavailable_ = std::string("reads of ") + path + " cannot be watched: " + std::strerror(errno);
        return;
    }
    answerer_ = std::thread([this] { answer(); });
}

DeniedReads::~DeniedReads() {
    if (answerer_.joinable()) {
        (void)!::write(stop_[1], "x", 1);
        answerer_.join();
    }
    // Reads still waiting for an answer are let through once the group is gone.
    for (const int descriptor : {group_, stop_[0], stop_[1]})
        if (descriptor >= 0) ::close(descriptor);
}

void DeniedReads::answer() {
    alignas(fanotify_event_metadata) char buffer[4096];
    for (;;) {
        // The poll has no timeout, so a byte in the stop pipe is what ends an idle wait.
        pollfd waits[2] = {{group_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waits[1].revents) return;
        const ssize_t got = ::read(group_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        // One read can return several events, and each holds up a reader until it is answered.
        for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            if (event->fd < 0) continue;
            // The event's descriptor tells the kernel which waiting read is meant, so it is closed
            // only after the answer.
            const fanotify_response denial{event->fd, FAN_DENY};
            (void)!::write(group_, &denial, sizeof denial);
            ::close(event->fd);
        }
    }
}

} // namespace zelvane::fixtures
