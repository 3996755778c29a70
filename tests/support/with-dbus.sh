#!/usr/bin/env bash
# Runs a program on a private D-Bus session bus of its own, then stops the bus.
#
#   with-dbus.sh PROGRAM [ARGS...]
#
# The bus listens on a socket in a fresh folder, knows no activatable services (nothing on the
# machine is started behind the test's back: a name has an owner only when the test or a wrapper
# started it) and lives at most VINTOR_DBUS_LIFETIME seconds (default 900). The program sees
# DBUS_SESSION_BUS_ADDRESS and VINTOR_PRIVATE_BUS=1; its exit status is the script's.
set -u

lifetime=${VINTOR_DBUS_LIFETIME:-900}
dir=$(mktemp -d "${TMPDIR:-/tmp}/vintor-dbus.XXXXXX") || exit 70
chmod 700 "$dir"
bus_pid=

cleanup() {
    if [[ -n $bus_pid ]]; then
        kill -TERM "$bus_pid" 2>/dev/null
        wait "$bus_pid" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

cat >"$dir/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

# The daemon writes its address once it listens: reading it waits for that (or for its end).
mkfifo -m 600 "$dir/address"
# `timeout` bounds the bus even if this script is killed without a chance to clean up.
timeout --kill-after=5 "$lifetime" \
    dbus-daemon --config-file="$dir/session.conf" --nofork --nopidfile --nosyslog \
    --print-address=3 </dev/null >/dev/null 2>"$dir/dbus.log" 3>"$dir/address" &
bus_pid=$!

export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
ready=
if read -r -t 10 address <"$dir/address" && [[ -n $address ]]; then
    ready=1
fi
if [[ -z $ready ]]; then
    echo "with-dbus.sh: the private session bus did not start" >&2
    cat "$dir/dbus.log" >&2
    exit 70
fi

export VINTOR_PRIVATE_BUS=1
"$@"
