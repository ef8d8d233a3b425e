// "--scan": scans one folder on this thread and prints its total and its largest children.
#include "Zelvane/CommandLine/CommandLineScan.h"

#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "ZelvaneCore/Text/PathText.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace zelvane::CommandLineScan {

namespace {

constexpr std::size_t childLines = 25;
constexpr std::size_t sizeColumn = 12;

void write(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

} // namespace

int run(const std::string& path) {
    const auto absolute = PathText::absolute(path);
    if (!absolute) { // a relative path leads nowhere; never fall back to scanning some other folder
        write(stderr, "Cannot scan " + PathText::printable(path) + "\n");
        return 1;
    }
    const std::string& scanned = *absolute;
    auto progress = std::make_shared<ScanProgress>();
    const auto start = std::chrono::steady_clock::now();
    DiskScanner scanner(scanned, progress);
    const auto root = scanner.scan();
    if (!root) {
        write(stderr, "Cannot scan " + PathText::printable(scanned) + "\n");
        return 1;
    }
    const auto snapshot = progress->current();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::string report = PathText::printable(scanned) + ": " + Format::bytes(root->size) + " in " +
                         Format::items(root->fileCount) + ", " + Format::count(snapshot.folders) + " folders, " +
                         std::to_string(snapshot.restricted) + " restricted, " + Format::duration(elapsed) + "\n";
    const auto shown = std::min(childLines, root->children.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& child = *root->children[i];
        std::string size = Format::bytes(child.size);
        size.resize(sizeColumn, ' ');
        report += "  " + size + " " + PathText::printable(child.name);
        if (child.kind == FileNode::Kind::folder) report += "/";
        if (child.restricted) report += "  (restricted)";
        report += "\n";
    }
    // Flushed by the exit's check of standard output, which can then say why it failed.
    write(stdout, report);
    // Freeing a tree of a million nodes one by one takes longer than a fifth of the walk, and
    // the process ends right after the report: the tree stays reachable until the exit.
    static FileNode::Ptr* const leftToTheExit = new FileNode::Ptr;
    *leftToTheExit = root;
    return 0;
}

} // namespace zelvane::CommandLineScan
