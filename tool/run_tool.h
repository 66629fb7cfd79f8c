// ampleform-tool's command line: the command and its arguments.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace ampleform::tool {

// args: the arguments after the program's name. Returns the exit status;
// 2 with the usage on err for a command line it does not take.
int run_tool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace ampleform::tool
