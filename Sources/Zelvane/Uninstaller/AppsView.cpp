/*
 * Builds the screen around the app model: a bar with tabs, sort order and search, a notice, and
 * below them the page of the current tab. Model signals and bar controls meet in a few refresh
 * functions that read the model anew. The list gets a filtered and sorted copy of the apps; a
 * click in it comes back as a change of the model's selection, which refreshes the related files
 * and the list. The page is replaced on a tab change, so the pointers into it can be null.
 */
#include "Zelvane/Uninstaller/AppsView.h"

#include "Zelvane/Uninstaller/AppDetail.h"
#include "Zelvane/Uninstaller/AppList.h"
#include "Zelvane/Uninstaller/LeftoverList.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Spinner.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/Symbols.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QButtonGroup>
#include <QCollator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>

namespace zelvane {
namespace {

// The order here is the order on screen. For `sorts` it is also the index in the combo box, which
// makeBar() and setSort() convert from and to.
constexpr std::array tabs{AppsView::Tab::installed, AppsView::Tab::leftovers};
constexpr std::array sorts{AppsView::Sort::size, AppsView::Sort::lastUsed, AppsView::Sort::name};

// The bar's row with its hairline along the bottom, drawn over it.
class Bar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Paint::hairline(painter, rect(), Qt::BottomEdge);
    }
};

// The notice's row, tinted with the accent.
class NoticeRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::faded(Theme::accent(), 0.11));
    }
};

// A one-point line in the hairline colour, the full height.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::hairline());
    }
};

} // namespace

QString AppsView::title(Tab tab) { return tab == Tab::installed ? "Installed" : "Leftovers"; }

QString AppsView::title(Sort sort) {
    switch (sort) {
    case Sort::size: return "Size";
    case Sort::lastUsed: return "Last Used";
    case Sort::name: return "Name";
    }
    return "Size";
}

std::optional<AppsView::Tab> AppsView::tab(const QString& text) {
    for (Tab candidate : tabs) {
        if (title(candidate) == text) return candidate;
    }
    return std::nullopt;
}

std::optional<AppsView::Sort> AppsView::sort(const QString& text) {
    for (Sort candidate : sorts) {
        if (title(candidate) == text) return candidate;
    }
    return std::nullopt;
}

// Returns a copy and leaves the model's order alone. The search matches the name or the identifier
// as displayed, without regard to case. Each sort is stable, so equal entries keep the model's
// order: sizes 5, 9, 5 become 9, 5, 5 with the two fives as they came.
std::vector<AppsModel::Entry> AppsView::shownApps(const std::vector<AppsModel::Entry>& apps, const QString& search, Sort sort) {
    std::vector<AppsModel::Entry> shown;
    for (const auto& entry : apps) {
        // Taken as typed: a search of spaces looks for spaces.
        if (search.isEmpty() || ScreenText::name(entry.app.name).contains(search, Qt::CaseInsensitive) ||
            ScreenText::text(entry.app.bundleID).contains(search, Qt::CaseInsensitive)) {
            shown.push_back(entry);
        }
    }
    switch (sort) {
    case Sort::size:
        std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.size > b.size; });
        break;
    case Sort::lastUsed: {
        // Apps without a record of use count as used in the distant past: first of all.
        const auto used = [](const AppsModel::Entry& e) { return e.lastUsed.value_or(-std::numeric_limits<double>::infinity()); };
        std::stable_sort(shown.begin(), shown.end(), [&](const auto& a, const auto& b) { return used(a) < used(b); });
        break;
    }
    case Sort::name: {
        // Compares by the locale's rules and not by code point.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(shown.begin(), shown.end(), [&](const auto& a, const auto& b) {
            return collator.compare(ScreenText::name(a.app.name), ScreenText::name(b.app.name)) < 0;
        });
        break;
    }
    }
    return shown;
}

// The selection is cleared before the signals are connected, so this view does not react to it.
// The bar and the notice must exist before showTab() and the refresh calls, which use their
// widgets.
AppsView::AppsView(AppsModel& model, QWidget* parent) : QWidget(parent), model_(&model) {
    setAccessibleName("Apps");
    // A screen shown anew starts with no app chosen; a removal still under way keeps what it took.
    model_->setSelection(std::nullopt);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(makeBar());
    layout_->addWidget(makeNotice());

    connect(model_, &AppsModel::appsChanged, this, &AppsView::refreshList);
    // Connected before showTab() creates a detail pane. Qt calls slots in the order of connection,
    // so the related files are refreshed before the pane clears its exclusions and rebuilds.
    connect(model_, &AppsModel::selectionChanged, this, [this] {
        model_->refreshRelated();
        refreshList();
    });
    // The list is refreshed too because its "No apps found" text depends on the loading state.
    connect(model_, &AppsModel::loadingChanged, this, [this] {
        refreshBusy();
        refreshList();
    });
    connect(model_, &AppsModel::removingChanged, this, &AppsView::refreshBusy);
    connect(model_, &AppsModel::messageChanged, this, &AppsView::refreshNotice);
    connect(model_, &AppsModel::stubbornChanged, this, &AppsView::refreshNotice);
    showTab();
    refreshNotice();
    refreshBusy();
}

QWidget* AppsView::makeBar() {
    bar_ = new Bar(this);
    bar_->setFixedHeight(46);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    auto* heading = Label::plain("Apps", Typography::system(15, QFont::DemiBold), {}, bar_);
    row->addWidget(heading);
    row->addStretch(1);
    spinner_ = new Spinner(bar_);
    row->addWidget(spinner_);

    tabs_ = new QButtonGroup(bar_);
    tabs_->setExclusive(true);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (Tab candidate : tabs) {
        auto* segment = Buttons::make(title(candidate), Buttons::Look::standard, bar_, {}, Buttons::Size::small);
        segment->setCheckable(true);
        Buttons::style(segment, Buttons::Look::standard, Buttons::Size::small);
        segment->setChecked(candidate == tab_);
        // The enum value serves as the button's id, so the click handler can cast it back and
        // setTab() can find the button.
        tabs_->addButton(segment, int(candidate));
        segments->addWidget(segment);
    }
    connect(tabs_, &QButtonGroup::idClicked, this, [this](int id) { setTab(Tab(id)); });
    row->addLayout(segments);

    sortLabel_ = Label::plain("Sort by", Typography::font(Typography::TextStyle::body), {}, bar_);
    row->addWidget(sortLabel_);
    sortPicker_ = new QComboBox(bar_);
    sortPicker_->setAccessibleName("Sort by");
    // Filled before the connection below: the first item moves the index from -1 to 0, and that
    // signal would call setSort() in the middle of construction.
    for (Sort candidate : sorts) sortPicker_->addItem(title(candidate));
    connect(sortPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) setSort(sorts[std::size_t(index)]);
    });
    row->addWidget(sortPicker_);

    searchField_ = new QLineEdit(bar_);
    searchField_->setPlaceholderText("Search");
    searchField_->setFixedWidth(170);
    searchField_->setClearButtonEnabled(false);
    connect(searchField_, &QLineEdit::textChanged, this, &AppsView::setSearch);
    row->addWidget(searchField_);

    auto* reload = new QPushButton(bar_);
    Buttons::style(reload, Buttons::Look::plain);
    reload->setIcon(Symbols::icon("arrow.clockwise", Theme::label(), 13));
    reload->setToolTip("Look again");
    reload->setAccessibleName("Look again");
    connect(reload, &QPushButton::clicked, model_, &AppsModel::load);
    row->addWidget(reload);
    return bar_;
}

QWidget* AppsView::makeNotice() {
    notice_ = new NoticeRow(this);
    notice_->setFixedHeight(34);
    auto* row = new QHBoxLayout(notice_);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    row->addWidget(new SymbolView("sparkles", 13, Theme::accent(), notice_));
    noticeText_ = new TextLine({}, notice_);
    noticeText_->setElideMode(Qt::ElideMiddle);
    noticeText_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(noticeText_, 1);
    administratorButton_ = Buttons::make("Delete as Administrator\u2026", Buttons::Look::standard, notice_, {}, Buttons::Size::small);
    connect(administratorButton_, &QPushButton::clicked, model_, &AppsModel::removeStubbornAsAdministrator);
    row->addWidget(administratorButton_);
    closeNotice_ = new QPushButton(notice_);
    Buttons::style(closeNotice_, Buttons::Look::plain);
    closeNotice_->setIcon(Symbols::icon("xmark", Theme::secondary(), 12));
    closeNotice_->setAccessibleName("Close");
    // Closing hides the message only: what needs administrator rights is kept.
    connect(closeNotice_, &QPushButton::clicked, this, [this] { model_->setMessage(std::nullopt); });
    row->addWidget(closeNotice_);
    return notice_;
}

// setChecked() does not emit idClicked, so a call from code marks the segment without coming back
// here. Choosing the tab already shown keeps its page as it is.
void AppsView::setTab(Tab tab) {
    if (tabs_->button(int(tab))) tabs_->button(int(tab))->setChecked(true);
    if (tab == tab_) return;
    tab_ = tab;
    showTab();
}

// If the field's text differs, setText() emits textChanged and runs this function again inside
// itself. Going from "a" to "ab", the inner call stores "ab" and refreshes; the outer one then
// finds search_ equal and returns, so the list is built once.
void AppsView::setSearch(const QString& search) {
    if (searchField_->text() != search) searchField_->setText(search);
    if (search == search_) return;
    search_ = search;
    refreshList();
    if (leftoverList_) leftoverList_->setSearch(search_);
}

// Works like setSearch(): moving the combo box calls this again through its signal, and the inner
// call does the work. A choice made in the box arrives with the index already set.
void AppsView::setSort(Sort sort) {
    sortPicker_->setCurrentIndex(int(std::find(sorts.begin(), sorts.end(), sort) - sorts.begin()));
    if (sort == sort_) return;
    sort_ = sort;
    refreshList();
}

void AppsView::showTab() {
    // A tab shown again starts afresh: no open cards, no excluded items.
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    // These pointed into the old page, which goes once control is back in the event loop. Null
    // tells refreshList() and setSearch() that the widget is not there.
    appList_ = nullptr;
    detail_ = nullptr;
    leftoverList_ = nullptr;
    const bool installed = tab_ == Tab::installed;
    sortLabel_->setVisible(installed);
    sortPicker_->setVisible(installed);
    if (installed) {
        content_ = new QWidget(this);
        auto* row = new QHBoxLayout(content_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        appList_ = new AppList(*model_, icons_, content_);
        row->addWidget(appList_);
        row->addWidget(new Divider(content_));
        detail_ = new AppDetail(*model_, icons_, content_);
        row->addWidget(detail_, 1);
        // A new list holds no entries until they are set, and a tab change brings no model signal
        // to do it.
        refreshList();
    } else {
        // Takes the present search at creation; later changes reach it through setSearch().
        leftoverList_ = new LeftoverList(*model_, search_, this);
        content_ = leftoverList_;
    }
    layout_->addWidget(content_, 1);
}

void AppsView::refreshList() {
    if (appList_) appList_->setApps(shownApps(model_->apps(), search_, sort_));
}

// The button sits inside the notice's row, so without a message it is hidden as well, whatever its
// own state. The stubborn items stay in the model, and the button returns with the next message if
// there are still some.
void AppsView::refreshNotice() {
    const auto& message = model_->message();
    notice_->setVisible(message.has_value());
    noticeText_->setText(message.value_or(QString()));
    administratorButton_->setVisible(!model_->stubborn().empty());
}

void AppsView::refreshBusy() { spinner_->setVisible(showsProgress()); }

bool AppsView::showsProgress() const { return model_->isLoading() || model_->isRemoving(); }

void AppsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a minimised window being restored,
    // and start no reload; being shown by the program does, each time.
    if (!event->spontaneous()) model_->load();
}

} // namespace zelvane
