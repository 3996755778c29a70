#!/usr/bin/env bash
# Runs a test program (optionally behind further wrappers) with a private HOME and XDG folders,
# the offscreen Qt platform and no desktop session, then removes the folders.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/vintor-test.XXXXXX")
chmod 700 "$root"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/data" "$root/state" "$root/config" "$root/cache" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_STATE_HOME="$root/state" \
  XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime" \
  VINTOR_TEST_ROOT="$root"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS PULSE_SERVER
# A program built with AddressSanitizer checks for leaks at exit; what the third-party libraries
# keep until the end of the process is no fault of ours and is left out (see lsan.supp). One
# built with UndefinedBehaviorSanitizer ends at its first finding, which fails the test (left to
# itself it would only print it); what lies in the libraries' own code is left out (ubsan.supp).
support="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for arg in "$@"; do
  if [ -f "$arg" ] && [ -x "$arg" ]; then
    libraries=$(ldd "$arg" 2>/dev/null)
    if grep -q 'libasan\.so' <<<"$libraries"; then
      # The leak check's own record of the threads' dynamic thread-local storage goes stale
      # once a library with such storage is unloaded (the sound and SIP stacks load and drop
      # theirs), and the checker then crashes reading it: it is not kept; each thread's
      # storage is still searched for pointers.
      export LSAN_OPTIONS="suppressions=$support/lsan.supp:intercept_tls_get_addr=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    fi
    if grep -q 'libubsan\.so' <<<"$libraries"; then
      export UBSAN_OPTIONS="suppressions=$support/ubsan.supp:halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    fi
    case "$libraries" in *libasan.so* | *libubsan.so*) break ;; esac
  fi
done
"$@"
