// The note shown in place of a section while the active source scans.
#pragma once

#include <QWidget>

namespace zelvane {

class ScanWaitNote : public QWidget {
    Q_OBJECT
public:
    explicit ScanWaitNote(QWidget* parent = nullptr);
};

} // namespace zelvane
