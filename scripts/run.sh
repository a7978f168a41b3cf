#!/usr/bin/env bash
# Sets up a fresh machine, builds the release program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
if [ -x build/release/bin/keyquill ]; then
  exec build/release/bin/keyquill "$@"
fi
exec build/release/bin/keyquill-cli --help
