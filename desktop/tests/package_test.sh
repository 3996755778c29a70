#!/usr/bin/env bash
# The program installed as a desktop installs it:
#
#   package_test.sh DESKTOP_SOURCE_DIR BUILD_DIR
#
# 1. the desktop entry and the AppStream metainfo pass desktop-file-validate and appstreamcli;
# 2. CPack builds the Debian package from the build, with its dependencies declared, and apt
#    finds everything it needs on a Debian 12 with nothing installed;
# 3. the package, unpacked into a fresh folder (dpkg -x), holds the program, App, the desktop
#    entry, the metainfo and the icons where a desktop looks, and every library resolves;
# 4. the program started from the unpacked desktop entry's Exec line, on a virtual display of its
#    own, loads App from the unpacked tree, shows its window (whose WM_CLASS is the entry's
#    StartupWMClass) and ends with exit status 0 on a termination signal.
# Run it under run-isolated.sh and with-dbus.sh (private HOME, XDG folders and session bus).
set -u

source_dir=$1
build_dir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/vintor-package.XXXXXX") || exit 70
xvfb_pid=
program_pid=
cleanup() {
    [[ -n $program_pid ]] && kill -KILL "$program_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill -TERM "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
step() { echo "== $*"; }
# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

step "desktop entry and metainfo"
desktop-file-validate "$source_dir/vintor-doduror.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$source_dir/org.vintor.doduror.metainfo.xml" ||
    fail "appstreamcli validate"

step "package"
# The staging tree and the package go into the test's own folder, never into the build's.
if ! cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack"
    exit 1
fi
deb=$(ls "$work"/package/vintor-doduror_*.deb 2>/dev/null | head -n1)
if [[ -z $deb ]]; then
    cat "$work/cpack.log" >&2
    fail "no package was written"
    exit 1
fi
echo "$(basename "$deb"): $(du -h "$deb" | cut -f1)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
# liblinphone is opened at run time, no link names it: it must be declared. The Qt libraries the
# program links come from dpkg-shlibdeps.
for needed in liblinphone10 linphone-common qml6-module-qtquick qml6-module-qtquick-controls \
    libqt6quick6 libqt6keychain1 libc6; do
    grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends does not name $needed"
done
# Every package named is one Debian knows, and what the package needs, with what that needs in
# turn, is found on a Debian 12 with nothing installed: apt's simulation over an empty package
# status. Both read apt's package lists (tools/setup.sh fetches them on a fresh machine).
if ! apt-cache show --no-all-versions libc6 >/dev/null 2>&1; then
    fail "apt has no package lists to check the dependencies against (apt-get update)"
else
    for name in $(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/ //g' | sort -u); do
        apt-cache show --no-all-versions "$name" >/dev/null 2>&1 || fail "no Debian package $name"
    done
    : >"$work/empty-status"
    if apt-get install -s -o Dir::State::status="$work/empty-status" -o Debug::NoLocking=1 \
        "$deb" >"$work/apt.log" 2>&1; then
        echo "on an empty system apt would install $(grep -c '^Inst ' "$work/apt.log") packages"
    else
        cat "$work/apt.log" >&2
        fail "apt cannot install the package on an empty system"
    fi
fi

step "unpacked"
root=$(realpath "$work")/root
dpkg -x "$deb" "$root" || fail "dpkg -x"
for file in usr/bin/vintor-doduror usr/lib/vintor-doduror/libApp.so \
    usr/lib/vintor-doduror/libvintor_engine.so usr/lib/vintor-doduror/libvintor_plugin_keychain.so \
    usr/share/applications/vintor-doduror.desktop usr/share/metainfo/org.vintor.doduror.metainfo.xml; do
    [[ -f $root/$file ]] || fail "the package has no $file"
done
for size in 16 22 24 32 48 64 128 256 512; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/vintor-doduror.png
    [[ $(identify -format '%wx%h' "$icon" 2>/dev/null) == "${size}x${size}" ]] ||
        fail "no ${size}x${size} icon"
done
desktop-file-validate "$root/usr/share/applications/vintor-doduror.desktop" ||
    fail "desktop-file-validate of the installed entry"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
for binary in usr/bin/vintor-doduror usr/lib/vintor-doduror/libApp.so; do
    missing=$(ldd "$root/$binary" | grep 'not found')
    [[ -z $missing ]] || fail "$binary: $missing"
    engine=$(ldd "$root/$binary" | sed -n 's/^\s*libvintor_engine\.so => \(\S*\).*/\1/p')
    [[ -n $engine && $(realpath "$engine") == "$root/usr/lib/vintor-doduror/libvintor_engine.so" ]] ||
        fail "$binary does not take the engine layer from the installed tree (${engine:-none})"
done
[[ -z $(find "$root" -name '*test*' -o -name '*fake*' -o -name '*stub*') ]] ||
    fail "test files in the package: $(find "$root" -name '*test*' -o -name '*fake*' -o -name '*stub*')"

step "started from its desktop entry"
entry=$root/usr/share/applications/vintor-doduror.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n1)
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry" | head -n1)
# The field codes (%f, %U, …) stand for files given to the program; none are given.
read -r -a command <<<"$(sed -E 's/ ?%[fFuUdDnNickvm]//g' <<<"$exec_line")"
mkfifo "$work/display"
timeout --kill-after=5 120 Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r -t 10 number <"$work/display"; then
    cat "$work/xvfb.log" >&2
    fail "Xvfb did not start"
    exit 1
fi
export DISPLAY=:$number QT_QPA_PLATFORM=xcb
# The program is found the way the desktop finds it: by its name on the PATH.
PATH="$root/usr/bin:$PATH" "${command[@]}" >"$work/program.log" 2>&1 &
program_pid=$!
# Gone, or ended and not yet waited for.
ended() { [[ ! -e /proc/$program_pid ]] || [[ $(awk '{ print $3 }' "/proc/$program_pid/stat") == Z ]]; }
window=
shown() {
    window=$(xdotool search --pid "$program_pid" --onlyvisible --name 'Vintor Doduror' 2>/dev/null |
        head -n1)
    [[ -n $window ]] || ended
}
wait_for 300 shown
if [[ -z $window ]]; then
    cat "$work/program.log" >&2
    fail "the program started from its desktop entry showed no window"
else
    grep -q "$root/usr/lib/vintor-doduror/libApp.so" "/proc/$program_pid/maps" ||
        fail "the program did not load App from the installed tree"
    class=$(xprop -id "$window" WM_CLASS)
    [[ $class == *"\"$wm_class\""* ]] || fail "WM_CLASS $class is not the entry's $wm_class"
    # The shell is up once the header's divider line is drawn, 57 px down the 1440x900 window
    # that stands in the middle of the screen: App's views found every QML module they import.
    shell_drawn() {
        import -window root -silent "$work/screen.png" 2>/dev/null &&
            [[ $(convert "$work/screen.png" -format '%[pixel:p{780,106}]' info:) != \
               $(convert "$work/screen.png" -format '%[pixel:p{780,100}]' info:) ]]
    }
    wait_for 300 shell_drawn || fail "the program's shell was not drawn"
    mkdir -p "$build_dir/screenshots"
    cp "$work/screen.png" "$build_dir/screenshots/package_started_from_its_desktop_entry.png"
    ! grep -E 'is not installed|module .* not found' "$work/program.log" ||
        fail "a QML module is missing"
fi
kill -TERM "$program_pid" 2>/dev/null
if wait_for 100 ended; then
    wait "$program_pid"
    status=$?
    program_pid=
    [[ $status == 0 ]] || fail "the program ended with status $status"
else
    fail "the program did not end within 10 s of SIGTERM"
fi
if ((failures > 0)); then
    echo "--- program output" >&2
    cat "$work/program.log" >&2
    exit 1
fi
echo "all checks passed"
