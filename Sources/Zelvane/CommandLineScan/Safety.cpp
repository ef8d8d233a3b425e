// Not built yet: reports so and exits with status 2.
#include "Zelvane/CommandLineScan.h"

#include <cstdio>

namespace zelvane::CommandLineScan {

int safety(const std::vector<std::string>&) {
    std::fputs("not available yet\n", stderr);
    return 2;
}

} // namespace zelvane::CommandLineScan
