/*
 * Hands the arguments, without the program name, to run_archive_tool and returns its status.
 */
#include <iostream>

#include "tools/archive_tool/archive_tool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tools::run_archive_tool(args, std::cout, std::cerr);
}
