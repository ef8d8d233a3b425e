// The collected item row: icon, name and badge, origin, headline, size and removal.
#include "Zelvane/Report/CollectedItemRow.h"

#include "Zelvane/Report/SafetyBadge.h"
#include "Zelvane/Services/PreviewPanel.h"
#include "Zelvane/Services/QuickLook.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/DiskModel/Format.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zelvane {

QString displayText(const std::string& bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

CollectedItemRow::CollectedItemRow(AppState& state, FileNode::Ptr node, QWidget* parent)
    : QWidget(parent), state_(state), node_(std::move(node)), report_(state.safety(node_)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);

    row->addWidget(new SymbolView(icon(*node_), Typography::spec(Typography::TextStyle::body).points, Theme::secondary()));

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(5);
    auto* name = new TextLine(displayText(node_->name));
    name->setElideMode(Qt::ElideMiddle);
    name->setColour(Theme::label());
    nameRow->addWidget(name, 1);
    if (report_) {
        if (auto* badge = SafetyBadge::make(report_->verdict)) nameRow->addWidget(badge);
    }
    column->addLayout(nameRow);

    auto* from = new TextLine(origin(*node_));
    from->setFont(Typography::font(Typography::TextStyle::caption));
    from->setColour(Theme::secondary());
    from->setElideMode(Qt::ElideLeft); // the end of the path says the most
    column->addWidget(from);

    if (const auto colour = headlineColour(report_)) {
        auto* headline = new QLabel;
        headline->setTextFormat(Qt::PlainText);
        headline->setText(QString::fromStdString(report_->headline()));
        headline->setWordWrap(true);
        headline->setFont(Typography::font(Typography::TextStyle::caption));
        QPalette palette = headline->palette();
        palette.setColor(QPalette::WindowText, *colour);
        headline->setPalette(palette);
        headline->setMaximumHeight(2 * QFontMetrics(headline->font()).lineSpacing() + 1);
        column->addWidget(headline);
    }
    row->addLayout(column, 1);

    auto* size = new TextLine(QString::fromStdString(Format::bytes(node_->size)));
    size->setEqualDigits(true);
    size->setColour(Theme::secondary());
    size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(size);

    auto* button = Buttons::make({}, Buttons::Look::plain, this, "xmark.circle.fill");
    button->setToolTip("Remove from Collector");
    button->setAccessibleName("Remove from Collector");
    connect(button, &QPushButton::clicked, this, [this] { remove(); });
    removeButton_ = button;
    row->addWidget(button);

    // The word of a badge takes the row's primary text colour.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Theme::label());
    setPalette(palette);
    setAccessibleName(displayText(node_->name));
}

QString CollectedItemRow::icon(const FileNode& node) { return node.isContainer() ? "folder.fill" : "doc.fill"; }

QString CollectedItemRow::origin(const FileNode& node) {
    const auto parent = node.parent.lock();
    if (!parent) return {};
    const auto path = parent->path();
    return path ? displayText(*path) : QString();
}

std::optional<QColor> CollectedItemRow::headlineColour(const std::optional<SafetyReport>& report) {
    if (!report || report->verdict == SafetyReport::Verdict::unknown || report->reasons.empty()) return std::nullopt;
    return report->verdict == SafetyReport::Verdict::safe ? Theme::green() : Theme::accent();
}

QStringList CollectedItemRow::menuTitles(const FileNode& node) {
    return {"Preview", "Show in File Manager",
            QString::fromUtf8("Remove \u201C") + displayText(node.name) + QString::fromUtf8("\u201D from Collector")};
}

void CollectedItemRow::preview() const {
    if (const auto path = node_->path()) QuickLook::shared().show(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(*path))));
}

void CollectedItemRow::showInFinder() const {
    if (node_->path()) state_.navigation().showInFinder(node_);
}

void CollectedItemRow::remove() const { state_.uncollect(node_); }

void CollectedItemRow::contextMenuEvent(QContextMenuEvent* event) {
    const QStringList titles = menuTitles(*node_);
    QMenu menu(this);
    connect(menu.addAction(titles[0]), &QAction::triggered, this, [this] { preview(); });
    connect(menu.addAction(titles[1]), &QAction::triggered, this, [this] { showInFinder(); });
    // The row may be rebuilt (and this one deleted) once the item is out of the collector.
    const FileNode::Ptr node = node_;
    AppState* state = &state_;
    connect(menu.addAction(titles[2]), &QAction::triggered, state, [state, node] { state->uncollect(node); });
    menu.exec(event->globalPos());
}

} // namespace zelvane
