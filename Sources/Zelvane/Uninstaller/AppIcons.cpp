/*
 * Turns a bundle path into an icon and keeps it in a hash, so a second request for the same path
 * reads no file.
 */
#include "Zelvane/Uninstaller/AppIcons.h"

#include "ZelvaneCore/Cleanup/AppInfo.h"

#include <QFile>
#include <QImageReader>

namespace zelvane {

// The reference points into the hash, and a later insertion may move it: use or copy it before
// asking for another icon.
const QIcon& AppIcons::icon(const std::string& bundle) {
    const QByteArray key = QByteArray::fromStdString(bundle);
    auto found = icons_.find(key);
    if (found == icons_.end()) found = icons_.insert(key, read(bundle));
    return *found;
}

QIcon AppIcons::read(const std::string& bundle) {
    if (const auto path = AppInfo::iconPath(bundle)) {
        // An .icns holds several sizes; each becomes a size of the icon.
        QImageReader reader(QFile::decodeName(QByteArray::fromStdString(*path)));
        QIcon icon;
        // A format may report 0 images; the floor of 1 still reads the first, without a jump.
        for (int i = 0, count = std::max(1, reader.imageCount()); i < count; ++i) {
            if (i > 0 && !reader.jumpToImage(i)) break;
            const QImage image = reader.read();
            if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
        }
        if (!icon.isNull()) return icon;
    }
    return fallback();
}

QIcon AppIcons::fallback() {
    static const QIcon icon = [] {
        QIcon themed = QIcon::fromTheme("application-x-executable");
        if (themed.isNull()) themed = QIcon::fromTheme("applications-other");
        return themed;
    }();
    return icon;
}

} // namespace zelvane
