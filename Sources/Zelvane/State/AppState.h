// The one observable state of the windowed application: the list of sources, the opened
// source and folder, the collector, banners and the chart settings. Views read it and carry
// out their actions through its operations. Main thread only.
#pragma once

#include "Zelvane/Models/Assistant.h"
#include "Zelvane/Models/DuplicateSearch.h"
#include "Zelvane/State/ScanSession.h"
#include "ZelvaneCore/Cleanup/AppInfo.h"
#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Platform/ItemRemoval.h"
#include "ZelvaneCore/Layout/HSB.h"
#include "ZelvaneCore/Cleanup/Rulebook.h"
#include "ZelvaneCore/Cleanup/SafetyContext.h"
#include "ZelvaneCore/Cleanup/SafetyReport.h"
#include "ZelvaneCore/Layout/Segment.h"
#include "ZelvaneCore/DiskModel/Volumes.h"

#include <unordered_map>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelvane {

class AppState : public QObject {
    Q_OBJECT
public:
    enum class Visualization { sunburst, treemap, flow };
    enum class SidebarTab { files, cleanup, history, assistant };
    enum class Section { disks, explore, cleanup, history, assistant, uninstall };

    // The last refused collect; `attempt` grows with every refusal so a repeat is a new value.
    struct Refusal {
        QString name;
        QString reason;
        int attempt = 0;
        bool operator==(const Refusal&) const = default;
    };

    // The result of a deletion.
    struct Freed {
        QString verb; // "Deleted" or "Moved to the Trash:"
        std::int64_t bytes = 0;
        QString tail; // empty, or what could not be deleted
        bool operator==(const Freed&) const = default;
    };

    // What the state needs of the machine; tests put their own in its place.
    struct Environment {
        QString home;                                              // the user's home folder
        std::function<std::vector<VolumeInfo>()> mountedVolumes;  // the volumes offered for scanning
        std::function<bool(const QString& path, QString& error)> eject; // unmount and eject a volume
        QString mountTable = "/proc/self/mountinfo";              // watched for mounts and unmounts
        // Every mount point, bind mounts included: what a deletion must never reach into.
        std::function<std::vector<std::string>()> mountPoints = ItemRemoval::mountPoints;
        bool loadInstalledApps = true;
        // Whether every folder the user may read can be scanned; unset means yes, as always here.
        std::function<bool()> fullDiskAccess;
        static Environment system();
    };

    static AppState& shared();
    explicit AppState(Environment environment, QObject* parent = nullptr);
    ~AppState() override;

    const QList<ScanSession*>& sessions() const { return sessions_; }
    ScanSession* active() const { return active_; }
    const FileNode::Ptr& current() const { return current_; }
    const std::vector<Segment>& segments() const { return segments_; }
    int revision() const { return revision_; }
    int historyRevision() const { return historyRevision_; }
    const std::vector<Rulebook::Preset>& presets() const { return presets_; }
    const std::unordered_map<const FileNode*, HSB>& ringColors() const { return ringColors_; }
    const FileNode::Ptr& hovered() const { return hovered_; }
    void setHovered(FileNode::Ptr node);
    bool isRescanningFolder() const { return isRescanningFolder_; }
    const std::vector<FileNode::Ptr>& backStack() const { return backStack_; }
    const std::vector<FileNode::Ptr>& forwardStack() const { return forwardStack_; }
    const std::vector<FileNode::Ptr>& collector() const { return collector_; }
    const std::vector<FileNode::Ptr>& undeletable() const { return undeletable_; }
    // Why an item the last deletion kept was kept, where there is more to say than that it
    // failed ("Holds another disk: PATH"); also for the kept items that are not offered for
    // deletion as administrator, because root could not delete them either.
    std::optional<QString> undeletableReason(const FileNode::Ptr& item) const;
    const std::optional<QString>& banner() const { return banner_; }
    const std::optional<Refusal>& refusal() const { return refusal_; }
    const std::optional<Freed>& freed() const { return freed_; }
    std::optional<int> countdown() const { return countdown_; }
    bool isDeleting() const { return isDeleting_; }
    const std::optional<std::vector<FileNode::Ptr>>& safetyReview() const { return safetyReview_; }
    void setSafetyReview(std::optional<std::vector<FileNode::Ptr>> items);
    int rippleID() const { return rippleID_; }
    std::optional<double> morphOverride() const { return morphOverride_; }
    void setMorphOverride(std::optional<double> progress);
    void setBanner(std::optional<QString> text);
    bool hasFullDiskAccess() const { return hasFullDiskAccess_; }
    const std::vector<AppInfo>& installedApps() const { return installedApps_; }
    const QString& safetyHome() const { return safetyHome_; }
    bool showsApps() const { return showsApps_; }

    Visualization visualization() const { return visualization_; }
    void setVisualization(Visualization visualization);
    bool is3D() const { return is3D_; }
    void setIs3D(bool tilted);
    SidebarTab sidebarTab() const { return sidebarTab_; }
    void setSidebarTab(SidebarTab tab);
    bool showsSpaceSheet() const { return showsSpaceSheet_; }
    void setShowsSpaceSheet(bool shows);

    // Sources and volumes.
    void refreshVolumes();
    void forget(ScanSession* session);
    void eject(ScanSession* session);
    void saveStarred();
    void refreshInstalledApps();

    // Scans, layout and navigation.
    void chooseFolder();
    void scanFolder(const QString& path);
    // Scans the folder the program was started with. Unlike a chosen or dropped folder, a path
    // that names no folder is not passed over in silence: it becomes a source whose scan fails,
    // so the start screen says so. `failed` runs once, with the source's path, if the scan ends
    // without a tree; not when the user cancels it.
    void scanGivenFolder(const QString& path, std::function<void(const QString& source)> failed = {});
    void scan(ScanSession* session, bool asAdministrator);
    void showSources();
    void open(ScanSession* session);
    void navigate(const FileNode::Ptr& to);
    void goBack();
    void goForward();
    Section section() const;
    ScanSession* reopenable() const;
    void show(Section section);
    void toggleVisualization();
    void rescanCurrentFolder();
    void exportCSV();
    // Writes the active tree as CSV; false with the banner set when writing failed.
    bool exportCSV(const QString& toPath);
    void showInFinder(const FileNode::Ptr& node);
    void openInTerminal(const FileNode::Ptr& node);
    void openFullDiskAccessSettings();
    void findDuplicates();
    void sendToAssistant(const QString& question);

    // Collecting and deleting.
    bool canCollect(const FileNode::Ptr& node) const;
    void collect(const FileNode::Ptr& node);
    void collectAllInCurrentFolder();
    void collectMarkedDuplicates();
    bool isCollected(const FileNode::Ptr& node) const;
    void uncollect(const FileNode::Ptr& node);
    void emptyCollector();
    std::optional<SafetyReport> safety(const FileNode::Ptr& node) const;
    void inspectSafety(const FileNode::Ptr& node);
    void startDeletionCountdown(bool reviewed);
    void cancelDeletionCountdown();
    void deleteUndeletableAsAdministrator();
    void dismissBanner();

    DuplicateSearch& duplicates() const { return *duplicates_; }
    Assistant& assistant() const { return *assistant_; }

    // The cloud-storage folders offered as sources, in list order.
    QStringList cloudFolders() const;

signals:
    void changed();
    void sessionsChanged();
    void installedAppsChanged();

private:
    ScanSession* addSession(ScanSession* session);
    // The listed source for a standardized path, or a new folder source appended for it.
    ScanSession* sourceFor(const QString& path);
    bool belongsToActiveTree(const FileNode::Ptr& node) const;
    void scanFinished(ScanSession* session, bool succeeded);
    void postScanNotification(ScanSession* session, bool succeeded);
    void recordHistory(ScanSession* session);
    // On the main thread once the history's thread has stored a recording: `banner` is the
    // first alert it raised, when any.
    void historyRecorded(int recording, std::optional<QString> banner);
    void rebuildLayout();
    void recomputePresets();
    void filterPresets();
    bool passesCollectTests(const FileNode& node) const;
    // What the safety check weighs besides the item, read once for a whole batch of items.
    SafetyContext safetyContext() const;
    std::optional<SafetyReport> safety(const FileNode::Ptr& node, const SafetyContext& context) const;
    bool isBlocked(const FileNode::Ptr& node, const SafetyContext& context) const;
    void putBackItemsInside(const FileNode::Ptr& node);
    void rememberCollected(const FileNode::Ptr& node);
    void deleteCollected();
    void walkHistory(std::vector<FileNode::Ptr>& from, std::vector<FileNode::Ptr>& to);
    void restoreStarred();
    void watchMounts();
    bool probeFullDiskAccess() const;

    Environment environment_;
    QList<ScanSession*> sessions_;
    QPointer<ScanSession> active_;
    int historyRevision_ = 0;
    int historyRecording_ = 0; // the latest recording given to the history's thread
    std::vector<Rulebook::Preset> presets_;
    FileNode::Ptr current_;
    std::vector<Segment> segments_;
    int revision_ = 0;
    bool isRescanningFolder_ = false;
    std::unordered_map<const FileNode*, HSB> ringColors_;
    QPointer<ScanSession> lastOpened_;
    std::vector<FileNode::Ptr> backStack_;
    std::vector<FileNode::Ptr> forwardStack_;
    std::vector<Rulebook::Preset> allPresets_;
    std::weak_ptr<FileNode> presetsRoot_;
    FileNode::Ptr hovered_;
    std::vector<FileNode::Ptr> collector_;
    std::vector<FileNode::Ptr> undeletable_;
    std::vector<std::pair<FileNode::Ptr, QString>> undeletableReasons_;
    // The file each collected item was when it was collected: the deletion removes only that.
    std::unordered_map<const FileNode*, ItemRemoval::Identity> collectedAs_;
    std::optional<QString> banner_;
    std::optional<Refusal> refusal_;
    std::optional<Freed> freed_;
    std::optional<int> countdown_;
    QTimer* countdownTimer_ = nullptr;
    bool isDeleting_ = false;
    std::optional<std::vector<FileNode::Ptr>> safetyReview_;
    int rippleID_ = 0;
    std::optional<double> morphOverride_;
    bool hasFullDiskAccess_ = true;
    Visualization visualization_ = Visualization::sunburst;
    bool is3D_ = false;
    SidebarTab sidebarTab_ = SidebarTab::files;
    bool showsSpaceSheet_ = false;
    bool showsApps_ = false;
    std::vector<AppInfo> installedApps_;
    QString safetyHome_;
    Assistant* assistant_ = nullptr;
    DuplicateSearch* duplicates_ = nullptr;
    QSocketNotifier* mountWatch_ = nullptr;
    std::shared_ptr<ScanProgress> rescanProgress_;
    QPointer<QThread> rescanThread_;
    int mountTableDescriptor_ = -1;
};

QString title(AppState::Visualization visualization);
QString title(AppState::SidebarTab tab);
QString title(AppState::Section section);
bool isPage(AppState::SidebarTab tab);

} // namespace zelvane
