/*
 * Turns a named call with JSON input into text for a language model. A call enters through run,
 * which picks a handler by name; the handler reads its arguments leniently, finds nodes through
 * resolve and prints them with line. The answer comes back as an Outcome, where a bad argument
 * becomes an error text the model can react to. All handlers are const and share just the tree
 * root and the home folder, so calls need no particular order. A cleanup proposal is handed back
 * as data in the Outcome, and the tree stays as it was.
 */
#include "Zelvane/Models/DiskTools.h"

#include "ZelvaneCore/Cleanup/Rulebook.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "ZelvaneCore/Text/UnicodeText.h"

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

namespace zelvane {

using json = nlohmann::json;

namespace {

json property(const char* type, const char* description) { return {{"type", type}, {"description", description}}; }

// The required list holds names from properties. It tells the model what to send, but nothing here
// validates input against it, so each handler checks its own arguments.
json schema(json properties, json required) {
    return {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

json tool(const char* name, const char* description, json inputSchema) {
    return {{"name", name}, {"description", description}, {"input_schema", std::move(inputSchema)}};
}

// A missing key, a value of another type and an input that is no object all give nullopt, so
// callers treat them alike. An empty string counts as present.
std::optional<std::string> text(const json& input, const char* key) {
    if (!input.is_object()) return std::nullopt;
    const auto found = input.find(key);
    if (found == input.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Only a whole number counts; the result lies between 1 and 200.
std::size_t limit(const json& input, std::int64_t fallback) {
    std::int64_t value = fallback;
    if (input.is_object()) {
        const auto found = input.find("limit");
        // Unsigned is tested first because is_number_integer is true for unsigned values too. A
        // fraction such as 10.5 matches neither branch and leaves the fallback in place.
        if (found != input.end() && found->is_number_unsigned()) {
            // Capped before the cast: 18446744073709551615 would turn into -1 as a signed value
            // and end up as 1 instead of 200.
            value = found->get<std::uint64_t>() > 200 ? 200 : std::int64_t(found->get<std::uint64_t>());
        } else if (found != input.end() && found->is_number_integer()) {
            value = found->get<std::int64_t>();
        }
    }
    // Zero and negative requests become 1, so callers can rely on a count of at least one;
    // largestFiles needs that before it calls back() on its list.
    return std::size_t(std::clamp<std::int64_t>(value, 1, 200));
}

// Neither helper sets a proposal; proposeCleanup builds its own Outcome when it has one to hand
// over.
DiskTools::Outcome failure(std::string text) { return {std::move(text), true, std::nullopt}; }
DiskTools::Outcome success(std::string text) { return {std::move(text), false, std::nullopt}; }

std::string joined(const std::vector<std::string>& lines, std::string_view separator = "\n") {
    std::string result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) result += separator;
        result += lines[i];
    }
    return result;
}

// The strict comparison makes equal sizes equivalent, as sorting requires, and lets stable_sort
// leave them in the order they were visited.
bool largerFirst(const FileNode* a, const FileNode* b) { return a->size > b->size; }

} // namespace

// The lookups and the overview dereference root_ without a check, so root must not be null.
// Holding the shared pointer keeps the tree's top node alive as long as this object.
DiskTools::DiskTools(FileNode::Ptr root, std::string home) : root_(std::move(root)), home_(std::move(home)) {}

const json& DiskTools::definitions() {
    // The names must match the strings compared in run, or a call ends as an unknown tool. The
    // default limits quoted in the descriptions (40, 30, 30) repeat the fallbacks the handlers
    // pass to limit, so change both together.
    static const json tools = json::array({
        tool("list_folder",
             "List the contents of one scanned folder, largest first. Each line is: size, kind, number of files "
             "inside, last modified date, absolute path. Call this to explore before judging what a folder holds.",
             schema({{"path", property("string", "Absolute path of the folder.")},
                     {"limit", property("integer", "Maximum entries to return. Default 40.")}},
                    json::array({"path"}))),
        tool("largest_files",
             "Find the largest individual files anywhere below a folder, however deeply nested. Same line format as "
             "list_folder.",
             schema({{"path", property("string", "Absolute path to search below. Defaults to the scan root.")},
                     {"limit", property("integer", "Maximum files to return. Default 30.")}},
                    json::array())),
        tool("find_by_name",
             "Find files and folders whose name contains a text fragment (case-insensitive), largest first. Use it "
             "for questions like 'where are my node_modules folders' or 'find .dmg files'.",
             schema({{"query", property("string", "Text the name must contain, e.g. 'node_modules' or '.dmg'.")},
                     {"limit", property("integer", "Maximum matches to return. Default 30.")}},
                    json::array({"query"}))),
        tool("rulebook_findings",
             "List what the app's built-in rulebook recognizes in this scan: caches, build data, package caches, "
             "project dependencies, installers, large old files, backups. Each line has the rulebook's verdict (SAFE "
             "or CHECK), size, path and reason. These verdicts are authoritative and cover only items the rulebook is "
             "sure about. Call this first when asked what can be deleted.",
             schema(json::object(), json::array())),
        tool("propose_cleanup",
             "Show the user a list of items you recommend deleting. This only displays the suggestion with an 'add to "
             "collector' button for each item; nothing is deleted and the user decides. Call it whenever you "
             "recommend removing specific items, after you have looked at them with the other tools.",
             schema({{"summary", property("string", "One sentence describing the plan.")},
                     {"items",
                      {{"type", "array"},
                       {"items", schema({{"path", property("string", "Absolute path, exactly as returned by another tool.")},
                                         {"reason", property("string", "One short sentence: what it is and what "
                                                                       "deleting it costs the user.")},
                                         {"risk",
                                          {{"type", "string"},
                                           {"enum", json::array({"safe", "caution"})},
                                           {"description", "safe: regenerated or re-downloadable with no loss. "
                                                           "caution: the user should check first."}}}},
                                        json::array({"path", "reason", "risk"}))}}}},
                    json::array({"summary", "items"}))),
    });
    return tools;
}

std::string DiskTools::date(std::int64_t secondsSince1970) {
    const std::time_t moment = std::time_t(secondsSince1970);
    std::tm local{};
    // A moment that cannot be expressed as a calendar date gives a dash, the same mark line uses
    // for a date it could not read.
    if (localtime_r(&moment, &local) == nullptr) return "-";
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    // strftime returns 0 when the text does not fit, and the buffer's content is then unspecified,
    // so it must not be read.
    return length > 0 ? std::string(text, length) : "-";
}

std::string DiskTools::line(const FileNode& node) const {
    std::string kind;
    switch (node.kind) {
    // A restricted folder that still has children is printed as a plain folder; the special kind
    // is kept for one with nothing to list.
    case FileNode::Kind::folder: kind = node.restricted && node.children.empty() ? "restricted-folder" : "folder"; break;
    case FileNode::Kind::file: kind = "file"; break;
    case FileNode::Kind::smallFiles: kind = "many-small-files"; break;
    case FileNode::Kind::hidden: kind = "hidden-space"; break;
    }
    const std::optional<std::string> path = node.path();
    std::string modified = "-";
    struct stat status {};
    // lstat reports on a symbolic link itself rather than its target. If the node has no path, or
    // the item has gone from the disk since the scan, the date stays a dash.
    if (path && ::lstat(path->c_str(), &status) == 0) modified = date(status.st_mtim.tv_sec);
    // The columns must stay in the order that the list_folder description and the overview heading
    // promise. A node without a path shows its name in parentheses, which marks it as something
    // that cannot be passed back as a path.
    return Format::bytes(node.size) + '\t' + kind + '\t' + std::to_string(node.fileCount) + '\t' + modified + '\t' +
           (path ? *path : "(" + node.name + ")");
}

std::string DiskTools::overview(std::string_view sourceName, const std::optional<VolumeInfo>& volume) const {
    std::vector<std::string> lines;
    const std::string base = root_->basePath() ? *root_->basePath() : "/";
    lines.push_back("Scan of \u201C" + std::string(sourceName) + "\u201D at " + base + ", " + Format::bytes(root_->size) +
                    " in " + Format::items(root_->fileCount) + ".");
    if (volume) {
        lines.push_back("Disk: " + Format::bytes(volume->total) + " total, " + Format::bytes(volume->free) + " free, " +
                        Format::bytes(volume->purgeable) + " purgeable.");
    }
    lines.push_back("Home folder: " + home_ + ". Today is " + date(std::time(nullptr)) + ".");
    lines.push_back("Top level, largest first (size, kind, files, modified, path):");
    // Nothing is sorted here: the heading's "largest first" relies on the order in which the
    // children are stored. Of 45 children the first 30 are printed.
    const std::size_t shown = std::min<std::size_t>(root_->children.size(), 30);
    for (std::size_t i = 0; i < shown; ++i) lines.push_back(line(*root_->children[i]));
    return joined(lines);
}

DiskTools::Resolved DiskTools::resolve(const std::string& path) const {
    std::string resolved = path;
    // With home "/Users/me", "~/Downloads" loses its first character and becomes
    // "/Users/me/Downloads". A form such as "~other/x" is not expanded and is looked up as it
    // stands.
    if (resolved == "~" || resolved.starts_with("~/")) resolved = home_ + resolved.substr(1);
    // Removes one trailing slash, so "/a/b/" is looked up as "/a/b"; the length test keeps the
    // lone "/" intact. The node in the result is null when the tree has no such path, which
    // callers must check.
    if (resolved.size() > 1 && resolved.ends_with('/')) resolved.pop_back();
    return {resolved, root_->node(resolved)};
}

// Names are compared exactly, case included. A new tool needs a branch here as well as an entry in
// definitions.
DiskTools::Outcome DiskTools::run(std::string_view name, const json& input) const {
    if (name == "list_folder") return listFolder(input);
    if (name == "largest_files") return largestFiles(input);
    if (name == "find_by_name") return findByName(input);
    if (name == "rulebook_findings") return rulebookFindings();
    if (name == "propose_cleanup") return proposeCleanup(input);
    return failure("Unknown tool '" + std::string(name) + "'.");
}

DiskTools::Outcome DiskTools::listFolder(const json& input) const {
    const auto path = text(input, "path");
    if (!path) return failure("Missing 'path'.");
    const Resolved folder = resolve(*path);
    // A path that leads to a file or to one of the grouped kinds is refused like an unknown one,
    // since there is no folder to list.
    if (!folder.node || folder.node->kind != FileNode::Kind::folder)
        return failure("No scanned folder at " + *path + ". Use paths returned by the tools.");
    const std::size_t count = limit(input, 40);
    const auto& children = folder.node->children;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::min(count, children.size()); ++i) lines.push_back(line(*children[i]));
    // With 100 children and a limit of 40 this reports 60 more. Calling them smaller holds as long
    // as children are stored largest first.
    if (children.size() > count)
        lines.push_back("\u2026 " + std::to_string(children.size() - count) + " smaller entries not shown");
    // Tells an unreadable folder from a truly empty one, so that the model does not take missing
    // access for missing content.
    if (children.empty())
        lines.push_back(folder.node->restricted ? "(restricted: the app could not read this folder)" : "(empty)");
    return success(Format::bytes(folder.node->size) + " total in " + folder.node->path().value_or(folder.path) + "\n" +
                   joined(lines));
}

DiskTools::Outcome DiskTools::largestFiles(const json& input) const {
    const auto path = text(input, "path");
    // Without a usable path the search starts at the scan root. The null node is just a
    // placeholder here; the next statement looks the root up by its path.
    const Resolved start = path ? resolve(*path)
                                : Resolved{root_->basePath() ? *root_->basePath() : "/", nullptr};
    const FileNode::Ptr node = path ? start.node : root_->node(start.path);
    if (!node) return failure("No scanned folder at " + start.path + ".");
    const std::size_t count = limit(input, 30);
    // Only the largest `count` are kept while walking, never a list of every file.
    std::vector<const FileNode*> largest;
    // Keeps the best files in a short list. With a limit of 3 and sizes 5, 9, 2, 7, the first
    // three are sorted to 9, 5, 2; then 7 goes in before 5 and 2 drops out, leaving 9, 7, 5.
    node->walk([&](FileNode& visited) {
        if (visited.kind != FileNode::Kind::file) return;
        if (largest.size() < count) {
            largest.push_back(&visited);
            // Sorted once, at the moment the list is full. From then on it must stay in descending
            // order, because the steps below take its last entry for the smallest.
            if (largest.size() == count) std::stable_sort(largest.begin(), largest.end(), largerFirst);
            return;
        }
        // A file equal in size to the smallest kept one is passed over, so among ties the one
        // visited first stays.
        if (visited.size <= largest.back()->size) return;
        const auto before = std::find_if(largest.begin(), largest.end(),
                                         [&](const FileNode* kept) { return kept->size < visited.size; });
        largest.insert(before, &visited);
        largest.pop_back();
    });
    // Needed when fewer files than the limit were found, as the list was then never sorted. A full
    // list is already in order and does not change.
    std::stable_sort(largest.begin(), largest.end(), largerFirst);
    if (largest.empty()) return success("No files found.");
    std::vector<std::string> lines;
    for (const FileNode* file : largest) lines.push_back(line(*file));
    return success(joined(lines));
}

DiskTools::Outcome DiskTools::findByName(const json& input) const {
    const auto query = text(input, "query");
    if (!query || query->empty()) return failure("Missing 'query'.");
    const std::size_t count = limit(input, 30);
    std::vector<const FileNode*> matches;
    root_->walk([&](FileNode& visited) {
        // Leaves out nodes that are not real items and any node without a parent, such as the top
        // of the tree. proposeCleanup applies the same test, so whatever is found here can also be
        // proposed.
        if (!visited.isReal() || !visited.parent.lock()) return;
        if (UnicodeText::containsIgnoringCase(visited.name, *query)) matches.push_back(&visited);
    });
    std::stable_sort(matches.begin(), matches.end(), largerFirst);
    if (matches.empty()) return success("Nothing in the scan has a name containing '" + *query + "'.");
    // Sums every match, including those beyond the limit. A matching folder of 10 bytes that holds
    // a matching file of 4 adds up to 14, hence the remark in the answer.
    std::int64_t total = 0;
    for (const FileNode* match : matches) total += match->size;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::min(count, matches.size()); ++i) lines.push_back(line(*matches[i]));
    return success(std::to_string(matches.size()) + " matches, " + Format::bytes(total) +
                   " in total (nested matches counted twice)\n" + joined(lines));
}

DiskTools::Outcome DiskTools::rulebookFindings() const {
    std::vector<std::string> sections;
    for (const Rulebook::Preset& preset : Rulebook::presets(root_, HomeFolder::resolving(home_), 200)) {
        // These pointers refer into the current preset's findings and must not outlive this pass
        // of the loop. Findings whose node is gone or has left the tree are dropped before
        // anything is counted.
        std::vector<const Rulebook::Finding*> kept;
        for (const Rulebook::Finding& finding : preset.findings)
            if (finding.node && finding.node->isInTree()) kept.push_back(&finding);
        if (kept.empty()) continue;
        // The section's total covers all kept findings, although at most 15 are printed. With 20
        // kept, 15 lines follow and the last one mentions the other 5.
        std::int64_t total = 0;
        for (const Rulebook::Finding* finding : kept) total += finding->node->size;
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < std::min<std::size_t>(kept.size(), 15); ++i) {
            const Rulebook::Finding& finding = *kept[i];
            // Every verdict other than safe is printed as CHECK, so a verdict added later would
            // appear as the cautious one by default.
            lines.push_back(std::string(finding.verdict == Rulebook::Verdict::safe ? "SAFE" : "CHECK") + '\t' +
                            Format::bytes(finding.node->size) + '\t' + finding.node->path().value_or("") + '\t' +
                            finding.what + ". " + finding.consequence +
                            (finding.isIdle ? " Project idle for over a year." : ""));
        }
        if (kept.size() > 15) lines.push_back("\u2026 " + std::to_string(kept.size() - 15) + " smaller items not shown");
        sections.push_back(std::string(Rulebook::title(preset.id)) + " \u2014 " + Format::bytes(total) + "\n" +
                           joined(lines));
    }
    // Finding nothing is a normal answer, not an error.
    if (sections.empty())
        return success("The rulebook recognizes nothing in this scan. Judge items yourself, and prefer caution.");
    return success(joined(sections, "\n\n"));
}

DiskTools::Outcome DiskTools::proposeCleanup(const json& input) const {
    const auto items = input.is_object() ? input.find("items") : input.end();
    // A single entry that is not an object rejects the whole call, while an entry with a missing
    // or unknown path is merely left out and noted below. The checks run left to right, so items
    // is dereferenced only after it is known to exist.
    const bool usable = input.is_object() && items != input.end() && items->is_array() && !items->empty() &&
                        std::all_of(items->begin(), items->end(), [](const json& item) { return item.is_object(); });
    if (!usable) return failure("'items' must be a non-empty list.");
    Proposal proposal;
    proposal.id = QUuid::createUuid();
    proposal.summary = text(input, "summary").value_or("");
    std::vector<std::string> notes;
    for (const json& item : *items) {
        const auto path = text(item, "path");
        if (!path) {
            notes.push_back("(entry without a path)");
            continue;
        }
        const Resolved resolved = resolve(*path);
        // An item must be real and have a parent, so the top of the scanned tree can never be
        // proposed.
        if (!resolved.node || !resolved.node->isReal() || !resolved.node->parent.lock()) {
            notes.push_back(*path + ": not an item in this scan");
            continue;
        }
        // Only the exact text "safe" is taken as safe; a missing, misspelled or non-string risk
        // becomes "caution".
        proposal.items.push_back({QUuid::createUuid(), resolved.node, resolved.path, text(item, "reason").value_or(""),
                                  text(item, "risk") == "safe" ? "safe" : "caution"});
    }
    // Ensures that a proposal handed out has at least one item. The notes go into the error so the
    // model can see which paths failed.
    if (proposal.items.empty()) return failure("None of the paths exist in this scan:\n" + joined(notes));
    std::int64_t total = 0;
    for (const Proposal::Item& item : proposal.items) total += item.node->size;
    // This text goes back to the model and states that nothing was deleted, so it does not report
    // a removal as done. Entries left out are listed after it.
    std::string summary = "Shown to the user: " + std::to_string(proposal.items.size()) + " items, " +
                          Format::bytes(total) + ". Nothing has been deleted; the user chooses what to collect.";
    if (!notes.empty()) summary += "\nLeft out:\n" + joined(notes);
    return {std::move(summary), false, std::move(proposal)};
}

} // namespace zelvane
