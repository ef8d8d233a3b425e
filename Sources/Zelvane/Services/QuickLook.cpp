#include "Zelvane/Services/QuickLook.h"

#include "Zelvane/Platform/FilePreview.h"
#include "Zelvane/Services/PreviewPanel.h"

namespace zelvane {

QuickLook& QuickLook::shared() {
    // Never destroyed: a QObject must not outlive the application object at exit.
    static QuickLook* instance = new QuickLook;
    return *instance;
}

std::optional<QUrl> QuickLook::previewItem(int) const { return url_; }

void QuickLook::show(const QUrl& url) {
    url_ = url;
    if (panel_.isNull()) panel_ = new PreviewPanel;
    panel_->display(FilePreview::load(url));
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

} // namespace zelvane
