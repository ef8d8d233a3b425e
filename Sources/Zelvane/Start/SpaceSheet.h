// The sheet "Hidden and Purgeable Space": what a scan cannot see, the local snapshots of the
// scanned volume (Time Machine's own can be deleted as administrator or copied as a script),
// and a request to thin snapshots to reclaim purgeable space; where the snapshot tool is
// missing, as on this system, what it has instead.
#pragma once

#include "Zelvane/Platform/ToolProcess.h"
#include "Zelvane/Platform/Snapshot.h"
#include "Zelvane/UI/Sheet.h"
#include "ZelvaneCore/DiskModel/Volumes.h"

#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvane {

class AppState;
class ScanSession;
class Spinner;
class TextLine;

class SpaceSheet : public Sheet {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 560;
    static inline const QString tool = "/usr/bin/tmutil";

    // How the sheet reaches the snapshot tool; tests give its output and say whether it exists.
    struct Tool {
        ToolProcess::Runner run = ToolProcess::standardOutput;
        std::function<bool()> exists = [] { return QFileInfo(tool).isExecutable(); };
    };

    SpaceSheet(AppState& state, ScanSession& session, QWidget* owner = nullptr);
    SpaceSheet(AppState& state, ScanSession& session, QWidget* owner, Tool snapshotTool);
    ~SpaceSheet() override;

    // A snapshot Time Machine made, with its date stamp: only those are ever deleted.
    static bool isTimeMachine(const Snapshot& snapshot);
    static QList<Snapshot> deletable(const QList<Snapshot>& snapshots);
    // The script for Terminal: "sudo " before each deletion command, joined with "; ".
    static QString script(const QList<Snapshot>& snapshots);
    // The one administrator command: the deletion commands joined with " && ", so any failure
    // is the outcome.
    static QString deletionCommand(const QList<Snapshot>& snapshots);
    static QString purgeCommand(const QString& path);
    static QString purgeMessage(bool succeeded, std::int64_t before, std::int64_t after);

    // What hidden space is on this system. No access gate stands in the way of a scan here, so
    // the sheet offers no setting to open: a rescan as administrator reads what the user may not.
    static inline const QString hiddenSpaceText =
        "Some space is used by blocks the file system keeps for its own records, by folders your account may not "
        "read, by files deleted while a program still has them open, and by other subvolumes.";
    // What the snapshot and purgeable sections say where the snapshot tool exists, and what they
    // say where it does not: this system's snapshots belong to its file systems' own tools, and
    // its free space has no purgeable part.
    static inline const QString snapshotsText = "Snapshots are temporary system backups, managed automatically by the system.";
    static inline const QString noSnapshotsText =
        "This system keeps no local snapshots of its own. Snapshots of Btrfs, LVM or ZFS volumes are made and removed "
        "by their own tools, such as Timeshift or Snapper, and are not listed here.";
    static inline const QString purgeableText =
        QString("This space is taken by Time Machine\u2019s temporary backups and system caches. No action is required: "
                "the system purges it automatically as space is needed.");
    static inline const QString noPurgeableText =
        "This system keeps no purgeable space: the free space shown is all the file system can give.";

    void load();
    void copyScript();
    void deleteSnapshots();
    void purge(const VolumeInfo& volume);

    const QList<Snapshot>& snapshots() const { return snapshots_; }
    bool isLoading() const { return isLoading_; }
    bool isBusy() const { return isBusy_; }
    const std::optional<QString>& message() const { return message_; }

    // The parts, for tests.
    QPushButton* button(const QString& title) const;
    bool showsPurgeableSection() const;
    QString purgeableTitle() const;
    QStringList rows() const; // "camera name" or "lock name", as listed
    bool showsOtherSnapshotsNote() const;
    bool showsListingSpinner() const;
    bool showsBusySpinner() const;
    bool hasSnapshotTool() const { return hasSnapshotTool_; }

    // Presents the sheet on the main window whenever the state asks for it, and tells the state
    // when it closed.
    static void follow(AppState& state);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void listed(int generation, QList<Snapshot> snapshots);
    void refresh();
    QWidget* section(const QString& title, const QString& symbol, QVBoxLayout*& content);

    AppState& state_;
    QPointer<ScanSession> session_;
    Tool tool_;
    bool hasSnapshotTool_ = true;
    QList<Snapshot> snapshots_;
    bool isLoading_ = true;
    bool isBusy_ = false;
    std::optional<QString> message_;
    int generation_ = 0;
    bool loadedOnShow_ = false;

    QLabel* hiddenText_ = nullptr;
    Spinner* listing_ = nullptr;
    TextLine* empty_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* otherNote_ = nullptr;
    QPushButton* rescanSnapshots_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* delete_ = nullptr;
    QWidget* purgeSection_ = nullptr;
    TextLine* purgeTitle_ = nullptr;
    QPushButton* purge_ = nullptr;
    Spinner* busy_ = nullptr;
    TextLine* messageLine_ = nullptr;
    QPushButton* done_ = nullptr;
    QStringList rowTexts_;
};

} // namespace zelvane
