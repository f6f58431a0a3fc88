#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses the installed vendrel-cli as a new user would:
# the per-user home is made under XDG_DATA_HOME, the delivered empty data file copied into it, and
# an account added and listed. Usage: InstallTest.sh BUILD_DIR GUI(0|1)
set -euo pipefail
BUILD="$1"
GUI="$2"

TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
PREFIX="$TMP/prefix"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
expect_file() {
    [ -f "$1" ] || fail "missing $1"
}
expect_in() { # haystack needle what
    case "$1" in
    *"$2"*) ;;
    *) fail "$3: \"$2\" not in: $1" ;;
    esac
}

cmake --install "$BUILD" --prefix "$PREFIX" >"$TMP/install.log" || {
    cat "$TMP/install.log" >&2
    exit 1
}

# The layout.
programs=(vendrel-cli vendrel-market-sim)
[ "$GUI" = 1 ] && programs+=(vendrel)
for program in "${programs[@]}"; do
    [ -x "$PREFIX/bin/$program" ] || fail "$program is not installed as a program"
done
# Every installed program built hardened: PIE, stack protector, fortified libc calls, RELRO and
# immediate binding, as Debian's hardening-check sees them. Not its control-flow item: our code is
# compiled with -fcf-protection, but the linker marks a program only when every object in it is,
# and Debian 12's own C start files (Scrt1.o, crti.o) are not.
for program in "${programs[@]}"; do
    report="$(hardening-check --nocfprotection "$PREFIX/bin/$program" 2>&1)" || fail "hardening-check $program:
$report"
done
expect_file "$PREFIX/share/vendrel/vdData.mdb"
expect_file "$PREFIX/share/vendrel/demo.json"
expect_file "$PREFIX/share/doc/vendrel/copyright"
expect_file "$PREFIX/share/doc/vendrel/changelog.gz"
unit="$PREFIX/lib/systemd/user/vendrel.service"
expect_file "$unit"
grep -qx "ExecStart=$PREFIX/bin/vendrel-cli run" "$unit" || fail "the unit does not run the installed vendrel-cli"
grep -qx "Restart=on-failure" "$unit" || fail "the unit does not restart on failure"
grep -qx "Documentation=man:vendrel-cli(1)" "$unit" || fail "the unit names no manual page"
expect_file "$PREFIX/share/man/man1/vendrel-cli.1.gz"
# bash-completion loads a command's completion from the file of its name there.
completion="$PREFIX/share/bash-completion/completions/vendrel-cli"
expect_file "$completion"
bash -c 'source "$1" && complete -p vendrel-cli' _ "$completion" >/dev/null 2>&1 ||
    fail "the installed completion does not register for vendrel-cli"
if [ "$GUI" = 1 ]; then
    # The desktop file and the metainfo are named by the AppStream id, which the metainfo launches.
    app_id=io.github.vendrel.Vendrel
    desktop="$PREFIX/share/applications/$app_id.desktop"
    expect_file "$desktop"
    desktop-file-validate "$desktop" || fail "$app_id.desktop does not validate"
    grep -qx "Exec=vendrel" "$desktop" || fail "$app_id.desktop does not start vendrel"
    grep -qx "Icon=vendrel" "$desktop" || fail "$app_id.desktop names no icon"
    metainfo="$PREFIX/share/metainfo/$app_id.metainfo.xml"
    expect_file "$metainfo"
    appstreamcli validate --no-net "$metainfo" >"$TMP/appstream.log" 2>&1 ||
        fail "the installed metainfo does not validate: $(cat "$TMP/appstream.log")"
    grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch $app_id.desktop"
    expect_file "$PREFIX/share/icons/hicolor/scalable/apps/vendrel.svg"
    for size in 16 32 48 64 128 256; do
        png="$PREFIX/share/icons/hicolor/${size}x${size}/apps/vendrel.png"
        expect_file "$png"
        [ -f "$png" ] && { file "$png" | grep -q "PNG image data, $size x $size" || fail "$png is not $size x $size"; }
    done
fi
# No program file may be taken for a portable copy: the prefix's bin holds no data.
for f in "$PREFIX"/bin/*; do
    case "$(basename "$f")" in
    vendrel | vendrel-cli | vendrel-market-sim) ;;
    *) fail "unexpected file in bin: $f" ;;
    esac
done

# A new user: nothing in the home yet.
export HOME="$TMP/user"
export XDG_DATA_HOME="$TMP/xdg"
mkdir -p "$HOME"
cli="$PREFIX/bin/vendrel-cli"
user_home="$XDG_DATA_HOME/vendrel"

help="$("$cli" --help)"
expect_in "$help" "$user_home" "--help names the home"
[ -e "$user_home" ] && fail "--help made the home"

echo "secret" | "$cli" account add shop >/dev/null 2>"$TMP/add.err" || fail "account add failed: $(cat "$TMP/add.err")"
expect_in "$(cat "$TMP/add.err")" "$PREFIX/share/vendrel/vdData.mdb" "the first start says where the data file came from"
[ -f "$user_home/vdData.mdb" ] || fail "the delivered data file was not copied into $user_home"
[ "$(stat -c %a "$user_home")" = 700 ] || fail "the home is not its owner's alone: $(stat -c %a "$user_home")"
[ "$(stat -c %a "$user_home/vdData.mdb")" = 600 ] || fail "the data file is not its owner's alone"
listed="$("$cli" account list 2>"$TMP/list.err")" || fail "account list failed: $(cat "$TMP/list.err")"
expect_in "$listed" "shop" "account list"
[ -s "$TMP/list.err" ] && fail "the second start said something: $(cat "$TMP/list.err")"
# The delivered file itself is never written.
cmp -s "$PREFIX/share/vendrel/vdData.mdb" "$BUILD/share/vendrel/vdData.mdb" || fail "the delivered file changed"

# Without XDG_DATA_HOME the home is ~/.local/share/vendrel; --home still wins.
unset XDG_DATA_HOME
echo "pw" | "$cli" account add other >/dev/null 2>&1 || fail "account add without XDG_DATA_HOME failed"
[ -f "$HOME/.local/share/vendrel/vdData.mdb" ] || fail "no home in ~/.local/share/vendrel"
echo "pw" | "$cli" --home "$TMP/given" account add given >/dev/null 2>&1 || fail "account add with --home failed"
[ -f "$TMP/given/vdData.mdb" ] || fail "--home did not win"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install: every check passed"
