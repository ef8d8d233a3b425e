#include "Zelvane/Platform/FilePreview.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane {

namespace {

// The file's first bytes, or nothing when it is not a regular file. Anything else is never
// opened: opening a named pipe would release a writer waiting on it into a broken pipe.
// Opening without blocking and checking the opened descriptor keeps a pipe or a device that
// replaced the file a moment ago from stalling the window.
std::optional<QByteArray> readStart(const QString& path, std::int64_t limit, struct stat& info) {
    const QByteArray encoded = QFile::encodeName(path);
    if (::stat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        QByteArray buffer(static_cast<qsizetype>(std::min<std::int64_t>(limit, info.st_size)), '\0');
        qsizetype filled = 0;
        while (filled < buffer.size()) {
            const ssize_t got = ::read(fd, buffer.data() + filled, static_cast<size_t>(buffer.size() - filled));
            if (got <= 0) break;
            filled += got;
        }
        buffer.resize(filled);
        bytes = std::move(buffer);
    }
    ::close(fd);
    return bytes;
}

std::optional<QString> asText(const QByteArray& bytes, bool wholeFile) {
    if (bytes.contains('\0')) return std::nullopt;
    // When only the start was read, a character cut off at its end is held back instead of
    // counting as an error; at the true end of the file it is an error.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           wholeFile ? QStringConverter::Flag::Stateless : QStringConverter::Flag::Default);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

} // namespace

FilePreview FilePreview::load(const QUrl& url) {
    FilePreview preview;
    preview.name = url.fileName().isEmpty() ? url.toDisplayString() : url.fileName();
    if (!url.isLocalFile()) return preview;

    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists()) return preview;
    preview.modified = info.lastModified();
    preview.isFolder = info.isDir();
    if (preview.isFolder) return preview;

    struct stat status {};
    const std::optional<QByteArray> head = readStart(path, textBytes, status);
    if (!head) return preview;
    preview.size = static_cast<std::int64_t>(status.st_size);

    // The format is told by the first bytes; only then is the whole picture read.
    QBuffer headBuffer;
    headBuffer.setData(*head);
    headBuffer.open(QIODevice::ReadOnly);
    if (!QImageReader::imageFormat(&headBuffer).isEmpty() && status.st_size <= largestImageFile) {
        struct stat again {};
        const std::optional<QByteArray> whole = readStart(path, largestImageFile, again);
        QBuffer buffer;
        buffer.setData(whole.value_or(QByteArray()));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        if (const QSize size = reader.size(); size.isValid() && (size.width() > largestImage || size.height() > largestImage))
            reader.setScaledSize(size.scaled(largestImage, largestImage, Qt::KeepAspectRatio));
        if (QImage image = reader.read(); !image.isNull()) {
            preview.kind = Kind::image;
            preview.image = std::move(image);
            return preview;
        }
    }

    if (std::optional<QString> text = asText(*head, head->size() == status.st_size)) {
        preview.kind = Kind::text;
        preview.text = std::move(*text);
    }
    return preview;
}

} // namespace zelvane
