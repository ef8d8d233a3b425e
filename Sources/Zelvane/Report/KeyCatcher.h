// The report screen's keyboard catcher: it takes the focus when the screen appears and turns
// the space bar into a preview of the node under the pointer; other keys pass on.
#pragma once

#include <QUrl>
#include <QWidget>

#include <optional>

class QShortcut;

namespace zelvane {

class AppState;

class KeyCatcher : public QWidget {
    Q_OBJECT
public:
    explicit KeyCatcher(AppState& state, QWidget* parent = nullptr);

    // What the space bar previews now: the hovered folder or file, when its path can be formed.
    static std::optional<QUrl> previewable(const AppState& state);
    // The space bar's effect: false when there is nothing to preview and the key should pass on.
    static bool handleSpace(const AppState& state);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    AppState& state_;
    QShortcut* space_ = nullptr;
};

} // namespace zelvane
