#!/usr/bin/env bash
# Sets up a fresh machine, builds the release program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
if [ -x build/release/app/gui/keyquill ]; then
  exec build/release/app/gui/keyquill "$@"
fi
exec build/release/app/keyquill-cli --help
