// The verdict on one item before it is deleted, with the sentences that explain it, worst first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

struct SafetyReport {
    // Declaration order is the order of severity.
    enum class Verdict : int { safe, unknown, check, blocked };

    Verdict verdict = Verdict::unknown;
    std::vector<std::string> reasons; // never empty in a report the check produces

    // The first reason; empty only for a report the check never produces.
    const std::string& headline() const;

    bool operator==(const SafetyReport&) const = default;

    static std::string_view title(Verdict verdict);
    static std::optional<Verdict> verdictFromRaw(int raw);
};

} // namespace zelvane
