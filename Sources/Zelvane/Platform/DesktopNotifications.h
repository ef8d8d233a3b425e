// Desktop notifications through org.freedesktop.Notifications on the session bus.
#pragma once

#include <QString>

#include <chrono>
#include <utility>
#include <vector>

namespace zelvane::DesktopNotifications {

struct Note {
    QString title;
    QString body;
    bool sound = true; // the desktop's default sound for a new message
};

// Posts each note, with the default sound where it asks for one, waiting at most `budget` in all. Nothing is posted
// when no session bus or no notification service answers. Gives the number of notes the
// service accepted.
int post(const std::vector<Note>& notes, std::chrono::milliseconds budget);

} // namespace zelvane::DesktopNotifications
