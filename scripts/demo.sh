#!/usr/bin/env bash
# Sets up, builds and shows Vendrel at work on a demo home.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh

HOME_DIR="$PWD/demo-home"
CLI="$PWD/build/cli/vendrel-cli"
rm -rf "$HOME_DIR"
mkdir -p "$HOME_DIR"
"$CLI" --home "$HOME_DIR" init
echo "demo-secret" | "$CLI" --home "$HOME_DIR" account add "demo_shop"
"$CLI" --home "$HOME_DIR" account list
