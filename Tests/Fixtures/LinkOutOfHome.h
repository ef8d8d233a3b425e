// A link planted below a home where the program will write, leading out of it: to someone
// else's file, to the folder that holds it, or to nothing. Whatever the program does, what
// lies outside stays as it was.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace zelvane::fixtures {

class LinkOutOfHome {
public:
    enum class Leads : std::uint8_t { toTheirFile, toTheirFolder, toNothing };

    // `outside` is made with one file in it, `fileName`, holding "theirs".
    LinkOutOfHome(QString outside, QString fileName) : outside_(std::move(outside)), fileName_(std::move(fileName)) {}

    // Plants the link at `path`, making the folders above it; false when any step fails.
    bool plant(const QString& path, Leads leads) const {
        if (!QDir().mkpath(QFileInfo(path).path()) || !QDir().mkpath(outside_)) return false;
        QFile theirs(outside_ + "/" + fileName_);
        if (!theirs.open(QIODevice::WriteOnly) || theirs.write("theirs") != 6) return false;
        theirs.close();
        const QString target = leads == Leads::toNothing     ? outside_ + "/nothing"
                               : leads == Leads::toTheirFile ? theirs.fileName()
                                                             : outside_;
        return QFile::link(target, path);
    }

    // What lies outside now: each name, and what their file holds after its own.
    QStringList outsideNow() const {
        QStringList names = QDir(outside_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (QString& name : names) {
            QFile file(outside_ + "/" + name);
            if (name == fileName_ && file.open(QIODevice::ReadOnly)) name += ": " + QString::fromUtf8(file.readAll());
        }
        return names;
    }

private:
    QString outside_;
    QString fileName_;
};

} // namespace zelvane::fixtures
