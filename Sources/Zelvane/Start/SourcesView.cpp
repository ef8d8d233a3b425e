/*
 * Shows the start screen: a heading, a scrolling column of source rows and a footer for choosing a
 * folder. The constructor builds the frame once, and refresh matches the rows to the app state's
 * session list whenever the navigation or the source list signals a change. Existing rows are
 * reused through a map keyed by session pointer, so widgets survive reordering.
 */
#include "Zelvane/Start/SourcesView.h"

#include "Zelvane/Start/SourceRow.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvane {

SourcesView::SourcesView(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    using Typography::TextStyle;
    setObjectName("sourcesView");
    setAccessibleName("Disks and Folders");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(0, 54, 0, 26);
    header->setSpacing(6);
    auto* title = Label::line("Disks and Folders",
                              Typography::system(26, QFont::DemiBold), {}, Qt::ElideRight, false, this);
    auto* subtitle = Label::line("Scan a disk to see what is taking up its space",
                                 Typography::font(TextStyle::body), Theme::secondary(), Qt::ElideRight, false, this);
    header->addWidget(title, 0, Qt::AlignHCenter);
    header->addWidget(subtitle, 0, Qt::AlignHCenter);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, which is why the horizontal scroll bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(32, 0, 32, 16);
    auto* stack = new QWidget(content);
    stack->setMaximumWidth(widest);
    list_ = new QVBoxLayout(stack);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(10);
    // The stretch stays behind the rows and takes up spare height, holding a short list at the
    // top.
    list_->addStretch(1);
    centring->addWidget(stack, 1);
    scroll->setWidget(content);
    // Setting the widget turns its background on: the list lies on the window's glow.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 22, 0, 22);
    footer->setSpacing(14);
    footer->addStretch(1);
    QPushButton* choose = Buttons::make(QString("Scan Folder\u2026"), Buttons::Look::standard, this,
                                        "folder.badge.plus", Buttons::Size::large);
    choose->setObjectName("scanFolder");
    connect(choose, &QPushButton::clicked, &state, [&state] { state.navigation().chooseFolder(); });
    footer->addWidget(choose);
    auto* hint = Label::line("or drop a folder anywhere in this window",
                             Typography::font(TextStyle::callout), Theme::secondary(), Qt::ElideRight, false, this);
    footer->addWidget(hint);
    footer->addStretch(1);
    column->addLayout(footer);

    connect(&state.navigation(), &NavigationState::changed, this, &SourcesView::refresh);
    connect(&state.sourceList(), &SourcesState::sessionsChanged, this, &SourcesView::refresh);
    refresh();
}

// Reads the layout rather than the map, because only the layout has the display order. The
// trailing stretch has no widget and is skipped.
QList<SourceRow*> SourcesView::rows() const {
    QList<SourceRow*> result;
    for (int i = 0; i < list_->count(); ++i)
        if (auto* row = qobject_cast<SourceRow*>(list_->itemAt(i)->widget())) result.append(row);
    return result;
}

void SourcesView::refresh() {
    // Rows follow the sessions' order; a row lives as long as its session stays listed.
    QHash<ScanSession*, QPointer<SourceRow>> kept;
    const QList<ScanSession*>& sessions = state_.sessions();
    int index = 0;
    for (ScanSession* session : sessions) {
        // Taking the row out of the old map marks it as still wanted: whatever is left there after
        // the loop belongs to sessions no longer listed.
        QPointer<SourceRow> row = rows_.take(session);
        // A forgotten session's address may be taken by a new one: its row goes with it.
        if (row && row->session() != session) {
            list_->removeWidget(row);
            row->deleteLater();
            row = nullptr;
        }
        if (!row) row = new SourceRow(state_, *session, list_->parentWidget());
        // A new row is not in the layout yet, so its index is -1 and it is inserted here too. With
        // rows A, B, C and sessions A, C, row C sits at 2 instead of 1 and is moved, giving A, C,
        // B; B is then removed below. Inserting at the index keeps the stretch last.
        if (list_->indexOf(row) != index) {
            list_->removeWidget(row);
            list_->insertWidget(index, row);
        }
        ++index;
        kept.insert(session, row);
    }
    // A guarded pointer is null if its row was already destroyed elsewhere, so such entries are
    // passed over.
    for (const QPointer<SourceRow>& gone : std::as_const(rows_)) {
        if (!gone) continue;
        list_->removeWidget(gone);
        gone->deleteLater();
    }
    // Replaces the old map, dropping the entries of the rows just removed so the next refresh
    // starts from the listed sessions alone.
    rows_ = kept;
}

} // namespace zelvane
