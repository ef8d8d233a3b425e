// Columns are placed one by one; bands then stack from each bar's top in the column order of
// their other end, so they never cross inside a bar.
#include "ZelvaneCore/Layout/FlowLayout.h"

#include <algorithm>
#include <array>

namespace zelvane {

namespace {

// One bar of a column before it has its place.
struct ColumnItem {
    FlowLayout::Identity identity;
    std::string label;
    std::int64_t bytes;
};

// A column is centred vertically, or starts at the top when it does not fit.
void placeColumn(const std::vector<ColumnItem>& entries, int column, double height, double padding, double scale,
                 std::vector<FlowLayout::Node>& into) {
    // Three bars make two gaps, so the stack is the scaled bytes plus size() - 1 paddings. The
    // empty check keeps that unsigned subtraction from wrapping round for a column without bars.
    double stack = 0;
    for (const auto& entry : entries) stack += static_cast<double>(entry.bytes) * scale;
    if (!entries.empty()) stack += static_cast<double>(entries.size() - 1) * padding;
    double y = (height - stack) * 0.5;
    // A stack of 130 in a height of 100 would start at -15; raised to 0, the whole excess runs out
    // at the bottom.
    if (y <= 0) y = 0;
    for (const auto& entry : entries) {
        const double h = static_cast<double>(entry.bytes) * scale;
        into.push_back({entry.identity, column, entry.label, entry.bytes, y, y + h});
        y += h + padding;
    }
}

} // namespace

FlowLayout FlowLayout::build(const FlowData& data, double height, double padding) {
    FlowLayout layout;
    const std::vector<FileCategory> categories = data.categories();
    std::vector<AgeBucket> ages;
    // Ages without bytes get no bar, so a position in `ages` is not the age's enum value and the
    // code below has to map between them.
    for (const AgeBucket age : allAgeBuckets) {
        if (data.bytes(age) > 0) ages.push_back(age);
    }
    // Returning here leaves the scale at 0 and keeps the division by the total below from meeting
    // a zero.
    if (data.total <= 0 || height <= 0) return layout;

    // The column with the most bars loses the most height to padding, so it sets the one scale all
    // three columns share. With a height of 400, a padding of 10 and 5 bars, 400 - 40 leaves 360
    // points; with 50 bars the result would be negative, so 0.3 * 400 = 120 is used.
    const std::size_t n = std::max({data.sources.size(), categories.size(), ages.size()});
    const double bars = std::max(height - (static_cast<double>(n) - 1) * padding, 0.3 * height);
    layout.scale = bars / static_cast<double>(data.total);

    std::vector<ColumnItem> sources;
    for (std::size_t i = 0; i < data.sources.size(); ++i) {
        sources.push_back({Identity::source(static_cast<int>(i)), data.sources[i].name, data.sources[i].bytes});
    }
    std::vector<ColumnItem> kinds;
    for (const FileCategory c : categories) kinds.push_back({Identity::category(c), std::string(title(c)), data.bytes(c)});
    std::vector<ColumnItem> ageEntries;
    for (const AgeBucket a : ages) ageEntries.push_back({Identity::age(a), std::string(title(a)), data.bytes(a)});

    // The order of these calls matters: the offsets below find a kind's bar at sourceCount + j and
    // an age's after all the kinds.
    placeColumn(sources, 0, height, padding, layout.scale, layout.nodes);
    placeColumn(kinds, 1, height, padding, layout.scale, layout.nodes);
    placeColumn(ageEntries, 2, height, padding, layout.scale, layout.nodes);

    // Running offsets of each bar's right side (bands leaving) and left side (bands entering).
    const std::size_t sourceCount = data.sources.size();
    std::vector<double> sourceRight(sourceCount);
    for (std::size_t i = 0; i < sourceCount; ++i) sourceRight[i] = layout.nodes[i].top;
    // Indexed by enum value, not by position in the column, so `link` can look a kind up directly.
    std::array<double, allFileCategories.size()> categoryLeft{}, categoryRight{};
    for (std::size_t j = 0; j < categories.size(); ++j) {
        const auto raw = static_cast<std::size_t>(categories[j]);
        categoryLeft[raw] = categoryRight[raw] = layout.nodes[sourceCount + j].top;
    }
    std::array<double, allAgeBuckets.size()> ageLeft{};
    for (std::size_t j = 0; j < ages.size(); ++j) {
        ageLeft[static_cast<std::size_t>(ages[j])] = layout.nodes[sourceCount + categories.size() + j].top;
    }

    // Both offsets are references: a band starts where the last one ended at either bar, then
    // moves both on. At a scale of 0.5, 40 bytes make a band 20 points thick.
    auto link = [&](Identity from, Identity to, std::int64_t b, double& fromOffset, double& toOffset) {
        const double t = static_cast<double>(b) * layout.scale;
        layout.links.push_back({from, to, b, fromOffset, toOffset, t});
        fromOffset += t;
        toOffset += t;
    };
    for (std::size_t i = 0; i < sourceCount; ++i) {
        for (const FileCategory c : categories) {
            const std::int64_t b = data.bytes(i, c);
            if (b >= 1) {
                link(Identity::source(static_cast<int>(i)), Identity::category(c), b, sourceRight[i],
                     categoryLeft[static_cast<std::size_t>(c)]);
            }
        }
    }
    // The right side starts again from the bar's top, apart from the left side, so leaving bands
    // are not pushed down by entering ones.
    for (const FileCategory c : categories) {
        for (const AgeBucket a : ages) {
            const std::int64_t b = data.bytes(c, a);
            if (b >= 1) {
                link(Identity::category(c), Identity::age(a), b, categoryRight[static_cast<std::size_t>(c)],
                     ageLeft[static_cast<std::size_t>(a)]);
            }
        }
    }
    return layout;
}

// The pointer leads into `nodes`, so it holds only while this layout lives and its nodes stay
// unchanged. An age without bytes has no bar and gives null.
const FlowLayout::Node* FlowLayout::node(const Identity& identity) const {
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.identity == identity; });
    return found == nodes.end() ? nullptr : &*found;
}

} // namespace zelvane
