// The report screen's keyboard catcher: it takes the focus when the screen appears and turns
// the space bar into a preview of the node under the pointer; other keys pass on.
#pragma once

#include <QWidget>

namespace zelvane {

class AppState;

class KeyCatcher : public QWidget {
    Q_OBJECT
public:
    explicit KeyCatcher(AppState& state, QWidget* parent = nullptr);

    // The space bar's effect: false when the key should pass on to the next receiver.
    static bool handleSpace(const AppState& state);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    AppState& state_;
};

} // namespace zelvane
