// The narrow column along the window's left edge: the cat, one button per section of the
// application, and the gear that opens the settings. It keeps no state: what is selected and
// what can be entered is read from the application state, and a click hands it the section.
#pragma once

#include "Zelvane/State/AppState.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <vector>

class QAction;

namespace zelvane {

class RailCat;

class NavigationRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int railWidth = 78;

    // One section's button: its symbol over its label (the section's title).
    class Item : public QAbstractButton {
    public:
        Item(AppState::Section section, const QString& icon, QWidget* parent);
        AppState::Section section() const { return section_; }
        const QString& icon() const { return icon_; }
        bool isSelected() const { return selected_; }
        void setSelected(bool selected);
        QSize sizeHint() const override;

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        AppState::Section section_;
        QString icon_;
        bool selected_ = false;
    };

    // `settings` is the application's "Settings…" command, which the gear triggers.
    NavigationRail(AppState& state, QAction* settings, QWidget* parent = nullptr);

    // Whether a section can be entered now: Disks and Uninstall always, the others once a
    // scanned source can be opened.
    static bool isEnabled(const AppState& state, AppState::Section section);

    Item* item(AppState::Section section) const;
    const std::vector<Item*>& items() const { return items_; }
    RailCat* cat() const { return cat_; }
    QAbstractButton* gear() const { return gear_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Item* makeItem(AppState::Section section, const QString& icon);
    void refresh();

    AppState& state_;
    QPointer<QAction> settings_;
    RailCat* cat_;
    std::vector<Item*> items_;
    QAbstractButton* gear_;
};

} // namespace zelvane
