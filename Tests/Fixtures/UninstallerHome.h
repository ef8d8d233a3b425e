// A home folder for the uninstaller's screens: apps of known sizes and identifiers, their
// Library items, and what two deleted apps left behind; and a model pointed at it that asks no
// search tool and no running process.
#pragma once

#include "Fixtures/BundleHome.h"
#include "Zelvane/Models/AppsModel.h"

#include <QTest>

#include <string>

namespace zelvane::fixtures {

struct UninstallerHome {
    BundleHome home;

    std::string app(const std::string& name, const std::string& id, std::size_t bytes, const std::string& version = "1.0") {
        const std::string relative = "Applications/" + name + ".app";
        const std::string bundle = home.bundle(relative, {{"CFBundleIdentifier", id}, {"CFBundleShortVersionString", version}});
        if (bytes) home.file(relative + "/Contents/Resources/data", std::string(bytes, 'x'));
        return bundle;
    }
    std::string libraryFile(const std::string& location, const std::string& name, std::size_t bytes) {
        return home.file("Library/" + location + "/" + name, std::string(bytes, 'y'));
    }
    // Three apps, one with Library items; leftovers of a painter and of a one-file tool.
    void fill() {
        app("Editor", "com.example.editor", 300'000);
        app("Notes", "org.notes.Notes", 100'000, "");
        app("Viewer", "net.viewer.Viewer", 50'000);
        libraryFile("Caches", "com.example.editor", 40'000);
        libraryFile("Application Support", "com.example.editor", 20'000);
        libraryFile("Preferences", "com.example.editor.plist", 100);
        libraryFile("Caches", "org.gone.Painter", 60'000);
        libraryFile("Preferences", "org.gone.Painter.plist", 100);
        libraryFile("Logs", "org.gone.Painter", 5'000);
        home.folder("Library/Saved Application State/io.old.Tool.savedState");
    }
    void configure(AppsModel& model) {
        model.appFolders = {home.path("Applications")};
        model.library = home.library();
        model.otherInstalledIDs = [] { return std::unordered_set<std::string>{}; };
        model.findInstances = [](const std::string&) { return std::vector<RunningApps::Instance>{}; };
    }
};

} // namespace zelvane::fixtures
