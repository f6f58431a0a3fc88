#!/usr/bin/env bash
# vendrel-cli with the data file's key in a real Secret Service: gnome-keyring-daemon in a D-Bus
# session of the test's own (dbus-run-session), in a temporary HOME. Covers the move to the keyring
# and back, a second home with its own key, the credential taking precedence, a locked keyring (its
# unlock prompt asked for only with a display, and refused when it cannot be shown), no session bus
# and no item with the command that restores it; and that the key moved to the keyring is in no
# file of the home and in no output.
#
#   KeyringTest.sh VENDREL_CLI [VENDREL_WINDOW]
set -euo pipefail

if [[ "${1:-}" != --inside ]]; then
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/home/.local/share"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset CREDENTIALS_DIRECTORY
    # No display: the keyring's unlock prompt is asked for only where the test says so.
    unset DISPLAY WAYLAND_DISPLAY
    # The daemon ends with the session.
    exec dbus-run-session -- "$0" --inside "$tmp" "$@" 2> >(grep -v "Failed to set fd limit" >&2)
fi
tmp="$2"
cli="$3"
window="${4:-}"

echo -n "keyring-password" | gnome-keyring-daemon --unlock --components=secrets --daemonize \
    --control-directory="$XDG_RUNTIME_DIR/keyring" >/dev/null

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
# Runs vendrel-cli, keeping its status, standard output and error.
run() {
    local input="$1"
    shift
    set +e
    out=$(printf '%s' "$input" | "$cli" "$@" 2>"$tmp/err")
    status=$?
    set -e
    err=$(cat "$tmp/err")
    printf '%s\n%s\n' "$out" "$err" >>"$tmp/all-output"
}
expect_status() {
    [[ "$status" == "$1" ]] || fail "$2: status $status, not $1: $out $err"
}
expect_text() {
    [[ "$1" == *"$2"* ]] || fail "$3: \"$2\" not in: $1"
}
lookup() {
    secret-tool lookup xdg:schema org.vendrel.DataFileKey home "$1" slot current 2>/dev/null || true
}

home_a="$tmp/shop-a"
home_b="$tmp/shop-b"
key_a="Key-A-$$-moved"
key_b="Key-B-$$-second"
for home in "$home_a" "$home_b"; do
    run "" --home "$home" init
    expect_status 0 "init"
    run "pw-of-the-shop" --home "$home" account add shop
    expect_status 0 "account add"
done

# The move: the key goes to the keyring, the ini keeps its other lines and an empty key.
printf '[Market]\nPaceScale=0\n' >"$home_a/vendrel_Config.ini"
run "$key_a" --home "$home_a" rekey --keyring
expect_status 0 "rekey --keyring"
[[ "$(lookup "$home_a")" == "$key_a" ]] || fail "the keyring holds no key for $home_a"
[[ "$(cat "$home_a/vendrel_Config.ini")" == $'[Market]\nPaceScale=0\n\n[Config]\nDatabasePassword=' ]] ||
    fail "the ini after the move: $(cat "$home_a/vendrel_Config.ini")"
run "" --home "$home_a" account list
expect_status 0 "account list of a keyring home"
expect_text "$out" "shop" "account list of a keyring home"
run "" --home "$home_a" key
expect_text "$out" "桌面密钥环" "key"

# A second home, a second key; each opens with its own.
run "$key_b" --home "$home_b" rekey --keyring
expect_status 0 "rekey --keyring of the second home"
[[ "$(lookup "$home_b")" == "$key_b" && "$(lookup "$home_a")" == "$key_a" ]] || fail "two homes, two keys"
for home in "$home_a" "$home_b"; do
    run "" --home "$home" account list
    expect_status 0 "account list of $home"
done
# A change of key within the keyring stays there.
key_a2="$key_a-again"
run "$key_a2" --home "$home_a" rekey
expect_status 0 "rekey of a keyring home"
[[ "$(lookup "$home_a")" == "$key_a2" ]] || fail "a keyring home's new key is not in the keyring"

# The credential of a service comes first, before the keyring and the ini.
mkdir -p "$tmp/credentials"
printf 'not the key\n' >"$tmp/credentials/vendrel-key"
set +e
CREDENTIALS_DIRECTORY="$tmp/credentials" "$cli" --home "$home_a" account list >/dev/null 2>"$tmp/err"
status=$?
set -e
[[ "$status" == 1 ]] && grep -q "找不到数据文件" "$tmp/err" || fail "a wrong credential was not used first: $status"
printf '%s\n' "$key_a2" >"$tmp/credentials/vendrel-key"
CREDENTIALS_DIRECTORY="$tmp/credentials" "$cli" --home "$home_a" key >"$tmp/out" 2>&1 ||
    fail "the credential's key does not open the file"
grep -q "systemd 凭据" "$tmp/out" || fail "key does not name the credential: $(cat "$tmp/out")"

# Nothing of the home, and no output, holds a key that was moved to the keyring.
for key in "$key_a" "$key_a2" "$key_b"; do
    if grep -rqF -- "$key" "$home_a" "$home_b" "$tmp/all-output"; then
        fail "the key $key is in a file of the home or in an output"
    fi
done

# Failures say which and what to do, with status 1; the data file is never replaced.
sum_b=$(sha256sum "$home_b/vdData.mdb")
env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$tmp/nowhere" "$cli" --home "$home_b" account list \
    >/dev/null 2>"$tmp/err" && fail "no session bus: status 0"
grep -q "no session bus" "$tmp/err" || fail "no session bus: $(cat "$tmp/err")"
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null
# The daemon answers the call before a loaded machine has always applied it: wait (10 s at most)
# until the collection says it is locked, so the program is asked about a locked keyring.
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.secrets \
        /org/freedesktop/secrets/collection/login org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.Secret.Collection string:Locked | grep -q "boolean true" && break
    sleep 0.1
done
run "" --home "$home_b" account list
expect_status 1 "locked keyring"
expect_text "$err" "is locked (no unlock prompt can be shown" "locked keyring"
# With a display the Secret Service is asked to unlock it with its own prompt; here the prompter
# cannot show itself (the session bus starts it without a display), so the refusal stays, naming
# the lock and the prompt.
DISPLAY=:97 run "" --home "$home_b" account list
expect_status 1 "locked keyring, the prompt not shown"
expect_text "$err" "is locked (its unlock prompt" "locked keyring, the prompt not shown"
# A keyring not unlocked since its daemon started (a session without the login password) shows no
# item to a search: it is named as locked all the same, not as one without the key.
gnome-keyring-daemon --replace --components=secrets --daemonize \
    --control-directory="$XDG_RUNTIME_DIR/keyring" </dev/null >/dev/null
sleep 1
run "" --home "$home_b" account list
expect_status 1 "keyring locked since its start"
expect_text "$err" "is locked" "keyring locked since its start"
DISPLAY=:97 run "" --home "$home_b" account list
expect_status 1 "keyring locked since its start, the prompt not shown"
expect_text "$err" "is locked (its unlock prompt" "keyring locked since its start, the prompt not shown"
echo -n "keyring-password" | gnome-keyring-daemon --unlock --replace --components=secrets --daemonize \
    --control-directory="$XDG_RUNTIME_DIR/keyring" >/dev/null
sleep 1
secret-tool clear xdg:schema org.vendrel.DataFileKey home "$home_b" slot current
run "" --home "$home_b" account list
expect_status 1 "no item"
expect_text "$err" "holds no key for $home_b" "no item"
[[ "$(sha256sum "$home_b/vdData.mdb")" == "$sum_b" ]] || fail "the data file changed for want of its key"
[[ $(ls "$home_b" | grep -c mdb) == 1 ]] || fail "another data file was made: $(ls "$home_b")"
# The command the message gives puts the key back as the item the program itself makes, label and all.
hint=$(sed -n 's/.*store its key with `\(secret-tool store [^`]*\)`.*/\1/p' <<<"$err")
if [[ -z "$hint" ]]; then
    fail "no item: no secret-tool command in: $err"
else
    printf '%s' "$key_b" | eval "$hint" || fail "the hint's command failed: $hint"
    run "" --home "$home_b" account list
    expect_status 0 "the key stored by the hint's command"
    label() {
        secret-tool search --all xdg:schema org.vendrel.DataFileKey home "$1" slot current 2>&1 |
            sed -n 's/^label = //p'
    }
    [[ "$(label "$home_b")" == "Vendrel data file key: $home_b" ]] ||
        fail "the hint's label is \"$(label "$home_b")\", not the program's (\"$(label "$home_a")\")"
    [[ "$(label "$home_a")" == "Vendrel data file key: $home_a" ]] || fail "the program's label: $(label "$home_a")"
fi

# The move back, for a machine without a keyring.
run "" --home "$home_a" key --to-ini
expect_status 0 "key --to-ini"
[[ -z "$(lookup "$home_a")" ]] || fail "the keyring still holds the key after key --to-ini"
grep -qxF "DatabasePassword=$key_a2" "$home_a/vendrel_Config.ini" || fail "the ini holds no key after key --to-ini"
env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$tmp/nowhere" "$cli" --home "$home_a" account list \
    >"$tmp/out" 2>&1 || fail "the home does not open without the keyring after the move back"

if [[ -n "$window" ]]; then
    # The window opens a keyring home (offscreen): its forced pass reads the account from the data
    # file; without the keyring it stops with the message and leaves the file alone.
    home_w="$tmp/shop-w"
    run "" --home "$home_w" init
    run "pw" --home "$home_w" account add shop
    {
        printf '[Market]\nPaceScale=0\n'
        for role in LOGIN_HOST MEMBER_HOST HOME_HOST SELL_HOST STOCK_HOST MY_HOST TRADE_HOST RATE_HOST; do
            printf '%s=127.0.0.1:9\n' "$role"
        done
    } >"$home_w/vendrel_Config.ini"
    run "Key-W-$$" --home "$home_w" rekey --keyring
    expect_status 0 "rekey --keyring of the window's home"
    QT_QPA_PLATFORM=offscreen "$window" --home "$home_w" --run-once >"$tmp/window-out" 2>&1 &
    pid=$!
    for _ in $(seq 1 40); do
        sleep 0.5
        kill -0 "$pid" 2>/dev/null || break
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || true
    grep -q "正在检查 shop 的设置" "$home_w/RunLog.txt" ||
        fail "the window did not read the keyring home's accounts: $(cat "$home_w/RunLog.txt" "$tmp/window-out")"
    grep -q "找不到数据文件" "$home_w/RunLog.txt" && fail "the window could not open the keyring home"
    sum_w=$(sha256sum "$home_w/vdData.mdb")
    env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$tmp/nowhere" QT_QPA_PLATFORM=offscreen \
        "$window" --home "$home_w" >"$tmp/window-out" 2>&1 &
    pid=$!
    sleep 3
    kill -TERM "$pid" 2>/dev/null || true
    set +e
    wait "$pid"
    status=$?
    set -e
    [[ "$status" == 1 ]] || fail "the window without a session bus: status $status"
    grep -q "no session bus" "$tmp/window-out" || fail "the window without a session bus: $(cat "$tmp/window-out")"
    [[ "$(sha256sum "$home_w/vdData.mdb")" == "$sum_w" ]] || fail "the window changed the data file without its key"
fi

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "keyring: every case held"
