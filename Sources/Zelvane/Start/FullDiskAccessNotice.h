// The notice at the top of the start screen while the app may not read every folder: it says
// what that means and leads to the system's privacy settings.
#pragma once

#include <QWidget>

namespace zelvane {

class AppState;

class FullDiskAccessNotice : public QWidget {
    Q_OBJECT
public:
    static inline const QString heading = QString("Zelvane doesn\u2019t have full access to your disk");
    static inline const QString explanation = "Some folders may not be scanned and will appear as hidden space.";
    static inline const QString buttonTitle = QString("Open \u201CFull Disk Access\u201D");

    explicit FullDiskAccessNotice(AppState& state, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zelvane
