// Previews one file in the preview panel. The panel holds one item: every `show` replaces
// it and brings the panel forward. The file is only read, never run or handed on.
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

namespace zelvane {

class PreviewPanel;

class QuickLook : public QObject {
    Q_OBJECT
public:
    static QuickLook& shared();

    // A missing file is still shown, by its name; nothing is checked or reported.
    void show(const QUrl& url);

    std::optional<QUrl> url() const { return url_; }
    int numberOfPreviewItems() const { return url_ ? 1 : 0; }
    // The one item, whatever the index.
    std::optional<QUrl> previewItem(int index) const;

    // The panel, once a file has been shown (and until it is destroyed).
    PreviewPanel* panel() const { return panel_; }

private:
    QuickLook() = default;

    std::optional<QUrl> url_;
    QPointer<PreviewPanel> panel_;
};

} // namespace zelvane
