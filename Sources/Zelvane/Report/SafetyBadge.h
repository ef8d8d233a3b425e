// The verdict of the safety check as a small capsule beside an item: a capital word on a
// tinted capsule, in the text colour of whatever row holds it. An unknown verdict has none.
#pragma once

#include "ZelvaneCore/Cleanup/SafetyReport.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace zelvane {

class SafetyBadge : public QWidget {
    Q_OBJECT
public:
    using Verdict = SafetyReport::Verdict;

    // The badge for `verdict`, or no widget at all for `unknown`, so a row leaves no gap.
    static SafetyBadge* make(Verdict verdict, QWidget* parent = nullptr);

    // The word shown ("DON’T DELETE" with a typographic apostrophe); empty for `unknown`.
    static QString text(Verdict verdict);
    // The colour of the capsule, before its 0.28 opacity; invalid for `unknown`.
    static QColor tint(Verdict verdict);
    static QFont font();
    // The padded text's size; empty for `unknown`.
    static QSizeF size(Verdict verdict);
    // Paints the badge with its top left at `origin`, the word in `textColour`.
    static void paint(QPainter& painter, QPointF origin, Verdict verdict, const QColor& textColour);

    Verdict verdict() const { return verdict_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SafetyBadge(Verdict verdict, QWidget* parent);
    Verdict verdict_;
};

} // namespace zelvane
