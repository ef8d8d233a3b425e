// The uninstaller screen: a bar with the title, the tab and sort choices, the search and a
// reload button; the model's notice; then the installed apps beside the selected app's
// detail, or the leftovers of deleted apps. Its model outlives it, so that a removal under way
// goes on when the user leaves; the screen starts afresh on it (no selection) and loads it each
// time it comes on screen.
#pragma once

#include "Zelvane/Uninstaller/AppIcons.h"
#include "Zelvane/Models/AppsModel.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QLabel;
class QVBoxLayout;

namespace zelvane {

class AppDetail;
class AppList;
class LeftoverList;
class Spinner;
class TextLine;

class AppsView : public QWidget {
    Q_OBJECT
public:
    enum class Tab { installed, leftovers };
    enum class Sort { size, lastUsed, name };

    static QString title(Tab tab);
    static QString title(Sort sort);
    static std::optional<Tab> tab(const QString& title);
    static std::optional<Sort> sort(const QString& title);

    explicit AppsView(AppsModel& model, QWidget* parent = nullptr);

    AppsModel& model() { return *model_; }
    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    const QString& search() const { return search_; }
    void setSearch(const QString& search);
    Sort sort() const { return sort_; }
    void setSort(Sort sort);

    // The installed list as shown: filtered by the search and stably sorted.
    static std::vector<AppsModel::Entry> shownApps(const std::vector<AppsModel::Entry>& apps, const QString& search, Sort sort);

    // The parts of the screen, for tests and the screenshot tour; the tab's parts are null on
    // the other tab.
    AppList* appList() const { return appList_; }
    AppDetail* detail() const { return detail_; }
    LeftoverList* leftoverList() const { return leftoverList_; }
    QWidget* notice() const { return notice_; }
    QPushButton* administratorButton() const { return administratorButton_; }
    QPushButton* closeNoticeButton() const { return closeNotice_; }
    QComboBox* sortPicker() const { return sortPicker_; }
    QLineEdit* searchField() const { return searchField_; }
    bool showsProgress() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeBar();
    QWidget* makeNotice();
    void showTab();
    void refreshList();
    void refreshNotice();
    void refreshBusy();

    AppsModel* model_;
    AppIcons icons_;
    Tab tab_ = Tab::installed;
    QString search_;
    Sort sort_ = Sort::size;

    QVBoxLayout* layout_ = nullptr;
    QWidget* bar_ = nullptr;
    Spinner* spinner_ = nullptr;
    QButtonGroup* tabs_ = nullptr;
    QLabel* sortLabel_ = nullptr;
    QComboBox* sortPicker_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QWidget* notice_ = nullptr;
    TextLine* noticeText_ = nullptr;
    QPushButton* administratorButton_ = nullptr;
    QPushButton* closeNotice_ = nullptr;
    QWidget* content_ = nullptr;
    AppList* appList_ = nullptr;
    AppDetail* detail_ = nullptr;
    LeftoverList* leftoverList_ = nullptr;
};

} // namespace zelvane
