// The "Leftovers" tab: what deleted apps left in the Library, one card per product that opens
// onto its items marked SAFE or CHECK, each card moved to the Trash after its own question.
#pragma once

#include "Zelvane/Models/AppsModel.h"
#include "Zelvane/UI/Asker.h"
#include "ZelvaneCore/Cleanup/Rulebook.h"

#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace zelvane {

class LeftoverList : public QWidget {
    Q_OBJECT
public:
    LeftoverList(AppsModel& model, QString search, QWidget* parent = nullptr);

    void setSearch(const QString& search);
    const std::set<std::string>& expanded() const { return expanded_; }
    void toggle(const std::string& identifier);

    // The groups the search lets through, in the model's order.
    static std::vector<AppsModel::Leftover> shown(const std::vector<AppsModel::Leftover>& leftovers, const QString& search);
    // "12 MB left behind by 3 apps that are no longer installed", "… by 1 app that is …"
    static QString header(const std::vector<AppsModel::Leftover>& shown);
    // "org.example.Tool · 2 items"
    static QString itemLine(const AppsModel::Leftover& leftover);
    static Rulebook::Verdict verdict(LibraryLocation location);
    static Asker::Question alert(const AppsModel::Leftover& leftover);
    // Asks, then hands the group to the model.
    void confirm(const AppsModel::Leftover& leftover);

    // The "Move to Trash" button of a shown card, by its group's identifier.
    QPushButton* trashButton(const std::string& identifier) const;
    // The control that opens and closes a shown card, by its group's identifier.
    QAbstractButton* opener(const std::string& identifier) const;
    // Whether "Nothing left behind." is shown.
    bool showsEmptyText() const;

    // Replaceable for tests: the reveal in the file manager.
    std::function<void(const std::string& path)> reveal;

private:
    void rebuild();
    QWidget* card(const AppsModel::Leftover& leftover);
    QWidget* itemRow(const AppsModel::Item& item, QWidget* parent);

    AppsModel& model_;
    QString search_;
    std::set<std::string> expanded_;
    QWidget* content_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    bool showsEmptyText_ = false;
};

} // namespace zelvane
