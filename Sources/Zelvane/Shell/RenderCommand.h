// The screenshot tour ("--render FOLDER PREFIX"): drives the whole window off screen through a
// fixed script of states, waits and clicks, and writes one PNG picture per screen under the
// prefix, with a "wrote" line for each picture and a few check lines on standard output.
#pragma once

#include "ZelvaneCore/History/ScanSnapshot.h"

#include <QString>

#include <string>

class QWidget;

namespace zelvane::RenderCommand {

// The window's content size of every picture but the cat sheet.
inline constexpr int windowWidth = 1180;
inline constexpr int windowHeight = 760;

// Makes the application on the offscreen platform, whatever the display, runs the tour and
// gives the process's exit status.
int main(const char* program, const std::string& folder, const std::string& prefix);

// The whole script, on the main thread; needs the application to exist. Returns when done.
void run(const std::string& folder, const std::string& prefix);

// Draws the view's bounds at one pixel a point and writes them as PNG to `path`, then prints
// "wrote PATH". Nothing is printed for a view with nothing to draw; a write that fails says
// "Could not write PATH" on standard error. True when the file was written.
bool save(QWidget& view, const std::string& path);
// The mascot in each of its acts, happy, 45 % through the act, written as `save` does.
bool saveCatSheet(const std::string& path);
// Milliseconds one drawing of the view takes, averaged over ten ("%.1f"); "?" for a view with
// nothing to draw.
QString frameCost(QWidget& view);
// A left click at a point of the window (y from its top edge): press and release go to the
// window itself, so the toolkit finds the widget under the point as for a real click.
void click(QWidget& window, double x, double yFromTop);
// A copy of the newest snapshot dated a week before `now` in which every third path, in text
// order, and its ancestors were a third of that path smaller, so the History tab shows growth.
ScanSnapshot weekEarlier(const ScanSnapshot& latest, double now);
// Lets the application run (timers, queued results, redraws) for `seconds`.
void wait(double seconds);

} // namespace zelvane::RenderCommand
