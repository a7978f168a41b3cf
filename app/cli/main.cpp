#include <iostream>

#include <unistd.h>

#include "app/cli/Cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return keyquill::RunCli(args, STDOUT_FILENO, std::cerr);
}
