// One entry of the start screen: a disk, cloud folder or added folder with its icon, name,
// star, a subtitle, a detail line that follows the scan, the buttons that fit the scan's
// phase and a context menu with everything else. Every action is a call on the app state.
#pragma once

#include "Zelvane/State/ScanSession.h"
#include "Zelvane/UI/Card.h"
#include "ZelvaneCore/DiskModel/Volumes.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;

namespace zelvane {

class AppState;
class LinearProgress;
class SymbolView;
class TextLine;
class UsageBar;

class SourceRow : public Card {
    Q_OBJECT
public:
    // What the row shows of its source, read in one go so the texts are plain functions.
    struct Facts {
        ScanSession::Kind kind = ScanSession::Kind::folder;
        QString name;
        std::string path; // the file system's own bytes: a name that is not UTF-8 shows as it is
        std::optional<VolumeInfo> volume;
        bool isStarred = false;
        ScanSession::Phase phase;
        std::int64_t scannedBytes = 0;
        std::int64_t scannedFiles = 0;
        bool hasRoot = false;
        std::int64_t rootSize = 0;
        std::int64_t rootFiles = 0;
        double duration = 0;
        bool isAdminScan = false;
        std::optional<double> fraction;
        bool hasDiskUtility = false; // asked only when the menu opens

        static Facts of(const ScanSession& session);
    };

    // The detail line below the name, by phase.
    struct Detail {
        enum class Look { usage, text, progress, failure };
        Look look = Look::text;
        double usage = 0;                 // the usage bar's fraction
        QString text;                     // the caption, the scanning line or the failure
        std::optional<double> progress;   // none: indeterminate
        bool operator==(const Detail&) const = default;
    };

    enum class Action { scan, scanAsAdministrator, open, cancel, reveal, toggleStar, eject, launchDiskUtility, forget };

    struct Button {
        QString title;
        Action action;
        bool prominent = false;
        QString help;
        bool operator==(const Button&) const = default;
    };

    // A menu item, or a divider when `title` is empty.
    struct MenuEntry {
        QString title;
        std::optional<Action> action;
        bool enabled = true;
        bool isDivider() const { return !action; }
        bool operator==(const MenuEntry&) const = default;
    };

    static constexpr double iconSide = 44;

    SourceRow(AppState& state, ScanSession& session, QWidget* parent = nullptr);

    static QString subtitle(const Facts& facts);
    static QString freeText(const Facts& facts, const VolumeInfo& volume);
    static Detail detail(const Facts& facts);
    static std::vector<Button> buttons(const Facts& facts);
    static std::vector<MenuEntry> menu(const Facts& facts);

    ScanSession* session() const { return session_; }
    // Carries out one action on the state or the session.
    void perform(Action action);
    // The context menu as it opens now; the caller owns it.
    QMenu* buildMenu(QWidget* parent = nullptr);
    // Shown in place of the buttons, in order.
    QList<QPushButton*> shownButtons() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh();

    AppState& state_;
    QPointer<ScanSession> session_;
    QLabel* icon_ = nullptr;
    TextLine* name_ = nullptr;
    SymbolView* star_ = nullptr;
    TextLine* subtitle_ = nullptr;
    UsageBar* usage_ = nullptr;
    TextLine* caption_ = nullptr;
    LinearProgress* progress_ = nullptr;
    QWidget* failure_ = nullptr;
    TextLine* failureText_ = nullptr;
    QHBoxLayout* buttonRow_ = nullptr;
    std::vector<Button> shown_;
};

} // namespace zelvane
