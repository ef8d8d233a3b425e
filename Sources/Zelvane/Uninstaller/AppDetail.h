// The pane beside the app list: the selected app, everything it put into the Library with a
// switch each, the total, and "Uninstall…", which confirms, asks running copies to quit and
// waits for them without blocking before it hands the removal to the model.
#pragma once

#include "Zelvane/Uninstaller/AppIcons.h"
#include "Zelvane/Models/AppsModel.h"
#include "Zelvane/UI/Asker.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace zelvane {

class AppDetail : public QWidget {
    Q_OBJECT
public:
    AppDetail(AppsModel& model, AppIcons& icons, QWidget* parent = nullptr);

    // The related items the user switched off, by path.
    const std::set<std::string>& excluded() const { return excluded_; }
    void setIncluded(const std::string& url, bool included);

    // Derived at each draw: the selected entry, the chosen items and their total with the app.
    const AppsModel::Entry* entry() const { return model_.selectedEntry(); }
    std::vector<AppsModel::Item> chosen() const;
    std::int64_t total() const;

    // "12 MB in 3 items" (the app counts as one).
    static QString summary(std::int64_t total, std::size_t chosenItems);
    // "Version 2.1 · com.example.app", or the identifier alone without a version.
    static QString versionLine(const AppInfo& app);
    static Asker::Question alert(const AppInfo& app, std::size_t chosenItems, std::int64_t total, bool isRunning);
    static constexpr double quitWait = 6;     // seconds copies get to quit
    static constexpr int checkInterval = 300; // milliseconds between looks

    // The "Uninstall…" button, disabled for a protected app and while a removal runs.
    QPushButton* uninstallButton() const { return uninstallButton_; }
    // Presses "Uninstall…" with the values of this moment.
    void uninstall();

    // Replaceable for tests: the reveal in the file manager, the clock (seconds) and the
    // 0.3-second wait between looks for running copies.
    std::function<void(const std::string& path)> reveal;
    std::function<double()> now;
    std::function<void(std::function<void()>)> later;

private:
    // What waiting for running copies to quit needs; it outlives the pane.
    struct Waiting {
        QPointer<AppsModel> model;
        std::function<double()> now;
        std::function<void(std::function<void()>)> later;
    };

    void rebuild();
    void confirmRemoval(AppsModel::Entry entry, std::vector<AppsModel::Item> chosen, std::int64_t total);
    static void proceed(Waiting waiting, AppsModel::Entry entry, std::vector<AppsModel::Item> chosen, double deadline);
    QWidget* itemRow(bool checked, bool locked, const QString& title, const std::string& url, std::int64_t size);

    AppsModel& model_;
    AppIcons& icons_;
    std::set<std::string> excluded_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QPushButton* uninstallButton_ = nullptr;
};

} // namespace zelvane
