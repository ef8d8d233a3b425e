// The icons of app bundles, read once per bundle while the uninstaller is open: the bundle's
// own icon file when the image plugins can read it, else the desktop theme's application icon.
#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

#include <string>

namespace zelvane {

class AppIcons {
public:
    const QIcon& icon(const std::string& bundle);

    // Reads the icon without the cache.
    static QIcon read(const std::string& bundle);
    static QIcon fallback();

private:
    QHash<QByteArray, QIcon> icons_;
};

} // namespace zelvane
