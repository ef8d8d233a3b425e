// The About panel: the application's icon, "Zelvane™", its version and two credits lines.
#pragma once

#include <QDialog>
#include <QString>

namespace zelvane {

class AboutPanel : public QDialog {
    Q_OBJECT
public:
    static QString applicationName();
    static QString rightsNotice();
    static QString trademarkNotice();

    explicit AboutPanel(QWidget* parent = nullptr);

    // Shows the panel, or brings it forward when it is already open.
    void present();
};

} // namespace zelvane
