/*
 * Keeps the list of sources that can be scanned in step with the mounted volumes, the cloud
 * folders and the folders the user added. At start the starred folders are restored and the
 * volumes refreshed; ejecting a volume or a change in the mount table refreshes them again. A
 * refresh builds a new list but reuses the sessions it finds again, so their trees and running
 * scans survive it. Changes in a session are passed on as changes of the list, and slow work on
 * installed apps runs on a worker that hands its result back to the main thread.
 */
#include "Zelvane/State/SourcesState.h"

#include "Zelvane/Models/Assistant.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/State/AppState.h"
#include "ZelvaneCore/Platform/FreedMemory.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace zelvane {

SourcesState::SourcesState(AppState& state) : QObject(&state), state_(state) {}

SourcesState::~SourcesState() {
    // As a child of this object the notifier would otherwise be deleted by QObject's destructor,
    // which runs after this body has closed the descriptor.
    delete mountWatch_; // before its descriptor closes
    if (mountTableDescriptor_ >= 0) ::close(mountTableDescriptor_);
}

void SourcesState::start() {
    // Restoring adds folders without announcing the finished list; the refresh that follows
    // carries them over and emits the signals.
    restoreStarred();
    refreshVolumes();
    if (state_.environment().loadInstalledApps) refreshInstalledApps();
    watchMounts();
}

ScanSession* SourcesState::addSession(ScanSession* session) {
    // The sessions belong to the whole state, which outlives its parts while it ends.
    session->setParent(&state_);
    // A running local scan emits changed about ten times a second, so slots on sessionsChanged
    // must be cheap.
    connect(session, &ScanSession::changed, this, &SourcesState::sessionsChanged);
    return session;
}

// Only the sessions' paths are made absolute here, so the caller must pass one that already is. A
// session of any kind can match: "/" yields the startup volume's session if it is listed, not a
// second one as a folder.
ScanSession* SourcesState::sourceFor(const std::string& path) {
    for (ScanSession* candidate : sessions_) {
        if (PathText::absolute(candidate->nativePath()).value_or(candidate->nativePath()) == path) return candidate;
    }
    ScanSession* session = addSession(new ScanSession(path, std::nullopt));
    sessions_.append(session);
    emit sessionsChanged();
    return session;
}

void SourcesState::restoreStarred() {
    const QStringList stored = Settings::value(Settings::starredFolders);
    for (const QString& path : stored) {
        // A folder deleted since stays out of the list; its path stays stored until the next save.
        if (!QFileInfo::exists(path)) continue;
        auto* session = addSession(new ScanSession(path, std::nullopt));
        session->setStarred(true);
        sessions_.append(session);
    }
}

QStringList SourcesState::cloudFolders() const {
    QStringList folders;
    const QDir home(state_.environment().home);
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

// The new list holds volumes first, then cloud folders, then added folders in their earlier order.
// A session is reused when both kind and path agree, so a folder session on a volume's path stays
// separate from the volume's.
void SourcesState::refreshVolumes() {
    QList<ScanSession*> fresh;
    for (const VolumeInfo& volume : state_.environment().mountedVolumes()) {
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
    // Added folders are carried over without a look at the disk; they leave the list through
    // forget().
    for (ScanSession* session : sessions_) {
        if (session->kind() == ScanSession::Kind::folder) fresh.append(session);
    }
    const QList<ScanSession*> previous = sessions_;
    // The new list must be in place before the loop: forget() emits changed, and whoever reads the
    // list in answer must no longer find the vanished session.
    sessions_ = fresh;
    for (ScanSession* session : previous) {
        if (fresh.contains(session)) continue;
        // A vanished source: its scan stops and its tree goes; collected items stay collected.
        session->forget();
        if (state_.navigation().active() == session) state_.navigation().showSources();
        session->deleteLater();
    }
    hasFullDiskAccess_ = probeFullDiskAccess();
    emit sessionsChanged();
    emit volumesChanged();
}

bool SourcesState::probeFullDiskAccess() const {
    // No such gate exists on this platform: every folder the user may read is readable to us.
    const auto& probe = state_.environment().fullDiskAccess;
    return probe ? probe() : true;
}

// A session that is still scanning counts too, with the tree it has gathered so far.
std::vector<FileNode::Ptr> SourcesState::scannedTrees() const {
    std::vector<FileNode::Ptr> trees;
    for (const ScanSession* session : sessions_) {
        if (session->root()) trees.push_back(session->root());
    }
    return trees;
}

void SourcesState::forget(ScanSession* session) {
    if (!session) return;
    // The collected items are matched against the tree, so this comes before session->forget(),
    // which resets the root.
    if (const auto& root = session->root()) state_.collecting().dropItemsOf(root);
    if (state_.navigation().active() == session) state_.navigation().showSources();
    session->forget();
    // A volume or cloud folder stays listed, idle and without a tree. A folder must leave the list
    // before saveStarred(), which writes what the list holds.
    if (session->kind() == ScanSession::Kind::folder) {
        sessions_.removeAll(session);
        saveStarred();
        session->deleteLater();
    }
    state_.assistant().endIfTreeGone(scannedTrees());
    emit sessionsChanged();
    QTimer::singleShot(0, this, [] { FreedMemory::giveBack(); });
}

void SourcesState::eject(ScanSession* session) {
    if (!session) return;
    QString error;
    if (!state_.environment().eject(session->path(), error)) {
        state_.collecting().reportFailure("Could not eject \u201c" + session->name() + "\u201d: " + error, session);
    }
    // Refreshed after a failure as well. If the volume is gone, this schedules its session for
    // deletion, so the session's name and path are read before.
    refreshVolumes();
}

void SourcesState::saveStarred() {
    QStringList paths;
    for (ScanSession* session : sessions_) {
        if (session->kind() == ScanSession::Kind::folder && session->isStarred()) paths.append(session->path());
    }
    Settings::setValue(Settings::starredFolders, paths);
}

void SourcesState::refreshInstalledApps() {
    const std::vector<std::string> folders{"/Applications",
                                           QDir(state_.environment().home).filePath("Applications").toStdString()};
    QPointer<SourcesState> sources(this);
    QThreadPool::globalInstance()->start([sources, folders] {
        auto apps = AppInfo::installed(folders);
        // Posted to the application because this object may end while the worker runs; the pointer
        // is then checked on the main thread, where the object lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [sources, apps = std::move(apps)]() mutable {
                if (!sources) return;
                sources->installedApps_ = std::move(apps);
                emit sources->installedAppsChanged();
            },
            Qt::QueuedConnection);
    });
}

void SourcesState::watchMounts() {
    const QString& table = state_.environment().mountTable;
    // Without a table, or when it cannot be opened, nothing is watched and the list changes only
    // when a refresh is called for.
    if (table.isEmpty()) return;
    // The kernel marks the mount table with an exceptional condition whenever a mount changes.
    mountTableDescriptor_ = ::open(table.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (mountTableDescriptor_ < 0) return;
    mountWatch_ = new QSocketNotifier(mountTableDescriptor_, QSocketNotifier::Exception, this);
    connect(mountWatch_, &QSocketNotifier::activated, this, [this] {
        // Reading the table to its end re-arms the notification.
        char buffer[4096];
        ::lseek(mountTableDescriptor_, 0, SEEK_SET);
        // The bytes read are thrown away; refreshVolumes() asks the environment for the mounts.
        while (::read(mountTableDescriptor_, buffer, sizeof buffer) > 0) {
        }
        refreshVolumes();
    });
}

} // namespace zelvane
