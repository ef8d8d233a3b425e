// The collected item row: icon, name and badge, origin, headline, size and removal.
#include "Zelvane/Report/CollectedItemRow.h"

#include "Zelvane/Report/SafetyBadge.h"
#include "Zelvane/Services/PreviewPanel.h"
#include "Zelvane/Services/QuickLook.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zelvane {
namespace {

// Measures, paints and describes one row for a collected node. `rowLayout` decides where
// everything goes: `height` asks it with an empty rectangle and `paint` with the real one, so the
// measured and the drawn row follow the same sums. The verdict is a snapshot in `report_`, taken
// on construction and replaced only by `readVerdict`, while the size text is asked of `AppState`
// on each call. Menu actions run on a copy of the row, which shares the node.
constexpr double horizontalPadding = 12;
constexpr double verticalPadding = 6;
constexpr double spacing = 8;
constexpr double lineSpacing = 1;
constexpr double badgeSpacing = 5;
constexpr int headlineMostLines = 2;

QFont nameFont() { return Typography::font(Typography::TextStyle::body); }
QFont captionFont() { return Typography::font(Typography::TextStyle::caption); }
// Points times 4/3, rounded to a whole number: 13 points give 17.33 and so 17. The remove button
// uses the same side, so both ends of the row match.
double iconSide() { return std::round(Typography::spec(Typography::TextStyle::body).points * 4.0 / 3.0); }

// The headline's lines at `width`, at most two; the last one cut with an ellipsis when more would follow.
QStringList headlineLines(const QString& text, double width) {
    QStringList lines;
    // No text or no room gives an empty list, which `rowLayout` takes as a row without a headline
    // block.
    if (text.isEmpty() || width <= 0) return lines;
    const QFont font = captionFont();
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaking inside a word is the fallback when no word boundary fits, so one very long word
    // still stays within `width`.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int start = 0;
    for (int i = 0; i < headlineMostLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // After the loop `start` is where the last kept line begins; the cut below works from
        // there.
        start = line.textStart();
        lines << text.mid(start, line.textLength());
    }
    // One more line is requested only to learn whether text is left over. It has to happen before
    // `endLayout`. Text that needs three lines fills two in the loop, and the third comes back
    // valid here.
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    // Elides everything from the last line's start, not just that line's own piece: the piece
    // already fits `width`, so it would come back without an ellipsis.
    if (more && !lines.isEmpty())
        lines.back() = Paint::elided(text.mid(start), QFontMetricsF(font), width, Qt::ElideRight);
    return lines;
}

// Tied to `headlineColour`, so text and colour appear or vanish together. A colour also implies
// that a report exists, which makes the dereference valid.
QString headlineText(const std::optional<SafetyReport>& report) {
    return CollectedItemRow::headlineColour(report) ? ScreenText::quoting(report->headline()) : QString();
}

} // namespace

// `report_` is read through the member `node_`, because the parameter has been moved from by then.
// This relies on `node_` being declared before `report_` in the class.
CollectedItemRow::CollectedItemRow(AppState& state, FileNode::Ptr node)
    : state_(&state), node_(std::move(node)), report_(state.safety(node_)) {}

// The stored report is replaced only when it differs. A new one can add or remove the headline, so
// after true the row's height may have changed as well as its look.
bool CollectedItemRow::readVerdict() {
    std::optional<SafetyReport> report = state_->safety(node_);
    if (report == report_) return false;
    report_ = std::move(report);
    return true;
}

QString CollectedItemRow::icon(const FileNode& node) { return node.isContainer() ? "folder.fill" : "doc.fill"; }

QString CollectedItemRow::origin(const FileNode& node) {
    // The parent is held weakly, so it can be gone, and a root has none; both give an empty
    // origin.
    const auto parent = node.parent.lock();
    if (!parent) return {};
    const auto path = parent->path();
    return path ? ScreenText::path(*path) : QString();
}

std::optional<QColor> CollectedItemRow::headlineColour(const std::optional<SafetyReport>& report) {
    // A report without reasons gets no headline either, whatever its verdict. The null test must
    // stay first, since the others dereference the report.
    if (!report || report->verdict == SafetyReport::Verdict::unknown || report->reasons.empty()) return std::nullopt;
    return report->verdict == SafetyReport::Verdict::safe ? Theme::green() : Theme::accent();
}

QStringList CollectedItemRow::menuTitles(const FileNode& node) {
    // `menu` picks these by position: 0 previews, 1 shows the item, 2 removes it. A change of
    // order here needs the same change there.
    return {"Preview", "Show in File Manager",
            QString::fromUtf8("Remove \u201C") + ScreenText::name(node.name) + QString::fromUtf8("\u201D from Collector")};
}

void CollectedItemRow::preview() const {
    // The path is raw file system bytes, so it goes through `decodeName` to become a QString
    // before the URL is built. A node without a path does nothing.
    if (const auto path = node_->path()) QuickLook::shared().show(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(*path))));
}

// The zero-size test keeps the two cases apart: an item of 5 MB that frees 0 reads "Frees
// nothing", while an empty file shows its size of zero. The answer comes from the collector's
// current state, so it can differ between calls.
QString CollectedItemRow::sizeText() const {
    // Beside a collector total that counts nothing for the item, its own size would mislead.
    if (node_->size > 0 && state_->collecting().frees(node_) == 0)
        return QCoreApplication::translate("CollectedItemRow", "Frees nothing");
    return ScreenText::bytes(node_->size);
}

void CollectedItemRow::showInFinder() const {
    if (node_->path()) state_->navigation().showInFinder(node_);
}

void CollectedItemRow::remove() const { state_->uncollect(node_); }

QMenu* CollectedItemRow::menu(QWidget* parent) const {
    const QStringList titles = menuTitles(*node_);
    auto* menu = new QMenu(parent);
    // The list may be rebuilt while the menu is open: the actions hold what they need.
    const CollectedItemRow row = *this;
    // The menu is the connection's context, so the connections end with it. Each lambda holds its
    // own row and so keeps the node alive, but `state_` is a plain pointer and `AppState` must
    // outlive the menu.
    QObject::connect(menu->addAction(ScreenText::literal(titles[0])), &QAction::triggered, menu, [row] { row.preview(); });
    QObject::connect(menu->addAction(ScreenText::literal(titles[1])), &QAction::triggered, menu,
                     [row] { row.showInFinder(); });
    QObject::connect(menu->addAction(ScreenText::literal(titles[2])), &QAction::triggered, menu, [row] { row.remove(); });
    return menu;
}

void CollectedItemRow::popUpMenu(QPoint globalPosition, QWidget* parent) const {
    // `exec` returns only once the menu has closed, and the menu is deleted right after. Without
    // this, each opening would leave another menu behind under `parent`.
    const std::unique_ptr<QMenu> shown(menu(parent));
    shown->exec(globalPosition);
}

// Button, size and icon are placed first, and the text column gets the width left between them.
// Heights come from the fonts, the badge and the headline; the height of `rect` only decides the
// centre line.
CollectedItemRow::Layout CollectedItemRow::rowLayout(const QRectF& rect) const {
    Layout layout;
    const QFontMetricsF nameMetrics(nameFont());
    const QFontMetricsF captionMetrics(captionFont());
    const QRectF inner = rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const double side = iconSide();

    // From the right: the remove button, then the size, each centred on the row.
    const double buttonSide = side;
    layout.removeButton = QRectF(inner.right() - buttonSide, inner.center().y() - buttonSide / 2, buttonSide, buttonSide);
    const QString size = sizeText();
    // Rounded up with one point to spare, since the size is painted without eliding: 41.2 gives
    // 43.
    const double sizeWidth = std::ceil(Typography::equalDigitsWidth(size, nameMetrics)) + 1;
    layout.size = QRectF(layout.removeButton.left() - spacing - sizeWidth, inner.center().y() - nameMetrics.height() / 2,
                         sizeWidth, nameMetrics.height());
    layout.icon = QRectF(inner.left(), inner.center().y() - side / 2, side, side);

    const double left = layout.icon.right() + spacing;
    const double right = layout.size.left() - spacing;
    // In a very narrow row the size can reach past the icon; the width then becomes 0 instead of
    // negative, and no headline is laid out.
    const double width = std::max(0.0, right - left);
    const QStringList headline = headlineLines(headlineText(report_), width);
    layout.headlineLines = int(headline.size());
    // Each line takes whole points, as a line of text on its own would.
    const double nameLine = std::ceil(nameMetrics.height());
    const double originLine = std::ceil(captionMetrics.height());
    const double headlineLine = std::ceil(captionMetrics.lineSpacing());
    // A default QSizeF is empty with a height of -1, so without a report the name's line height
    // wins below and the badge is skipped.
    const QSizeF badge = report_ ? SafetyBadge::size(report_->verdict) : QSizeF();
    const double nameHeight = std::max(nameLine, std::ceil(badge.height()));
    // With a name line of 17, an origin line of 14 and two headline lines of 14, this is 17 + 1 +
    // 14 + 1 + 28 = 61. Without a headline its gap goes too, leaving 32.
    const double columnHeight = nameHeight + lineSpacing + originLine +
                                (headline.isEmpty() ? 0 : lineSpacing + double(headline.size()) * headlineLine);
    double top = inner.center().y() - columnHeight / 2;

    // The badge follows the name; a long name is cut so that the badge still fits after it.
    const double badgeRoom = badge.isEmpty() ? 0 : badge.width() + badgeSpacing;
    const double nameWidth = std::ceil(nameMetrics.horizontalAdvance(ScreenText::name(node_->name))) + 1;
    // With a width of 200, a badge 40 wide reserves 45, so the name gets at most 155. The inner
    // `max` keeps the upper bound from falling below 0, which `clamp` does not allow.
    layout.name = QRectF(left, top, std::clamp(nameWidth, 0.0, std::max(0.0, width - badgeRoom)), nameHeight);
    if (!badge.isEmpty())
        layout.badge = QRectF(QPointF(layout.name.right() + badgeSpacing, top + (nameHeight - badge.height()) / 2), badge);
    top += nameHeight + lineSpacing;
    layout.origin = QRectF(left, top, width, originLine);
    top += originLine + lineSpacing;
    if (!headline.isEmpty()) layout.headline = QRectF(left, top, width, double(headline.size()) * headlineLine);
    // The tallest of text column, icon and name, plus padding at both ends: a column of 61 gives
    // 73.
    layout.height = std::ceil(std::max({columnHeight, side, nameMetrics.height()}) + 2 * verticalPadding);
    return layout;
}

// The zero height is harmless because only the content-based height is used; the positions are
// thrown away.
double CollectedItemRow::height(double width) const { return rowLayout(QRectF(0, 0, width, 0)).height; }

void CollectedItemRow::paint(QPainter& painter, const QRectF& rect) const {
    const Layout layout = rowLayout(rect);
    // The painter is shared with whatever is painted next, so the render hint must not leak out of
    // this row.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::symbol(painter, layout.icon, icon(*node_), Typography::spec(Typography::TextStyle::body).points,
                  Theme::secondary());
    Paint::line(painter, layout.name, ScreenText::name(node_->name), nameFont(), Theme::label(),
                Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
    // The word of a badge takes the row's primary text colour.
    if (!layout.badge.isEmpty()) SafetyBadge::paint(painter, layout.badge.topLeft(), report_->verdict, Theme::label());
    // The end of the path says the most.
    Paint::line(painter, layout.origin, origin(*node_), captionFont(), Theme::secondary(), Qt::AlignLeft | Qt::AlignVCenter,
                Qt::ElideLeft);
    if (const auto colour = headlineColour(report_); colour && layout.headlineLines > 0) {
        // Broken again at the width `rowLayout` used, so the count matches `headlineLines` and
        // each step is one line high, such as 28 / 2 = 14. The last line already carries its
        // ellipsis, hence no eliding when painting.
        const QStringList lines = headlineLines(headlineText(report_), layout.headline.width());
        const double step = layout.headline.height() / layout.headlineLines;
        for (int i = 0; i < lines.size(); ++i) {
            Paint::line(painter, QRectF(layout.headline.left(), layout.headline.top() + i * step, layout.headline.width(), step),
                        lines[i], captionFont(), *colour, Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideNone);
        }
    }
    Paint::line(painter, layout.size, sizeText(), nameFont(), Theme::secondary(),
                Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideNone, true);
    Paint::symbol(painter, layout.removeButton, "xmark.circle.fill", Typography::spec(Typography::TextStyle::body).points,
                  Theme::secondary());
    painter.restore();
}

// Uses the same `sizeText` as the painted row, so "Frees nothing" is spoken too. A verdict whose
// badge has no text adds nothing, not even a comma.
QString CollectedItemRow::accessibleText() const {
    QString text = ScreenText::name(node_->name) + ", " + sizeText();
    if (report_) {
        if (const QString badge = SafetyBadge::text(report_->verdict); !badge.isEmpty()) text += ", " + badge;
    }
    return text;
}

} // namespace zelvane
