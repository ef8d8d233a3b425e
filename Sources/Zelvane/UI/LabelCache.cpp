/*
 * Lays out a text on first use and serves measuring, shortening and painting from the stored
 * entry, so all three share one font. Shortened strings sit in a second table. Each table is
 * emptied whole once it reaches its limit.
 */
#include "Zelvane/UI/LabelCache.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace zelvane {

namespace {
// Enough for every label a chart shows at once; past it the cache starts again.
constexpr qsizetype mostEntries = 4096;
} // namespace

LabelCache::LabelCache(QFont font) : font_(std::move(font)) {
    const QFontMetricsF metrics(font_);
    ascent_ = metrics.ascent();
    descent_ = metrics.descent();
}

// The reference holds only until the next call, which may clear or rehash the table.
const LabelCache::LaidOutText& LabelCache::entry(const QString& text) {
    if (const auto found = entries_.constFind(text); found != entries_.constEnd()) return *found;
    if (entries_.size() >= mostEntries) entries_.clear();
    LaidOutText made;
    made.text.setText(text);
    made.text.setTextFormat(Qt::PlainText);
    made.text.prepare(QTransform(), font_);
    made.advance = QFontMetricsF(font_).horizontalAdvance(text);
    return *entries_.insert(text, made);
}

double LabelCache::advance(const QString& text) { return entry(text).advance; }

QString LabelCache::fitted(const QString& text, double width) {
    if (advance(text) <= width) return text;
    // Widths share a key by quarter point: 50.3 gives 201, so eliding aims at 50.25.
    const std::pair<QString, int> key(text, int(width * 4));
    if (const auto found = fitted_.constFind(key); found != fitted_.constEnd()) return *found;
    if (fitted_.size() >= mostEntries) fitted_.clear();
    QString shortened = QFontMetricsF(font_).elidedText(text, Qt::ElideMiddle, std::max(0.0, double(key.second) / 4));
    // The metrics elide by their own measure; the laid-out text is what must fit.
    while (!shortened.isEmpty() && advance(shortened) > width) shortened.chop(1);
    return *fitted_.insert(key, shortened);
}

void LabelCache::draw(QPainter& painter, QPointF baseline, const QString& text) {
    const LaidOutText& e = entry(text);
    painter.setFont(font_);
    // Static text is placed by its top left corner, so a baseline at 100 with an ascent of 12
    // draws from 88.
    painter.drawStaticText(QPointF(baseline.x(), baseline.y() - ascent_), e.text);
}

} // namespace zelvane
