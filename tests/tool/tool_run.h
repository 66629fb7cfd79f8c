// ampleform-tool run from a test: its exit status and what it printed.
#pragma once

#include "run_tool.h"

#include <sstream>
#include <string>
#include <vector>

namespace ampleform::testing {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline ToolRun run_tool_with(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    ToolRun run;
    run.status = tool::run_tool(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

} // namespace ampleform::testing
