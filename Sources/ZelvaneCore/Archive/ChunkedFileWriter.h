// The buffered writer behind the scan archive and the CSV export: records gather in memory
// and go to the file in chunks of a little over 1 MiB, so a tree of millions of nodes never
// sits in memory as a whole file. After the first failed write nothing more is written, but
// the caller may go on appending until its walk ends; the first error is what it reports.
#pragma once

#include <cstddef>
#include <string>

namespace zelvane {

// The result of writing a file: the system's error number, 0 when all went well.
struct FileOutcome {
    int error = 0;
    bool ok() const { return error == 0; }
    std::string description() const;
};

class ChunkedFileWriter {
public:
    static constexpr std::size_t chunkSize = 1'048'576;

    // Replaces the file at `path` as a whole: the records go to a new file beside it, which
    // takes the old one's place only once everything is written and on the disk; a failed
    // write leaves the old file as it was and nothing new behind. A target that is not a
    // regular file (a device, a pipe) is written in place.
    explicit ChunkedFileWriter(const std::string& path);
    // Writes to a descriptor the caller opened; the writer closes it. What a failed write
    // leaves in the file is the caller's to remove.
    explicit ChunkedFileWriter(int descriptor);
    // Without `finish`, nothing takes the target's place.
    ~ChunkedFileWriter();
    ChunkedFileWriter(const ChunkedFileWriter&) = delete;
    ChunkedFileWriter& operator=(const ChunkedFileWriter&) = delete;

    // False when the file could not be opened; `finish` then reports why.
    bool isOpen() const { return descriptor_ >= 0; }

    std::string& buffer() { return buffer_; }

    // Called after each record: hands the buffer to the file once it passes the chunk size.
    void recordDone();

    // Marks the output as failed without a system call failing (a value that cannot be encoded).
    void fail(int error);

    // Writes what remains unless a write failed, closes the file (a failed close counts: the
    // data may not have reached the disk), puts a replacement in place, and reports the first
    // error.
    FileOutcome finish();

    // How many chunks went to the file so far, for checks of the chunking itself.
    std::size_t chunksWritten() const { return chunksWritten_; }

private:
    void openReplacement(const std::string& path);
    void writeBuffer();
    void close();

    int descriptor_ = -1;
    int error_ = 0;
    std::size_t chunksWritten_ = 0;
    std::string buffer_;
    std::string target_;    // the file a replacement takes the place of
    std::string temporary_; // the replacement while it is written
};

} // namespace zelvane
