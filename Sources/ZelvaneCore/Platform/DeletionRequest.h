// What the program's own executable, run as root, is asked to delete and what it answers. Each
// item travels as one plain word, "DEVICE:INODE:PATH" with the path's bytes percent-encoded,
// so any name survives the shell and the text of the command unchanged; the answer is one
// line per item, "N<TAB>deleted", "N<TAB>gone" for an item no longer there,
// "N<TAB>failed<TAB>REASON" or, for an item of which some was removed before the removal
// stopped, "N<TAB>partly<TAB>REASON", N counting from 1. Whatever else is known of an item
// follows on lines of its own, one a fact, "N<TAB>FACT<TAB>VALUE": "N<TAB>freed<TAB>BYTES"
// for the bytes its removal freed. A line of a fact not known is passed over.
#pragma once

#include "ZelvaneCore/Platform/ItemRemoval.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane::DeletionRequest {

struct Target {
    std::string path; // absolute
    ItemRemoval::Identity identity;
    bool operator==(const Target&) const = default;
};

struct Result {
    bool deleted = false;
    std::string reason; // why not, when not
    bool partly = false; // not deleted, but some of it was removed
    bool gone = false;   // no longer there: nothing to delete, nothing left behind
    std::optional<std::int64_t> freed = std::nullopt; // what removing it freed, where root measured it
    bool operator==(const Result&) const = default;
};

std::string word(const Target& target);
// None for a word that is not exactly what `word` writes, or whose path holds a NUL byte (the
// system would read the path only up to it).
std::optional<Target> parse(std::string_view word);

// The lines that answer for item `number`.
std::string line(std::size_t number, const ItemRemoval::Outcome& outcome);
// One result per target, from the lines of `output` (anything else in it is ignored); a
// target without a line of its own has no result.
std::vector<std::optional<Result>> results(std::string_view output, std::size_t count);

} // namespace zelvane::DeletionRequest
