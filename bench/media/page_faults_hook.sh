#!/bin/sh
# A dial hook for bench_media_peers (--dial-hook bench/media/page_faults_hook.sh): records the
# page faults of the program under measure, with call graphs, from its first call until its last
# is up (interrupted then), into $PERF_MEDIA_FOLDER/<name>.faults.data (default /tmp). A page
# first touched is a page the process's resident memory grows by, and the call graph says whose
# allocation touched it. Pages the allocator gave back and takes again fault again, so the count
# holds that churn too (mimalloc gives freed pages back soon); compare programs, not totals:
#   perf report -i <name>.faults.data --no-children --sort dso,sym
# Arguments: the program's pid, its name and turn.
folder=${PERF_MEDIA_FOLDER:-/tmp}
exec perf record -e page-faults -c 1 --call-graph dwarf,16384 -p "$1" \
  -o "$folder/$2.faults.data" > "$folder/$2.faults.log" 2>&1
