#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a fresh machine, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test, the Windows build's
# under Wine included. Arguments go to the Linux ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset test
cmake --build --preset test
# The listening tests play into the null sink of a sound server that ctest
# starts and stops itself (a fixture), so ctest alone runs everything too.
status=0
ctest --preset test "$@" || status=$?
# Then the command line and the core cross-built for Windows, under Wine;
# arguments pick Linux tests, so a run that names some skips this.
if [ $# -eq 0 ]; then
    scripts/test-windows.sh || status=$?
fi
exit $status
