// The one-line message row of the report screen. The text comes from the app state; the row
// finds its form by composing the refusal and deletion texts again and comparing: a refused
// collect flashes red and shakes, a deletion counts its freed bytes up, anything else is plain.
// A text the state reported as a failure wears the warning symbol and colour in any form.
#pragma once

#include "Zelvane/State/AppState.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;

namespace zelvane {

class CountUpBytes;
class SymbolView;
class TextLine;

// The banner's shake: three swings that shrink to rest over one whole step of its phase.
namespace Shake {
// The horizontal displacement at `phase`, in points: at rest at whole numbers.
double offset(double phase);
} // namespace Shake

class BannerView : public QWidget {
    Q_OBJECT
public:
    enum class Form { refusal, freed, plain };

    static constexpr int rowHeight = 34;
    static constexpr double flashSeconds = 0.9;
    static constexpr double shakeSeconds = 0.45;

    static const QColor& warning();

    explicit BannerView(AppState& state, QWidget* parent = nullptr);

    // The form of `text` against the stored records: only a text composed from a record exactly
    // as the state composes it takes that record's form.
    static Form form(const QString& text, const std::optional<AppState::Refusal>& refusal,
                     const std::optional<AppState::Freed>& freed);
    // Whether `text` tells of a failure: it is exactly the failure the state last reported.
    static bool isFailure(const QString& text, const std::optional<QString>& failure);
    static QString refusalText(const AppState::Refusal& refusal);
    static QString freedText(const AppState::Freed& freed);
    // The tail without full stops and spaces at either end.
    static QString trimmedTail(const QString& tail);
    // The warning fill's opacity for a flash strength.
    static double fillOpacity(double flash) { return 0.13 + 0.22 * flash; }

    void setText(const QString& text);
    const QString& text() const { return text_; }
    Form currentForm() const;
    // A failure other than a refusal, which has its own look.
    bool showsFailure() const;

    // The flash-and-shake warning of a refusal.
    void warn();
    // The flash strength and the shake's displayed phase at this moment; the stored count of shakes.
    double flash() const;
    double shakePhase() const;
    double shakes() const { return shakes_; }

    // The parts, for tests.
    QPushButton* administratorButton() const { return administrator_; }
    QPushButton* closeButton() const { return close_; }
    CountUpBytes* counter() const { return counter_; }
    SymbolView* symbol() const;
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void frame();
    void placeContent();

    AppState& state_;
    QString text_;
    QWidget* content_ = nullptr;
    SymbolView* shield_ = nullptr;
    SymbolView* star_ = nullptr;
    SymbolView* caution_ = nullptr;
    TextLine* heading_ = nullptr;
    TextLine* reason_ = nullptr;
    TextLine* verb_ = nullptr;
    CountUpBytes* counter_ = nullptr;
    TextLine* tail_ = nullptr;
    TextLine* plain_ = nullptr;
    QPushButton* administrator_ = nullptr;
    QPushButton* close_ = nullptr;

    std::optional<double> flashStart_;
    double shakes_ = 0;
    double shakeFrom_ = 0;
    std::optional<double> shakeStart_;
    bool appeared_ = false;
    bool attemptSeen_ = false;
    std::optional<int> attempt_;
};

} // namespace zelvane
