// One-line texts in one font, laid out once and kept: a chart paints the same few hundred
// labels every frame, and laying a text out costs far more than painting it.
#pragma once

#include <QFont>
#include <QHash>
#include <QPointF>
#include <QStaticText>
#include <QString>

#include <utility>

class QPainter;

namespace zelvane {

class LabelCache {
public:
    explicit LabelCache(QFont font);

    const QFont& font() const { return font_; }
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }

    // How far the text advances the pen.
    double advance(const QString& text);
    // The text, shortened in the middle to fit `width` when it is wider.
    QString fitted(const QString& text, double width);
    // Paints the text with its baseline's left end at `baseline`, in the painter's pen.
    void draw(QPainter& painter, QPointF baseline, const QString& text);

private:
    struct LaidOutText {
        QStaticText text;
        double advance = 0;
    };
    const LaidOutText& entry(const QString& text);

    QFont font_;
    double ascent_ = 0;
    double descent_ = 0;
    QHash<QString, LaidOutText> entries_;
    QHash<std::pair<QString, int>, QString> fitted_; // by text and width in quarter points
};

} // namespace zelvane
