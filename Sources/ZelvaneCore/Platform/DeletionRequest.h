// What the program's own executable, run as root, is asked to delete and what it answers. Each
// item travels as one plain word, "DEVICE:INODE:PATH" with the path's bytes percent-encoded,
// so any name survives the shell and the text of the command unchanged. A copy chosen for its
// content also carries the figures it was read with, "DEVICE:INODE:LENGTH:MODIFIED:CHANGED:PATH"
// (each time as SECONDS:NANOSECONDS), followed by each copy that stays for it, written the same
// way after a ",": root removes it only while one of those is still the file that was read. A
// percent-encoded path holds neither ":" nor ",", so the word splits one way only. The answer is
// one line per item, N counting from 1: "N<TAB>STATE", then any number of "<TAB>KEY=VALUE"
// fields. STATE is "deleted", "gone" for an item no longer there, "failed", or "partly" for an
// item of which some was removed before the removal stopped; a failed or partly removed item
// carries "reason=WHY", and an item whose removal measured what it freed "freed=BYTES". A reader
// takes the fields it knows, in any order, and passes over the rest, so an answer can carry more
// of each item without a new shape.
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
    std::optional<ItemRemoval::Content> content; // for a copy chosen for its content
    std::vector<ItemRemoval::ReadFile> keptCopies; // the copies that stay for it
    bool operator==(const Target&) const = default;
    // What root checks before it removes the item.
    ItemRemoval::Expected expected() const { return {identity, content, keptCopies}; }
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
