#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test through ctest: the build's own
# tests, the short fuzz runs, the Qt-free tests and the whole passes again under AddressSanitizer +
# UndefinedBehaviorSanitizer and once under ThreadSanitizer, then the lint
# (clang-format and clang-tidy, scripts/lint.sh). Each stage prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
# A build configured with CI set treats warnings as errors (VENDREL_STRICT=1 here sets it).
if [ "${VENDREL_STRICT:-0}" = 1 ]; then export CI="${CI:-1}"; fi
jobs="$(nproc)"

stage_start=$SECONDS
stage() {
    echo "== test.sh: $1 took $((SECONDS - stage_start)) s"
    stage_start=$SECONDS
}

./scripts/setup.sh
./scripts/build.sh
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 900
stage "the build and its tests"

# The fuzz targets in their own clang build, each run for a few seconds from its seeds.
./scripts/fuzz.sh
ctest --test-dir build-fuzz --output-on-failure -j"$jobs" --timeout 300
stage "the fuzz build and its short runs"

# The Qt-free tests (unit, vendrel-cli's commands, the simulator's) and the whole passes against
# the simulator, built with a sanitizer into a folder of their own; the programs the tests start
# (vendrel-cli, vendrel-market-sim) carry the same sanitizer. A finding ends the test it is in.
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
fi
sanitized() {
    local dir="$1" sanitize="$2"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVENDREL_BUILD_GUI=OFF \
        -DVENDREL_SANITIZE="$sanitize" "${launcher[@]}" >/dev/null
    cmake --build "$dir" -j"$jobs" --target base_tests store_tests market_tests automation_tests \
        sim_tests cli_tests pass_e2e_tests vendrel_delivered_data
    # Not the end-to-end login tests, the crash drill or the install tests: they are not built here.
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 900 -E '^(e2e\.|install\.)|_NOT_BUILT$'
}
# AddressSanitizer + UndefinedBehaviorSanitizer (VENDREL_ASAN=0 leaves it out). Core files are
# left to the limit the program itself sets: the tests check that it lowers it.
if [ "${VENDREL_ASAN:-1}" = 1 ]; then
    export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:disable_coredump=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    sanitized build-asan address,undefined
    stage "the AddressSanitizer + UndefinedBehaviorSanitizer build and its tests"
fi

# ThreadSanitizer (VENDREL_TSAN=0 leaves it out), with the same core file limit as above and the
# suppressions for code outside the project that it cannot see into (tests/tsan-suppressions.txt).
if [ "${VENDREL_TSAN:-1}" = 1 ]; then
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:disable_coredump=0:suppressions=$PWD/tests/tsan-suppressions.txt"
    sanitized build-tsan thread
    stage "the ThreadSanitizer build and its tests"
fi

# clang-format over the tracked sources, then clang-tidy with build/'s compile_commands.json
# (VENDREL_TIDY=0 leaves clang-tidy out, for a quick run by hand).
if [ "${VENDREL_TIDY:-1}" = 1 ]; then
    ./scripts/lint.sh build
else
    ./scripts/lint.sh --format-only build
fi
stage "the lint"
echo "== test.sh: all stages took $SECONDS s"
