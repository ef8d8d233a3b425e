// The program's own verified-deletion mode, the one root runs for a deletion as administrator,
// run here with the test's own rights and environment.
#pragma once

#include "ZelvaneCore/Platform/DeletionRequest.h"

#include <cstdio>
#include <string>

namespace zelvane::fixtures {

// The mode's answer for `target`, as it wrote it.
inline std::string verifiedDeletionAnswer(const DeletionRequest::Target& target) {
    const std::string command =
        std::string(ZELVANE_EXECUTABLE) + " --delete-verified '" + DeletionRequest::word(target) + "'";
    std::string answer;
    if (FILE* child = ::popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, child)) answer += line;
        ::pclose(child);
    }
    return answer;
}

} // namespace zelvane::fixtures
