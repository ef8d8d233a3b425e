// What the preview panel shows of one file: the picture of an image, the start of a text
// file, or else the facts (name, size, date). Reading never runs or opens the file with
// another program, and only regular files are read at all.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace zelvane {

struct FilePreview {
    enum class Kind { image, text, facts };

    Kind kind = Kind::facts;
    QString name;
    QImage image;                        // image only, at most `largestImage` on each side
    QString text;                        // text only: the start of the file
    bool isFolder = false;
    std::optional<std::int64_t> size;    // regular files only
    std::optional<QDateTime> modified;   // absent when the item does not exist

    static constexpr int largestImage = 2048;
    static constexpr std::int64_t textBytes = 64 * 1024;
    static constexpr std::int64_t largestImageFile = 256LL * 1024 * 1024;

    static FilePreview load(const QUrl& url);
};

} // namespace zelvane
