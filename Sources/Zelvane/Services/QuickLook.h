// Previews one file in the preview panel. The panel holds one item: every `show` replaces
// it and brings the panel forward. The file is only read, never run or handed on.
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

namespace zelvane {

class PreviewPanel;
struct FilePreview;

class QuickLook : public QObject {
    Q_OBJECT
public:
    static QuickLook& shared();

    // A missing file is still shown, by its name; nothing is checked or reported. The panel
    // comes up at once with the name; what the file holds follows when it has been read.
    void show(const QUrl& url);

    std::optional<QUrl> url() const { return url_; }
    int numberOfPreviewItems() const { return url_ ? 1 : 0; }
    // The one item, whatever the index.
    std::optional<QUrl> previewItem(int index) const;

    // The panel, once a file has been shown (and until it is destroyed).
    PreviewPanel* panel() const { return panel_; }

    // Reads what the panel shows of a file. It runs on a worker thread: a picture of a few
    // hundred megabytes takes seconds to decode, and the window must keep answering meanwhile.
    // Replaceable for tests.
    std::function<FilePreview(const QUrl&)> load;

signals:
    // The file's contents reached the panel; a file shown after it drops what was read of it.
    void loaded(const QUrl& url);

private:
    QuickLook();

    std::optional<QUrl> url_;
    QPointer<PreviewPanel> panel_;
    quint64 generation_ = 0; // the latest show; a read for an earlier one is dropped
};

} // namespace zelvane
