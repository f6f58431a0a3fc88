"""The stop signals are blocked before the libraries a program loads initialise.

A probe library, preloaded, records the signal mask its initialisation sees: the programs must
have SIGINT, SIGTERM and SIGHUP blocked by then (a signal during start-up waits for the stop
handler), while a program that does nothing about them (the control) shows them open, which
proves the probe can tell.

Usage: StartSignalsTest.py PROBE_LIBRARY CONTROL_PROGRAM PROGRAM...
"""
import os
import subprocess
import sys
import tempfile

EXPECTED_BLOCKED = {"SIGINT": "1", "SIGTERM": "1", "SIGHUP": "1"}
EXPECTED_OPEN = {"SIGINT": "0", "SIGTERM": "0", "SIGHUP": "0"}


def mask_at_start(probe, program, home):
    out = os.path.join(home, "mask.txt")
    if os.path.exists(out):
        os.remove(out)
    env = dict(os.environ, LD_PRELOAD=probe, VENDREL_PROBE_OUT=out, QT_QPA_PLATFORM="offscreen",
               # A sanitized build wants its runtime first among the libraries; the probe does not
               # mind coming after it.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
    subprocess.run([program, "--version"], env=env, stdout=subprocess.DEVNULL, check=True, timeout=60)
    with open(out) as f:
        return dict(line.split() for line in f if line.strip())


def main():
    probe, control, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = []
    with tempfile.TemporaryDirectory() as home:
        seen = mask_at_start(probe, control, home)
        if seen != EXPECTED_OPEN:
            failures.append(f"control {control}: the probe saw {seen}, expected {EXPECTED_OPEN}")
        for program in programs:
            seen = mask_at_start(probe, program, home)
            if seen != EXPECTED_BLOCKED:
                failures.append(f"{program}: stop signals at library start-up {seen}, expected {EXPECTED_BLOCKED}")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print(f"stop signals blocked before library start-up in {len(programs)} programs")


if __name__ == "__main__":
    main()
