// One scannable source (a mounted volume, a chosen folder, a cloud folder) with the result of
// its last scan. It owns the root of that source's tree, runs scans, and publishes their
// progress so the views can redraw while a scan runs. Main thread only.
#pragma once

#include "ZelvaneCore/Archive/TreeArchive.h"
#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/DiskModel/ScanProgress.h"
#include "ZelvaneCore/DiskModel/Volumes.h"
#include "ZelvaneCore/Platform/DirectoryReader.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

class ScanSession : public QObject {
    Q_OBJECT
public:
    enum class Kind { volume, folder, cloud };

    struct Phase {
        enum class Step { idle, scanning, done, failed };
        Step step = Step::idle;
        QString message; // for `failed` only

        static Phase idle() { return {}; }
        static Phase scanning() { return {Step::scanning, {}}; }
        static Phase done() { return {Step::done, {}}; }
        static Phase failed(QString message) { return {Step::failed, std::move(message)}; }
        bool operator==(const Phase&) const = default;
    };

    using Completion = std::function<void(bool producedTree)>;

    // `path` is the source's absolute, standardized path, as the file system's own bytes: a
    // name that is not valid text is still a folder that can be scanned. Without a kind, a
    // source with volume facts is a volume and any other a folder.
    ScanSession(std::string path, std::optional<VolumeInfo> volume, std::optional<Kind> kind = std::nullopt,
                QObject* parent = nullptr);
    // A path as text, in the file system's encoding.
    ScanSession(const QString& path, std::optional<VolumeInfo> volume, std::optional<Kind> kind = std::nullopt,
                QObject* parent = nullptr);
    ScanSession(const char* path, std::optional<VolumeInfo> volume, std::optional<Kind> kind = std::nullopt,
                QObject* parent = nullptr)
        : ScanSession(std::string(path), std::move(volume), kind, parent) {}
    ~ScanSession() override;

    // The path's bytes, for everything that reaches the file system.
    const std::string& nativePath() const { return path_; }
    // The path as text, for the screen and the settings.
    QString path() const;
    QString id() const { return path(); }
    // The path its history is filed under, by the recording and the History tab alike: the
    // scanned tree's own (the source with its links resolved, in the file system's bytes), else
    // the path as given.
    std::string historyPath() const;
    Kind kind() const { return kind_; }
    const std::optional<VolumeInfo>& volume() const { return volume_; }
    void setVolume(std::optional<VolumeInfo> volume);
    bool isStarred() const { return isStarred_; }
    void setStarred(bool starred);
    const Phase& phase() const { return phase_; }
    bool isScanning() const { return phase_.step == Phase::Step::scanning; }
    const ScanProgress::Snapshot& snapshot() const { return snapshot_; }
    const FileNode::Ptr& root() const { return root_; }
    double duration() const { return duration_; }
    bool isAdminScan() const { return isAdminScan_; }

    std::function<void()> onLiveUpdate;
    // Fresh facts of the volume after a scan of it; the real file system unless replaced.
    std::function<std::optional<VolumeInfo>(const std::string& path)> volumeFacts = [](const std::string& path) {
        return VolumeInfo::info(path);
    };
    // Reads the administrator scan's archive, on a worker thread; the real reader unless replaced.
    std::function<TreeArchive::ReadResult(const std::string& path)> archiveReader = [](const std::string& path) {
        return TreeArchive::read(path);
    };
    // Lists the folders of a scan without administrator rights; the real file system unless replaced.
    std::shared_ptr<DirectoryReader> directoryReader;
    const std::shared_ptr<ScanProgress>& progress() const { return progress_; }
    QProcess* adminProcess() const { return adminProcess_.data(); }

    QString name() const;
    // The same name in the bytes it has on disk (a volume's, or the folder's last component), for
    // texts that are put together before they are shown.
    std::string nameBytes() const;
    std::optional<double> fraction() const;

    // Starts a scan unless one runs. The completion comes once, on the main thread, unless the
    // session is forgotten, restarted or destroyed first.
    void start(bool asAdministrator, Completion completion);
    // Stops whatever runs and drops the tree.
    void forget();
    // Asks a running scan to stop; it then finishes as cancelled.
    void cancel();

signals:
    void changed();

private:
    void setPhase(Phase phase);
    void adopt(const std::vector<FileNode::Ptr>& nodes);
    void finish(bool succeeded, bool cancelled, const QString& failure);
    void startLocalScan(int generation, Completion completion);
    void startAdminScan(int generation, Completion completion);
    static void releaseElsewhere(FileNode::Ptr tree);
    void readArchive(int generation, const QString& archivePath, std::function<void()> removeArchive,
                     Completion completion);

    std::string path_;
    Kind kind_;
    std::optional<VolumeInfo> volume_;
    bool isStarred_ = false;
    Phase phase_;
    ScanProgress::Snapshot snapshot_;
    FileNode::Ptr root_;
    double duration_ = 0;
    bool isAdminScan_ = false;
    // How the tree on show was scanned, while another attempt runs.
    bool wasAdminScan_ = false;
    std::shared_ptr<ScanProgress> progress_;
    QPointer<QProcess> adminProcess_;
    QTimer* timer_ = nullptr;
    QPointer<QThread> scanThread_;
    QDateTime started_ = QDateTime::currentDateTimeUtc();
    int generation_ = 0;
    // Set by cancel(); a result that arrives after it is dropped, however it ended.
    bool cancelRequested_ = false;
    FileNode::Ptr previousRoot_;
    // The list the scan's finished folders arrive in, handed to and fro with the scanner.
    std::vector<FileNode::Ptr> arrivals_;
};

} // namespace zelvane
