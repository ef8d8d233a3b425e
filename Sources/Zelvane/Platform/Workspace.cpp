/*
 * Hands paths over to the desktop: opening an application, finding an icon, showing an item in the
 * file manager and starting a terminal. Several paths come in as raw bytes and are percent-encoded
 * for URIs, so names that are not valid text survive the trip. Showing an item tries the file
 * manager over the session bus first and falls back to opening the enclosing folder.
 */
#include "Zelvane/Platform/Workspace.h"

#include "ZelvaneCore/Text/PathText.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zelvane::Workspace {

void openApplication(const QString& path) {
    if (!QFileInfo::exists(path)) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString fileUri(const std::string& path) {
    // Built from the bytes: a detour through text would turn each invalid byte into U+FFFD.
    return QString::fromLatin1("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

namespace {

bool isMountPoint(const std::string& path) {
    struct stat item {};
    struct stat parent {};
    if (::stat(path.c_str(), &item) != 0) return false;
    if (path == "/") return true;
    const std::string above = PathText::deletingLastPathComponent(path);
    // A path is a mount point when it lies on another device than its parent: with /home on its
    // own partition, its device number differs from that of "/". The root has no parent to compare
    // with and is answered above.
    return ::stat(above.c_str(), &parent) == 0 && parent.st_dev != item.st_dev;
}

} // namespace

QIcon icon(const std::string& path) {
    // Without a desktop session no icon theme is named, nor where themes live: the system's
    // icon folders and the theme every desktop ships stand in.
    static const bool themed = [] {
        // Runs on the first call only, as the initializer of a static, so later calls leave the
        // theme settings alone.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons",
                                                               QStandardPaths::LocateDirectory))
            if (!paths.contains(folder)) paths.append(folder);
        QIcon::setThemeSearchPaths(paths);
        // Hicolor is the fallback theme of the icon standard, so having it as the current theme is
        // treated like having none.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");
        return true;
    }();
    Q_UNUSED(themed);
    const QFileIconProvider provider;
    // Tested before the folder cases, because a mount point is a directory too and would otherwise
    // get a folder icon. The second argument is used when the theme lacks the named icon.
    if (isMountPoint(path)) return QIcon::fromTheme("drive-harddisk", provider.icon(QAbstractFileIconProvider::Drive));
    const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(path)));
    if (info.isDir() && path == QFile::encodeName(QDir::homePath()).toStdString())
        return QIcon::fromTheme("user-home", provider.icon(QAbstractFileIconProvider::Folder));
    // A path that no longer exists gets the folder icon as well.
    if (info.isDir() || !info.exists()) return QIcon::fromTheme("folder", provider.icon(QAbstractFileIconProvider::Folder));
    return provider.icon(info);
}

void revealInFileManager(const std::string& path) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{fileUri(path)} << QString();
    // Blocks for at most 3 seconds; an error or a timeout both lead to the fallback below.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return;
    const std::string folder = PathText::deletingLastPathComponent(path);
    QDesktopServices::openUrl(QUrl::fromEncoded(fileUri(folder).toLatin1(), QUrl::StrictMode));
}

bool openTerminal(const std::string& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Its own session, so it outlives this program; a broken pipe or a file size limit ignored
    // here is not its concern.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    // Ignored signals stay ignored across exec, unlike handled ones, so these two are set back to
    // their defaults in the child.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    // The folder changes in the child only; this program's own working directory stays as it was.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    char program[] = "x-terminal-emulator";
    char* arguments[] = {program, nullptr};
    pid_t child = -1;
    // Looks the name up in PATH. This returns an error number directly and does not set errno.
    const int error = posix_spawnp(&child, program, &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return false;
    // Collected whenever it ends, so it never lingers as a zombie.
    std::thread([child] {
        // Retries when a signal interrupts the wait. The process number is captured by value,
        // since the function has usually returned by then.
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace zelvane::Workspace
