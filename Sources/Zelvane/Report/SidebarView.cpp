// The sidebar: header, file list or assistant area, and the collector.
#include "Zelvane/Report/SidebarView.h"

#include "Zelvane/Report/CollectorView.h"
#include "Zelvane/Report/FileListView.h"
#include "Zelvane/Report/SafetyBadge.h"
#include "Zelvane/Report/ScanWaitNote.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Separator.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/DiskModel/Format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace zelvane {
// Builds every fixed part first and connects and refreshes last, because refresh() touches nearly
// all of them. The panel factory is only stored here; it may be empty, and it is called when the
// assistant tab needs content.
SidebarView::SidebarView(AppState& state, std::function<QWidget*(AppState&)> makeAssistantPanel, QWidget* parent)
    : QWidget(parent), state_(state), makeAssistantPanel_(std::move(makeAssistantPanel)) {
    setAccessibleName("Sidebar");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 0, 0, 0); // past the leading hairline
    column->setSpacing(0);

    auto* pagesHolder = new QWidget;
    pages_ = new QStackedLayout(pagesHolder);

    filesPage_ = new QWidget;
    auto* files = new QVBoxLayout(filesPage_);
    files->setContentsMargins(0, 0, 0, 0);
    files->setSpacing(0);
    auto* header = new QWidget;
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 12, 16, 8);
    headerColumn->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    title_ = Label::line({}, Typography::system(16, QFont::DemiBold), Theme::label(), Qt::ElideMiddle);
    titleLine->addWidget(title_, 1);
    size_ = Label::line({}, Typography::system(16, QFont::DemiBold), Theme::accent(), Qt::ElideRight, true);
    size_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    titleLine->addWidget(size_);
    headerColumn->addLayout(titleLine);
    caption_ = Label::paragraph({}, Typography::font(Typography::TextStyle::caption), {});
    caption_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The header never changes height with what it shows: the list below it sits under a
    // pointer that is still, and a row must not slide away because it was pointed at.
    const int captionLines = QFontMetrics(caption_->font()).lineSpacing();
    // Two lines of text and a little slack, but at least 30: a line spacing of 13 gives 28 and so
    // 30, one of 16 gives 34.
    captionHeight_ = std::max(30, 2 * captionLines + 2);
    caption_->setFixedHeight(captionHeight_);
    // refresh() needs this gap when the caption takes over the room of the verdict line.
    headerSpacing_ = headerColumn->spacing();
    QPalette secondary = caption_->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondary());
    caption_->setPalette(secondary);
    headerColumn->addWidget(caption_);
    safetyLine_ = new QWidget;
    // Its room is kept while no verdict shows, for the same reason.
    const int badgeHeight = int(std::ceil(SafetyBadge::size(SafetyReport::Verdict::check).height()));
    // The taller of the badge and a headline of two lines; refresh() limits the headline to the
    // same two lines plus one pixel.
    safetyLine_->setFixedHeight(std::max(badgeHeight, 2 * captionLines + 1));
    headerColumn->addWidget(safetyLine_);
    files->addWidget(header);
    files->addWidget(Separator::horizontal());
    list_ = new FileListView(state_);
    files->addWidget(list_, 1);
    pages_->addWidget(filesPage_);

    // Stays empty until refresh() puts the panel or the wait note into it.
    assistantPage_ = new QWidget;
    auto* assistant = new QVBoxLayout(assistantPage_);
    assistant->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(assistantPage_);

    column->addWidget(pagesHolder, 1);
    column->addWidget(Separator::horizontal());
    // Lies outside the stacked pages, so it stays in view whichever tab is chosen.
    collector_ = new CollectorView(state_);
    column->addWidget(collector_);

    // The three signals carry no detail that is used: each leads to a full reread of the state, so
    // their order does not matter.
    connect(&state_.navigation(), &NavigationState::changed, this, &SidebarView::refresh);
    connect(&state_.navigation(), &NavigationState::hoveredChanged, this, &SidebarView::refresh);
    connect(&state_.collecting(), &CollectorState::changed, this, &SidebarView::refresh);
    refresh();
}

// Gives either a path, after an item count for folders, or a whole sentence. header() marks the
// sentences with `captionIsSentence`, and refresh() cuts only what is not marked, so a new
// sentence here needs its case there.
QString SidebarView::caption(const FileNode& node) {
    switch (node.kind) {
    case FileNode::Kind::folder: {
        if (node.restricted && node.children.empty()) {
            return QString::fromUtf8("Restricted folder \u2014 rescan as administrator to reveal the content");
        }
        const auto path = node.path();
        return QString::fromStdString(Format::items(node.fileCount)) + QString::fromUtf8(" \u00B7 ") +
               (path ? ScreenText::path(*path) : QString());
    }
    case FileNode::Kind::file: {
        const auto path = node.path();
        return path ? ScreenText::path(*path) : QString();
    }
    case FileNode::Kind::smallFiles:
        return QString::fromStdString(Format::items(node.fileCount)) + " too small to show separately";
    case FileNode::Kind::hidden:
        return "Used on this disk but not found by the scan: the file system's own records, folders that need "
               "more access, files deleted while still open, and other subvolumes. Click for details.";
    }
    return {};
}

SidebarView::Header SidebarView::header(const AppState& state) {
    Header header;
    // The item under the pointer comes before the open folder, so the header falls back to the
    // folder when the pointer leaves.
    const FileNode::Ptr shown = state.hovered() ? state.hovered() : state.current();
    if (shown) {
        // A node without a parent is the root of its source and takes the source's name instead of
        // its own.
        const bool isRoot = !shown->parent.lock();
        header.title = isRoot ? (state.active() ? state.active()->name() : QString()) : ScreenText::name(shown->name);
        header.size = ScreenText::bytes(shown->size);
        header.caption = caption(*shown);
        header.captionIsSentence = (shown->kind != FileNode::Kind::folder && shown->kind != FileNode::Kind::file) ||
                                   (shown->restricted && shown->children.empty());
    } else {
        header.size = ScreenText::bytes(0);
    }
    // A verdict is looked up only for a real item under the pointer; the folder that is merely
    // open gets none. Unknown verdicts are dropped, so a filled `safety` means there is a badge to
    // show.
    if (const FileNode::Ptr& hovered = state.hovered(); hovered && hovered->isReal()) {
        const auto report = state.safety(hovered);
        if (report && report->verdict != SafetyReport::Verdict::unknown) header.safety = report;
    }
    return header;
}

QWidget* SidebarView::assistantArea() const { return pages_->currentWidget() == assistantPage_ ? assistantContent_ : nullptr; }

// Settles the assistant's content first, then fills the header if the files tab shows. On other
// tabs the header keeps its old values until the files tab is back.
void SidebarView::refresh() {
    const bool filesTab = state_.sidebarTab() == AppState::SidebarTab::files;
    pages_->setCurrentWidget(filesTab ? filesPage_ : assistantPage_);
    // The panel lives while its tab shows: back on the tab, a new one starts with an empty
    // field and its transcript at the top.
    if (state_.sidebarTab() != AppState::SidebarTab::assistant && assistantContent_) {
        assistantContent_->hide();
        assistantContent_->deleteLater();
        assistantContent_ = nullptr;
    }
    if (!filesTab) {
        if (state_.sidebarTab() != AppState::SidebarTab::assistant) return;
        const bool wait = state_.active() && state_.active()->isScanning();
        // Content is replaced only when there is none or when a scan has started or ended since it
        // was made. Other refreshes, such as those from a moving pointer, leave the panel and what
        // was typed in it alone.
        if (!assistantContent_ || wait != assistantShowsWait_) {
            if (assistantContent_) {
                assistantContent_->hide();
                assistantContent_->deleteLater();
            }
            assistantShowsWait_ = wait;
            // With no factory to call, the wait note fills the area even when no scan runs.
            assistantContent_ = wait || !makeAssistantPanel_ ? static_cast<QWidget*>(new ScanWaitNote)
                                                             : makeAssistantPanel_(state_);
            assistantPage_->layout()->addWidget(assistantContent_);
        }
        return;
    }

    shown_ = header(state_);
    title_->setText(shown_.title);
    size_->setText(shown_.size);
    caption_->setText(shown_.caption);
    // A sentence is said whole: with no verdict to show it also takes the verdict's room, so
    // the header keeps its height and the hidden space's long note fits with its last words.
    const bool roomBelow = shown_.captionIsSentence && !shown_.safety;
    safetyLine_->setHidden(roomBelow);
    // With a line spacing of 13 and a badge no taller than 27, the caption grows to 30 + 4 + 27 =
    // 61, just what caption, gap and verdict line take together. minimumHeight() is the fixed
    // height set in the constructor and can be read while the line is hidden.
    caption_->setFixedHeight(roomBelow ? captionHeight_ + headerSpacing_ + safetyLine_->minimumHeight() : captionHeight_);
    // A path keeps two lines at most, cut in the middle like the names it holds.
    const QFontMetrics metrics(caption_->font());
    // At least one, so that a caption without a width still gives a usable limit.
    const int lineWidth = std::max(1, caption_->width());
    if (!shown_.captionIsSentence && metrics.horizontalAdvance(shown_.caption) > 2 * lineWidth) {
        // The text is measured as one long line, but wrapping can leave line ends unused, so two
        // average characters are held back. With a width of 200 and characters of 6, a path longer
        // than 400 is cut to 388. `shown_` keeps the whole caption.
        caption_->setText(metrics.elidedText(shown_.caption, Qt::ElideMiddle, 2 * lineWidth - metrics.averageCharWidth() * 2));
    }

    // A widget accepts no second layout while it has one, so the old one goes at once. Deleting it
    // leaves the badge and headline in place, and the loop below removes those.
    delete safetyLine_->layout();
    for (QWidget* child : safetyLine_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    if (shown_.safety) {
        auto* line = new QHBoxLayout(safetyLine_);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        if (auto* badge = SafetyBadge::make(shown_.safety->verdict, safetyLine_)) line->addWidget(badge, 0, Qt::AlignTop);
        auto* headline = Label::paragraph(ScreenText::quoting(shown_.safety->headline()),
                                          Typography::font(Typography::TextStyle::caption), {}, safetyLine_);
        // With a line spacing of 13 this is 27, which fits the height reserved for the line; a
        // longer headline is cut off there and does not push the list down.
        headline->setMaximumHeight(2 * QFontMetrics(headline->font()).lineSpacing() + 1);
        line->addWidget(headline, 1);
        // The line already shows: its new pieces show now rather than on the next turn of the loop.
        for (int i = 0; i < line->count(); ++i)
            if (QWidget* piece = line->itemAt(i)->widget()) piece->show();
    }
}

// Darkens whatever lies behind with black at 56 of 255, about 22 percent, then draws the hairline
// in the one pixel the column leaves free on the left. Without that margin the children could
// cover it.
void SidebarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 56));
    painter.fillRect(QRectF(0, 0, 1, height()), Theme::hairline());
}

} // namespace zelvane
