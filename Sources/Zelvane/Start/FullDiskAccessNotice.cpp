/*
 * Lays out a lock symbol, a heading over an explanation, and a button in one row, and paints a
 * rounded card in faded accent colour behind them. The button asks the shared state to open the
 * privacy settings.
 */
#include "Zelvane/Start/FullDiskAccessNotice.h"

#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvane {

FullDiskAccessNotice::FullDiskAccessNotice(AppState& state, QWidget* parent) : QWidget(parent) {
    using Typography::TextStyle;
    setObjectName("fullDiskAccessNotice");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->addWidget(new SymbolView("lock.shield", Typography::spec(TextStyle::title2).points, Theme::accent(), this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new TextLine(heading, this);
    title->setFont(Typography::font(TextStyle::body, QFont::Medium));
    auto* detail = new TextLine(explanation, this);
    detail->setFont(Typography::font(TextStyle::callout));
    detail->setColour(Theme::secondary());
    texts->addWidget(title);
    texts->addWidget(detail);
    // The stretch gives the spare width to the texts, which keeps the button at the far edge.
    row->addLayout(texts, 1);
    QPushButton* open = Buttons::make(buttonTitle, Buttons::Look::standard, this);
    // Naming the state as the connection's context ends the connection when the state is
    // destroyed, so the captured reference is not used after that.
    connect(open, &QPushButton::clicked, &state, [&state] { state.openFullDiskAccessSettings(); });
    row->addWidget(open);
}

void FullDiskAccessNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint::card(painter, rect(), 12, Theme::faded(Theme::accent(), 0.09), Theme::faded(Theme::accent(), 0.28));
}

} // namespace zelvane
