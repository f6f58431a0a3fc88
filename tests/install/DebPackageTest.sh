#!/usr/bin/env bash
# Makes the .deb with CPack, as `cpack -G DEB` in the build folder does, and checks what a user
# would get: its name, its control fields with the dependencies computed, its file list, that the
# unpacked vendrel-cli runs, and that lintian finds neither error nor warning. Usage: DebPackageTest.sh BUILD_DIR
# VERSION GUI(0|1)
set -euo pipefail
BUILD="$1"
VERSION="$2"
GUI="$3"

TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$TMP/out" >"$TMP/cpack.log" 2>&1 || {
    cat "$TMP/cpack.log" >&2
    exit 1
}
deb="$TMP/out/vendrel_${VERSION}_amd64.deb"
[ -f "$deb" ] || {
    ls "$TMP/out" >&2
    echo "FAIL: no $deb" >&2
    exit 1
}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vendrel ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Section)" ] || fail "no Section"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"
depends="$(field Depends)"
# Computed by dpkg-shlibdeps from the programs, not written by hand.
needed=(libc6 libstdc++6 libsqlcipher0 libpcre2-8-0)
[ "$GUI" = 1 ] && needed+=(libqt6widgets6 libqt6network6 qt6-qpa-plugins)
for package in "${needed[@]}"; do
    case ", $depends," in
    *", $package "* | *", $package,"*) ;;
    *) fail "Depends lacks $package: $depends" ;;
    esac
done
# The desktop keyring's library is loaded only when needed, so no computed dependency names it.
case ", $(field Recommends)," in
*", libsecret-1-0,"*) ;;
*) fail "Recommends lacks libsecret-1-0: $(field Recommends)" ;;
esac

# The file list.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' | grep -v '/$' | sort >"$TMP/files"
expected=(
    /usr/bin/vendrel-cli
    /usr/bin/vendrel-market-sim
    /usr/lib/systemd/user/vendrel.service
    /usr/share/doc/vendrel/changelog.gz
    /usr/share/doc/vendrel/copyright
    /usr/share/man/man1/vendrel-cli.1.gz
    /usr/share/man/man1/vendrel-market-sim.1.gz
    /usr/share/bash-completion/completions/vendrel-cli
    /usr/share/vendrel/demo.json
    /usr/share/vendrel/vdData.mdb
)
if [ "$GUI" = 1 ]; then
    expected+=(/usr/bin/vendrel /usr/share/applications/io.github.vendrel.Vendrel.desktop
        /usr/share/metainfo/io.github.vendrel.Vendrel.metainfo.xml /usr/share/man/man1/vendrel.1.gz
        /usr/share/icons/hicolor/scalable/apps/vendrel.svg)
    for size in 16 22 24 32 48 64 128 256; do
        expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/vendrel.png")
    done
fi
printf '%s\n' "${expected[@]}" | sort >"$TMP/expected"
diff -u "$TMP/expected" "$TMP/files" >"$TMP/files.diff" || fail "file list differs:
$(cat "$TMP/files.diff")"

# Unpacked, the programs run from their new place.
dpkg-deb -x "$deb" "$TMP/root"
grep -qx "ExecStart=/usr/bin/vendrel-cli run" "$TMP/root/usr/lib/systemd/user/vendrel.service" ||
    fail "the unit does not run /usr/bin/vendrel-cli"
grep -qx "Documentation=man:vendrel-cli(1)" "$TMP/root/usr/lib/systemd/user/vendrel.service" ||
    fail "the unit names no manual page"
export XDG_DATA_HOME="$TMP/xdg"
help="$("$TMP/root/usr/bin/vendrel-cli" --help)" || fail "vendrel-cli --help failed"
case "$help" in
*"usage: vendrel-cli"*"$XDG_DATA_HOME/vendrel"*) ;;
*) fail "vendrel-cli --help does not name the per-user home: $help" ;;
esac
if file "$TMP/root/usr/bin/vendrel-cli" | grep -q "not stripped"; then
    fail "vendrel-cli is not stripped"
fi

# The manual pages read without a complaint of man's.
for page in "$TMP"/root/usr/share/man/man1/*.1.gz; do
    complaints="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
    [ -z "$complaints" ] || fail "$(basename "$page"): $complaints"
done

# lintian: neither errors nor warnings.
# Exit status 0: no error, 1: errors found, anything else: lintian itself failed.
status=0
lintian --pedantic --info --tag-display-limit 0 "$deb" >"$TMP/lintian.log" 2>&1 || status=$?
[ "$status" -le 1 ] || fail "lintian did not run ($status): $(cat "$TMP/lintian.log")"
if grep -q '^[EW]: ' "$TMP/lintian.log"; then
    fail "lintian says:
$(grep '^[EW]: ' "$TMP/lintian.log")"
fi
# The programs parse network input: no hardening tag at any level, informational ones included.
if grep -q ' hardening-' "$TMP/lintian.log"; then
    fail "lintian finds the programs unhardened:
$(grep ' hardening-' "$TMP/lintian.log")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "deb: every check passed"
