// The History page of an opened source: how its used space developed over the recorded
// scans, what grew and shrank since a chosen earlier scan, and whether automatic scans are on.
// It reads the history when it appears and after each recorded scan, never on redraw, and
// never on the main thread: the page shows what it read once the reading is done.
#pragma once

#include "Zelvane/Models/AutoScan.h"
#include "ZelvaneCore/History/ScanComparison.h"
#include "ZelvaneCore/History/ScanSnapshot.h"

#include <QColor>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace zelvane {

class AppState;
class ChangeRow;

class HistoryView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr std::int64_t changeMinimum = 50'000'000;
    static constexpr std::size_t changeLimit = 40;
    static constexpr std::size_t barsShown = 30;
    static constexpr double barRowHeight = 44;

    struct Bar {
        double height = 0; // points
        bool latest = false;
        QString tooltip;
    };

    // `openSettings` shows the settings window, where the schedule is set.
    HistoryView(AppState& state, std::function<void()> openSettings, QWidget* parent = nullptr);

    // The baseline among all snapshots but the latest: the one of `chosenDate`, else the scan
    // just before the latest; none with fewer than two snapshots.
    static std::optional<std::size_t> baselineIndex(const std::vector<ScanSnapshot>& snapshots,
                                                    std::optional<double> chosenDate);
    // The bars of the last 30 snapshots, oldest first, over a floor that keeps small
    // differences visible.
    static std::vector<Bar> bars(const std::vector<ScanSnapshot>& snapshots);
    // "+1.2 GB", "−1.2 GB" (a minus sign) or the zero byte text without a sign.
    static QString signedBytes(std::int64_t delta);
    // Green for no growth, the accent for growth.
    static QColor deltaColour(std::int64_t delta);
    static QString changeWord(std::int64_t delta);
    static QString scansText(std::size_t count);
    static QString scheduleText(AutoScan::Schedule schedule);
    static QString noChangeText();

    const std::vector<ScanSnapshot>& snapshots() const { return snapshots_; }
    std::optional<double> baselineDate() const { return baselineDate_; }
    // Chooses the baseline as the picker does.
    void chooseBaseline(double date);
    // What the page shows now, for tests: its texts top to bottom, the rows and the bars.
    QStringList shownTexts() const;
    std::vector<ChangeRow*> changeRows() const;
    std::vector<Bar> shownBars() const { return shownBars_; }
    QComboBox* picker() const { return picker_; }

    // Reads the history again (on appearance and after each recorded scan), on the history's
    // thread; what it reads replaces the page's snapshots when it arrives, unless a later
    // reading was asked for meanwhile.
    void load();
    // True from the first reading of a source's history until its result is shown.
    bool isLoading() const { return loading_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void refreshSchedule();
    void loaded(int generation, std::vector<ScanSnapshot> snapshots);

    AppState& state_;
    std::function<void()> openSettings_;
    std::vector<ScanSnapshot> snapshots_;
    std::optional<double> baselineDate_;
    std::vector<Bar> shownBars_;
    int loadedRevision_ = -1;
    int loadGeneration_ = 0;
    std::optional<std::string> loadedSource_; // whose snapshots the page holds
    bool loading_ = false;
    QWidget* column_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    QComboBox* picker_ = nullptr;
    QWidget* scheduleCard_ = nullptr;
};

} // namespace zelvane
