// A sheet: a dialog that belongs to the main window and blocks only that window while it is
// open (window-modal), so swipes and menus of the window wait for it, and the settings window
// stays usable.
#pragma once

#include <QDialog>

namespace zelvane {

class Sheet : public QDialog {
    Q_OBJECT
public:
    // Belongs to the window of `owner` (the main window when none is given).
    explicit Sheet(QWidget* owner = nullptr);

    // Shows the sheet without waiting for it to close; `finished` reports the end.
    void present();

    // The application's main window (named "main"), or the active window when there is none.
    static QWidget* mainWindow();

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zelvane
