#!/usr/bin/env python3
"""The manual pages against the programs: every option `--help` shows is in the page's SYNOPSIS or
OPTIONS and the other way round; for vendrel-cli every command of `--help`, with its options, is in
COMMANDS and the other way round; the page's version is the one `--version` prints; and ENVIRONMENT
names every variable the programs read (a getenv in the sources) and no other. The pages are the ones
the build wrote (MAN_DIR), with the project's version in their heading.

Usage: ManPageTest.py SOURCE_DIR MAN_DIR VENDREL_CLI VENDREL_MARKET_SIM [VENDREL]
"""
import os
import re
import subprocess
import sys

# Set by the tests alone; the user's guide tells them apart.
TEST_ONLY = re.compile(r"^VENDREL_TEST_")
# The folders of the programs' own code (not the tests, benchmarks or fuzz targets).
CODE_DIRS = ["base", "store", "market", "automation", "cli", "app", "sim"]

failures = []


def fail(text):
    failures.append(text)


def run(program, *args):
    env = dict(os.environ)
    # The window's help needs no display: none is given.
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    done = subprocess.run([program, *args], capture_output=True, text=True, env=env)
    if done.returncode != 0:
        fail("%s %s: status %d: %s" % (os.path.basename(program), " ".join(args), done.returncode, done.stderr))
    return done.stdout


def long_options(text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))


def roff_text(line):
    """A line of roff as the words it shows: no macro name, fonts, quotes or escaped hyphens."""
    if line.startswith("."):
        parts = line.split(None, 1)
        line = parts[1] if len(parts) == 2 and re.match(r"^\.[BIR]{1,2}$", parts[0]) else ""
    line = re.sub(r"\\f[BIRP]", "", line).replace("\\-", "-").replace("\\(em", "-")
    return line.replace('"', "")


def sections(page):
    text = open(page, encoding="utf-8").read()
    out = {}
    for chunk in text.split("\n.SH ")[1:]:
        title, _, body = chunk.partition("\n")
        out[title.strip().strip('"')] = body
    return text, out


def shown(body):
    return "\n".join(roff_text(line) for line in body.splitlines())


def usage_parts(usage):
    """'account add NAME' -> ('account add', set()); 'log [--all] [--csv]' -> ('log', {...})."""
    words = []
    for word in usage.split():
        if not re.match(r"^[a-z][a-z-]*$", word):
            break
        words.append(word)
    return " ".join(words), long_options(usage)


def help_commands(help_text):
    """The commands of vendrel-cli --help with their options: {'log': {'--all', '--csv'}, ...}."""
    section = help_text.split("\ncommands:\n", 1)[1].split("\nexit status:", 1)[0]
    commands = {}
    current = None
    for line in section.splitlines():
        if re.match(r"^  \S", line):
            usage = re.split(r"\s{2,}", line.strip(), 1)[0]
            current, options = usage_parts(usage)
            commands[current] = options
        elif current and re.match(r"^ {3,26}\[", line):
            commands[current] |= long_options(re.split(r"\s{2,}", line.strip(), 1)[0])
    return commands


def man_commands(body):
    commands = {}
    lines = body.splitlines()
    for i, line in enumerate(lines):
        if line in (".TP", ".TQ") and i + 1 < len(lines):
            name, options = usage_parts(roff_text(lines[i + 1]))
            commands[name] = options
    return commands


def read_variables(source_dir):
    names = set()
    pattern = re.compile(r'(?:getenv|qEnvironmentVariable\w*|qgetenv)\("([A-Z_][A-Z0-9_]*)"\)')
    for folder in CODE_DIRS:
        for root, _, files in os.walk(os.path.join(source_dir, folder)):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    text = open(os.path.join(root, name), encoding="utf-8").read()
                    names |= {v for v in pattern.findall(text) if not TEST_ONLY.match(v)}
    return names


def check_program(program, page, variables):
    name = os.path.basename(program)
    text, parts = sections(page)
    help_text = run(program, "--help")

    version = run(program, "--version").strip()
    m = re.match(r"^\S+ (\d+\.\d+(?:\.\d+)?)$", version)
    th = re.search(r'^\.TH \S+ \d+ "[^"]*" "Vendrel ([^"]+)"', text, re.M)
    if not m:
        fail("%s --version prints %r, not the program's name and version" % (name, version))
    elif not th or th.group(1) != m.group(1):
        fail("%s: the page says version %s, --version %s" % (page, th.group(1) if th else "none", m.group(1)))

    # The options of the program itself.
    page_options = long_options(shown(parts.get("SYNOPSIS", "") + "\n" + parts.get("OPTIONS", "")))
    program_help = help_text.split("\ncommands:\n", 1)[0]
    help_options = long_options(program_help)
    for option in sorted(help_options - page_options):
        fail("%s: --help shows %s, the page's SYNOPSIS and OPTIONS do not" % (name, option))
    for option in sorted(page_options - help_options):
        fail("%s: the page shows %s, --help does not" % (name, option))

    if "\ncommands:\n" in help_text:
        in_help = help_commands(help_text)
        in_page = man_commands(parts.get("COMMANDS", ""))
        for command in sorted(set(in_help) - set(in_page)):
            fail("%s: --help has the command %r, the page's COMMANDS not" % (name, command))
        for command in sorted(set(in_page) - set(in_help)):
            fail("%s: the page has the command %r, --help not" % (name, command))
        for command in sorted(set(in_help) & set(in_page)):
            if in_help[command] != in_page[command]:
                fail("%s %s: --help gives the options %s, the page %s"
                     % (name, command, sorted(in_help[command]), sorted(in_page[command])))

    if variables is not None:
        # The variables are the words in capitals of each entry's tag, the line after .TP.
        lines = parts.get("ENVIRONMENT", "").splitlines()
        tags = [roff_text(lines[i + 1]) for i, line in enumerate(lines[:-1]) if line == ".TP"]
        named = set(re.findall(r"\b[A-Z][A-Z0-9_]+\b", " ".join(tags)))
        for variable in sorted(variables - named):
            fail("%s: the programs read %s, ENVIRONMENT does not name it" % (page, variable))
        for variable in sorted(named - variables):
            fail("%s: ENVIRONMENT names %s, which no program reads" % (page, variable))


def main():
    source_dir, man, cli, sim = sys.argv[1:5]
    window = sys.argv[5] if len(sys.argv) > 5 else None
    variables = read_variables(source_dir)
    if len(variables) < 5:
        fail("found only %s read in the sources: the search is broken" % sorted(variables))
    check_program(cli, os.path.join(man, "vendrel-cli.1"), variables)
    # The stand-in marketplace reads no variable of its own.
    check_program(sim, os.path.join(man, "vendrel-market-sim.1"), None)
    if window:
        check_program(window, os.path.join(man, "vendrel.1"), variables)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("the manual pages agree with --help, --version and the variables the programs read")


main()
