// Writes survive short writes and interrupted calls; closing errors are ignored because the
// data either reached the file through write() or its error is already remembered.
#include "ZelvaneCore/Archive/ChunkedFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zelvane {

std::string FileOutcome::description() const {
    return error == 0 ? std::string() : std::string(std::strerror(error));
}

ChunkedFileWriter::ChunkedFileWriter(const std::string& path)
    : descriptor_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
    if (descriptor_ < 0) error_ = errno;
}

ChunkedFileWriter::ChunkedFileWriter(int descriptor) : descriptor_(descriptor) {
    if (descriptor_ < 0) error_ = EBADF;
}

ChunkedFileWriter::~ChunkedFileWriter() { close(); }

void ChunkedFileWriter::recordDone() {
    if (buffer_.size() > chunkSize) writeBuffer();
}

void ChunkedFileWriter::fail(int error) {
    if (error_ == 0) error_ = error;
}

FileOutcome ChunkedFileWriter::finish() {
    if (!buffer_.empty()) writeBuffer();
    close();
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
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        ++chunksWritten_;
    }
    buffer_.clear();
}

void ChunkedFileWriter::close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace zelvane
