// The scan history on disk: one folder per scanned source, one JSON file per snapshot.
// Reading reports no error: a missing folder reads as an empty history, and files that are not
// snapshots are skipped (and left alone). A snapshot that could not be written is reported to
// those who ask (`record`); failed removals are ignored.
// The folders are reached through descriptors and never through a symbolic link below the
// folder taken as given (the home, for the default one), and a snapshot is written as a new file
// renamed into place in the folder so reached: a program running as another user (root) writes
// nothing wherever a link put on the way would lead. Run as root for a home of another user, what
// it makes there is given to that user; what a writer killed meanwhile left is removed by the
// next recording in that folder.
#pragma once

#include "ZelvaneCore/History/ScanSnapshot.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

class HistoryStore {
public:
    // A store at `directory`, taken as given.
    explicit HistoryStore(std::filesystem::path directory);
    // A store at `directory` below `trusted`, which is taken as given: the folders between are
    // reached as those below `directory` are. A missing `trusted` is made with its parents,
    // unless it is a home: a run whose home does not exist records nothing.
    HistoryStore(std::filesystem::path directory, std::filesystem::path trusted, bool trustedIsHome = false);

    // The store at the default directory, made on first use and kept for the process's life.
    static const HistoryStore& shared();
    // "ZELVANE_HISTORY_DIR" when set, else the user's data folder and "Zelvane/History".
    static std::filesystem::path defaultDirectory();

    const std::filesystem::path& directory() const { return directory_; }

    // The source's folder: the first 8 bytes of the SHA-256 of its path's own bytes, in lowercase
    // hex, so two sources whose names differ only in bytes that are not UTF-8 (which the files
    // hold as U+FFFD) keep histories of their own.
    std::filesystem::path folder(const std::string& sourcePath) const;
    // The snapshot's file: its date in whole seconds since 1970, truncated toward zero.
    static std::filesystem::path file(const ScanSnapshot& snapshot, const std::filesystem::path& folder);

    // Every stored snapshot of the source (its path as the file system gave it), oldest first.
    std::vector<ScanSnapshot> snapshots(const std::string& sourcePath) const;

    struct Recorded {
        std::optional<ScanSnapshot> previous; // the newest earlier snapshot still stored
        int error = 0;                        // why the snapshot could not be written; 0 when it was
        std::string reason;                   // the same in words: "PATH is a symbolic link", …
    };
    // Stores the snapshot of the source at `sourcePath` (its path as the file system gave it),
    // replacing the newest one when it is less than 900 seconds older and keeping at most the 60
    // newest. A snapshot that cannot be written replaces and pushes out nothing. Of the earlier
    // snapshots only the newest is kept whole; the others are checked and dated as they are read.
    Recorded record(const ScanSnapshot& snapshot, const std::string& sourcePath) const;
    // The same for a source whose path is the snapshot's own; only the earlier snapshot is told.
    std::optional<ScanSnapshot> save(const ScanSnapshot& snapshot) const;

    static constexpr double replacementWindow = 900;
    static constexpr std::size_t kept = 60;

private:
    std::filesystem::path directory_;
    std::filesystem::path trusted_;
    bool trustedIsHome_ = false;
};

} // namespace zelvane
