// The scan history on disk: one folder per scanned source, one JSON file per snapshot.
// Nothing here reports an error: a missing folder reads as an empty history, files that are
// not snapshots are skipped (and left alone), failed writes and removals are ignored.
#pragma once

#include "ZelvaneCore/History/ScanSnapshot.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

class HistoryStore {
public:
    explicit HistoryStore(std::filesystem::path directory);

    // The store at the default directory, made on first use and kept for the process's life.
    static const HistoryStore& shared();
    // "ZELVANE_HISTORY_DIR" when set, else the user's data folder and "Zelvane/History".
    static std::filesystem::path defaultDirectory();

    const std::filesystem::path& directory() const { return directory_; }

    // The source's folder: the first 8 bytes of the SHA-256 of its path, in lowercase hex.
    std::filesystem::path folder(const std::string& sourcePath) const;
    // The snapshot's file: its date in whole seconds since 1970, truncated toward zero.
    static std::filesystem::path file(const ScanSnapshot& snapshot, const std::filesystem::path& folder);

    // Every stored snapshot of the source, oldest first.
    std::vector<ScanSnapshot> snapshots(const std::string& sourcePath) const;

    // Stores the snapshot, replacing the newest one when it is less than 900 seconds older and
    // keeping at most the 60 newest; returns the newest earlier snapshot still stored.
    std::optional<ScanSnapshot> save(const ScanSnapshot& snapshot) const;

    static constexpr double replacementWindow = 900;
    static constexpr std::size_t kept = 60;

private:
    std::filesystem::path directory_;
};

} // namespace zelvane
