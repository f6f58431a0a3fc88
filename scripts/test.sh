#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test through ctest: the build's own
# tests, then the short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 900
# The fuzz targets in their own clang build, each run for a few seconds from its seeds.
./scripts/fuzz.sh
ctest --test-dir build-fuzz --output-on-failure -j"$(nproc)" --timeout 300
