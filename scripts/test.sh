#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# BUILD_DIR and extra CMake arguments select other builds (see .ci/run).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
BUILD_DIR=$build_dir scripts/build.sh -DQUILLO_WERROR=ON "$@"
ctest --test-dir "$build_dir" --output-on-failure --timeout 600 -j "$(nproc)"
