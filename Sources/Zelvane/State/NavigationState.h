// The part of the application state that scans sources and walks the opened one: the active
// source, the folder shown and its layout, the back and forward stacks, the pointer's hover,
// the sidebar's tab and the cleanup findings. Main thread only.
#pragma once

#include "Zelvane/State/ScanSession.h"
#include "ZelvaneCore/Cleanup/Rulebook.h"
#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/DiskModel/ScanProgress.h"
#include "ZelvaneCore/Layout/HSB.h"
#include "ZelvaneCore/Layout/Segment.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <string>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zelvane {

class AppState;

class NavigationState : public QObject {
    Q_OBJECT
public:
    enum class SidebarTab { files, cleanup, history, assistant };
    enum class Section { disks, explore, cleanup, history, assistant, uninstall };

    explicit NavigationState(AppState& state);
    // Background work reports into this part: it ends first.
    void stop();

    ScanSession* active() const { return active_; }
    const FileNode::Ptr& current() const { return current_; }
    const std::vector<Segment>& segments() const { return segments_; }
    int revision() const { return revision_; }
    const std::unordered_map<const FileNode*, HSB>& ringColors() const { return ringColors_; }
    const std::vector<FileNode::Ptr>& backStack() const { return backStack_; }
    const std::vector<FileNode::Ptr>& forwardStack() const { return forwardStack_; }
    const std::vector<Rulebook::Preset>& presets() const { return presets_; }
    bool isRescanningFolder() const { return isRescanningFolder_; }
    int historyRevision() const { return historyRevision_; }
    bool showsApps() const { return showsApps_; }
    SidebarTab sidebarTab() const { return sidebarTab_; }
    void setSidebarTab(SidebarTab tab);

    const FileNode::Ptr& hovered() const { return hovered_; }
    void setHovered(FileNode::Ptr node);

    // Scans.
    void chooseFolder();
    // Paths as the file system's bytes; as text, in the file system's encoding.
    void scanFolder(const std::string& path);
    void scanFolder(const QString& path);
    // Scans the folder the program was started with. Unlike a chosen or dropped folder, a path
    // that names no folder is not passed over in silence: it becomes a source whose scan fails,
    // so the start screen says so. `failed` runs once, with the source's path, if the scan ends
    // without a tree; not when the user cancels it.
    void scanGivenFolder(const std::string& path, std::function<void(const std::string& source)> failed = {});
    void scan(ScanSession* session, bool asAdministrator);
    void rescanCurrentFolder();

    // Navigation.
    void showSources();
    void open(ScanSession* session);
    void navigate(const FileNode::Ptr& to);
    void goBack();
    void goForward();
    Section section() const;
    ScanSession* reopenable() const;
    void show(Section section);

    // Actions on the opened source.
    void exportCSV();
    // Writes the active tree as CSV; false with the banner set when writing failed.
    bool exportCSV(const QString& toPath);
    void showInFinder(const FileNode::Ptr& node);
    void openInTerminal(const FileNode::Ptr& node);
    void findDuplicates();
    void sendToAssistant(const QString& question);

    // Lays the current folder out again after its contents changed.
    void rebuildLayout();
    // Clears the hover when it is on `node`, or on anything when `node` is null.
    void dropHover(const FileNode::Ptr& node = nullptr);
    // After items left the tree from outside the collector: the folder shown, when it went
    // with them, gives way to the nearest folder above it still in the tree, and the hover on
    // anything gone is dropped.
    void leaveFoldersGone();

signals:
    // The active source, the folder shown, its layout, the stacks, the findings, the tab or
    // the uninstaller's visibility changed.
    void changed();
    // Only the node under the pointer changed.
    void hoveredChanged();
    // A scan was recorded in the history.
    void historyChanged();

private:
    void scanFinished(ScanSession* session, bool succeeded);
    // On the main thread once the history's thread has stored a recording: `banner` is the
    // first alert it raised, when any, and `scanned` the source it was recorded for (null once
    // that source is closed).
    void historyRecorded(int recording, std::optional<QString> banner, ScanSession* scanned);
    // Raises the failure over the report of `source`, or over whichever is shown when null.
    void reportScanFailure(const QString& text, ScanSession* source);
    void recomputePresets();
    bool belongsToActiveTree(const FileNode::Ptr& node) const;
    void postScanNotification(ScanSession* session, bool succeeded);
    void recordHistory(ScanSession* session);
    void filterPresets();
    void walkHistory(std::vector<FileNode::Ptr>& from, std::vector<FileNode::Ptr>& to);

    AppState& state_;
    QPointer<ScanSession> active_;
    QPointer<ScanSession> lastOpened_;
    FileNode::Ptr current_;
    std::vector<Segment> segments_;
    int revision_ = 0;
    std::unordered_map<const FileNode*, HSB> ringColors_;
    std::vector<FileNode::Ptr> backStack_;
    std::vector<FileNode::Ptr> forwardStack_;
    FileNode::Ptr hovered_;
    std::vector<Rulebook::Preset> presets_;
    std::vector<Rulebook::Preset> allPresets_;
    FileNode::Weak presetsRoot_;
    // The last failure of a scan of a source, or of a folder of it, given to the banner: that
    // source's next scan that succeeds takes it back.
    struct ScanFailure {
        QPointer<ScanSession> source;
        QString text;
    };
    std::optional<ScanFailure> scanFailure_;
    bool isRescanningFolder_ = false;
    std::shared_ptr<ScanProgress> rescanProgress_;
    QPointer<QThread> rescanThread_;
    int historyRevision_ = 0;
    int historyRecording_ = 0; // the latest recording given to the history's thread
    bool showsApps_ = false;
    SidebarTab sidebarTab_ = SidebarTab::files;
};

} // namespace zelvane
