#include "Zelvane/Services/QuickLook.h"

#include "Zelvane/Platform/FilePreview.h"
#include "Zelvane/Services/PreviewPanel.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvane {

QuickLook::QuickLook() : load([](const QUrl& url) { return FilePreview::load(url); }) {}

QuickLook& QuickLook::shared() {
    // Never destroyed: a QObject must not outlive the application object at exit.
    static QuickLook* instance = new QuickLook;
    return *instance;
}

std::optional<QUrl> QuickLook::previewItem(int) const { return url_; }

void QuickLook::show(const QUrl& url) {
    url_ = url;
    const quint64 generation = ++generation_;
    if (panel_.isNull()) panel_ = new PreviewPanel;
    // Until the file has been read the panel names it, so it never shows the previous file's
    // contents under the new name.
    FilePreview waiting;
    waiting.name = url.fileName().isEmpty() ? url.toDisplayString() : url.fileName();
    panel_->display(waiting);
    panel_->present();

    auto* watcher = new QFutureWatcher<FilePreview>(this);
    connect(watcher, &QFutureWatcher<FilePreview>::finished, this, [this, watcher, generation, url] {
        watcher->deleteLater();
        if (generation != generation_ || panel_.isNull()) return;
        panel_->display(watcher->result());
        emit loaded(url);
    });
    watcher->setFuture(QtConcurrent::run([read = load, url] { return read(url); }));
}

} // namespace zelvane
