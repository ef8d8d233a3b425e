// The part of the application state that lists what can be scanned: mounted volumes, cloud
// folders and chosen folders, with their disk figures, the starred folders kept across
// launches and the installed applications the safety check weighs. Main thread only.
#pragma once

#include "Zelvane/State/ScanSession.h"
#include "ZelvaneCore/Cleanup/AppInfo.h"

#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace zelvane {

class AppState;

class SourcesState : public QObject {
    Q_OBJECT
public:
    explicit SourcesState(AppState& state);
    ~SourcesState() override;

    const QList<ScanSession*>& sessions() const { return sessions_; }
    // The tree each source holds now.
    std::vector<FileNode::Ptr> scannedTrees() const;
    bool hasFullDiskAccess() const { return hasFullDiskAccess_; }
    const std::vector<AppInfo>& installedApps() const { return installedApps_; }
    // The cloud-storage folders offered as sources, in list order.
    QStringList cloudFolders() const;

    void refreshVolumes();
    void forget(ScanSession* session);
    void eject(ScanSession* session);
    void saveStarred();
    void refreshInstalledApps();

    // The listed source for a standardized path (the file system's bytes), or a new folder
    // source appended for it.
    ScanSession* sourceFor(const std::string& path);
    // Reads the starred folders back and starts watching the mount table.
    void start();

signals:
    // The list, a source's volume figures or the access probe changed.
    void sessionsChanged();
    // The volumes were read again: a source's disk figures may be new.
    void volumesChanged();
    void installedAppsChanged();

private:
    ScanSession* addSession(ScanSession* session);
    void restoreStarred();
    void watchMounts();
    bool probeFullDiskAccess() const;

    AppState& state_;
    QList<ScanSession*> sessions_;
    bool hasFullDiskAccess_ = true;
    std::vector<AppInfo> installedApps_;
    QSocketNotifier* mountWatch_ = nullptr;
    int mountTableDescriptor_ = -1;
};

} // namespace zelvane
