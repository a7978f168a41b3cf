// keyquill-cli: one practice text from command-line options.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace keyquill {

enum CliExit : int { kCliOk = 0, kCliWriteFailed = 1, kCliBadInput = 2 };

// args excludes the program name. The text (or --help / --version) goes to
// the descriptor outFd unless --output names a file; messages go to err.
int RunCli(const std::vector<std::string>& args, int outFd, std::ostream& err);

}  // namespace keyquill
