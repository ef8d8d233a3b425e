/*
 * Walks two trees in step and stops at the first mismatch, which it reports with its path. Pairs
 * of nodes wait on an explicit stack rather than in recursive calls, so very deep trees can be
 * compared too. A pair's own fields are checked before its children are queued.
 */
#include "Fixtures/TreeCompare.h"

#include <vector>

namespace zelvane::fixtures {

namespace {

// Enums and flags are printed as their numbers, as in "size 12 instead of 10". The child counts
// must be compared here: the caller indexes both child lists with one index.
std::string fieldDifference(const FileNode& expected, const FileNode& actual) {
    const auto differs = [](const char* field, auto want, auto got) {
        return std::string(field) + " " + std::to_string(static_cast<long long>(got)) + " instead of " +
               std::to_string(static_cast<long long>(want));
    };
    if (actual.name != expected.name) return "name \"" + actual.name + "\" instead of \"" + expected.name + "\"";
    if (actual.kind != expected.kind) return differs("kind", expected.kind, actual.kind);
    if (actual.size != expected.size) return differs("size", expected.size, actual.size);
    if (actual.fileCount != expected.fileCount) return differs("fileCount", expected.fileCount, actual.fileCount);
    if (actual.restricted != expected.restricted) return differs("restricted", expected.restricted, actual.restricted);
    if (actual.category != expected.category) return differs("category", expected.category, actual.category);
    if (actual.age != expected.age) return differs("age", expected.age, actual.age);
    // Presence is settled first, so the next line dereferences both breakdowns or neither.
    if ((actual.breakdown() == nullptr) != (expected.breakdown() == nullptr)) return "breakdown present on one side only";
    if (expected.breakdown() && *actual.breakdown() != *expected.breakdown()) return "breakdown cells differ";
    if (actual.children.size() != expected.children.size()) {
        return differs("child count", expected.children.size(), actual.children.size());
    }
    return {};
}

} // namespace

std::string treeDifference(const FileNode& expected, const FileNode& actual) {
    struct Pair {
        const FileNode* expected;
        const FileNode* actual;
        std::string where;
    };
    std::vector<Pair> pending{{&expected, &actual, expected.name}};
    while (!pending.empty()) {
        const Pair pair = std::move(pending.back());
        pending.pop_back();
        if (auto difference = fieldDifference(*pair.expected, *pair.actual); !difference.empty()) {
            return pair.where + ": " + difference;
        }
        for (std::size_t i = 0; i < pair.actual->children.size(); ++i) {
            const auto& child = pair.actual->children[i];
            // A wrong parent is reported while its siblings are being queued, before any of their
            // fields are compared. The root's own parent is not checked.
            if (child->parent.lock().get() != pair.actual) return pair.where + "/" + child->name + ": parent link lost";
            // The last pair pushed is taken first, so when two siblings differ in their fields the
            // later one is reported.
            pending.push_back({pair.expected->children[i].get(), child.get(), pair.where + "/" + child->name});
        }
    }
    return {};
}

} // namespace zelvane::fixtures
