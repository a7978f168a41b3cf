// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The X display, tried before Qt starts: Qt ends a program that cannot
// reach its display with an abort and a core dump.
#pragma once

#include <optional>
#include <string>

// Why the X display the program would use cannot be opened, or nothing when
// it can, or when Qt will use another platform (given by -platform,
// QT_QPA_PLATFORM or a Wayland session) and so decides alone.
std::optional<std::string> XDisplayProblem(int argc, char *argv[]);
