// The Cleanup page: the duplicates card, then how much the rulebook's findings free safely and
// how much more deserves a look, and one card per preset; a note when nothing was found.
#pragma once

#include <QScrollArea>

#include <map>
#include <set>

class QLabel;
class QVBoxLayout;

namespace zelvane {

class AppState;
class DuplicatesCard;
class PresetCard;
class TextLine;

class CleanupView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 760;

    explicit CleanupView(AppState& state, QWidget* parent = nullptr);

    // Reads the state again: the summary, the cards of the presets it holds now, the note.
    void refresh();
    // Opens a closed preset card and closes an open one, by the preset's raw value.
    void toggle(int preset);

    const std::set<int>& expanded() const { return expanded_; }
    DuplicatesCard* duplicatesCard() const { return duplicates_; }
    // The preset cards shown, in page order.
    std::vector<PresetCard*> presetCards() const;
    bool showsSummary() const;
    bool showsEmptyNote() const;
    QString safeLine() const;
    QString restLine() const; // empty when nothing more is worth a look

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void centre();

    AppState& state_;
    std::set<int> expanded_;
    QWidget* page_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    DuplicatesCard* duplicates_ = nullptr;
    QWidget* summary_ = nullptr;
    TextLine* safe_ = nullptr;
    QLabel* rest_ = nullptr;
    QWidget* emptyNote_ = nullptr;
    std::map<int, PresetCard*> cards_;
};

} // namespace zelvane
