/*
 * Sets up a scanner, using the system directory reader and the present time where the caller
 * supplies neither.
 */
#include "ZelvaneCore/DiskScanner.h"

#include <chrono>

namespace zelvane {

namespace {
// Seconds since the system clock's epoch, with the fraction kept.
double secondsNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
} // namespace

// The default time is read at construction, not when scan() is called.
DiskScanner::DiskScanner(std::string rootPath, std::shared_ptr<ScanProgress> progress, Settings settings,
                         std::shared_ptr<DirectoryReader> reader, std::optional<double> now)
    : rootPath_(std::move(rootPath)), progress_(std::move(progress)), settings_(settings),
      reader_(reader ? std::move(reader) : DirectoryReader::system()), clock_(now.value_or(secondsNow())) {}

DiskScanner::~DiskScanner() = default;

FileNode::Ptr DiskScanner::scan() { return nullptr; }

} // namespace zelvane
