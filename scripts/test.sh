#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test through ctest, each test in the
# stage where it finds the most. Stages select tests by their labels (tests/CMakeLists.txt) and
# each prints how long it took:
#   1. build/       the programs as shipped (hardened) and the benchmarks; the install tests and
#                   the fault grid (labels install, grid), the only tests built here
#   2. build-fuzz/  the fuzz targets, each run for a few seconds from its seeds (fuzz)
#   3. build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer: the Qt-free tests, the whole
#                   passes and the window's tests (unit, cli, e2e, gui)
#   4. build-tsan/  ThreadSanitizer: the tests that start threads (threads)
#   5. the lint     clang-format and clang-tidy (scripts/lint.sh)
# VENDREL_ASAN=0, VENDREL_TSAN=0 and VENDREL_TIDY=0 leave stage 3, 4 or clang-tidy out.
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
# Every tool a stage calls, with the Debian package that brings it (setup.sh installs them all):
# a missing one is named now, not by a failure an hour later.
missing=0
while read -r tool package; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ]; then
        echo "test.sh: $tool is missing (Debian package $package; scripts/setup.sh installs it)" >&2
        missing=1
    fi
done <<'EOF'
cmake cmake
ctest cmake
c++ build-essential
clang++ clang
clang-format clang-format
clang-tidy-14 clang-tidy
python3 python3
nginx nginx-light
openssl openssl
lighttpd lighttpd
haproxy haproxy
localedef libc-bin
lintian lintian
hardening-check devscripts
dpkg-shlibdeps dpkg-dev
rsvg-convert librsvg2-bin
desktop-file-validate desktop-file-utils
appstreamcli appstream
gnome-keyring-daemon gnome-keyring
secret-tool libsecret-tools
dbus-run-session dbus
curl curl
EOF
[ "$missing" -eq 0 ] || exit 1

# The install tests and the fault grid, which the sanitized stages leave out, are the only tests
# built and run here; every test when the AddressSanitizer stage, which runs the others, is left out.
if [ "${VENDREL_ASAN:-1}" = 1 ]; then
    plain_labels='^(install|grid)$'
    VENDREL_TEST_KINDS='install;grid' ./scripts/build.sh
else
    plain_labels='^(unit|cli|e2e|gui|install)$'
    ./scripts/build.sh
fi
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 900 -L "$plain_labels"
stage "the build and its tests"

# The fuzz targets in their own clang build, each run for a few seconds from its seeds.
./scripts/fuzz.sh
ctest --test-dir build-fuzz --output-on-failure -j"$jobs" --timeout 300 -L fuzz
stage "the fuzz build and its short runs"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
fi
# sanitized DIR SANITIZERS GUI LABELS TARGET...: a build of its own with the sanitizers, with the
# window or without it (GUI ON or OFF), the programs the tests start carrying them too; a finding
# ends the test it is in. Only the named targets are built (all of them when none is named), and
# only the tests with one of the labels run. clang, which compiles the instrumented code in about
# two thirds of gcc's time; build/ holds the code to gcc's warnings.
sanitized() {
    local dir="$1" sanitize="$2" gui="$3" labels="$4"
    shift 4
    local targets=()
    for target in "$@"; do targets+=(--target "$target"); done
    # A tree an earlier version of this script made with gcc: CMake would drop every setting below
    # on the change of compiler, and none of its objects are of use.
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++$' "$dir/CMakeCache.txt"; then
        rm -rf "$dir"
    fi
    cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVENDREL_BUILD_GUI="$gui" -DVENDREL_BUILD_BENCHMARKS=OFF \
        -DVENDREL_SANITIZE="$sanitize" -DVENDREL_TESTS_PER_PROGRAM=ON \
        -DVENDREL_TEST_KINDS="unit;cli;e2e;gui" "${launcher[@]}" >/dev/null
    cmake --build "$dir" -j"$jobs" "${targets[@]}"
    # The fault grid's 480 whole passes run in build/ only: under a sanitizer they would take longer
    # than every other test together.
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 900 -L "$labels" -LE '^grid$' \
        -E '_NOT_BUILT$'
}

# AddressSanitizer + UndefinedBehaviorSanitizer over the Qt-free tests, the whole passes and the
# window's tests (offscreen; Qt itself is not instrumented, but the window's code and its worker
# thread are). Core files are left to the limit the program itself sets: the tests check that it
# lowers it. Nothing is suppressed.
if [ "${VENDREL_ASAN:-1}" = 1 ]; then
    export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:disable_coredump=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    sanitized build-asan address,undefined ON '^(unit|cli|e2e|gui)$'
    stage "the AddressSanitizer + UndefinedBehaviorSanitizer build and its tests"
fi

# ThreadSanitizer over the tests that start threads, without the window (Qt's own threads are not
# built with it, and ThreadSanitizer cannot see their handoffs), with the same core file limit and
# the suppressions for code outside the project that it cannot see into
# (tests/tsan-suppressions.txt).
if [ "${VENDREL_TSAN:-1}" = 1 ]; then
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:disable_coredump=0:suppressions=$PWD/tests/tsan-suppressions.txt"
    sanitized build-tsan thread OFF '^threads$' market_tests store_tests automation_tests sim_tests \
        cli_tests e2e_tests pass_e2e_tests nginx_e2e_tests frontend_e2e_tests vendrel_delivered_data
    stage "the ThreadSanitizer build and its tests"
fi

# clang-format over the tracked sources, then clang-tidy with the trees' compile_commands.json
# (VENDREL_TIDY=0 leaves clang-tidy out, for a quick run by hand).
# Each file is checked with the compile command of the first tree that builds it: the
# AddressSanitizer tree builds the tests, build/ the benchmarks.
lint_trees=(build)
[ "${VENDREL_ASAN:-1}" = 1 ] && lint_trees=(build-asan build)
if [ "${VENDREL_TIDY:-1}" = 1 ]; then
    ./scripts/lint.sh "${lint_trees[@]}"
else
    ./scripts/lint.sh --format-only
fi
stage "the lint"
echo "== test.sh: all stages took $SECONDS s"
