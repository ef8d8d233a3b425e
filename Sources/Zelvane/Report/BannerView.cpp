/*
 * Keeps a row of labels in step with the state's banner text and animates refusals. A state signal
 * runs setText() and then refresh(), which works out the form again, shows the widgets of that
 * form and calls warn() when a refusal's attempt has changed. warn() stores start times and joins
 * the shared frame clock; frame() then moves the content and repaints until both animations have
 * run out. Flash and shake are computed from the clock when asked for, so painting and placing
 * agree whenever they happen.
 */
#include "Zelvane/Report/BannerView.h"

#include "Zelvane/Report/CountUpBytes.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/Symbols.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include <cmath>
#include <numbers>

namespace zelvane {

namespace Shake {

// Three full sine periods fit in one step of the phase, and the factor (1 - x) shrinks them. At x
// = 1/12 the sine is 1 and the offset is 11/12 * 9 = 8.25.
double offset(double phase) {
    const double x = phase - std::floor(phase);
    return std::sin(6 * std::numbers::pi * x) * (1 - x) * 9;
}

} // namespace Shake

namespace {

using Typography::TextStyle;

// The platform's ease-out curve.
double easeOut(double t) {
    // Built once, on the first call, because the curve is read on every frame of a flash.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    // Time past the end counts as 1, so a late frame gives a finished flash rather than a value
    // outside the curve.
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

} // namespace

const QColor& BannerView::warning() {
    static const QColor colour = QColor::fromRgbF(0.96f, 0.36f, 0.33f);
    return colour;
}

// With no failure reported the result is false, even for an empty text.
bool BannerView::isFailure(const QString& text, const std::optional<QString>& failure) {
    return failure && text == *failure;
}

QString BannerView::refusalText(const AppState::Refusal& refusal) { return refusal.text(); }

// The tail is joined without a space, so it has to bring its own leading space or punctuation.
// form() compares against this exact string, so a change here must match how the state composes
// its banner.
QString BannerView::freedText(const AppState::Freed& freed) {
    return freed.verb + " " + ScreenText::bytes(freed.bytes) + freed.tail;
}

// The refusal is tested first and wins if both records compose the same text. A record left over
// from an earlier banner has no effect once the text differs.
BannerView::Form BannerView::form(const QString& text, const std::optional<AppState::Refusal>& refusal,
                                  const std::optional<AppState::Freed>& freed) {
    if (refusal && text == refusalText(*refusal)) return Form::refusal;
    if (freed && text == freedText(*freed)) return Form::freed;
    return Form::plain;
}

// The second loop stops at start, so a tail made up of nothing but full stops and spaces gives an
// empty string. " from 3 items." becomes "from 3 items".
QString BannerView::trimmedTail(const QString& tail) {
    qsizetype start = 0;
    qsizetype end = tail.size();
    const auto trimmed = [](QChar c) { return c == '.' || c == ' '; };
    while (start < end && trimmed(tail[start])) ++start;
    while (end > start && trimmed(tail[end - 1])) --end;
    return tail.mid(start, end - start);
}

BannerView::BannerView(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName("banner");
    setAccessibleName("Banner");
    setFixedHeight(rowHeight);
    // The content sits in no layout of the banner itself, which leaves placeContent() free to
    // shift it sideways during a shake.
    content_ = new QWidget(this);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    const double body = Typography::spec(TextStyle::body).points;
    shield_ = new SymbolView("exclamationmark.shield.fill", body, warning(), content_);
    star_ = new SymbolView("sparkles", body, Theme::accent(), content_);
    caution_ = new SymbolView("exclamationmark.triangle.fill", body, Theme::orange(), content_);
    heading_ =
        Label::line({}, Typography::font(TextStyle::body, QFont::DemiBold), Theme::label(), Qt::ElideRight, false, content_);
    reason_ = Label::line({}, Typography::font(TextStyle::body), Theme::secondary(), Qt::ElideRight, false, content_);
    verb_ = Label::line({}, Typography::font(TextStyle::body), Theme::label(), Qt::ElideRight, false, content_);
    counter_ = new CountUpBytes(0, content_);
    counter_->setFont(Typography::font(TextStyle::body, QFont::DemiBold));
    tail_ = Label::line({}, Typography::font(TextStyle::body), Theme::secondary(), Qt::ElideMiddle, false, content_);
    plain_ = Label::line({}, Typography::font(TextStyle::body), Theme::label(), Qt::ElideMiddle, false, content_);
    // The three texts with stretch 1 take the spare width and elide when it runs short; the other
    // parts keep to their own size.
    for (QWidget* item : std::initializer_list<QWidget*>{shield_, star_, caution_, heading_, reason_, verb_, counter_, tail_, plain_})
        row->addWidget(item, item == reason_ || item == tail_ || item == plain_ ? 1 : 0);
    row->addStretch(0);
    administrator_ = Buttons::make(QString("Delete as Administrator\u2026"), Buttons::Look::standard, content_, {},
                                   Buttons::Size::small);
    // The state is the context object, so the connection ends with it and the captured reference
    // is not used afterwards.
    connect(administrator_, &QPushButton::clicked, &state,
            [&state] { state.collecting().deleteUndeletableAsAdministrator(); });
    row->addWidget(administrator_);
    close_ = Buttons::make({}, Buttons::Look::plain, content_, {});
    close_->setIcon(Symbols::icon("xmark", Theme::secondary(), body));
    close_->setAccessibleName("Close");
    connect(close_, &QPushButton::clicked, &state, [&state] { state.dismissBanner(); });
    row->addWidget(close_);

    // The row shows the state's banner text; it follows every change of it, and of the items
    // the last deletion kept, which its button offers.
    const auto follow = [this] { setText(state_.banner().value_or(QString())); };
    connect(&state.collecting(), &CollectorState::bannerChanged, this, follow);
    connect(&state.collecting(), &CollectorState::changed, this, follow);
    // This first call also records the current attempt without warning; a refusal already present
    // is announced by showEvent() instead.
    setText(state.banner().value_or(QString()));
}

BannerView::Form BannerView::currentForm() const { return form(text_, state_.refusal(), state_.freed()); }

bool BannerView::showsFailure() const {
    return currentForm() != Form::refusal && isFailure(text_, state_.collecting().failure());
}

// Mirrors the visibility rules in refresh(); the two have to change together.
SymbolView* BannerView::symbol() const {
    if (currentForm() == Form::refusal) return shield_;
    return showsFailure() ? caution_ : star_;
}

// An unchanged text still refreshes, because the same refusal may return with a new attempt and
// the undeletable items may change under the same banner.
void BannerView::setText(const QString& text) {
    text_ = text;
    refresh();
}

QString BannerView::shownText() const {
    switch (currentForm()) {
    case Form::refusal: return heading_->text() + " " + reason_->text();
    // Uses the counter's target rather than the number on display, so the result is the same while
    // the count is still running.
    case Form::freed: return verb_->text() + " " + ScreenText::bytes(counter_->target()) + " " + tail_->text();
    case Form::plain: return plain_->text();
    }
    return {};
}

void BannerView::refresh() {
    const Form shown = currentForm();
    shield_->setVisible(shown == Form::refusal);
    heading_->setVisible(shown == Form::refusal);
    reason_->setVisible(shown == Form::refusal);
    // A freed text can also be the reported failure; it then keeps its counter but shows the
    // caution symbol in place of the star.
    const bool failed = showsFailure();
    star_->setVisible(shown != Form::refusal && !failed);
    caution_->setVisible(failed);
    verb_->setVisible(shown == Form::freed);
    counter_->setVisible(shown == Form::freed);
    tail_->setVisible(shown == Form::freed);
    plain_->setVisible(shown == Form::plain);
    if (shown == Form::refusal) {
        // form() gives refusal only when the record holds a value, so it can be dereferenced here;
        // the freed branch relies on the same rule.
        const AppState::Refusal& refusal = *state_.refusal();
        heading_->setText(refusal.heading());
        reason_->setText(refusal.reason);
    } else if (shown == Form::freed) {
        const AppState::Freed& freed = *state_.freed();
        verb_->setText(freed.verb);
        counter_->setTarget(freed.bytes);
        tail_->setText(trimmedTail(freed.tail));
    } else {
        plain_->setText(text_);
    }
    // Independent of the form: the button stays as long as undeletable items remain.
    administrator_->setVisible(!state_.undeletable().empty());

    // The warning follows changes of the refusal's attempt; the first value seen is no change.
    const std::optional<int> attempt =
        shown == Form::refusal ? std::optional<int>(state_.refusal()->attempt) : std::nullopt;
    // Going from no attempt to 4, or from 4 to 5, warns. Going from 4 to none is a change too, but
    // the form is then no refusal and nothing moves.
    const bool changed = attemptSeen_ && attempt != attempt_;
    attemptSeen_ = true;
    attempt_ = attempt;
    if (changed && shown == Form::refusal) {
        shield_->bounce();
        warn();
    }
    update();
}

// Warns on the first show only; hiding and showing the row again does not replay it.
void BannerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_) return;
    appeared_ = true;
    if (currentForm() == Form::refusal) warn();
}

void BannerView::warn() {
    FrameClock& clock = FrameClock::shared();
    const double now = clock.now();
    flashStart_ = now;
    // The stored count moves on by one whole shake; what shows runs on from where it is.
    shakeFrom_ = shakePhase();
    // shakePhase() above reads the old count and start, so it must run before these two change. A
    // refusal halfway through the first shake starts at phase 0.5 and runs to 2. The floor keeps
    // the count whole, which is where the offset is zero.
    shakes_ = std::floor(shakes_) + 1;
    shakeStart_ = now;
    clock.join(this, [this] { frame(); });
    update();
}

// Falls from 1 to 0, fastest at the start, and is 0 when no flash is running.
double BannerView::flash() const {
    if (!flashStart_) return 0;
    return 1 - easeOut((FrameClock::shared().now() - *flashStart_) / flashSeconds);
}

// The clamp makes the phase end exactly on shakes_, so clearing the start time in frame() causes
// no jump.
double BannerView::shakePhase() const {
    if (!shakeStart_) return shakes_;
    const double t = std::clamp((FrameClock::shared().now() - *shakeStart_) / shakeSeconds, 0.0, 1.0);
    return shakeFrom_ + (shakes_ - shakeFrom_) * t;
}

void BannerView::frame() {
    const double now = FrameClock::shared().now();
    // Finished animations are cleared before the content is placed, so the last frame puts it at
    // rest. The flash lasts twice as long as the shake, and the clock is left once both are done.
    if (flashStart_ && now - *flashStart_ >= flashSeconds) flashStart_.reset();
    if (shakeStart_ && now - *shakeStart_ >= shakeSeconds) shakeStart_.reset();
    placeContent();
    update();
    if (!flashStart_ && !shakeStart_) FrameClock::shared().leave(this);
}

void BannerView::placeContent() { content_->setGeometry(rect().translated(int(std::lround(Shake::offset(shakePhase()))), 0)); }

// Placing through the shake phase keeps the current displacement if the row is resized in
// mid-shake.
void BannerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeContent();
}

void BannerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The background stays still while the content shakes.
    if (currentForm() == Form::refusal) {
        // The opacity starts at 0.13 + 0.22 = 0.35 and settles at 0.13, the same steady value the
        // failure look below uses.
        painter.fillRect(rect(), Theme::faded(warning(), fillOpacity(flash())));
        painter.fillRect(QRectF(0, 0, 3, height()), warning());
    } else if (showsFailure()) {
        painter.fillRect(rect(), Theme::faded(Theme::orange(), fillOpacity(0)));
        painter.fillRect(QRectF(0, 0, 3, height()), Theme::orange());
    } else {
        painter.fillRect(rect(), Theme::faded(Theme::accent(), 0.11));
    }
}

} // namespace zelvane
