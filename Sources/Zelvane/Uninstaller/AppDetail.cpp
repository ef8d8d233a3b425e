/*
 * Draws the pane for one selected app and starts its removal. No page is updated in place: a
 * change of the selection, the app list, the related items, the removal state or a checkbox
 * discards the page and builds a new one from the model and the set of excluded paths. That set is
 * the one choice kept here, so the checkboxes, the footer's total and the items handed to the
 * model all follow from it. Pressing the button copies the entry, the chosen items and the total,
 * asks the user, and calls the model only after a yes.
 */
#include "Zelvane/Uninstaller/AppDetail.h"

#include "Zelvane/Platform/Workspace.h"
#include "Zelvane/Uninstaller/AppRow.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Card.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvane {
namespace {

// The app's icon at a fixed size.
class IconView : public QWidget {
public:
    IconView(QIcon icon, int side, QWidget* parent) : QWidget(parent), icon_(std::move(icon)) { setFixedSize(side, side); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Drawn by the same function as the list's icon, so a null icon gets the same outline at
        // 64 as at 32.
        AppRow::paintIcon(painter, rect(), icon_);
    }

private:
    QIcon icon_;
};

} // namespace

AppDetail::AppDetail(AppsModel& model, AppIcons& icons, QWidget* parent)
    : QWidget(parent), reveal([](const std::string& path) { Workspace::revealInFileManager(path); }), model_(model),
      icons_(icons) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    setAccessibleName("App detail");
    // Exclusions belong to one app's items, so a new selection drops them before the rebuild reads
    // them. The signals below leave them alone: a reload keeps what the user switched off.
    connect(&model_, &AppsModel::selectionChanged, this, [this] {
        excluded_.clear();
        rebuild();
    });
    // The braced list deduces a single pointer type, so a signal with other parameters cannot join
    // it.
    for (auto signal : {&AppsModel::appsChanged, &AppsModel::relatedChanged, &AppsModel::removingChanged}) {
        connect(&model_, signal, this, &AppDetail::rebuild);
    }
    rebuild();
}

// Stores the exception, not the choice: an item counts as included until its path is in the set,
// so related items that turn up later start switched on. Repeating a call does no harm to the set,
// but the page is rebuilt each time.
void AppDetail::setIncluded(const std::string& url, bool included) {
    if (included) {
        excluded_.erase(url);
    } else {
        excluded_.insert(url);
    }
    rebuild();
}

// Filters the model's present related items and keeps their order. An excluded path that the model
// no longer lists matches nothing here. The app itself is not part of the result; total() and
// summary() add it.
std::vector<AppsModel::Item> AppDetail::chosen() const {
    std::vector<AppsModel::Item> items;
    for (const auto& item : model_.related()) {
        if (!excluded_.contains(item.item.url)) items.push_back(item);
    }
    return items;
}

// An app of 100 bytes with related items of 30 and 20, the 20 switched off, gives 100 + 30 = 130.
// Without a selection the result is 0.
std::int64_t AppDetail::total() const {
    const auto* selected = entry();
    if (!selected) return 0;
    std::int64_t sum = selected->size;
    for (const auto& item : chosen()) sum += item.size;
    return sum;
}

// chosenItems leaves the app out, hence the + 1: 0 gives "1 item" and 2 gives "3 items". That is
// why the plural is tested against 0 and not 1.
QString AppDetail::summary(std::int64_t total, std::size_t chosenItems) {
    const std::size_t count = chosenItems + 1;
    return ScreenText::bytes(total) + " in " + QString::number(count) + " item" + (chosenItems == 0 ? "" : "s");
}

QString AppDetail::versionLine(const AppInfo& app) {
    return app.version.empty() ? ScreenText::text(app.bundleID) : "Version " + ScreenText::text(app.version) + " · " + ScreenText::text(app.bundleID);
}

// The number named here is the related items alone, while total includes the app. The plural is
// therefore tested against 1: 0 gives "0 related items", 1 gives "1 related item".
Asker::Question AppDetail::alert(const AppInfo& app, std::size_t chosenItems, std::int64_t total, bool isRunning) {
    const QString name = ScreenText::name(app.name);
    QString informative = "The app and " + QString::number(chosenItems) + " related item" + (chosenItems == 1 ? "" : "s") +
                          " (" + ScreenText::bytes(total) + ") will be moved to the Trash.";
    if (isRunning) informative += "\n\n" + name + " is open and will be quit first.";
    return {"Uninstall " + name + "?", informative, isRunning ? "Quit and Uninstall" : "Uninstall"};
}

// The row has no parent until the caller adds it to a layout, whose widget then owns it. A locked
// row is the app's own: its checkbox is disabled and gets no handler.
QWidget* AppDetail::itemRow(bool checked, bool locked, const QString& title, const std::string& url, std::int64_t size) {
    auto* row = new Card(nullptr, 6);
    row->setStroke({});
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(10);
    const QFont font = Typography::system(12.5);
    auto* toggle = new QCheckBox(row);
    toggle->setChecked(checked);
    toggle->setEnabled(!locked);
    toggle->setAccessibleName(ScreenText::name(std::string(PathText::lastPathComponent(url))));
    if (!locked) {
        // Connected after setChecked(), so setting the first state does not reach the handler.
        // With `this` as the context, a queued call is dropped if the pane is destroyed first.
        connect(toggle, &QCheckBox::toggled, this, [this, url](bool on) {
            // Rebuilding deletes this switch: not while its own signal is being delivered.
            QMetaObject::invokeMethod(this, [this, url, on] { setIncluded(url, on); }, Qt::QueuedConnection);
        });
    }
    layout->addWidget(toggle);
    auto* heading = Label::line(title, Typography::font(Typography::TextStyle::caption), Theme::secondary(), Qt::ElideRight, false, row);
    heading->setFixedWidth(130);
    layout->addWidget(heading);
    auto* name = Label::line(ScreenText::name(std::string(PathText::lastPathComponent(url))), font, Theme::label(), Qt::ElideMiddle, false, row);
    name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(name, 1);
    layout->addSpacing(8);
    auto* amount = Label::line(ScreenText::bytes(size), font, Theme::secondary(), Qt::ElideNone, false, row);
    amount->setEqualDigits(true);
    layout->addWidget(amount);
    row->setToolTip(ScreenText::path(url));
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, row, [this, row, url](const QPoint& at) {
        QMenu menu(row);
        // `reveal` is read when the action is chosen, so a replacement assigned after the row was
        // built still takes effect.
        menu.addAction("Show in File Manager", this, [this, url] { reveal(url); });
        menu.exec(row->mapToGlobal(at));
    });
    return row;
}

// The old page is hidden at once, so it takes no room in the layout, but deleted later: a rebuild
// can arrive while the click of that page's button is still being handled, for instance during the
// question.
void AppDetail::rebuild() {
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    // Set again only at the end of a page with an app, so uninstallButton() gives null while
    // nothing is selected.
    uninstallButton_ = nullptr;
    content_ = new QWidget(this);
    layout_->addWidget(content_);
    const AppsModel::Entry* selected = entry();
    if (!selected) {
        auto* empty = new QVBoxLayout(content_);
        empty->setSpacing(8);
        empty->addStretch();
        auto* symbol = new SymbolView("app.dashed", 40, Theme::secondary(), content_);
        empty->addWidget(symbol, 0, Qt::AlignHCenter);
        auto* note = Label::plain("Choose an app to see everything it has put on this computer",
                                Typography::font(Typography::TextStyle::body), Theme::secondary(), content_);
        empty->addWidget(note, 0, Qt::AlignHCenter);
        empty->addStretch();
        return;
    }
    // The local copy takes the method's name, so entry() cannot be called below this line in this
    // function.
    const AppsModel::Entry entry = *selected;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new IconView(icons_.icon(entry.app.url), 64, content_));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(Label::plain(ScreenText::name(entry.app.name), Typography::font(Typography::TextStyle::title2, QFont::DemiBold),
                                 Theme::label(), content_));
    auto* version = Label::plain(versionLine(entry.app), Typography::font(Typography::TextStyle::callout), Theme::secondary(), content_);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(version);
    titles->addWidget(Label::line(ScreenText::path(entry.app.url), Typography::font(Typography::TextStyle::caption), Theme::secondary(),
                           Qt::ElideMiddle, false, content_));
    header->addLayout(titles, 1);
    auto* show = Buttons::make("Show in File Manager", Buttons::Look::standard, content_);
    connect(show, &QPushButton::clicked, this, [this, url = entry.app.url] { reveal(url); });
    header->addWidget(show);
    column->addLayout(header);

    auto* scroll = new QScrollArea(content_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    // Has no parent until setWidget() hands it to the scroll area. Only this middle part scrolls;
    // the header and footer stay in place.
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    rows->addWidget(itemRow(true, true, "Application", entry.app.url, entry.size));
    // The state of each checkbox is read back from excluded_, which is how a switch survives the
    // rebuild it causes.
    for (const auto& item : model_.related()) {
        rows->addWidget(itemRow(!excluded_.contains(item.item.url), false, ScreenText::text(std::string(title(item.item.location))),
                                item.item.url, item.size));
    }
    if (model_.related().empty()) {
        rows->addSpacing(10);
        rows->addWidget(Label::plain("No other files of this app were found in your Library.",
                                   Typography::font(Typography::TextStyle::callout), Theme::secondary(), list));
    }
    rows->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    // The same functions that uninstall() calls, so the footer and the question agree as long as
    // the model has not changed in between.
    const auto items = chosen();
    const std::int64_t sum = total();
    auto* footer = new QHBoxLayout;
    auto* facts = new QVBoxLayout;
    facts->setSpacing(2);
    facts->addWidget(Label::plain(summary(sum, items.size()), Typography::system(14, QFont::DemiBold), Theme::label(), content_));
    facts->addWidget(Label::plain(entry.isProtected ? "This app is part of the system or is Zelvane itself and cannot be uninstalled here."
                                                  : "Everything goes to the Trash, so it can be put back.",
                                Typography::font(Typography::TextStyle::caption), Theme::secondary(), content_));
    footer->addLayout(facts, 1);
    uninstallButton_ = Buttons::make("Uninstall\u2026", Buttons::Look::prominent, content_);
    Buttons::style(uninstallButton_, Buttons::Look::prominent, Buttons::Size::regular, Theme::red());
    uninstallButton_->setEnabled(!entry.isProtected && !model_.isRemoving() && !model_.isUninstalling(entry.app.url));
    connect(uninstallButton_, &QPushButton::clicked, this, &AppDetail::uninstall);
    footer->addWidget(uninstallButton_);
    column->addLayout(footer);
}

// Tests the button's conditions again, since it can be called without the button and the model may
// have changed since the page was drawn.
void AppDetail::uninstall() {
    const auto* selected = entry();
    if (!selected || selected->isProtected || model_.isRemoving() || model_.isUninstalling(selected->app.url)) return;
    // By value: a reload that lands while the question is open replaces the listed entries.
    confirmRemoval(*selected, chosen(), total());
}

// The running copies are looked up before asking, so the question and the model work from the same
// list. After the answer only parameters, locals and the guarded pointer are used, no member of
// this pane. The test of `model` has to follow confirm(): the pointer turns null if the model is
// destroyed while the question is open.
void AppDetail::confirmRemoval(AppsModel::Entry entry, std::vector<AppsModel::Item> chosen, std::int64_t total) {
    const auto instances = model_.runningInstances(entry.app);
    QPointer<AppsModel> model(&model_);
    if (!Asker::current().confirm(alert(entry.app, chosen.size(), total, !instances.empty())) || !model) return;
    // The model quits the copies and waits for them: the user may leave this pane, or the
    // uninstaller, before they are gone.
    model->uninstallAfterQuitting(entry, chosen, instances);
}

} // namespace zelvane
