#!/usr/bin/env python3
"""The exit statuses of vendrel-cli are told in three places: the table of the user's guide (the one
that explains them), `vendrel-cli --help` and the manual page. The help and the page are short forms
of the table: each must name the same statuses, and for each status every command the table names.

Usage: ExitStatusDocsTest.py USER_GUIDE MAN_PAGE VENDREL_CLI
"""
import re
import subprocess
import sys

COMMANDS = ["account test", "once", "preview", "run"]


def table(guide):
    text = open(guide, encoding="utf-8").read()
    section = text.split("### Exit status of `vendrel-cli`", 1)[1].split("\n#", 1)[0]
    rows = {}
    for line in section.splitlines():
        m = re.match(r"^\| (\d) \| (.*) \|$", line)
        if m:
            rows[int(m.group(1))] = m.group(2)
    return rows


def clauses(text):
    """'0 done; 1 refused ...; 3 (once) ...' -> {0: 'done', 1: 'refused ...', ...}"""
    text = " ".join(text.split())
    marks = list(re.finditer(r"(?:^|;\s+)([0-9])\s", text))
    out = {}
    for i, m in enumerate(marks):
        end = marks[i + 1].start() if i + 1 < len(marks) else len(text)
        out[int(m.group(1))] = text[m.end():end]
    return out


def named(text):
    """The commands a short form names, as words ("run log" is not the command run)."""
    found = set()
    for command in COMMANDS:
        if re.search(r"(?<![\w-])" + re.escape(command) + r"(?![\w-]| log)", text):
            found.add(command)
    return found


def quoted(text):
    """The commands the guide names, in backquotes."""
    return {command for command in COMMANDS if "`" + command + "`" in text}


def help_clauses(cli):
    out = subprocess.run([cli, "--help"], capture_output=True, text=True, check=True).stdout
    return clauses(out.split("exit status:", 1)[1])


def man_clauses(page):
    text = open(page, encoding="utf-8").read()
    section = text.split(".SH EXIT STATUS", 1)[1].split("\n.SH", 1)[0]
    words = []
    for line in section.splitlines():
        if line.startswith("."):
            # .B/.I/.BR/.RB/.IR...: the macro's arguments are words of the text, without fonts.
            parts = line.split(None, 1)
            if len(parts) == 2 and re.match(r"^\.[BIR]{1,2}$", parts[0]):
                words.append(parts[1].replace('"', ""))
            continue
        words.append(line)
    return clauses(" ".join(words).replace("\\-", "-"))


def main():
    guide, page, cli = sys.argv[1:4]
    expected = table(guide)
    failures = []
    if sorted(expected) != list(range(len(expected))) or len(expected) < 3:
        failures.append("the guide's table does not list statuses 0, 1, 2, ...: %s" % sorted(expected))
    for where, got in (("vendrel-cli --help", help_clauses(cli)), (page, man_clauses(page))):
        if sorted(got) != sorted(expected):
            failures.append("%s names statuses %s, the guide %s" % (where, sorted(got), sorted(expected)))
            continue
        for status, meaning in expected.items():
            missing = quoted(meaning) - named(got[status])
            if missing:
                failures.append("%s: status %d does not name %s (the guide does)"
                                % (where, status, ", ".join(sorted(missing))))
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("the exit statuses agree in the guide, --help and the manual page")


main()
