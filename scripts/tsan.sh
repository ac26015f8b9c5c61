#!/usr/bin/env bash
# Builds the tests of the code that runs on several threads (the worker pool,
# and the mixer that the audio output pulls from its own thread) with
# ThreadSanitizer and runs them; any report of a data race fails the run:
#   scripts/tsan.sh [GTEST ARGUMENTS...]   e.g. --gtest_repeat=20
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLO_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan --target jobs_tests audio_tests
export TSAN_OPTIONS=halt_on_error=1
build-tsan/bin/jobs_tests "$@"
build-tsan/bin/audio_tests --gtest_filter='Mixer*:SoundBuffer*' "$@"
