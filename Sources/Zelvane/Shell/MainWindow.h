// The main window ("main"): dark, 1180 × 760 by default, never smaller than 940 × 620.
#pragma once

#include <QMainWindow>

namespace zelvane {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1180, 760};
    static constexpr QSize smallestSize{940, 620};

    explicit MainWindow(QWidget* parent = nullptr);

    // Puts the window's root view in place; the window owns it from then on.
    void setRoot(QWidget* root);
};

} // namespace zelvane
