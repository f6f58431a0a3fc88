#!/usr/bin/env python3
"""The bash completion of vendrel-cli, as bash runs it: the file is sourced into a bash of the
test's own, COMP_WORDS and COMP_CWORD are set as bash sets them for a line, the function that
`complete -p vendrel-cli` names is called, and COMPREPLY is read. The expected words come from
`vendrel-cli --help` (commands, subcommands, options, the columns of `account set`), so the
completion is checked against what the program says it takes.

Usage: CompletionTest.py BASH COMPLETION_FILE VENDREL_CLI
"""
import os
import re
import subprocess
import sys
import tempfile

bash, script, cli = sys.argv[1:4]
failures = []

DRIVER = r'''
source "$1" || exit 3
registered=$(complete -p vendrel-cli) || exit 4
function=$(sed -n 's/.*-F \([^ ]*\) .*/\1/p' <<<"$registered")
shift
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
"$function" vendrel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''


def complete(*words):
    """The completions of the last word, the program being the built vendrel-cli."""
    done = subprocess.run([bash, "--norc", "--noprofile", "-c", DRIVER, "driver", script, *words],
                          capture_output=True, text=True)
    if done.returncode != 0:
        failures.append("bash ended with %d for %r: %s" % (done.returncode, words, done.stderr))
    return set(line for line in done.stdout.split("\n") if line)


def help_text():
    return subprocess.run([cli, "--help"], capture_output=True, text=True, check=True).stdout


def expect(words, wanted, exact=True):
    got = complete(*words)
    if (got != wanted) if exact else not wanted <= got:
        failures.append("%s<TAB>: %s, not %s" % (" ".join(words), sorted(got), sorted(wanted)))


def main():
    text = help_text()
    commands_part = text.split("\ncommands:\n", 1)[1].split("\nexit status:", 1)[0]
    usages = [re.split(r"\s{2,}", line.strip(), 1)[0] for line in commands_part.splitlines()
              if re.match(r"^  [a-z]", line)]
    commands = {u.split()[0] for u in usages}
    subcommands = {u.split()[1] for u in usages if u.startswith("account ")}
    # The columns: the lines of six blanks under account set.
    columns = {m.group(1) + "=" for m in re.finditer(r"^      (\w+) ", commands_part, re.M)}
    options_of = {}
    for line in commands_part.splitlines():
        if re.match(r"^  [a-z]", line):
            current = line.split()[0]
            usage = re.split(r"\s{2,}", line.strip(), 1)[0]
        elif re.match(r"^ {3,26}\[", line):
            usage = line.strip()
        else:
            continue
        for group in re.findall(r"\[([^\]]*)\]", usage):
            options_of.setdefault(current, set()).update(re.findall(r"--[a-z][a-z-]*", group))
    if len(commands) < 8 or len(columns) < 20 or "password" not in subcommands:
        failures.append("the help did not read as expected: %s %s %s" % (commands, subcommands, columns))

    program_options = {"--home", "--help", "--version"}
    # The first word: every command and the program's options.
    expect([cli, ""], commands | program_options)
    expect([cli, "ac"], {"account", "activity"})
    expect([cli, "acc"], {"account"})
    expect([cli, "--home", "/tmp", "acc"], {"account"})
    expect([cli, "--"], program_options)
    # A command's second word: account's subcommands, every other command's options.
    expect([cli, "account", ""], subcommands)
    expect([cli, "account", "p"], {"password"})
    for command in sorted(commands - {"account"}):
        expect([cli, command, ""], options_of.get(command, set()))
    # The columns of account set, once the account is named; those given are not offered again.
    expect([cli, "account", "set", ""], set())
    expect([cli, "account", "set", "shop", ""], columns)
    expect([cli, "account", "set", "shop", "Recommend"], {c for c in columns if c.startswith("Recommend")})
    first = sorted(columns)[0]
    expect([cli, "account", "set", "shop", first[:-1], "=", "1", ""], columns - {first})
    expect([cli, "account", "set", "shop", first[:-1], "=", ""], set())  # the value is the user's
    # An option's values, and options not given yet.
    expect([cli, "activity", "--kind", ""], {"relist", "recommend", "withdraw", "rate"})
    expect([cli, "activity", "--kind", "re"], {"relist", "recommend"})
    expect([cli, "activity", "--csv", "--account", "shop", "--"],
           options_of["activity"] - {"--csv", "--account"})
    expect([cli, "stats", "--days", ""], set())
    expect([cli, "frobnicate", ""], set())
    # --home takes a folder.
    with tempfile.TemporaryDirectory() as tmp:
        os.mkdir(os.path.join(tmp, "shop-a"))
        os.mkdir(os.path.join(tmp, "shop-b"))
        open(os.path.join(tmp, "shop-file"), "w").close()
        folders = {os.path.join(tmp, "shop-a"), os.path.join(tmp, "shop-b")}
        expect([cli, "--home", os.path.join(tmp, "shop")], folders)
        expect([cli, "--home", "=", os.path.join(tmp, "shop")], folders)  # --home=DIR
        expect([cli, "log", "--csv", "--home", os.path.join(tmp, "shop")], folders)

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("vendrel-cli's completion offers what --help lists: %d commands, %d account subcommands, "
          "%d columns" % (len(commands), len(subcommands), len(columns)))


main()
