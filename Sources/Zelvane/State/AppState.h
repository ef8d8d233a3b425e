// The one observable state of the windowed application. Its parts each own their fields and
// signals: the list of sources (`sourceList()`), the scans and navigation of the opened
// source (`navigation()`), and the collector with its deletions (`collecting()`); the state
// itself keeps the chart settings and holds the feature models it works with. Views read it
// and carry out their actions through its operations, and connect to the part they show, so
// a hover repaints only what shows hover. Main thread only.
#pragma once

#include "Zelvane/State/CollectorState.h"
#include "Zelvane/State/Deleter.h"
#include "Zelvane/State/NavigationState.h"
#include "Zelvane/State/ScanSession.h"
#include "Zelvane/State/SourcesState.h"
#include "ZelvaneCore/Cleanup/AppInfo.h"
#include "ZelvaneCore/Cleanup/Rulebook.h"
#include "ZelvaneCore/Cleanup/SafetyReport.h"
#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/DiskModel/Volumes.h"
#include "ZelvaneCore/Layout/HSB.h"
#include "ZelvaneCore/Layout/Segment.h"
#include "ZelvaneCore/Platform/ItemRemoval.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zelvane {

class AppsModel;
class Assistant;
class DuplicateSearch;

class AppState : public QObject {
    Q_OBJECT
public:
    enum class Visualization { sunburst, treemap, flow };
    using SidebarTab = NavigationState::SidebarTab;
    using Section = NavigationState::Section;
    using Refusal = CollectorState::Refusal;
    using Freed = CollectorState::Freed;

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
        // Shows an item in the file manager; unset means the desktop's own.
        std::function<void(const std::string& path)> reveal;
        static Environment system();
    };

    // The feature models the state works with, owned by whoever made them; the state makes its
    // own for any left out.
    struct Models {
        Assistant* assistant = nullptr;
        DuplicateSearch* duplicates = nullptr;
        AppsModel* apps = nullptr;
    };

    static AppState& shared();
    explicit AppState(Environment environment, QObject* parent = nullptr);
    // A null deleter is the real one.
    AppState(Environment environment, Models models, std::unique_ptr<Deleter> deleter, QObject* parent = nullptr);
    ~AppState() override;

    SourcesState& sourceList() const { return *sources_; }
    NavigationState& navigation() const { return *navigation_; }
    CollectorState& collecting() const { return *collector_; }
    DuplicateSearch& duplicates() const { return *duplicates_; }
    // The uninstaller's model. It outlives the uninstaller screen, so a removal the user
    // confirmed goes on when they turn to another screen; what it has to say is the banner's
    // news as well.
    AppsModel& apps() const { return *apps_; }
    Assistant& assistant() const { return *assistant_; }
    const Environment& environment() const { return environment_; }
    const QString& safetyHome() const { return safetyHome_; }

    // The chart settings, told by `changed`.
    Visualization visualization() const { return visualization_; }
    void setVisualization(Visualization visualization);
    void toggleVisualization();
    bool is3D() const { return is3D_; }
    void setIs3D(bool tilted);
    std::optional<double> morphOverride() const { return morphOverride_; }
    void setMorphOverride(std::optional<double> progress);
    bool showsSpaceSheet() const { return showsSpaceSheet_; }
    void setShowsSpaceSheet(bool shows);

    // Sources and volumes.
    const QList<ScanSession*>& sessions() const { return sources_->sessions(); }
    bool hasFullDiskAccess() const { return sources_->hasFullDiskAccess(); }
    const std::vector<AppInfo>& installedApps() const { return sources_->installedApps(); }
    void refreshVolumes() { sources_->refreshVolumes(); }
    void forget(ScanSession* session) { sources_->forget(session); }
    void eject(ScanSession* session) { sources_->eject(session); }

    // Scans, layout and navigation.
    ScanSession* active() const { return navigation_->active(); }
    const FileNode::Ptr& current() const { return navigation_->current(); }
    const std::vector<Segment>& segments() const { return navigation_->segments(); }
    int revision() const { return navigation_->revision(); }
    const std::unordered_map<const FileNode*, HSB>& ringColors() const { return navigation_->ringColors(); }
    const FileNode::Ptr& hovered() const { return navigation_->hovered(); }
    void setHovered(FileNode::Ptr node) { navigation_->setHovered(std::move(node)); }
    const std::vector<FileNode::Ptr>& backStack() const { return navigation_->backStack(); }
    const std::vector<FileNode::Ptr>& forwardStack() const { return navigation_->forwardStack(); }
    const std::vector<Rulebook::Preset>& presets() const { return navigation_->presets(); }
    bool isRescanningFolder() const { return navigation_->isRescanningFolder(); }
    int historyRevision() const { return navigation_->historyRevision(); }
    bool showsApps() const { return navigation_->showsApps(); }
    // Whether the window shows a report (the Explore, Clean Up, History or Assistant screen):
    // an opened source with a folder, and not the uninstaller.
    bool showsReport() const { return !showsApps() && active() && current(); }
    SidebarTab sidebarTab() const { return navigation_->sidebarTab(); }
    void setSidebarTab(SidebarTab tab) { navigation_->setSidebarTab(tab); }
    Section section() const { return navigation_->section(); }
    ScanSession* reopenable() const { return navigation_->reopenable(); }
    void show(Section section) { navigation_->show(section); }
    void scanFolder(const QString& path) { navigation_->scanFolder(path); }
    void scanFolder(const std::string& path) { navigation_->scanFolder(path); }
    void scan(ScanSession* session, bool asAdministrator) { navigation_->scan(session, asAdministrator); }
    void showSources() { navigation_->showSources(); }
    void open(ScanSession* session) { navigation_->open(session); }
    void navigate(const FileNode::Ptr& to) { navigation_->navigate(to); }
    void goBack() { navigation_->goBack(); }
    void goForward() { navigation_->goForward(); }
    void sendToAssistant(const QString& question) { navigation_->sendToAssistant(question); }

    // Collecting and deleting.
    const std::vector<FileNode::Ptr>& collector() const { return collector_->collector(); }
    const std::vector<FileNode::Ptr>& undeletable() const { return collector_->undeletable(); }
    std::optional<QString> undeletableReason(const FileNode::Ptr& item) const { return collector_->undeletableReason(item); }
    std::optional<int> countdown() const { return collector_->countdown(); }
    bool isDeleting() const { return collector_->isDeleting(); }
    const std::optional<std::vector<FileNode::Ptr>>& safetyReview() const { return collector_->safetyReview(); }
    void setSafetyReview(std::optional<std::vector<FileNode::Ptr>> items) { collector_->setSafetyReview(std::move(items)); }
    int rippleID() const { return collector_->rippleID(); }
    // The banner over the report on screen.
    std::optional<QString> banner() const { return collector_->bannerOver(active()); }
    const std::optional<Refusal>& refusal() const { return collector_->refusal(); }
    const std::optional<Freed>& freed() const { return collector_->freed(); }
    void setBanner(std::optional<QString> text) { collector_->setBanner(std::move(text)); }
    void dismissBanner() { collector_->dismissBanner(); }
    bool canCollect(const FileNode::Ptr& node) const { return collector_->canCollect(node); }
    void collect(const FileNode::Ptr& node) { collector_->collect(node); }
    bool isCollected(const FileNode::Ptr& node) const { return collector_->isCollected(node); }
    void uncollect(const FileNode::Ptr& node) { collector_->uncollect(node); }
    void emptyCollector() { collector_->emptyCollector(); }
    std::optional<SafetyReport> safety(const FileNode::Ptr& node) const { return collector_->safety(node); }
    void startDeletionCountdown(bool reviewed) { collector_->startDeletionCountdown(reviewed); }
    void cancelDeletionCountdown() { collector_->cancelDeletionCountdown(); }


signals:
    // A chart setting changed.
    void changed();

private:
    Environment environment_;
    QString safetyHome_;
    Assistant* assistant_ = nullptr;
    DuplicateSearch* duplicates_ = nullptr;
    AppsModel* apps_ = nullptr;
    SourcesState* sources_ = nullptr;
    NavigationState* navigation_ = nullptr;
    CollectorState* collector_ = nullptr;
    Visualization visualization_ = Visualization::sunburst;
    bool is3D_ = false;
    std::optional<double> morphOverride_;
    bool showsSpaceSheet_ = false;
    // The uninstaller's message last given to the banner.
    std::optional<QString> noticeBanner_;
};

QString title(AppState::Visualization visualization);
QString title(AppState::SidebarTab tab);
QString title(AppState::Section section);
bool isPage(AppState::SidebarTab tab);

} // namespace zelvane
