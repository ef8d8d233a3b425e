// The report screen as the window shows it, for the tests that look at the report whole.
#pragma once

#include "Zelvane/Report/ReportView.h"
#include "Zelvane/State/AppState.h"

#include <QWidget>

namespace zelvane::fixtures {

// The report filling a window of the report's own size, shown.
inline ReportView* showReport(AppState& state, QWidget& window) {
    window.resize(1180, 760);
    auto* report = new ReportView(state, {}, &window);
    report->resize(window.size());
    window.show();
    return report;
}

} // namespace zelvane::fixtures
