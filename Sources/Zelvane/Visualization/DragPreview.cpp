/*
 * Builds and runs the drag of the chart's hovered node. start gets the text to carry from payload
 * and the card to show from pixmap, hands both to a QDrag and waits in exec until the drop ends. A
 * node that may not be collected, or has no path, still drags, but with empty data.
 */
#include "Zelvane/Visualization/DragPreview.h"

#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/NodeDrag.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QDrag>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace zelvane::DragPreview {

std::unique_ptr<QMimeData> payload(const AppState& state) {
    auto data = std::make_unique<QMimeData>();
    const FileNode::Ptr& node = state.hovered();
    if (!node || !state.canCollect(node)) return data;
    if (const auto path = node->path()) NodeDrag::put(*data, *path);
    return data;
}

void start(QWidget* source, const AppState& state) {
    auto* drag = new QDrag(source);
    // QDrag takes ownership of the data, hence release: a unique_ptr still holding it would delete
    // it a second time.
    drag->setMimeData(payload(state).release());
    const QPixmap preview = pixmap(state.hovered().get(), source->devicePixelRatioF());
    drag->setPixmap(preview);
    const QSizeF size = preview.deviceIndependentSize();
    // The hot spot counts in device independent units, so a 600 × 60 pixel card at ratio 2 is held
    // at (150, 15), its middle.
    drag->setHotSpot(QPoint(static_cast<int>(size.width() / 2), static_cast<int>(size.height() / 2)));
    drag->exec(Qt::CopyAction);
}


QPixmap pixmap(const FileNode* node, double devicePixelRatio) {
    const double dpr = std::max(1.0, devicePixelRatio);
    if (!node || !node->isReal()) {
        // As dpr is at least 1, the square has at least one pixel; a ratio of 1.5 rounds it to 2 ×
        // 2.
        QPixmap clear(QSize(1, 1) * dpr);
        clear.setDevicePixelRatio(dpr);
        clear.fill(Qt::transparent);
        return clear;
    }
    const QFont font = Typography::font(Typography::TextStyle::body);
    const QFontMetricsF metrics(font);
    const QString name = ScreenText::name(node->name);
    const QString size = ScreenText::bytes(node->size);
    const double symbolWidth = metrics.height() * 1.34;
    const double nameWidth = std::min(360.0, metrics.horizontalAdvance(name));
    const double sizeWidth = Typography::equalDigitsWidth(size, metrics);
    // These terms mirror the steps of x below: margin, symbol, gap, name, gap, size, margin.
    // Change both together, or the texts no longer fit the card.
    const QSizeF card(10 + symbolWidth + 8 + nameWidth + 8 + sizeWidth + 10, 7 + metrics.height() + 7);
    QPixmap image((card * dpr).toSize());
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Paint::card(p, QRectF(QPointF(), card), 8, QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    double x = 10;
    Paint::symbol(p, QRectF(x, 7, symbolWidth, metrics.height()), node->isContainer() ? "folder.fill" : "doc.fill",
                  Typography::spec(Typography::TextStyle::body).points, Qt::white);
    x += symbolWidth + 8;
    Paint::line(p, QRectF(x, 7, nameWidth, metrics.height()), name, font, Qt::white, Qt::AlignLeft | Qt::AlignVCenter,
                Qt::ElideMiddle);
    x += nameWidth + 8;
    p.setFont(font);
    p.setPen(Theme::secondary());
    Typography::drawEqualDigits(p, QPointF(x, 7 + metrics.ascent()), size);
    return image;
}

} // namespace zelvane::DragPreview
