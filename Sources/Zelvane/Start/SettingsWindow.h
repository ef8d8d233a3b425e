// The settings window: a dark window of its own, 520 wide, opened from the "Settings…" item
// over the main window; Escape or the window's close key puts it away.
#pragma once

#include <QWidget>

namespace zelvane {

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 520;

    explicit SettingsWindow(QWidget* parent = nullptr);

    // Holds the settings form; the window keeps it and sizes itself around it.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Shows the window centred over `over` (when given), or brings it forward where it is when
    // it is already open.
    void present(const QWidget* over = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    // As tall as the form at the window's width, with its wrapped lines: it grows and shrinks
    // as rows appear and go.
    void fitHeight();

    QWidget* content_ = nullptr;
};

} // namespace zelvane
