#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo game in a window.
# Arguments go to quillo, e.g. scripts/demo.sh --headless --frames 60
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DQUILLO_TESTS=OFF -DQUILLO_BENCH=OFF
exec build/bin/quillo "$@"
