// Loading runs on the global thread pool: the bundles are sized on a long-lived pool of their own,
// the Library is listed once, and the whole result comes back to the main thread stamped with
// the load's generation, so a superseded load is dropped.
#include "Zelvane/Models/AppsModel.h"

#include "Zelvane/Platform/ToolProcess.h"
#include "Zelvane/Platform/AdminDeletion.h"
#include "Zelvane/UI/ScreenText.h"
#include "ZelvaneCore/Platform/ItemRemoval.h"
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/Platform/StorageTally.h"
#include "ZelvaneCore/Platform/Trash.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <thread>

namespace zelvane {
namespace {

// Hands `work` to the main thread; dropped when the model is gone by then.
template <typename Work>
void onMainThread(QPointer<AppsModel> model, Work work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, work = std::move(work)]() mutable {
            if (model) work(*model);
        },
        Qt::QueuedConnection);
}

template <typename Value>
void sortBySizeDescending(std::vector<Value>& values, auto size) {
    std::stable_sort(values.begin(), values.end(), [&](const Value& a, const Value& b) { return size(a) > size(b); });
}

// The threads that size bundles, started once and kept while loads come: a load sizes
// hundreds of small folders, each too small to be worth threads of its own.
// Made on first use, which is on a loading thread: it has no parent, and goes at exit.
Q_GLOBAL_STATIC(QThreadPool, sizingThreads)

QThreadPool& sizingPool() {
    static const bool sized = [] {
        sizingThreads()->setMaxThreadCount(int(std::max(1u, std::thread::hardware_concurrency())));
        return true;
    }();
    (void)sized;
    return *sizingThreads();
}

// Calls `body(i)` for every i below `count` on the sizing pool and this thread; returns when
// all are done and no pool thread touches this call's state any more.
void concurrently(std::size_t count, const std::function<void(std::size_t)>& body) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) body(i);
    };
    QThreadPool& pool = sizingPool();
    const std::size_t helpers = std::min<std::size_t>(count, std::size_t(pool.maxThreadCount())) - std::min<std::size_t>(count, 1);
    std::mutex lock;
    std::condition_variable finished;
    std::size_t running = helpers;
    for (std::size_t i = 0; i < helpers; ++i) {
        pool.start([&] {
            work();
            const std::lock_guard guard(lock);
            if (--running == 0) finished.notify_all();
        });
    }
    work();
    std::unique_lock wait(lock);
    finished.wait(wait, [&] { return running == 0; });
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

QString plural(std::size_t count, const QString& word) {
    return QString::number(count) + " " + word + (count == 1 ? "" : "s");
}

} // namespace

std::int64_t AppsModel::Leftover::total() const {
    std::int64_t sum = 0;
    for (const Item& item : items) sum += item.size;
    return sum;
}

AppsModel::AppsModel(QObject* parent)
    : QObject(parent), home_(HomeFolder::resolving(PathText::homeFolder())) {
    // Links inside the home stay what they are: an item reached through one is still refused.
    appFolders = {"/Applications", BundlePath::join(home_.real(), "Applications")};
    library = BundlePath::join(home_.real(), "Library");
    // Never into another disk mounted inside the item: that one stays where it is.
    remove = [](const std::string& path) {
        return ItemRemoval::toTrash(path, Trash::homeTrash(), double(QDateTime::currentSecsSinceEpoch()),
                                    ItemRemoval::mountPoints())
            .ok;
    };
    findInstances = [](const std::string& bundle) { return RunningApps::instances(bundle); };
    terminate = [](const RunningApps::Instance& instance) { return RunningApps::terminate(instance); };
    now = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
    later = [this](std::function<void()> step) { QTimer::singleShot(checkInterval, this, std::move(step)); };
}

AppsModel::~AppsModel() = default;

void AppsModel::setSelection(std::optional<std::string> url) {
    if (selection_ == url) return;
    selection_ = std::move(url);
    emit selectionChanged();
}

void AppsModel::setMessage(std::optional<QString> message) {
    message_ = std::move(message);
    emit messageChanged();
}

const AppsModel::Entry* AppsModel::selectedEntry() const {
    if (!selection_) return nullptr;
    const auto found = std::find_if(apps_.begin(), apps_.end(), [&](const Entry& e) { return e.app.url == *selection_; });
    return found == apps_.end() ? nullptr : &*found;
}

void AppsModel::load() {
    if (isLoading_) return;
    isLoading_ = true;
    const int stamp = ++generation_;
    emit loadingChanged();

    QPointer<AppsModel> model(this);
    QThreadPool::globalInstance()->start([model, stamp, folders = appFolders, library = library, others = otherInstalledIDs] {
        // The Info.plists are read side by side on the sizing threads too: one after another
        // they would keep the bundles waiting.
        const std::vector<ListedApp> listed = AppInfo::listed(folders, concurrently);

        LibraryIndex index(library);
        std::unordered_set<std::string> installed = others ? others() : std::unordered_set<std::string>{};
        for (const ListedApp& one : listed) installed.insert(one.app.bundleID);
        installed.insert(ownBundleID);

        std::vector<Leftover> leftovers;
        std::vector<Item*> unsized;
        for (LeftoverGroup& group : Leftovers::find(index, installed)) {
            Leftover leftover{std::move(group), {}};
            for (const RelatedItem& item : leftover.group.items) leftover.items.push_back({item, 0});
            leftovers.push_back(std::move(leftover));
        }
        for (Leftover& leftover : leftovers) {
            for (Item& item : leftover.items) unsized.push_back(&item);
        }

        // The bundles and then the leftover items in one go, so no thread waits for the last
        // bundle before it starts on the items.
        std::vector<std::optional<Entry>> results(listed.size());
        std::mutex lock;
        concurrently(listed.size() + unsized.size(), [&](std::size_t i) {
            if (i >= listed.size()) {
                Item& item = *unsized[i - listed.size()];
                item.size = size(item.item.url);
                return;
            }
            const AppInfo& app = listed[i].app;
            Entry entry{app, size(app.url), programLastUsed(listed[i].program), isProtected(app)};
            const std::lock_guard guard(lock);
            results[i] = std::move(entry);
        });
        sortBySizeDescending(leftovers, [](const Leftover& l) { return l.total(); });

        onMainThread(model, [stamp, results = std::move(results), leftovers = std::move(leftovers), index = std::move(index),
                             installed = std::move(installed)](AppsModel& self) mutable {
            if (stamp != self.generation_) return;
            std::vector<Entry> apps;
            for (auto& slot : results) {
                if (slot) apps.push_back(std::move(*slot));
            }
            sortBySizeDescending(apps, [](const Entry& e) { return e.size; });
            self.apps_ = std::move(apps);
            self.leftovers_ = std::move(leftovers);
            self.index_ = std::move(index);
            self.installedIDs_ = std::move(installed);
            self.isLoading_ = false;
            emit self.appsChanged();
            emit self.leftoversChanged();
            emit self.loadingChanged();
            if (self.selection_ && !self.selectedEntry()) self.setSelection(std::nullopt);
            self.refreshRelated();
        });
    });
}

void AppsModel::refreshRelated() {
    related_.clear();
    emit relatedChanged();
    const Entry* entry = selectedEntry();
    if (!entry || !index_) return;

    QPointer<AppsModel> model(this);
    QThreadPool::globalInstance()->start([model, index = *index_, app = entry->app, installed = installedIDs_] {
        std::vector<Item> items;
        for (const RelatedItem& item : index.items(app, installed)) items.push_back({item, 0});
        concurrently(items.size(), [&](std::size_t i) { items[i].size = size(items[i].item.url); });
        sortBySizeDescending(items, [](const Item& i) { return i.size; });
        onMainThread(model, [url = app.url, items = std::move(items)](AppsModel& self) mutable {
            if (self.selection_ != url) return;
            self.related_ = std::move(items);
            emit self.relatedChanged();
        });
    });
}

AppsModel::Pass AppsModel::uninstallPass(const Entry& entry, const std::vector<Item>& items) {
    std::vector<std::string> paths{entry.app.url};
    for (const Item& item : items) paths.push_back(item.item.url);
    return {std::move(paths), ScreenText::name(entry.app.name), entry.app.url};
}

void AppsModel::uninstall(const Entry& entry, const std::vector<Item>& items) {
    if (entry.isProtected) return;
    perform(uninstallPass(entry, items));
}

void AppsModel::uninstallAfterQuitting(const Entry& entry, const std::vector<Item>& items,
                                       const std::vector<RunningApps::Instance>& instances) {
    // A second pass would find the app gone and its notice, "0 bytes", would replace the
    // first one's.
    if (entry.isProtected || isUninstalling(entry.app.url)) return;
    setUninstalling(entry.app.url, true);
    quit(instances);
    const double deadline = now() + (instances.empty() ? 0 : quitWait);
    lookForCopies(entry, items, deadline);
}

void AppsModel::lookForCopies(Entry entry, std::vector<Item> items, double deadline) {
    if (!runningInstances(entry.app).empty() && now() <= deadline) {
        // Never a blocking wait: the window stays live while the copies close their documents.
        later([this, entry = std::move(entry), items = std::move(items), deadline]() mutable {
            lookForCopies(std::move(entry), std::move(items), deadline);
        });
        return;
    }
    if (!runningInstances(entry.app).empty()) {
        setUninstalling(entry.app.url, false);
        setMessage(ScreenText::name(entry.app.name) + " is still open. Quit it and try again.");
        return;
    }
    performOrWait(uninstallPass(entry, items));
}

void AppsModel::removeLeftover(const Leftover& leftover) {
    std::vector<std::string> paths;
    for (const Item& item : leftover.items) paths.push_back(item.item.url);
    performOrWait({std::move(paths), ScreenText::name(leftover.group.displayName()), {}});
}

QString AppsModel::removalMessage(const QString& label, std::int64_t freed, std::size_t failed) {
    const QString bytes = ScreenText::bytes(freed);
    if (failed == 0) return "Removed " + label + ": " + bytes + " moved to the Trash.";
    return "Removed part of " + label + " (" + bytes + "). " + plural(failed, "item") + " need administrator rights.";
}

QString AppsModel::administratorMessage(std::int64_t freed, bool everythingWent) {
    const QString deleted = ScreenText::bytes(freed) + " deleted.";
    if (everythingWent) return "Removed the remaining items: " + deleted;
    return "Some items could not be removed." + (freed > 0 ? " " + deleted : QString());
}

void AppsModel::performOrWait(Pass pass) {
    if (isRemoving_) {
        waiting_.push_back(std::move(pass));
        return;
    }
    perform(std::move(pass));
}

void AppsModel::continueAfterRemoval() {
    if (waiting_.empty()) {
        load();
        return;
    }
    // The next one's own hand-over loads: a load started now could list what it removes.
    Pass next = std::move(waiting_.front());
    waiting_.pop_front();
    perform(std::move(next), true);
}

void AppsModel::perform(Pass pass, bool follows) {
    if (isRemoving_) {
        if (!pass.app.empty()) setUninstalling(pass.app, false);
        return;
    }
    setRemoving(true);
    QPointer<AppsModel> model(this);
    QThreadPool::globalInstance()->start([model, paths = std::move(pass.paths), label = pass.label, app = pass.app,
                                          follows, remove = remove] {
        // Only what went counts, each file once, and a file whose other names stay outside
        // counts nothing: its storage stays with them, and emptying the Trash would not free it.
        StorageTally moved;
        std::vector<std::string> failed;
        std::vector<std::string> removed;
        for (const std::string& path : paths) {
            if (!exists(path)) continue; // already gone: neither freed nor failed
            const StorageTally item = StorageTally::of(path);
            if (remove && remove(path)) {
                moved.add(item);
                removed.push_back(path);
            } else {
                failed.push_back(path);
            }
        }
        const std::int64_t freed = moved.bytes();
        onMainThread(model, [freed, failed = std::move(failed), removed = std::move(removed), label, app,
                             follows](AppsModel& self) mutable {
            const std::size_t failures = failed.size();
            if (!app.empty()) self.uninstalling_.erase(app);
            self.setRemoving(false);
            std::vector<std::string> stubborn;
            if (follows) {
                for (const std::string& path : self.stubborn_) {
                    if (std::find(removed.begin(), removed.end(), path) == removed.end()) stubborn.push_back(path);
                }
            }
            for (std::string& path : failed) {
                if (std::find(stubborn.begin(), stubborn.end(), path) == stubborn.end()) stubborn.push_back(std::move(path));
            }
            self.setStubborn(std::move(stubborn));
            if (!removed.empty()) emit self.removed(removed);
            self.setMessage(removalMessage(label, freed, failures));
            self.continueAfterRemoval();
        });
    });
}

void AppsModel::setUninstalling(const std::string& bundle, bool uninstalling) {
    if (uninstalling ? !uninstalling_.insert(bundle).second : uninstalling_.erase(bundle) == 0) return;
    emit removingChanged();
}

void AppsModel::setRemoving(bool removing) {
    isRemoving_ = removing;
    emit removingChanged();
}

void AppsModel::setStubborn(std::vector<std::string> paths) {
    stubborn_ = std::move(paths);
    emit stubbornChanged();
}

Asker::Question AppsModel::administratorAlert(const std::vector<std::string>& paths) {
    QStringList shown;
    for (std::size_t i = 0; i < paths.size() && i < 8; ++i) shown << ScreenText::path(paths[i]);
    return {"Delete " + plural(paths.size(), "item") + " as Administrator?",
            shown.join('\n') + "\n\nThese are deleted forever, not moved to the Trash.", "Delete Forever",
            Asker::Look::critical, true};
}

bool AppsModel::isRemovable(const std::string& path) const {
    // Only what lies inside the folders this model lists from, never one of those folders.
    const std::string standardized = BundlePath::standardized(path);
    if (path.empty() || path.front() != '/' || standardized != path) return false;
    std::vector<std::string> roots = appFolders;
    roots.push_back(library);
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        const std::string inside = BundlePath::standardized(root) + "/";
        return root.starts_with('/') && path.size() > inside.size() && path.starts_with(inside);
    });
}

void AppsModel::removeStubbornAsAdministrator() {
    if (stubborn_.empty() || isRemoving_) return;
    const std::vector<std::string> confirmed = stubborn_;
    const auto alert = administratorAlert(confirmed);
    if (!Asker::current().confirm(alert)) return;
    setRemoving(true);

    // Each path is pinned to the file it is now; root deletes it only while it still is, and a
    // path that cannot be reached without a link, or lies outside our folders, is not sent.
    std::vector<DeletionRequest::Target> targets;
    for (const std::string& path : confirmed) {
        if (!isRemovable(path)) continue;
        if (auto target = AdminDeletion::target(path)) targets.push_back(std::move(*target));
    }
    QPointer<AppsModel> model(this);
    const auto finished = [model, confirmed](const std::vector<DeletionRequest::Result>& results) {
        if (!model) return;
        // Freed as root measured it, item by item: a file counts only where its last name went.
        std::int64_t freed = 0;
        for (const DeletionRequest::Result& result : results) freed += result.freed.value_or(0);
        // What still exists decides, whatever the command or the prompt said.
        std::vector<std::string> remaining;
        std::vector<std::string> removed;
        for (const std::string& path : confirmed) {
            if (exists(path)) {
                remaining.push_back(path);
            } else {
                removed.push_back(path);
            }
        }
        model->setRemoving(false);
        const bool done = remaining.empty();
        model->setStubborn(std::move(remaining));
        if (!removed.empty()) emit model->removed(removed);
        model->setMessage(administratorMessage(freed, done));
        model->continueAfterRemoval();
    };
    // With nothing left to send, no password is asked for.
    AdminDeletion::run(targets, "Zelvane wants to finish removing an app.", finished);
}

std::vector<RunningApps::Instance> AppsModel::runningInstances(const AppInfo& app) const {
    return findInstances ? findInstances(app.url) : std::vector<RunningApps::Instance>{};
}

void AppsModel::quit(const std::vector<RunningApps::Instance>& instances) const {
    for (const auto& instance : instances) {
        if (terminate) terminate(instance);
    }
}

std::unordered_set<std::string> AppsModel::spotlightAppIDs(const ToolRunner& run) {
    std::unordered_set<std::string> ids;
    auto output = run("/usr/bin/mdfind", {"kMDItemContentType == 'com.apple.application-bundle'"});
    if (!output) return ids;
    std::string_view text = *output;
    while (!text.empty()) {
        auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (auto app = AppInfo::read(std::string(line))) ids.insert(app->bundleID);
    }
    return ids;
}

std::unordered_set<std::string> AppsModel::spotlightAppIDs() { return spotlightAppIDs(ToolProcess::standardOutput); }

std::int64_t AppsModel::size(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    if (S_ISDIR(info.st_mode)) {
        // Sized alone on this thread, the callers sizing many bundles at once on threads of their
        // own, and with nodes from the heap: the tree is thrown away at once.
        DiskScanner::Settings settings;
        settings.helpers = 0;
        settings.nodesOfTheirOwn = false;
        DiskScanner scanner(path, std::make_shared<ScanProgress>(), settings);
        const auto root = scanner.scan();
        return root ? std::max<std::int64_t>(root->size, 0) : 0;
    }
    return std::int64_t(info.st_blocks) * 512;
}

std::optional<double> AppsModel::lastUsed(const std::string& bundle) { return programLastUsed(AppInfo::executablePath(bundle)); }

std::optional<double> AppsModel::programLastUsed(const std::optional<std::string>& program) {
    // Starting a program reads its file and so sets its access time; listing or sizing the
    // bundle, as this model does, reads only folders. A program never started since it was
    // written has an access time no later than its change: no use is known.
    struct statx info {};
    if (!program || ::statx(AT_FDCWD, program->c_str(), 0, STATX_ATIME | STATX_MTIME, &info) != 0) return std::nullopt;
    if (!(info.stx_mask & STATX_ATIME) || !(info.stx_mask & STATX_MTIME)) return std::nullopt;
    const auto seconds = [](const statx_timestamp& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; };
    if (seconds(info.stx_atime) <= seconds(info.stx_mtime)) return std::nullopt;
    return seconds(info.stx_atime);
}

bool AppsModel::isProtected(const AppInfo& app) { return app.url.starts_with("/System/") || app.bundleID == ownBundleID; }

} // namespace zelvane
