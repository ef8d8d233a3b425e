// The disc in the sunburst's hole, naming the shown folder and its size, with a pill that
// leads up to the parent. It only paints: the canvas answers for the pointer over it.
#pragma once

#include <QPointF>
#include <QString>

#include <optional>

class QPainter;

namespace zelvane::CentreDisc {

struct Look {
    QPointF centre;
    double diameter = 0;
    bool lit = false;
    double scale = 1;  // 1.05 when lit, reached by a spring
    QString name;      // of the shown folder
    QString size;      // its size as text
    std::optional<QString> parentName; // none at a tree's root: no pill
    double arrowOffset = 0; // the pill's arrow, raised while it bounces
};

void draw(QPainter& painter, const Look& look);

// The shown name, cut to at most two lines of `width`, and the font it fits in: the size shrinks
// down to 70 % before the text is cut.
struct NameFit {
    QString text;
    double points = 13;
};
NameFit fitName(const QString& name, double width);

// How far the pill's arrow stands up `elapsed` seconds into its bounce; 0 once it is over.
double bounce(double elapsed);
inline constexpr double bounceLength = 0.45;

} // namespace zelvane::CentreDisc
