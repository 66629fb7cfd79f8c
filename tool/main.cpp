// ampleform-tool: the plug-in's own readers and body rules on the command
// line, for players and body makers.
#include "run_tool.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return ampleform::tool::run_tool(args, std::cout, std::cerr);
}
