// The start screen: every disk, cloud folder and added folder that can be scanned, one row
// each in the order the app state keeps them, and the button that picks another folder. This
// platform has no Full Disk Access gate to grant, so no notice asks for it.
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace zelvane {

class AppState;
class ScanSession;
class SourceRow;

class SourcesView : public QWidget {
    Q_OBJECT
public:
    static constexpr int widest = 720;

    explicit SourcesView(AppState& state, QWidget* parent = nullptr);

    // The rows as listed, top to bottom.
    QList<SourceRow*> rows() const;

private:
    void refresh();

    AppState& state_;
    QVBoxLayout* list_ = nullptr;
    QHash<ScanSession*, QPointer<SourceRow>> rows_;
};

} // namespace zelvane
