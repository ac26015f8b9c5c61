#!/usr/bin/env bash
# Builds the code that runs on several threads with ThreadSanitizer and runs
# it; any report of a data race fails the run:
#  - the worker pool, and the mixer that the audio output pulls from its own thread;
#  - the platform decorator that hands a game thread's window calls to the main thread;
#  - the engine itself: the sound thread serving a game (in-process, and as quillo
#    on SDL's dummy video and audio drivers), with the frames on the main thread
#    and on a game thread.
#   scripts/tsan.sh [GTEST ARGUMENTS...]   e.g. --gtest_repeat=20
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLO_BENCH=OFF "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan --target jobs_tests audio_tests platform_tests core_tests app_tests \
  quillo qasm
export TSAN_OPTIONS=halt_on_error=1
build-tsan/bin/jobs_tests "$@"
build-tsan/bin/audio_tests --gtest_filter='Mixer*:SoundBuffer*' "$@"
build-tsan/bin/platform_tests --gtest_filter='MainThreadPlatform*' "$@"
build-tsan/bin/core_tests --gtest_filter='Threads*:SoundThread*' "$@"
build-tsan/bin/app_tests --gtest_filter='GameThread*' "$@"
