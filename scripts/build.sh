#!/usr/bin/env bash
# Configures and builds Vendrel into ./build (Release with debug info). ccache is used when present.
#   scripts/build.sh [TARGET...]     the named targets only (all of them when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths relative to the checkout, so a fresh clone elsewhere reuses what an earlier one compiled.
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
fi
# VENDREL_TEST_KINDS (a list of test labels) narrows the tests built; all of them when unset.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVENDREL_TEST_KINDS="${VENDREL_TEST_KINDS:-}" \
    "${launcher[@]}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
