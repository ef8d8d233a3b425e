/*
 * Gives verdicts their titles and turns raw numbers back into verdicts.
 */
#include "ZelvaneCore/SafetyReport.h"

#include <array>

namespace zelvane {

std::string_view SafetyReport::title(Verdict verdict) {
    // Indexed by the verdict's number, so the order must follow the enumerators.
    static constexpr std::array<std::string_view, 4> titles{"Safe to delete", "Nothing known", "Check first",
                                                            "Don\u2019t delete"};
    return titles[static_cast<std::size_t>(verdict)];
}

std::optional<SafetyReport::Verdict> SafetyReport::verdictFromRaw(int raw) {
    // `blocked` must stay the highest verdict, or those above it are refused.
    if (raw < 0 || raw > static_cast<int>(Verdict::blocked)) return std::nullopt;
    return static_cast<Verdict>(raw);
}

} // namespace zelvane
