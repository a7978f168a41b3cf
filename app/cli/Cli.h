// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// keyquill-cli: one practice text from command-line options.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/Callsigns.h"

namespace keyquill {

enum CliExit : int { kCliOk = 0, kCliWriteFailed = 1, kCliBadInput = 2 };

// args excludes the program name. The text (or --help / --version) goes to
// the descriptor outFd unless --output names a file; messages go to err.
// --material calls draws from the MASTER.SCP list at callList; with none,
// or no file there, the built-in generator makes the calls.
int RunCli(const std::vector<std::string>& args, int outFd, std::ostream& err,
           const std::optional<std::filesystem::path>& callList = DefaultCallListPath());

}  // namespace keyquill
