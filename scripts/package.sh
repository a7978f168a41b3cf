#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a fresh machine, builds the release program and makes its Debian
# package, build/package/keyquill_<version>_<arch>.deb, which
#   sudo apt-get install ./build/package/keyquill_*.deb
# installs together with the libraries it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# A tree of its own, apart from build/release: the programs run from a
# build tree look for their modules there too, and a package must not.
# Configured for /usr, the package's prefix, the modules go to Debian's
# folder for private libraries, /usr/lib/<triplet>/keyquill.
cmake --preset package
cmake --build --preset package
rm -f build/package/keyquill_*.deb
(cd build/package && cpack)
ls build/package/keyquill_*.deb
