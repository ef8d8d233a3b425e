#include "Zelvane/State/AppState.h"

#include "Zelvane/Platform/VolumeEject.h"
#include "Zelvane/Services/Settings.h"
#include "ZelvaneCore/Platform/FreedMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace zelvane {

AppState::Environment AppState::Environment::system() {
    Environment environment;
    environment.home = QDir::homePath();
    environment.mountedVolumes = [] { return VolumeInfo::mounted(); };
    environment.eject = [](const QString& path, QString& error) { return VolumeEject::eject(path, error); };
    return environment;
}

AppState& AppState::shared() {
    static AppState* state = new AppState(Environment::system(), QCoreApplication::instance());
    return *state;
}

AppState::AppState(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), safetyHome_(environment_.home),
      assistant_(new Assistant(this)), duplicates_(new DuplicateSearch(this)) {
    restoreStarred();
    refreshVolumes();
    if (environment_.loadInstalledApps) refreshInstalledApps();
    watchMounts();
}

AppState::~AppState() {
    // Background work reports into this state: it ends first.
    if (rescanProgress_) rescanProgress_->cancel();
    if (rescanThread_) rescanThread_->wait();
    if (QThreadPool* pool = QThreadPool::globalInstance()) pool->waitForDone();
    delete mountWatch_; // before its descriptor closes
    if (mountTableDescriptor_ >= 0) ::close(mountTableDescriptor_);
}

void AppState::setBanner(std::optional<QString> text) {
    banner_ = std::move(text);
    emit changed();
}

void AppState::setSafetyReview(std::optional<std::vector<FileNode::Ptr>> items) {
    safetyReview_ = std::move(items);
    emit changed();
}

void AppState::setMorphOverride(std::optional<double> progress) {
    morphOverride_ = progress;
    emit changed();
}

void AppState::setVisualization(Visualization visualization) {
    visualization_ = visualization;
    emit changed();
}

void AppState::setIs3D(bool tilted) {
    is3D_ = tilted;
    emit changed();
}

void AppState::setSidebarTab(SidebarTab tab) {
    sidebarTab_ = tab;
    emit changed();
}

void AppState::setShowsSpaceSheet(bool shows) {
    showsSpaceSheet_ = shows;
    emit changed();
}

ScanSession* AppState::addSession(ScanSession* session) {
    session->setParent(this);
    connect(session, &ScanSession::changed, this, &AppState::sessionsChanged);
    return session;
}

void AppState::restoreStarred() {
    const QStringList stored = Settings::value(Settings::starredFolders);
    for (const QString& path : stored) {
        // A folder deleted since stays out of the list; its path stays stored until the next save.
        if (!QFileInfo::exists(path)) continue;
        auto* session = addSession(new ScanSession(path, std::nullopt));
        session->setStarred(true);
        sessions_.append(session);
    }
}

QStringList AppState::cloudFolders() const {
    QStringList folders;
    const QDir home(environment_.home);
    const QString iCloud = home.filePath("Library/Mobile Documents/com~apple~CloudDocs");
    if (QFileInfo::exists(iCloud)) folders.append(iCloud);
    const QDir storage(home.filePath("Library/CloudStorage"));
    QStringList entries;
    for (const QFileInfo& entry : storage.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        entries.append(entry.absoluteFilePath());
    }
    std::sort(entries.begin(), entries.end()); // plain string order of the paths
    folders.append(entries);
    return folders;
}

void AppState::refreshVolumes() {
    QList<ScanSession*> fresh;
    for (const VolumeInfo& volume : environment_.mountedVolumes()) {
        const QString path = QString::fromStdString(volume.url);
        const auto existing = std::find_if(sessions_.begin(), sessions_.end(), [&](ScanSession* session) {
            return session->kind() == ScanSession::Kind::volume && session->path() == path;
        });
        if (existing != sessions_.end()) {
            (*existing)->setVolume(volume);
            fresh.append(*existing);
        } else {
            fresh.append(addSession(new ScanSession(path, volume)));
        }
    }
    for (const QString& path : cloudFolders()) {
        const auto existing = std::find_if(sessions_.begin(), sessions_.end(), [&](ScanSession* session) {
            return session->kind() == ScanSession::Kind::cloud && session->path() == path;
        });
        fresh.append(existing != sessions_.end()
                         ? *existing
                         : addSession(new ScanSession(path, std::nullopt, ScanSession::Kind::cloud)));
    }
    for (ScanSession* session : sessions_) {
        if (session->kind() == ScanSession::Kind::folder) fresh.append(session);
    }
    const QList<ScanSession*> previous = sessions_;
    sessions_ = fresh;
    for (ScanSession* session : previous) {
        if (fresh.contains(session)) continue;
        // A vanished source: its scan stops and its tree goes; collected items stay collected.
        session->forget();
        if (active_ == session) showSources();
        session->deleteLater();
    }
    hasFullDiskAccess_ = probeFullDiskAccess();
    emit sessionsChanged();
    emit changed();
}

bool AppState::probeFullDiskAccess() const {
    // No such gate exists on this platform: every folder the user may read is readable to us.
    return environment_.fullDiskAccess ? environment_.fullDiskAccess() : true;
}

void AppState::forget(ScanSession* session) {
    if (!session) return;
    if (const auto& root = session->root()) {
        std::erase_if(collector_, [&](const FileNode::Ptr& item) { return item->root() == root; });
    }
    if (active_ == session) showSources();
    session->forget();
    if (session->kind() == ScanSession::Kind::folder) {
        sessions_.removeAll(session);
        saveStarred();
        session->deleteLater();
        emit sessionsChanged();
    }
    assistant_->endIfTreeGone();
    emit changed();
    QTimer::singleShot(0, this, [] { FreedMemory::giveBack(); });
}

void AppState::eject(ScanSession* session) {
    if (!session) return;
    QString error;
    if (!environment_.eject(session->path(), error)) {
        setBanner("Could not eject \u201c" + session->name() + "\u201d: " + error);
    }
    refreshVolumes();
}

void AppState::saveStarred() {
    QStringList paths;
    for (ScanSession* session : sessions_) {
        if (session->kind() == ScanSession::Kind::folder && session->isStarred()) paths.append(session->path());
    }
    Settings::setValue(Settings::starredFolders, paths);
}

void AppState::refreshInstalledApps() {
    const std::vector<std::string> folders{"/Applications", QDir(environment_.home).filePath("Applications").toStdString()};
    QPointer<AppState> state(this);
    QThreadPool::globalInstance()->start([state, folders] {
        auto apps = AppInfo::installed(folders);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state, apps = std::move(apps)]() mutable {
                if (!state) return;
                state->installedApps_ = std::move(apps);
                emit state->installedAppsChanged();
            },
            Qt::QueuedConnection);
    });
}

void AppState::watchMounts() {
    if (environment_.mountTable.isEmpty()) return;
    // The kernel marks the mount table with an exceptional condition whenever a mount changes.
    mountTableDescriptor_ = ::open(environment_.mountTable.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (mountTableDescriptor_ < 0) return;
    mountWatch_ = new QSocketNotifier(mountTableDescriptor_, QSocketNotifier::Exception, this);
    connect(mountWatch_, &QSocketNotifier::activated, this, [this] {
        // Reading the table to its end re-arms the notification.
        char buffer[4096];
        ::lseek(mountTableDescriptor_, 0, SEEK_SET);
        while (::read(mountTableDescriptor_, buffer, sizeof buffer) > 0) {
        }
        refreshVolumes();
    });
}


QString title(AppState::Visualization visualization) {
    switch (visualization) {
    case AppState::Visualization::sunburst: return "Sunburst";
    case AppState::Visualization::treemap: return "Treemap";
    case AppState::Visualization::flow: return "Flow";
    }
    return {};
}

QString title(AppState::SidebarTab tab) {
    switch (tab) {
    case AppState::SidebarTab::files: return "Files";
    case AppState::SidebarTab::cleanup: return "Cleanup";
    case AppState::SidebarTab::history: return "History";
    case AppState::SidebarTab::assistant: return "Assistant";
    }
    return {};
}

QString title(AppState::Section section) {
    switch (section) {
    case AppState::Section::disks: return "Disks";
    case AppState::Section::explore: return "Explore";
    case AppState::Section::cleanup: return "Clean Up";
    case AppState::Section::history: return "History";
    case AppState::Section::assistant: return "Assistant";
    case AppState::Section::uninstall: return "Uninstall";
    }
    return {};
}

bool isPage(AppState::SidebarTab tab) {
    return tab == AppState::SidebarTab::cleanup || tab == AppState::SidebarTab::history;
}

} // namespace zelvane
