#include "Zelvane/State/AppState.h"

#include "Zelvane/Models/AppsModel.h"
#include "Zelvane/Models/Assistant.h"
#include "Zelvane/Models/DuplicateSearch.h"
#include "Zelvane/Platform/VolumeEject.h"
#include "Zelvane/Services/Settings.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>

#include <memory>

namespace zelvane {

AppState::Environment AppState::Environment::system() {
    Environment environment;
    environment.home = QFile::decodeName(QByteArray::fromStdString(PathText::homeFolder()));
    environment.mountedVolumes = [] { return VolumeInfo::mounted(); };
    environment.eject = [](const QString& path, QString& error) { return VolumeEject::eject(path, error); };
    return environment;
}

AppState& AppState::shared() {
    static AppState* state = new AppState(Environment::system(), QCoreApplication::instance());
    return *state;
}

AppState::AppState(Environment environment, QObject* parent)
    : AppState(std::move(environment), Models{}, nullptr, parent) {}

AppState::AppState(Environment environment, Models models, std::unique_ptr<Deleter> deleter, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), safetyHome_(environment_.home),
      assistant_(models.assistant ? models.assistant : new Assistant(this)),
      duplicates_(models.duplicates ? models.duplicates : new DuplicateSearch(this)),
      apps_(models.apps ? models.apps : new AppsModel(this)) {
    sources_ = new SourcesState(*this);
    navigation_ = new NavigationState(*this);
    collector_ = new CollectorState(*this, deleter ? std::move(deleter) : Deleter::system());
    // The uninstaller's news is the banner's as well, so that it replaces an older banner
    // wherever the user is when it comes: the uninstaller's notice shows it there, the report
    // elsewhere. Closing the notice closes the banner that tells the same.
    connect(apps_, &AppsModel::messageChanged, this, [this] {
        if (const auto& message = apps_->message()) {
            noticeBanner_ = *message;
            setBanner(*message);
            return;
        }
        if (noticeBanner_ && collector_->banner() == noticeBanner_) dismissBanner();
        noticeBanner_.reset();
    });
    // What the uninstaller moved away leaves the trees as a deletion's items do.
    connect(apps_, &AppsModel::removed, collector_, &CollectorState::removedElsewhere);
    // The countdown shows only on the report: a user who leaves it stops the deletion, as
    // Stop does, so nothing goes unseen. A deletion already under way goes on.
    connect(navigation_, &NavigationState::changed, this, [this] {
        if (countdown() && !showsReport()) cancelDeletionCountdown();
    });
    // The settings file's failures are said in the banner too, each once: a window started from
    // the desktop has no standard error that anyone reads. One said before the window was made
    // (by the first read of the settings) shows at once.
    const auto showSettingsFailure = [this, shown = std::make_shared<int>(0)] {
        const std::optional<Settings::Failure> failure = Settings::lastFailure();
        if (!failure || failure->number <= *shown) return;
        *shown = failure->number;
        // Not news of one report: it shows over whichever is on screen, and looks like the
        // failure it is.
        collector_->reportFailure(failure->message, nullptr);
    };
    connect(&Settings::changes(), &Settings::Changes::failed, this, showSettingsFailure);
    showSettingsFailure();
    sources_->start();
}

AppState::~AppState() {
    // Background work reports into this state: it ends first.
    navigation_->stop();
    if (QThreadPool* pool = QThreadPool::globalInstance()) pool->waitForDone();
}

void AppState::setMorphOverride(std::optional<double> progress) {
    morphOverride_ = progress;
    emit changed();
}

void AppState::setVisualization(Visualization visualization) {
    visualization_ = visualization;
    emit changed();
}

void AppState::toggleVisualization() {
    setVisualization(visualization_ == Visualization::sunburst ? Visualization::treemap : Visualization::sunburst);
}

void AppState::setIs3D(bool tilted) {
    is3D_ = tilted;
    emit changed();
}

void AppState::setShowsSpaceSheet(bool shows) {
    showsSpaceSheet_ = shows;
    emit changed();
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
