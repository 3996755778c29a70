#!/bin/sh
# A hook for bench_media_peers (--hook bench/media/perf_hook.sh): records where every thread of
# the program under measure spends its time during the measured window, with call graphs, into
# $PERF_MEDIA_FOLDER/<name>.data (default /tmp). Read it with
#   perf report -i <name>.data --no-children --sort dso,sym
# Arguments: the program's pid, its name and turn, the window's seconds.
pid=$1
name=$2
seconds=$3
folder=${PERF_MEDIA_FOLDER:-/tmp}
exec perf record -F "${PERF_MEDIA_FREQUENCY:-499}" --call-graph dwarf,16384 -p "$pid" \
  -o "$folder/$name.data" -- sleep "$seconds" > "$folder/$name.perf.log" 2>&1
