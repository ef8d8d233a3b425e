// The pane beside the app list: the selected app, everything it put into the Library with a
// switch each, the total, and "Uninstall…", which confirms and hands the model the removal and
// the running copies to quit first.
#pragma once

#include "Zelvane/Uninstaller/AppIcons.h"
#include "Zelvane/Models/AppsModel.h"
#include "Zelvane/UI/Asker.h"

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

    // The "Uninstall…" button, disabled for a protected app, while a removal runs and while
    // this app's removal waits for its copies to quit.
    QPushButton* uninstallButton() const { return uninstallButton_; }
    // Presses "Uninstall…" with the values of this moment.
    void uninstall();

    // The reveal in the file manager; replaceable for tests.
    std::function<void(const std::string& path)> reveal;

private:
    void rebuild();
    void confirmRemoval(AppsModel::Entry entry, std::vector<AppsModel::Item> chosen, std::int64_t total);
    QWidget* itemRow(bool checked, bool locked, const QString& title, const std::string& url, std::int64_t size);

    AppsModel& model_;
    AppIcons& icons_;
    std::set<std::string> excluded_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QPushButton* uninstallButton_ = nullptr;
};

} // namespace zelvane
