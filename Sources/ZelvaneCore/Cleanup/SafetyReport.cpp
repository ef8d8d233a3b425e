// Titles of the verdicts as every screen and the command line show them.
#include "ZelvaneCore/Cleanup/SafetyReport.h"

#include <array>

namespace zelvane {

const std::string& SafetyReport::headline() const {
    static const std::string none;
    return reasons.empty() ? none : reasons.front();
}

std::string_view SafetyReport::title(Verdict verdict) {
    static constexpr std::array<std::string_view, 4> titles{"Safe to delete", "Nothing known", "Check first",
                                                            "Don\u2019t delete"};
    return titles[static_cast<std::size_t>(verdict)];
}

std::optional<SafetyReport::Verdict> SafetyReport::verdictFromRaw(int raw) {
    if (raw < 0 || raw > static_cast<int>(Verdict::blocked)) return std::nullopt;
    return static_cast<Verdict>(raw);
}

} // namespace zelvane
