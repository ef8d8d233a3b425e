// The windowed application: the main window, the settings window and the menus.
#pragma once

namespace zelvane::ZelvaneApp {

int run(int argc, char* argv[]);

} // namespace zelvane::ZelvaneApp
