#!/usr/bin/env bash
# Builds the libFuzzer targets into ./build-fuzz (clang, ASan, UBSan; ccache when present).
#   scripts/fuzz.sh                  build only (the tests run each target for a few seconds)
#   scripts/fuzz.sh NAME [SECONDS]   build, then run fuzz-NAME for SECONDS (default 600) on the
#                                    working corpus build-fuzz/corpus/NAME, seeded from
#                                    fuzz/corpus/NAME; findings are written to build-fuzz/findings/
# Further arguments after SECONDS go to libFuzzer as they are (-jobs=2, -max_len=65536, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVENDREL_FUZZ=ON \
    -DVENDREL_BUILD_GUI=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j"$(nproc)"

[ "$#" -ge 1 ] || exit 0
name="$1"
seconds="${2:-600}"
shift $(($# >= 2 ? 2 : 1))
program="build-fuzz/fuzz/fuzz-$name"
[ -x "$program" ] || { echo "fuzz: no target $name (see fuzz/CMakeLists.txt)" >&2; exit 2; }
mkdir -p "build-fuzz/corpus/$name" build-fuzz/findings
exec "$program" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/findings/"$name"- "$@" "build-fuzz/corpus/$name" "fuzz/corpus/$name"
