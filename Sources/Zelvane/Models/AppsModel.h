// The uninstaller's model: the installed apps with their sizes, last use and Library items,
// the leftovers of deleted apps, and removing them to the Trash. Main thread only; the slow
// work runs on background threads and hands its results back in one step.
#pragma once

#include "Zelvane/Platform/RunningApps.h"
#include "Zelvane/Platform/ToolProcess.h"
#include "Zelvane/UI/Asker.h"
#include "ZelvaneCore/Cleanup/AppInfo.h"
#include "ZelvaneCore/Cleanup/HomeFolder.h"
#include "ZelvaneCore/Cleanup/Leftovers.h"
#include "ZelvaneCore/Cleanup/LibraryIndex.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelvane {

class AppsModel : public QObject {
    Q_OBJECT
public:
    // One installed app.
    struct Entry {
        AppInfo app;
        std::int64_t size = 0;
        std::optional<double> lastUsed; // seconds since 1970
        bool isProtected = false;

        const std::string& id() const { return app.url; }
        bool operator==(const Entry&) const = default;
    };

    // One item in the user's Library with its size when it was listed.
    struct Item {
        RelatedItem item;
        std::int64_t size = 0;

        const std::string& id() const { return item.url; }
        bool operator==(const Item&) const = default;
    };

    // What one deleted app left behind; `items` in the group's order, by path.
    struct Leftover {
        LeftoverGroup group;
        std::vector<Item> items;

        const std::string& id() const { return group.identifier; }
        std::int64_t total() const;
        bool operator==(const Leftover&) const = default;
    };

    // Runs a tool and gives its standard output; empty when the tool cannot be started.
    using ToolRunner = ToolProcess::Runner;
    // Moves one path away; false when it could not. Called off the main thread.
    using Removal = std::function<bool(const std::string& path)>;

    // This program's own identifier. It runs from no bundle, so no bundle path is its own.
    static constexpr const char* ownBundleID = "com.Ombrell.Zelvane";

    explicit AppsModel(QObject* parent = nullptr);
    ~AppsModel() override;

    // Published state.
    const std::vector<Entry>& apps() const { return apps_; }
    const std::vector<Leftover>& leftovers() const { return leftovers_; }
    bool isLoading() const { return isLoading_; }
    bool isRemoving() const { return isRemoving_; }
    // Whether the removal of this app (its bundle path) waits for its copies to quit or runs.
    bool isUninstalling(const std::string& bundle) const { return uninstalling_.contains(bundle); }
    const std::optional<std::string>& selection() const { return selection_; }
    void setSelection(std::optional<std::string> url);
    const std::vector<Item>& related() const { return related_; }
    const std::optional<QString>& message() const { return message_; }
    void setMessage(std::optional<QString> message);
    const std::vector<std::string>& stubborn() const { return stubborn_; }

    // The entry of `selection`, if it is still listed.
    const Entry* selectedEntry() const;

    // The user's home, read when the model is made. The folders below are taken where it
    // really lies: a removal reaches its items without following a link, and a home reached
    // through one (/home/al leading to /var/home/al) would leave every item needing
    // administrator rights.
    const HomeFolder& home() const { return home_; }

    // Where apps and their data are looked for, and how things are removed; replaceable,
    // read when a load or a removal starts.
    std::vector<std::string> appFolders;
    std::string library;
    std::function<std::unordered_set<std::string>()> otherInstalledIDs = [] { return spotlightAppIDs(); };
    Removal remove;
    // Running copies of an app and the polite request to quit one; tests give their own.
    std::function<std::vector<RunningApps::Instance>(const std::string& bundle)> findInstances;
    std::function<bool(const RunningApps::Instance&)> terminate;
    // The clock of that wait, in seconds, and the pause between two looks; tests move them on.
    std::function<double()> now;
    std::function<void(std::function<void()>)> later;

    const std::optional<LibraryIndex>& index() const { return index_; }
    const std::unordered_set<std::string>& installedIDs() const { return installedIDs_; }
    int generation() const { return generation_; }

    // Lists apps and leftovers again in the background; ignored while a load runs.
    void load();
    // Lists the selected app's Library items again.
    void refreshRelated();

    // Moves the app and the given items to the Trash; never a protected app. Dropped while
    // another removal runs.
    void uninstall(const Entry& entry, const std::vector<Item>& items);
    // Asks the running copies to quit, waits up to `quitWait` seconds for them to go, looking
    // every `checkInterval`, then uninstalls, or says in `message` that the app is still open.
    // The wait is the model's: it goes on whatever screen the user turns to meanwhile. While the
    // app's removal waits or runs, a second request for it starts nothing.
    // The user confirmed this removal: when another one is under way as the wait ends, it runs
    // right after that one instead of being lost.
    void uninstallAfterQuitting(const Entry& entry, const std::vector<Item>& items,
                                const std::vector<RunningApps::Instance>& instances);
    static constexpr double quitWait = 6;     // seconds copies get to quit
    static constexpr int checkInterval = 300; // milliseconds between looks
    // Moves the group's items to the Trash; confirmed by the user, so it waits for a removal
    // under way, as a confirmed uninstall does.
    void removeLeftover(const Leftover& leftover);
    // Asks, then deletes every path of `stubborn` for good with administrator rights. Root
    // deletes a path only while it is still the file it was when confirmed, reached without a
    // symbolic link, inside the app folders or the Library.
    void removeStubbornAsAdministrator();
    static Asker::Question administratorAlert(const std::vector<std::string>& paths);
    // The running copies launched from exactly this bundle.
    std::vector<RunningApps::Instance> runningInstances(const AppInfo& app) const;
    // Asks each copy to quit (SIGTERM); nothing stronger.
    void quit(const std::vector<RunningApps::Instance>& instances) const;

    // The bundle identifiers of every app the desktop search index knows. Blocks until the
    // query has finished; empty when the search tool is missing or cannot start.
    static std::unordered_set<std::string> spotlightAppIDs();
    static std::unordered_set<std::string> spotlightAppIDs(const ToolRunner& run);
    // Bytes on disk; 0 when the path is missing or cannot be measured. Slow for folders, which
    // are walked on the calling thread alone: callers size many paths at once.
    static std::int64_t size(const std::string& path);
    // When the bundle's program was last started, from its access time.
    static std::optional<double> lastUsed(const std::string& bundle);
    // The same from the program's path as the bundle's Info.plist names it.
    static std::optional<double> programLastUsed(const std::optional<std::string>& program);
    static bool isProtected(const AppInfo& app);

    // The result line of a removal pass, `freed` being what it moved.
    static QString removalMessage(const QString& label, std::int64_t freed, std::size_t failed);
    // The result line of the administrator step, `freed` being what root freed.
    static QString administratorMessage(std::int64_t freed, bool everythingWent);

signals:
    void appsChanged();
    void leftoversChanged();
    void loadingChanged();
    void removingChanged();
    void selectionChanged();
    void relatedChanged();
    void messageChanged();
    void stubbornChanged();
    // A removal took these paths off the disk. The removal follows no link, so each is
    // written as a scanned tree, whose paths have their links resolved, knows it.
    void removed(const std::vector<std::string>& paths);

private:
    // One removal pass: the paths it removes, the name its message gives it, and the bundle an
    // uninstall removes (empty for a leftover group). What it moved is measured as it goes: the
    // sizes the lists show may be older than what the app wrote while it quit.
    struct Pass {
        std::vector<std::string> paths;
        QString label;
        std::string app;
    };
    static Pass uninstallPass(const Entry& entry, const std::vector<Item>& items);
    // Starts the pass; dropped while another runs. A pass that follows another without a pause
    // keeps what resisted in that one: the user has not yet had the chance to act on it.
    void perform(Pass pass, bool follows = false);
    // Starts the pass, or lets it wait for the one under way.
    void performOrWait(Pass pass);
    // After a removal's hand-over: the next waiting removal, else a load of what is left.
    void continueAfterRemoval();
    void lookForCopies(Entry entry, std::vector<Item> items, double deadline);
    void setRemoving(bool removing);
    void setStubborn(std::vector<std::string> paths);
    void setUninstalling(const std::string& bundle, bool uninstalling);
    bool isRemovable(const std::string& path) const;

    std::vector<Entry> apps_;
    std::vector<Leftover> leftovers_;
    bool isLoading_ = false;
    bool isRemoving_ = false;
    std::optional<std::string> selection_;
    std::vector<Item> related_;
    std::optional<QString> message_;
    std::vector<std::string> stubborn_;
    std::set<std::string> uninstalling_;
    std::deque<Pass> waiting_; // confirmed removals held up by the one under way
    HomeFolder home_;
    std::optional<LibraryIndex> index_;
    std::unordered_set<std::string> installedIDs_;
    int generation_ = 0;
};

} // namespace zelvane
