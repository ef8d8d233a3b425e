// The small capsule "SAFE" or "CHECK" beside an item whose removal the program judged: green
// when it comes back by itself, the accent when the user should look first.
#pragma once

#include "ZelvaneCore/Cleanup/Rulebook.h"

#include <QColor>
#include <QWidget>

namespace zelvane {

class VerdictBadge : public QWidget {
    Q_OBJECT
public:
    explicit VerdictBadge(Rulebook::Verdict verdict, QWidget* parent = nullptr);

    Rulebook::Verdict verdict() const { return verdict_; }

    static QString text(Rulebook::Verdict verdict);
    static QColor fill(Rulebook::Verdict verdict);
    // The badge's size: its text plus 5 points left and right and 1.5 above and below.
    static QSizeF size(Rulebook::Verdict verdict);
    // Draws the badge with its top-left corner at `origin`; the text takes `textColour`.
    static void paint(QPainter& painter, QPointF origin, Rulebook::Verdict verdict, const QColor& textColour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Rulebook::Verdict verdict_;
};

} // namespace zelvane
