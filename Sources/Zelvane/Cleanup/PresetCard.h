// One rulebook preset as a card that opens and closes: its title, how many items and why they
// can go, its total, the first findings while open, and a button that collects its safe items.
#pragma once

#include "Zelvane/UI/Card.h"
#include "ZelvaneCore/Cleanup/Rulebook.h"

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvane {

class AppState;
class DisclosureButton;
class FindingRow;
class SymbolView;
class TextLine;

class PresetCard : public Card {
    Q_OBJECT
public:
    static constexpr int shownFindings = 40;

    PresetCard(AppState& state, Rulebook::Preset preset, bool isExpanded, std::function<void()> toggle,
               QWidget* parent = nullptr);

    // Shows another state of the same preset; rows are made again only when the findings differ.
    void setPreset(const Rulebook::Preset& preset, bool isExpanded);
    // Reads the state again: the safe items that can be collected now and each row's button.
    void refresh();

    const Rulebook::Preset& preset() const { return preset_; }
    bool isExpanded() const { return isExpanded_; }
    DisclosureButton* header() const { return header_; }
    QPushButton* moveButton() const { return move_; }
    const std::vector<FindingRow*>& rows() const { return rows_; }
    QString itemLine() const;
    QString remainderLine() const; // empty with no more findings than are shown
    QString totalText() const;
    QColor totalColour() const;

    // The safe findings whose node can be collected now, over all findings, not only those shown.
    static int safeItems(const AppState& state, const Rulebook::Preset& preset);
    static QString moveTitle(int safeItems);
    // Collects every safe finding that can be collected and is still in the tree, in order;
    // one inside an item collected earlier in the walk has left the tree and is passed over.
    static void collectSafeItems(AppState& state, const Rulebook::Preset& preset);

private:
    void rebuild();

    AppState& state_;
    Rulebook::Preset preset_;
    bool isExpanded_;
    std::function<void()> toggle_;
    DisclosureButton* header_ = nullptr;
    SymbolView* chevron_ = nullptr;
    TextLine* total_ = nullptr;
    QLabel* itemLine_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* remainder_ = nullptr;
    std::vector<FindingRow*> rows_;
    QPushButton* move_ = nullptr;
};

} // namespace zelvane
