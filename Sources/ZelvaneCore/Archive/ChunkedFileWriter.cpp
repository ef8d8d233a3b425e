// Writes survive short writes and interrupted calls.
#include "ZelvaneCore/Archive/ChunkedFileWriter.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane {

std::string FileOutcome::description() const {
    return error == 0 ? std::string() : std::string(std::strerror(error));
}

ChunkedFileWriter::ChunkedFileWriter(const std::string& path) { openReplacement(path); }

ChunkedFileWriter::ChunkedFileWriter(int descriptor) : descriptor_(descriptor) {
    // No system call has failed here to set errno, so `finish` needs an error put in for it to
    // report.
    if (descriptor_ < 0) error_ = EBADF;
}

ChunkedFileWriter::~ChunkedFileWriter() {
    close();
    // Still set only when `finish` did not run; `finish` clears it after the rename or its own
    // unlink.
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void ChunkedFileWriter::openReplacement(const std::string& path) {
    // Through a symbolic link to the file it names, as opening the link would.
    target_ = path;
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target_ = resolved;
            std::free(resolved);
        }
    }
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        descriptor_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (descriptor_ < 0) error_ = errno;
        // With no target and no temporary name, `finish` skips the sync and the rename.
        target_.clear();
        return;
    }

    // Beside the target, so the rename stays on one file system; hidden, so a folder listing
    // shows it as little as possible while it is written.
    const auto slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::random_device entropy;
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // O_EXCL makes an existing name fail with EEXIST, and only that is worth another draw; other
    // errors end the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + "." + name + ".";
        // The 1 taken off leaves out the string's closing NUL, so 62 characters can be drawn.
        for (int i = 0; i < 8; ++i) candidate += letters[entropy() % (sizeof letters - 1)];
        // 0666 as a new file gets it, less the user's umask.
        descriptor_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor_ >= 0) {
            temporary_ = std::move(candidate);
            // A replaced file keeps its permissions.
            if (exists) ::fchmod(descriptor_, existing.st_mode & 07777);
            return;
        }
        if (errno != EEXIST) break;
    }
    error_ = errno;
    target_.clear();
}

void ChunkedFileWriter::recordDone() {
    // Checked between records, so none is split by a flush: 1,048,500 bytes plus a 100-byte record
    // go out together as 1,048,600.
    if (buffer_.size() > chunkSize) writeBuffer();
}

void ChunkedFileWriter::fail(int error) {
    // Keeps the first error. Once set, `writeBuffer` discards its input and `finish` removes the
    // replacement instead of renaming it.
    if (error_ == 0) error_ = error;
}

FileOutcome ChunkedFileWriter::finish() {
    if (!buffer_.empty()) writeBuffer();
    // The sync must precede the rename, or a crash could leave the new name on incomplete data. It
    // is limited to replacements, since a pipe or device may not support it.
    if (descriptor_ >= 0 && !temporary_.empty() && error_ == 0 && ::fsync(descriptor_) != 0) error_ = errno;
    if (descriptor_ >= 0 && ::close(descriptor_) != 0 && errno != EINTR && error_ == 0) error_ = errno;
    // Keeps the destructor from closing the number again, which may by then belong to another
    // file.
    descriptor_ = -1;
    if (!temporary_.empty()) {
        if (error_ == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
        if (error_ != 0) ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    return {error_};
}

void ChunkedFileWriter::writeBuffer() {
    if (error_ == 0) {
        const char* data = buffer_.data();
        std::size_t left = buffer_.size();
        while (left > 0) {
            const ssize_t written = ::write(descriptor_, data, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                break;
            }
            // After a short write the rest follows: with 1,000 bytes left and 600 taken, the next
            // call offers the last 400.
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        ++chunksWritten_;
    }
    // Emptied even after an error, so a caller that goes on appending does not gather the whole
    // output in memory.
    buffer_.clear();
}

void ChunkedFileWriter::close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace zelvane
