#!/usr/bin/env bash
# The AppStream metainfo: appstreamcli validates it (warnings fail, as they do for a software
# centre's import), its id is its file's name, it launches the desktop file of the same id, which
# is there, and its newest release is the project's version. METAINFO is the one the build wrote.
#   AppStreamTest.sh APPSTREAMCLI METAINFO PACKAGING_DIR APP_ID VERSION
set -euo pipefail
appstreamcli="$1"
metainfo="$2"
dir="$3"
id="$4"
version="$5"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

[ -f "$metainfo" ] || { echo "FAIL: no $metainfo" >&2; exit 1; }
"$appstreamcli" validate --no-net --explain "$metainfo" || fail "appstreamcli validate refuses $metainfo"
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "the metainfo's file is not named $id.metainfo.xml"
grep -qF "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
[ -f "$dir/$id.desktop" ] || fail "there is no $id.desktop beside it"
# What validate takes for a mere note, a software centre needs to list the program for everyone.
for element in '<content_rating type="oars-1.1"' '<categories>' '<description>' '<releases>'; do
    grep -qF "$element" "$metainfo" || fail "the metainfo has no $element"
done
newest="$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)"
[ "$newest" = "$version" ] || fail "the newest release is \"$newest\", the project's version $version"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "appstream: the metainfo validates and names $id.desktop and release $version"
