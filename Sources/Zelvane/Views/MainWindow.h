// The main window ("main"): dark, 1180 × 760 by default, never smaller than 940 × 620.
#pragma once

#include <QMainWindow>

namespace zelvane {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace zelvane
