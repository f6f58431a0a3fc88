#!/usr/bin/env bash
# Lint: clang-format over every tracked C++ source (nothing is changed; a difference fails), then
# clang-tidy with the root .clang-tidy (tests/.clang-tidy adjusts it for the tests) over the tracked
# .cpp files of one or more builds (default ./build, made by scripts/build.sh; every build exports
# compile_commands.json), one file per core at a time. A file is checked with the compile command
# of the first build that compiles it.
#   scripts/lint.sh [--format-only] [BUILD_DIR...]
# A clean clang-tidy verdict is remembered in ~/.cache/vendrel-tidy (VENDREL_TIDY_CACHE), keyed by
# clang-tidy's version, every .clang-tidy, the compile command (less -Werror) and the contents of
# the file and of every header of the checkout it includes (from the build's dependency files), so
# an unchanged file is not checked again; a file with findings is checked every time.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
format_only=0
if [ "${1:-}" = "--format-only" ]; then
    format_only=1
    shift
fi
builds=("$@")
[ "${#builds[@]}" -gt 0 ] || builds=(build)
tidy="${CLANG_TIDY:-clang-tidy-14}"
start=$SECONDS

echo "lint: clang-format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "lint: clang-format clean ($((SECONDS - start)) s)"
[ "$format_only" -eq 0 ] || exit 0

for build in "${builds[@]}"; do
    [ -f "$build/compile_commands.json" ] ||
        { echo "lint: no $build/compile_commands.json; run scripts/build.sh first" >&2; exit 2; }
done
cache="${VENDREL_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vendrel-tidy}"
mkdir -p "$cache"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One line per tracked source a build compiles: the file, the build whose compile command checks
# it, then its key ("-" when that build has not made its dependency file yet, so the verdict cannot
# be remembered).
python3 - "$root" "$tidy" "${builds[@]}" >"$work/files" <<'EOF'
import hashlib, json, os, shlex, subprocess, sys
root, tidy, builds = sys.argv[1], sys.argv[2], sys.argv[3:]
tracked = set(subprocess.check_output(["git", "ls-files", "*.cpp"], text=True).split())
common = hashlib.sha256()
common.update(subprocess.check_output([tidy, "--version"]))
# Every .clang-tidy of the checkout (the root's, and the folders' own that adjust it).
for config in sorted(subprocess.check_output(["git", "ls-files", ".clang-tidy", "*/.clang-tidy"],
                                             text=True).split()):
    common.update(config.encode())
    common.update(open(os.path.join(root, config), "rb").read())
seen = set()
entries = [(build, entry) for build in builds
           for entry in json.load(open(os.path.join(build, "compile_commands.json")))]
for build, entry in entries:
    source = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if source not in tracked or source in seen:
        continue
    seen.add(source)
    key = ""
    words = shlex.split(entry["command"])
    output = words[words.index("-o") + 1] if "-o" in words else ""
    depfile = os.path.join(entry["directory"], output + ".d")
    # A dependency file older than its source may miss a header the source now includes.
    if (output and os.path.exists(depfile)
            and os.path.getmtime(depfile) >= os.path.getmtime(os.path.join(root, source))):
        text = open(depfile).read().replace("\\\n", " ")
        deps = text.split(":", 1)[1].split() if ":" in text else []
        digest = common.copy()
        # The compile command as clang-tidy sees it, without -Werror: every finding fails the
        # lint anyway, so a build configured with CI set shares the verdicts of one without.
        command = [word.replace(root, "@") for word in words if word != "-Werror"]
        digest.update("\0".join(command).encode())
        digest.update(open(os.path.join(root, source), "rb").read())
        for dep in sorted(set(deps)):
            path = os.path.normpath(os.path.join(entry["directory"], dep))
            # Headers of the checkout only; the system's do not change between runs.
            if path.startswith(root + os.sep) and os.path.exists(path):
                digest.update(path[len(root):].encode())
                digest.update(open(path, "rb").read())
        key = digest.hexdigest()
    # "-" when the file has no verdict key (not built since it changed): always checked. xargs
    # reads the list two words a line, so the key may not be left empty.
    print(source, build, key or "-")
EOF

check() {
    local source="$1" build="$2" key="$3" out
    [ "$key" != - ] || key=""
    if [ -n "$key" ] && [ -f "$cache/$key" ]; then
        return 0
    fi
    out="$work/$(echo "$source" | tr '/' '_').out"
    if "$tidy" -p "$build" --quiet "$source" >"$out" 2>&1; then
        [ -z "$key" ] || touch "$cache/$key"
    else
        echo "lint: clang-tidy: $source" >&2
        cat "$out" >&2
        return 1
    fi
}
export -f check
export tidy cache work

count=$(wc -l <"$work/files")
echo "lint: clang-tidy over $count files ($(nproc) at a time)"
if xargs -P"$(nproc)" -n3 bash -c 'check "$1" "$2" "$3"' _ <"$work/files"; then
    echo "lint: clang-tidy clean ($((SECONDS - start)) s in all)"
else
    echo "lint: clang-tidy found problems" >&2
    exit 1
fi
