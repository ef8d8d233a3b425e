#include "Zelvane/State/NavigationState.h"

#include "Zelvane/Models/Assistant.h"
#include "Zelvane/Models/DuplicateSearch.h"
#include "Zelvane/State/AppState.h"

#include "Zelvane/Models/AutoScan.h"
#include "Zelvane/Models/HistoryStore.h"
#include "Zelvane/Models/HistoryWork.h"
#include "Zelvane/Platform/DesktopNotifications.h"
#include "Zelvane/Platform/InstalledCopy.h"
#include "Zelvane/Platform/Workspace.h"
#include "Zelvane/Services/SoundPlayer.h"
#include "Zelvane/UI/Asker.h"
#include "Zelvane/UI/DateText.h"
#include "Zelvane/UI/ScreenText.h"
#include "ZelvaneCore/History/AlertRules.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "ZelvaneCore/History/ScanSnapshot.h"
#include "ZelvaneCore/Archive/CSVExport.h"
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/Layout/SunburstLayout.h"
#include "ZelvaneCore/Platform/FreedMemory.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThreadPool>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <sys/stat.h>

namespace zelvane {
namespace {

constexpr uint rescanThreadStack = 8u * 1024 * 1024;

// Absolute, without "." and ".." or doubled slashes, by the path's bytes alone.
std::string standardized(const std::string& path) { return PathText::absolute(path).value_or(path); }

} // namespace

NavigationState::NavigationState(AppState& state) : QObject(&state), state_(state) {}

void NavigationState::stop() {
    if (rescanProgress_) rescanProgress_->cancel();
    if (rescanThread_) rescanThread_->wait();
}

void NavigationState::setHovered(FileNode::Ptr node) {
    if (node == hovered_) return;
    hovered_ = std::move(node);
    emit hoveredChanged();
}

void NavigationState::dropHover(const FileNode::Ptr& node) {
    if (!hovered_ || (node && node != hovered_)) return;
    hovered_.reset();
    emit hoveredChanged();
}

void NavigationState::setSidebarTab(SidebarTab tab) {
    sidebarTab_ = tab;
    emit changed();
}

bool NavigationState::belongsToActiveTree(const FileNode::Ptr& node) const {
    if (!node || !active_ || !active_->root()) return false;
    return node->root() == active_->root();
}

void NavigationState::chooseFolder() {
    // Opens in the user's own folder, as the save panel does.
    const Asker::FolderQuestion question{"Choose a folder to scan", "Scan", state_.environment().home};
    if (const auto folder = Asker::current().chooseFolder(question)) scanFolder(*folder);
}

void NavigationState::scanFolder(const QString& path) { scanFolder(QFile::encodeName(path).toStdString()); }

void NavigationState::scanFolder(const std::string& path) {
    if (path.empty()) return;
    const std::string wanted = standardized(path);
    struct stat status {};
    if (::stat(wanted.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return;
    ScanSession* session = state_.sourceList().sourceFor(wanted);
    showSources();
    scan(session, false);
}

void NavigationState::scanGivenFolder(const std::string& path, std::function<void(const std::string& source)> failed) {
    ScanSession* session = state_.sourceList().sourceFor(standardized(path));
    showSources();
    scan(session, false);
    if (!failed) return;
    const auto verdict = [session, failed] {
        if (session->phase().step == ScanSession::Phase::Step::failed) failed(session->nativePath());
    };
    if (!session->isScanning()) { // ended before it began
        verdict();
        return;
    }
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = connect(session, &ScanSession::changed, this, [session, watch, verdict] {
        if (session->isScanning()) return;
        QObject::disconnect(*watch);
        verdict();
    });
}

void NavigationState::scan(ScanSession* session, bool asAdministrator) {
    if (!session || session->isScanning()) return;
    if (session == active_) state_.duplicates().reset();
    if (const FileNode::Ptr oldRoot = session->root()) state_.collecting().putBackItemsOf(oldRoot);
    QPointer<NavigationState> state(this);
    QPointer<ScanSession> source(session);
    session->onLiveUpdate = [state, source] {
        if (state && source && state->active_ == source) state->rebuildLayout();
    };
    session->start(asAdministrator, [state, source](bool succeeded) {
        if (state && source) state->scanFinished(source, succeeded);
    });
    if (session->isScanning()) open(session);
    emit changed();
}

void NavigationState::reportScanFailure(const QString& text, ScanSession* source) {
    state_.collecting().reportFailure(text, source);
    scanFailure_ = ScanFailure{source, text};
}

void NavigationState::scanFinished(ScanSession* session, bool succeeded) {
    postScanNotification(session, succeeded);
    // This scan's outcome is the news of its source now: an earlier failure to scan it is over.
    if (succeeded && scanFailure_ && scanFailure_->source == session) {
        state_.collecting().withdrawFailure(scanFailure_->text, session);
        scanFailure_.reset();
    }
    if (succeeded) {
        SoundPlayer::shared().play(SoundPlayer::Sound::scanComplete());
        recordHistory(session);
    }
    if (session == active_) {
        if (const auto& root = session->root()) {
            if (!(current_ && current_->root() == root)) {
                backStack_.clear();
                forwardStack_.clear();
                current_ = root;
                dropHover();
            }
            rebuildLayout();
            // The earlier tree is back on screen; without a word it would pass for the new one.
            if (session->phase().step == ScanSession::Phase::Step::failed) {
                reportScanFailure(session->phase().message, session);
            }
        } else {
            showSources();
        }
    } else if (succeeded && !active_) {
        open(session);
    }
    // The rulebook walks the whole new tree: it waits for the next turn of the event loop, so
    // the finished report is on screen and the window answers between the two.
    QMetaObject::invokeMethod(this, [this] { recomputePresets(); }, Qt::QueuedConnection);
    state_.sourceList().refreshVolumes();
    state_.assistant().endIfTreeGone(state_.sourceList().scannedTrees());
    // The tree this scan replaced has been let go by now; what the C library kept of it goes
    // back to the system once the views have let go of it too.
    QTimer::singleShot(0, this, [] { FreedMemory::giveBack(); });
}

void NavigationState::postScanNotification(ScanSession* session, bool succeeded) {
    if (!InstalledCopy::runsInstalled()) return;
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) return;
    DesktopNotifications::Note note;
    note.title = succeeded ? "Scan completed" : "Scan failed";
    note.body = succeeded ? session->name() + " scanned in " + QString::fromStdString(Format::duration(session->duration()))
                          : session->name();
    note.sound = false; // the window plays the scan's own sound; the note stays silent
    // Delivery waits on the session bus; the window never does.
    QThreadPool::globalInstance()->start([note] { DesktopNotifications::post({note}, std::chrono::seconds(20)); });
}

void NavigationState::recordHistory(ScanSession* session) {
    const FileNode::Ptr root = session->root();
    if (!root) return;
    std::optional<VolumeInfo> volume;
    if (session->kind() == ScanSession::Kind::volume) volume = session->volume();
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // The tree is walked here, where it lives; the files are read and written on the history's
    // thread, so a slow disk or a large history never holds up the window.
    ScanSnapshot snapshot = ScanSnapshot::capture(*root, volume, now, 4, 20'000'000);
    // Filed under the path's own bytes, which the snapshot holds as valid UTF-8.
    std::string path = session->historyPath();
    AlertSettings settings = AutoScan::alertSettings();
    settings.lowSpaceEnabled = false; // in the window only growth is worth interrupting for
    const int recording = ++historyRecording_;
    QPointer<NavigationState> state(this);
    QPointer<ScanSession> scanned(session);
    HistoryWork::run([state, recording, settings, scanned, store = HistoryStore::shared(), snapshot = std::move(snapshot),
                      path = std::move(path), name = session->nameBytes(), home = state_.safetyHome().toStdString(),
                      locale = QLocale()] {
        const auto earlier = store.record(snapshot, path).previous;
        std::optional<QString> banner;
        if (earlier) {
            const auto date = [&locale](double seconds) { return DateText::mediumDate(seconds, locale).toStdString(); };
            const auto alerts = AlertRules::evaluate(earlier, snapshot, name, settings, home, date);
            // The alert quotes a name and a path in their own bytes: shown as names are.
            if (!alerts.empty()) banner = ScreenText::quoting(alerts.front().title + ". " + alerts.front().body);
        }
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application,
            [state, recording, banner = std::move(banner), scanned] {
                if (state) state->historyRecorded(recording, banner, scanned);
            },
            Qt::QueuedConnection);
    });
}

void NavigationState::historyRecorded(int recording, std::optional<QString> banner, ScanSession* scanned) {
    ++historyRevision_;
    emit historyChanged();
    // A later scan's recording is on its way: its alert, not this older one, is the news.
    if (!banner || recording != historyRecording_) return;
    // News of the scanned source, over its own report; a source closed since has none.
    if (scanned) state_.collecting().announce(*banner, scanned);
}

void NavigationState::showSources() {
    state_.duplicates().reset();
    active_ = nullptr;
    current_.reset();
    dropHover();
    segments_.clear();
    emit changed();
}

void NavigationState::open(ScanSession* session) {
    if (!session || !session->root()) return;
    showsApps_ = false;
    active_ = session;
    lastOpened_ = session;
    backStack_.clear();
    forwardStack_.clear();
    current_ = session->root();
    dropHover();
    rebuildLayout();
    // Reopening a source keeps the presets it had: the rulebook runs only for a new tree.
    if (presetsRoot_.lock() != session->root() || session->isScanning()) recomputePresets();
    emit changed();
}

void NavigationState::navigate(const FileNode::Ptr& to) {
    if (!to || !to->isContainer() || to == current_ || to->children.empty() || !belongsToActiveTree(to)) return;
    if (current_) backStack_.push_back(current_);
    forwardStack_.clear();
    current_ = to;
    dropHover();
    rebuildLayout();
}

void NavigationState::walkHistory(std::vector<FileNode::Ptr>& from, std::vector<FileNode::Ptr>& to) {
    // A folder collected, deleted or replaced by a folder rescan since it was visited still
    // leads up to the root, but is no longer in the tree: it is not shown again.
    std::erase_if(from, [this](const FileNode::Ptr& folder) { return !belongsToActiveTree(folder) || !folder->isInTree(); });
    if (from.empty()) return;
    FileNode::Ptr next = from.back();
    from.pop_back();
    if (current_) to.push_back(current_);
    current_ = std::move(next);
    dropHover();
    rebuildLayout();
}

void NavigationState::goBack() { walkHistory(backStack_, forwardStack_); }
void NavigationState::goForward() { walkHistory(forwardStack_, backStack_); }

NavigationState::Section NavigationState::section() const {
    if (showsApps_) return Section::uninstall;
    if (!active_) return Section::disks;
    switch (sidebarTab_) {
    case SidebarTab::files: return Section::explore;
    case SidebarTab::cleanup: return Section::cleanup;
    case SidebarTab::history: return Section::history;
    case SidebarTab::assistant: return Section::assistant;
    }
    return Section::explore;
}

ScanSession* NavigationState::reopenable() const {
    if (active_) return active_;
    if (lastOpened_ && lastOpened_->root() && state_.sourceList().sessions().contains(lastOpened_.data())) return lastOpened_;
    for (ScanSession* session : state_.sourceList().sessions()) {
        if (session->root()) return session;
    }
    return nullptr;
}

void NavigationState::show(Section section) {
    switch (section) {
    case Section::disks:
        showsApps_ = false;
        showSources();
        return;
    case Section::uninstall:
        showsApps_ = true;
        emit changed();
        return;
    case Section::explore: sidebarTab_ = SidebarTab::files; break;
    case Section::cleanup: sidebarTab_ = SidebarTab::cleanup; break;
    case Section::history: sidebarTab_ = SidebarTab::history; break;
    case Section::assistant: sidebarTab_ = SidebarTab::assistant; break;
    }
    ScanSession* source = active_ ? nullptr : reopenable();
    if (source) {
        open(source);
    } else {
        showsApps_ = false;
    }
    emit changed();
}

void NavigationState::rebuildLayout() {
    if (!current_) {
        segments_.clear();
        emit changed();
        return;
    }
    segments_ = SunburstLayout::build(current_);
    ringColors_.clear();
    for (const Segment& segment : segments_) {
        if (segment.depth == 0) ringColors_[segment.node.get()] = segment.color;
    }
    filterPresets();
    state_.duplicates().prune();
    ++revision_;
    emit changed();
}

void NavigationState::recomputePresets() {
    if (active_ && !active_->isScanning() && active_->root()) {
        // The tree names the home where it really lies, which a link may make another place.
        allPresets_ = Rulebook::presets(active_->root(), HomeFolder::resolving(state_.safetyHome().toStdString()), 200);
        presetsRoot_ = active_->root();
        filterPresets();
    } else {
        allPresets_.clear();
        presets_.clear();
        presetsRoot_.reset();
    }
    emit changed();
}

void NavigationState::filterPresets() {
    presets_.clear();
    for (const auto& preset : allPresets_) {
        Rulebook::Preset kept{preset.id, {}};
        for (const auto& finding : preset.findings) {
            if (finding.node->isInTree()) kept.findings.push_back(finding);
        }
        if (!kept.findings.empty()) presets_.push_back(std::move(kept));
    }
}

void NavigationState::leaveFoldersGone() {
    if (hovered_ && !hovered_->isInTree()) dropHover();
    if (!current_ || current_->isInTree()) return;
    FileNode::Ptr shown = current_;
    while (shown && !shown->isInTree()) shown = shown->parent.lock();
    if (!shown) return;
    current_ = std::move(shown);
    dropHover();
}

void NavigationState::rescanCurrentFolder() {
    if (!current_ || !current_->path() || isRescanningFolder_ || (active_ && active_->isScanning())) return;
    if (!current_->parent.lock()) {
        if (active_) scan(active_, active_->isAdminScan());
        return;
    }
    isRescanningFolder_ = true;
    emit changed();
    const FileNode::Ptr folder = current_;
    const std::string path = *folder->path();
    QPointer<NavigationState> state(this);
    auto progress = std::make_shared<ScanProgress>();
    rescanProgress_ = progress;
    QThread* thread = QThread::create([state, folder, path, progress] {
        // The scanner follows a link at the folder it starts from; a folder replaced by a link
        // since the scan is no longer that folder, and another place's contents must not be
        // spliced in under its path.
        struct stat status {};
        FileNode::Ptr fresh;
        if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            DiskScannerSettings settings;
            settings.keepsLinksMetOnce = true;
            DiskScanner scanner(path, progress, settings);
            fresh = scanner.scan();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state, folder, fresh] {
                if (!state) return;
                state->isRescanningFolder_ = false;
                if (!fresh) {
                    emit state->changed();
                    // Over the report on screen, as any failure; none while another screen shows.
                    state->reportScanFailure("The current folder is missing. Rescan recommended",
                                             state->state_.showsReport() ? state->active_.data() : nullptr);
                    return;
                }
                if (state->current_ != folder) {
                    emit state->changed();
                    return;
                }
                // Items collected inside the folder cannot be put back into contents that
                // are replaced, so they leave the collector and the undeletable list.
                const auto inside = [&](const FileNode::Ptr& item) { return item->isDescendant(*folder); };
                state->state_.collecting().dropItemsWhere(inside);
                folder->replaceContents(*fresh);
                state->dropHover();
                state->rebuildLayout();
                state->recomputePresets();
                QTimer::singleShot(0, state, [] { FreedMemory::giveBack(); });
            },
            Qt::QueuedConnection);
    });
    thread->setStackSize(rescanThreadStack);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    rescanThread_ = thread;
    thread->start();
}

void NavigationState::exportCSV() {
    if (!active_ || active_->isScanning() || !active_->root()) return;
    const auto path = Asker::current().chooseSavePath({active_->name() + " scan.csv", "Comma-separated values", "csv"});
    if (path) exportCSV(*path);
}

bool NavigationState::exportCSV(const QString& toPath) {
    if (!active_ || active_->isScanning() || !active_->root()) return false;
    const auto outcome = CSVExport::write(*active_->root(), QFile::encodeName(toPath).toStdString());
    if (!outcome.ok()) {
        state_.collecting().reportFailure("Could not export: " + QString::fromStdString(outcome.description()));
        return false;
    }
    return true;
}

void NavigationState::showInFinder(const FileNode::Ptr& node) {
    if (!node) return;
    const auto path = node->path();
    if (!path) return;
    if (const auto& reveal = state_.environment().reveal) reveal(*path);
    else Workspace::revealInFileManager(*path);
}

void NavigationState::openInTerminal(const FileNode::Ptr& node) {
    if (!node) return;
    const FileNode::Ptr folder = node->isContainer() ? node : node->parent.lock();
    if (!folder) return;
    const auto path = folder->path();
    if (!path) return;
    // The folder is the terminal's working directory, never part of a command line.
    Workspace::openTerminal(*path);
}

void NavigationState::findDuplicates() {
    if (!active_ || active_->isScanning() || !current_) return;
    state_.duplicates().start(current_, current_->parent.lock() ? ScreenText::name(current_->name) : active_->name());
}

void NavigationState::sendToAssistant(const QString& question) {
    if (!active_ || active_->isScanning() || !active_->root()) return;
    state_.assistant().send(question, {active_->root(), active_->name(), active_->volume()});
}

} // namespace zelvane
