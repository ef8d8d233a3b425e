#include "Zelvane/State/ScanSession.h"

#include "Zelvane/CommandLine/CommandLineScan.h"

#include "Zelvane/Platform/Admin.h"
#include "Zelvane/UI/ScreenText.h"
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/DiskModel/LinkedFile.h"
#include "ZelvaneCore/Archive/TreeArchive.h"
#include "ZelvaneCore/Platform/FreedMemory.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane {
namespace {

constexpr std::int64_t hiddenSpaceThreshold = 64ll * 1024 * 1024;
constexpr uint scanThreadStack = 8u * 1024 * 1024;

std::string lastComponent(const std::string& path) {
    if (path == "/") return "/";
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder only this user can enter, for the archive a root child writes: nobody else can
// put a file or a link where the child will write.
// Empty when it cannot be made, with `error` saying why.
QString makePrivateFolder(int& error) {
    QByteArray pattern = QDir(QDir::tempPath()).filePath("Zelvane-XXXXXX").toLocal8Bit();
    if (!mkdtemp(pattern.data())) {
        error = errno;
        return {};
    }
    return QString::fromLocal8Bit(pattern);
}

// An administrator scan's failure with its reason. The reason is what the system or the scan
// said: the first line the prompt or the child wrote ("Not authorized", "Cannot scan PATH").
QString failedAsAdministrator(const QString& reason) { return "Failed to scan as Administrator: " + reason; }

QString reasonIn(const QString& output) {
    for (const QString& line : output.split('\n')) {
        const QString said = line.trimmed();
        if (!said.isEmpty()) return ScreenText::text(said.toStdString());
    }
    return QString("the scan stopped without saying why");
}

QString reasonFor(const TreeArchive::ReadResult& archive) {
    if (archive.systemError != 0) return QString("its result cannot be read: ") + std::strerror(archive.systemError);
    if (archive.failure == TreeArchive::Failure::truncated) return QString("its result is cut short");
    return QString("its result is not a scan");
}

// The failure of a folder that could not be read, with the reason the user can act on when
// there is one: a mistyped path, a file given for a folder, a folder closed to this user.
QString cannotRead(const std::string& path) {
    const QString failure = "This location cannot be read";
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return failure + ": it does not exist";
        if (errno == EACCES) return failure + ": you have no permission to reach it";
        return failure;
    }
    if (!S_ISDIR(status.st_mode)) return failure + ": it is not a folder";
    if (::access(path.c_str(), R_OK | X_OK) != 0) return failure + ": you have no permission to open it";
    return failure;
}

} // namespace

ScanSession::ScanSession(std::string path, std::optional<VolumeInfo> volume, std::optional<Kind> kind, QObject* parent)
    : QObject(parent), path_(std::move(path)),
      kind_(kind.value_or(volume ? Kind::volume : Kind::folder)), volume_(std::move(volume)) {}

ScanSession::ScanSession(const QString& path, std::optional<VolumeInfo> volume, std::optional<Kind> kind,
                         QObject* parent)
    : ScanSession(QFile::encodeName(path).toStdString(), std::move(volume), kind, parent) {}

QString ScanSession::path() const { return QFile::decodeName(QByteArray::fromStdString(path_)); }

std::string ScanSession::historyPath() const {
    if (root_ && root_->basePath()) return *root_->basePath();
    return path_;
}

ScanSession::~ScanSession() {
    // Work still running would report into a session that no longer exists: stop it, and let
    // the scan thread end before the session does.
    if (progress_) progress_->cancel();
    if (scanThread_) scanThread_->wait();
    if (adminProcess_) {
        adminProcess_->closeWriteChannel();
        adminProcess_->terminate();
    }
}

void ScanSession::setVolume(std::optional<VolumeInfo> volume) {
    volume_ = std::move(volume);
    emit changed();
}

void ScanSession::setStarred(bool starred) {
    isStarred_ = starred;
    emit changed();
}

void ScanSession::setPhase(Phase phase) {
    phase_ = std::move(phase);
    emit changed();
}

QString ScanSession::name() const { return ScreenText::name(nameBytes()); }

std::string ScanSession::nameBytes() const {
    if (volume_) return volume_->name;
    std::string last = lastComponent(path_);
    if (kind_ == Kind::cloud && last == "com~apple~CloudDocs") return "iCloud Drive";
    return last;
}

std::optional<double> ScanSession::fraction() const {
    if (isAdminScan_ || !volume_) return std::nullopt;
    const std::int64_t used = volume_->used();
    if (used <= 0) return std::nullopt;
    return std::min(1.0, static_cast<double>(snapshot_.bytes) / static_cast<double>(used));
}

void ScanSession::start(bool asAdministrator, Completion completion) {
    if (isScanning()) return;
    const int generation = ++generation_;
    snapshot_ = {};
    wasAdminScan_ = isAdminScan_;
    isAdminScan_ = asAdministrator;
    cancelRequested_ = false;
    started_ = QDateTime::currentDateTimeUtc();
    previousRoot_ = root_;
    root_ = FileNode::make(lastComponent(path_), FileNode::Kind::folder, 0, 0);
    // A source reached through a link is named where it really is, as the scanner names it, so
    // no path of the tree passes through the link.
    root_->setBasePath(PathText::resolved(path_).value_or(path_));
    setPhase(Phase::scanning());
    if (asAdministrator) {
        startAdminScan(generation, std::move(completion));
    } else {
        startLocalScan(generation, std::move(completion));
    }
}

void ScanSession::startLocalScan(int generation, Completion completion) {
    auto progress = std::make_shared<ScanProgress>();
    progress_ = progress;

    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this, progress] {
        progress->update(snapshot_);
        progress->takeNodes(arrivals_);
        adopt(arrivals_);
        arrivals_.clear();
        emit changed();
    });
    timer_->start();

    const std::string rootPath = path_;
    QPointer<ScanSession> session(this);
    QThread* thread = QThread::create([progress, rootPath, session, generation, reader = directoryReader,
                                       completion = std::move(completion)] {
        DiskScanner::Settings settings;
        settings.deliversTopLevel = true;
        DiskScanner scanner(rootPath, progress, settings, reader);
        // The returned root holds nothing: its top-level nodes have all been delivered. It
        // still knows the names of multiply linked files met in the scanned folder itself.
        FileNode::Ptr scanned = scanner.scan();
        auto linked = scanner.takeLinkedToSettle();
        const bool succeeded = scanned != nullptr;
        // Asked here, away from the window: a path on a slow mount may keep its answer waiting.
        const QString failure = succeeded ? QString() : cannotRead(rootPath);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [progress, session, generation, succeeded, failure, completion, scanned = std::move(scanned),
             linked = std::move(linked)] {
                if (!session || session->generation_ != generation) return;
                // A scan that ended just before the user cancelled it is still cancelled:
                // the user asked for the earlier state back before seeing this result.
                const bool cancelled = progress->isCancelled();
                const bool kept = succeeded && !cancelled;
                progress->update(session->snapshot_);
                if (kept) {
                    session->adopt(progress->takeNodes());
                    if (session->root_) {
                        session->root_->takeLinkedNames(*scanned);
                        LinkedFile::countEachAtFirstName(linked, *session->root_);
                    }
                }
                // The scanner is done with it: what it leaves can be freed without a wait.
                session->arrivals_ = {};
                session->finish(kept, cancelled, failure);
                completion(kept);
            },
            Qt::QueuedConnection);
    });
    thread->setStackSize(scanThreadStack);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    scanThread_ = thread;
    thread->start();
}

void ScanSession::startAdminScan(int generation, Completion completion) {
    const QString executable = Admin::executable();
    if (executable.isEmpty()) {
        finish(false, false, "Cannot locate the app's executable");
        completion(false);
        return;
    }
    int error = 0;
    const QString folder = makePrivateFolder(error);
    if (folder.isEmpty()) {
        finish(false, false, failedAsAdministrator(std::strerror(error)));
        completion(false);
        return;
    }
    const QString archivePath =
        folder + "/Zelvane-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".krscan";
    // Root's child cannot be signalled from here: it is asked to stop when its input closes.
    const QString command = QStringList{Admin::quoted(executable), Admin::quoted("--scan-archive"),
                                        Admin::quoted(path()), Admin::quoted(archivePath),
                                        Admin::quoted(QString::fromUtf8(CommandLineScan::stopWhenInputCloses))}
                                .join(' ');
    const QString prompt = "Zelvane wants to scan \u201c" + name() + "\u201d as administrator.";

    QPointer<ScanSession> session(this);
    adminProcess_ = Admin::run(command, prompt,
                               [session, generation, archivePath, folder, completion](bool success, const QString& output) {
                                   const auto removeArchive = [archivePath, folder] {
                                       QFile::remove(archivePath);
                                       QDir().rmdir(folder);
                                   };
                                   if (!session || session->generation_ != generation) {
                                       removeArchive();
                                       return;
                                   }
                                   session->adminProcess_ = nullptr;
                                   // The child may have finished just before the cancel reached it;
                                   // the user still asked for the earlier state.
                                   if (success && !session->cancelRequested_) {
                                       session->readArchive(generation, archivePath, removeArchive, completion);
                                       return;
                                   }
                                   removeArchive();
                                   // Only the user ends this child early (the cancel above, or a
                                   // dismissed prompt). One that ends without a word found no folder
                                   // to scan: its folder is gone, or closed even to root.
                                   const bool cancelled = session->cancelRequested_ || Admin::wasDismissed(success, output);
                                   session->finish(false, cancelled, failedAsAdministrator(reasonIn(output)));
                                   completion(false);
                               });
}

void ScanSession::readArchive(int generation, const QString& archivePath, std::function<void()> removeArchive,
                              Completion completion) {
    // A full disk's archive takes a second or more to read: the window keeps answering meanwhile,
    // and Cancel still counts. The reader owns nothing of the session; the result is taken in on
    // this thread, and dropped if the session is gone or has moved on.
    QPointer<ScanSession> session(this);
    auto reader = archiveReader;
    QThreadPool::globalInstance()->start([session, generation, reader = std::move(reader),
                                          path = archivePath.toStdString(), removeArchive = std::move(removeArchive),
                                          completion = std::move(completion)]() mutable {
        auto archive = std::make_shared<TreeArchive::ReadResult>(reader(path));
        removeArchive();
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return; // the program is ending
        QMetaObject::invokeMethod(
            application,
            [session, generation, archive, completion]() mutable {
                const bool cancelled = session && session->cancelRequested_;
                const QString failure = failedAsAdministrator(reasonFor(*archive));
                if (!session || session->generation_ != generation || cancelled) {
                    // A dropped tree may hold a million nodes: it is let go where it was made.
                    QThreadPool::globalInstance()->start([dropped = std::move(archive)] {});
                }
                if (!session || session->generation_ != generation) return;
                const bool succeeded = !cancelled && archive && archive->root;
                // The archive's own root is dropped; its children join the live root.
                if (succeeded) session->adopt(archive->root->children.copy());
                session->finish(succeeded, cancelled, failure);
                completion(succeeded);
            },
            Qt::QueuedConnection);
    });
}

void ScanSession::adopt(const std::vector<FileNode::Ptr>& nodes) {
    if (nodes.empty() || !root_) return;
    root_->adopt(std::span<const FileNode::Ptr>(nodes));
    if (onLiveUpdate) onLiveUpdate();
}

void ScanSession::finish(bool succeeded, bool cancelled, const QString& failure) {
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
        timer_ = nullptr;
    }
    duration_ = static_cast<double>(started_.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    progress_.reset();

    if (succeeded && root_) {
        if (kind_ == Kind::volume) {
            if (auto fresh = volumeFacts(path_)) {
                volume_ = std::move(fresh);
                // The blocks kept back for the administrator hold nothing, so they are not hidden.
                const std::int64_t hidden = volume_->used() - root_->size;
                if (hidden > hiddenSpaceThreshold) {
                    root_->adopt(FileNode::make("hidden space", FileNode::Kind::hidden, hidden, 0));
                }
            }
        }
        releaseElsewhere(std::move(previousRoot_));
        setPhase(Phase::done());
        return;
    }
    releaseElsewhere(std::exchange(root_, std::move(previousRoot_)));
    previousRoot_.reset();
    // The earlier tree is back, and a rescan repeats the way that tree was made: one failed or
    // dismissed attempt as administrator does not make every later rescan ask for rights again.
    isAdminScan_ = wasAdminScan_;
    if (cancelled) {
        setPhase(root_ ? Phase::done() : Phase::idle());
    } else {
        setPhase(Phase::failed(failure));
    }
}

void ScanSession::releaseElsewhere(FileNode::Ptr tree) {
    // The tree a rescan replaced is often held by nothing else by now, and freeing a few hundred
    // thousand nodes would hold the window up for a good part of a second. Nothing on this
    // thread can reach a tree whose last holder is the worker.
    if (!tree) return;
    QThreadPool::globalInstance()->start([tree = std::move(tree)]() mutable {
        tree.reset();
        FreedMemory::giveBack();
    });
}

void ScanSession::forget() {
    ++generation_;
    cancel();
    progress_.reset();
    adminProcess_ = nullptr;
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
        timer_ = nullptr;
    }
    root_.reset();
    previousRoot_.reset();
    setPhase(Phase::idle());
}

void ScanSession::cancel() {
    if (progress_) progress_->cancel();
    // Once the administrator's child has ended and its archive is being read, there is nothing to
    // stop: the cancel is taken up when the reading is done.
    if (isAdminScan_ && isScanning()) cancelRequested_ = true;
    if (adminProcess_) {
        // A child running as root cannot be signalled by us; it stops when its input closes.
        adminProcess_->closeWriteChannel();
        adminProcess_->terminate();
    }
}

} // namespace zelvane
