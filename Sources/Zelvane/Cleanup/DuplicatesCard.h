// The user's side of the duplicate search: before a search what is compared and a minimum size,
// during it the progress and Stop, after it the sets of identical files with a tick per copy
// and a button that moves the ticked copies to the collector.
#pragma once

#include "Zelvane/Models/DuplicateSearch.h"
#include "Zelvane/UI/Card.h"

#include <set>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvane {

class AppState;
class CopyRow;
class DisclosureButton;
class LinearProgress;
class TextLine;

class DuplicatesCard : public Card {
    Q_OBJECT
public:
    static constexpr int shownSets = 60;
    static constexpr std::int64_t minimumSizes[] = {1'000'000, 10'000'000, 100'000'000};

    DuplicatesCard(AppState& state, DuplicateSearch& search, QWidget* parent = nullptr);

    // Reads the search and the state again; the results are laid out anew only when their
    // sets, the open sets or the words about them changed.
    void refresh();
    // Opens a closed set and closes an open one, by its id.
    void toggleSet(int id);

    // The name of the folder a new search would cover.
    QString currentName() const;
    const std::set<int>& expanded() const { return expanded_; }

    QString introText() const;
    QString doneText() const;
    QString remainderText() const; // empty with no more sets than are shown
    QString totalText() const;     // empty unless a finished search has sets
    QPushButton* findButton() const { return find_; }
    QComboBox* picker() const { return picker_; }
    QPushButton* stopButton() const { return stop_; }
    LinearProgress* progress() const { return progress_; }
    QPushButton* moveButton() const { return move_; }
    QPushButton* searchAgainButton() const { return searchAgain_; }
    QPushButton* closeButton() const { return close_; }
    const std::vector<DisclosureButton*>& setHeaders() const { return setHeaders_; }
    const std::vector<CopyRow*>& copyRows() const { return copyRows_; }
    // The shared-storage notes shown now, one per open set that has one.
    int storageNotes() const { return storageNotes_; }

    static QString moveTitle(std::int64_t copies);
    static QString setHeaderCount(const DuplicateSearch::Group& group);
    // True when a copy frees less than half of one copy's size: its storage is shared.
    static bool sharesStorage(const DuplicateSearch::Group& group);

private:
    struct Shape {
        std::vector<std::pair<int, std::vector<const FileNode*>>> sets;
        std::set<int> expanded;
        QString scopeName;
        std::int64_t minimumSize = 0;
        bool operator==(const Shape&) const = default;
    };
    Shape shape() const;
    void rebuildResults();
    QWidget* setView(const DuplicateSearch::Group& group);

    AppState& state_;
    DuplicateSearch& search_;
    std::set<int> expanded_;
    Shape shown_;
    bool resultsBuilt_ = false;

    TextLine* total_ = nullptr;
    QWidget* idle_ = nullptr;
    QLabel* intro_ = nullptr;
    QPushButton* find_ = nullptr;
    QComboBox* picker_ = nullptr;
    QWidget* running_ = nullptr;
    LinearProgress* progress_ = nullptr;
    TextLine* comparing_ = nullptr;
    QPushButton* stop_ = nullptr;
    QWidget* done_ = nullptr;
    QVBoxLayout* results_ = nullptr;
    QWidget* resultsBody_ = nullptr;
    QLabel* doneLine_ = nullptr;
    QPushButton* move_ = nullptr;
    QPushButton* searchAgain_ = nullptr;
    QPushButton* close_ = nullptr;
    std::vector<DisclosureButton*> setHeaders_;
    std::vector<CopyRow*> copyRows_;
    int storageNotes_ = 0;
};

} // namespace zelvane
