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
// or no file there, the built-in generator makes the calls. With
// errIsTerminal, the length of a sound and its progress are said on err for
// every sound, not only for those of an hour or more.
int RunCli(const std::vector<std::string>& args, int outFd, std::ostream& err,
           const std::optional<std::filesystem::path>& callList = DefaultCallListPath(),
           bool errIsTerminal = false);

}  // namespace keyquill
