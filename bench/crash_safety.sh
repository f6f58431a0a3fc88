#!/usr/bin/env bash
# Kills `vendrel-cli once` with SIGKILL at random moments of its pass, RUNS times (100 unless given)
# on one home, and after every kill checks that the data file opens, passes integrity_check and
# keeps every committed row; then kills the window (`vendrel --run-once`) RUNS/5 times the same way
# and checks besides that RunLog.txt lost no line the window had shown; then kills `vendrel-cli
# rekey` RUNS times at random moments, and after each checks that the next command opens the data
# file with the key vendrel_Config.ini names. The test suite runs the same drill with 10, 4 and 10
# kills.
#
#   bench/crash_safety.sh [RUNS] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-100}"
args=(--runs "$runs" --window-runs "$(( (runs + 4) / 5 ))" --rekeys "$runs")
if [[ $# -ge 2 ]]; then
    args+=(--seed "$2")
fi
cmake --build build -j2 --target crash_safety_test vendrel >/dev/null
exec build/tests/e2e/crash/crash_safety_test "${args[@]}"
