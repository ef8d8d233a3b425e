// The flow chart laid out for a height: three columns of bars (sources, kinds, ages) and
// the bands between them, stacked so the bands leaving and entering a bar cover it exactly.
#pragma once

#include "ZelvaneCore/DiskModel/Classification.h"
#include "ZelvaneCore/Layout/FlowData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane {

struct FlowLayout {
    // Names one bar: a source by its index in FlowData::sources, a kind, or an age.
    struct Identity {
        enum class Case : std::uint8_t { source, category, age };
        Case kind = Case::source;
        int value = 0;

        static Identity source(int index) { return {Case::source, index}; }
        static Identity category(FileCategory c) { return {Case::category, static_cast<int>(c)}; }
        static Identity age(AgeBucket a) { return {Case::age, static_cast<int>(a)}; }

        friend bool operator==(const Identity&, const Identity&) = default;
    };

    struct Node {
        Identity identity;
        int column = 0; // 0 sources, 1 kinds, 2 ages
        std::string label;
        std::int64_t bytes = 0;
        double top = 0; // points from the top of the chart
        double bottom = 0;
    };

    struct Link {
        Identity from;
        Identity to;
        std::int64_t bytes = 0;
        double fromTop = 0; // where the band leaves the right side of `from`
        double toTop = 0;   // where it enters the left side of `to`
        double thickness = 0;
    };

    std::vector<Node> nodes; // all sources, then all kinds, then all ages
    std::vector<Link> links;
    double scale = 0; // points per byte; 0 when there is nothing to show

    // Bars keep at least 30 % of the height however many paddings the tallest column needs;
    // past that the columns run below the height rather than shrink further.
    static FlowLayout build(const FlowData& data, double height, double padding);

    // The first bar with that identity, or none.
    const Node* node(const Identity& identity) const;
};

} // namespace zelvane
