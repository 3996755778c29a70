#!/usr/bin/env bash
# Runs a program with a Secret Service of its own: gnome-keyring on a private session bus.
#
#   with-keyring.sh [--locked] PROGRAM [ARGS...]
#
# The keyring keeps its files in a fresh folder of its own (never the user's keyrings). By default
# its login keyring is unlocked. With --locked the login keyring exists (created with a password
# by a first, unlocked run of the daemon) but the daemon serving the program was started without
# --unlock, so it is locked and, with no prompter on the bus, stays locked: writes are refused.
# The daemon is stopped by its PID when the program ends; it lives at most VINTOR_DBUS_LIFETIME
# seconds (default 900) in any case.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [[ -z ${VINTOR_PRIVATE_BUS:-} ]]; then
    exec "$here/with-dbus.sh" "$here/with-keyring.sh" "$@"
fi

locked=
if [[ ${1:-} == --locked ]]; then
    locked=1
    shift
fi

lifetime=${VINTOR_DBUS_LIFETIME:-900}
dir=$(mktemp -d "${TMPDIR:-/tmp}/vintor-keyring.XXXXXX") || exit 70
chmod 700 "$dir"
mkdir -m 700 "$dir/home" "$dir/data" "$dir/config" "$dir/runtime"
printf '%s' "vintor-test-keyring" >"$dir/password"
keyring_pid=

stop_keyring() {
    if [[ -n $keyring_pid ]]; then
        kill -TERM "$keyring_pid" 2>/dev/null
        wait "$keyring_pid" 2>/dev/null
        keyring_pid=
    fi
}
cleanup() {
    stop_keyring
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Prints true or false: whether org.freedesktop.secrets has an owner on the bus.
secrets_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        awk '/boolean/ { print $2 }'
}

# Waits (at most 10 s) until the name's ownership is $1 (true or false).
wait_for_secrets() {
    for _ in $(seq 100); do
        [[ $(secrets_owned) == "$1" ]] && return 0
        if [[ $1 == true ]] && ! kill -0 "$keyring_pid" 2>/dev/null; then
            return 1
        fi
        sleep 0.1
    done
    return 1
}

# Starts the daemon; $1 = unlock or locked. Its environment is its own folder, no display.
start_keyring() {
    local input=/dev/null args=(--foreground --components=secrets)
    if [[ $1 == unlock ]]; then
        input=$dir/password
        args+=(--unlock)
    fi
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$dir/home" XDG_DATA_HOME="$dir/data" \
        XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/runtime" \
        timeout --kill-after=5 "$lifetime" gnome-keyring-daemon "${args[@]}" \
        <"$input" >>"$dir/keyring.log" 2>&1 &
    keyring_pid=$!
    if ! wait_for_secrets true; then
        echo "with-keyring.sh: gnome-keyring did not take org.freedesktop.secrets" >&2
        cat "$dir/keyring.log" >&2
        exit 70
    fi
}

if [[ -n $locked ]]; then
    # A first run creates the login keyring, protected by the password.
    start_keyring unlock
    for _ in $(seq 100); do
        [[ -s $dir/data/keyrings/login.keyring ]] && break
        sleep 0.1
    done
    stop_keyring
    if ! wait_for_secrets false; then
        echo "with-keyring.sh: the first gnome-keyring did not go away" >&2
        exit 70
    fi
    if [[ ! -s $dir/data/keyrings/login.keyring ]]; then
        echo "with-keyring.sh: no login keyring was created" >&2
        cat "$dir/keyring.log" >&2
        exit 70
    fi
    start_keyring locked
else
    start_keyring unlock
fi

# No desktop session for the program either: QtKeychain then always takes the Secret Service.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION
"$@"
