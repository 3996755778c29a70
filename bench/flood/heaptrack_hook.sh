#!/bin/sh
# A hook for bench_flood (VINTOR_BENCH_FLOOD_HOOK): attaches heaptrack to the program before the
# first round and detaches it once the program has rested after it, so that what the round left
# live on the heap can be read by caller:
#
#   VINTOR_BENCH_FLOOD_HOOK=$PWD/bench/flood/heaptrack_hook.sh HEAPTRACK_FLOOD_DIR=/tmp/ht \
#     tests/support/run-isolated.sh tests/support/with-keyring.sh build/bin/bench_flood --rounds 1
#   heaptrack_print -f /tmp/ht/flood.zst --print-leaks -M /tmp/ht/flood.massif
#
# The program must be built with VINTOR_MIMALLOC=OFF: heaptrack's injection ends a program that
# allocates with mimalloc. Only allocations made after the attach are seen; the times of the moments (seconds since the
# epoch) are in moments.txt, to place them on the massif output's time line.
set -eu
moment=$1
pid=$2
dir=${HEAPTRACK_FLOOD_DIR:-/tmp/heaptrack-flood}
mkdir -p "$dir"
echo "$moment $(date +%s.%N)" >> "$dir/moments.txt"
# glibc's own figures (the program built with VINTOR_MIMALLOC=OFF), written to the program's
# log: the bytes its arenas hold from the system against those in use.
malloc_stats() {
    gdb --batch-silent -n -iex="set auto-solib-add off" -p "$pid" \
        --eval-command="sharedlibrary libc.so" --eval-command="call (void) malloc_stats()" \
        --eval-command="detach"
}
# HEAPTRACK_FLOOD_PROFILE=0: glibc's figures alone, at every moment of both rounds.
[ "${HEAPTRACK_FLOOD_PROFILE:-1}" = 0 ] && moment=stats-$moment
case $moment in
before-1)
    malloc_stats
    heaptrack -o "$dir/flood" -p "$pid" > "$dir/heaptrack.log" 2>&1 &
    echo $! > "$dir/heaptrack.pid"
    # Attached once gdb has injected the library and let the program go.
    while ! grep -q "injection finished" "$dir/heaptrack.log"; do
        kill -0 "$(cat "$dir/heaptrack.pid")" 2> /dev/null || exit 1
        sleep 0.2
    done
    echo "attached $(date +%s.%N)" >> "$dir/moments.txt"
    ;;
rested-1)
    tracker=$(cat "$dir/heaptrack.pid")
    # What heaptrack itself does on its way out: once the library stops writing, the recording
    # ends and heaptrack's own script returns.
    gdb --batch-silent -n -iex="set auto-solib-add off" -p "$pid" \
        --eval-command="sharedlibrary libheaptrack_inject" \
        --eval-command="call (void) heaptrack_stop()" --eval-command="detach"
    while kill -0 "$tracker" 2> /dev/null; do sleep 0.2; done
    echo "detached $(date +%s.%N)" >> "$dir/moments.txt"
    malloc_stats
    ;;
stats-rested-*)
    malloc_stats
    # HEAPTRACK_FLOOD_TRIM=1: what glibc gives back when asked, as resident memory after it.
    if [ "${HEAPTRACK_FLOOD_TRIM:-0}" = 1 ]; then
        gdb --batch-silent -n -iex="set auto-solib-add off" -p "$pid" \
            --eval-command="sharedlibrary libc.so" --eval-command="call (int) malloc_trim(0)" \
            --eval-command="detach"
        echo "trimmed $(grep VmRSS "/proc/$pid/status")" >> "$dir/moments.txt"
        malloc_stats
    fi
    ;;
*) malloc_stats ;;
esac
