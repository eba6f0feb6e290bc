#!/bin/sh
# The generated application (200 modules of 50 paragraphs, each called once by a main
# program) built with cobc and run as whole processes, side by side:
#   plain     the modules as written;
#   recorded  the modules with the recorder's entry code and counts, the library preloaded,
#             ACCUMULATE on, the results file present;
#   gcov      the modules as written through the compiler's own coverage route
#             (cobc -fgen-c-line-directives -A --coverage -Q --coverage), .gcda present.
# Prints, for each: the median wall time of RUNS interleaved runs and its ratio to plain,
# the median time from the call of exit to the end of the process (through a preloaded
# clock, exit_clock.c) and the cost per module at exit beyond plain's; then PROCESSES
# recorded processes of two runs each started together against one results file, and how
# many of their runs the results file lacks. With OTHER_LIBRARY set (another build of the
# library, say the one before a change), a fourth variant "other" records the same modules
# with it, in a directory and results file of its own, and the concurrent processes run
# with it too, after those of LIBRARY.
# Usage: [OTHER_LIBRARY=PATH] run.sh LIBRARY WORK-DIRECTORY [RUNS [PROCESSES]]
set -eu
if [ $# -lt 2 ]; then
  echo "usage: $0 LIBRARY WORK-DIRECTORY [RUNS [PROCESSES]]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
copybooks=$(cd "$here/../../examples/copybook" && pwd)
library=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$2
runs=${3:-21}
processes=${4:-256}
modules=200
paragraphs=50
jobs=${JOBS:-6}
other_library=
if [ -n "${OTHER_LIBRARY:-}" ]; then
  other_library=$(cd "$(dirname "$OTHER_LIBRARY")" && pwd)/$(basename "$OTHER_LIBRARY")
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)

# ---- Sources and builds ----------------------------------------------------------------
if [ ! -f "$work/built" ]; then
  rm -rf "$work/src" "$work/plain" "$work/recorded" "$work/gcov"
  sh "$here/generate.sh" "$work/src" "$modules" "$paragraphs"
  mkdir -p "$work/plain/bin" "$work/recorded/bin" "$work/gcov/bin"
  gcov_flags="-fgen-c-line-directives -A --coverage -Q --coverage"
  (cd "$work/src/plain" && ls *.cob) | sed 's/\.cob$//' | xargs -P "$jobs" -I{} sh -c "
    cobc -m -o '$work/plain/bin/{}.so' '$work/src/plain/{}.cob' &&
    cobc -m -I '$copybooks' -o '$work/recorded/bin/{}.so' '$work/src/recorded/{}.cob' &&
    cd '$work/gcov/bin' && cobc -m $gcov_flags -o '{}.so' '$work/src/plain/{}.cob'"
  cobc -x -o "$work/plain/bin/mainapp" "$work/src/MAINAPP.cob"
  cp "$work/plain/bin/mainapp" "$work/recorded/bin/mainapp"
  (cd "$work/gcov/bin" && cobc -x $gcov_flags -o mainapp "$work/src/MAINAPP.cob")
  printf '[QUILBRANE]\nRESULT app.qbr ACCUMULATE\n' >"$work/recorded/quilbrane.ini"
  cc -shared -fPIC -O2 -o "$work/exit_clock.so" "$here/exit_clock.c" -ldl
  touch "$work/built"
fi
mkdir -p "$work/other"
[ -e "$work/other/bin" ] || ln -s "$work/recorded/bin" "$work/other/bin"
cp "$work/recorded/quilbrane.ini" "$work/other/"

run_variant() {  # run_variant VARIANT [DIRECTORY]: one run, output discarded
  dir=${2:-$work/$1}
  case $1 in
    recorded | other)
      lib=$library
      [ "$1" = other ] && lib=$other_library
      (cd "$dir" && COB_PRE_LOAD="$lib" COB_LIBRARY_PATH="$dir/bin" \
        QUILBRANE="$dir/quilbrane.ini" ./bin/mainapp >/dev/null 2>&1) ;;
    *)
      (cd "$dir" && COB_LIBRARY_PATH="$dir/bin" ./bin/mainapp >/dev/null 2>&1) ;;
  esac
}

now_us() { echo $(($(date +%s%N) / 1000)); }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

variants="plain recorded gcov"
[ -n "$other_library" ] && variants="$variants other"
rm -f "$work"/*.times "$work"/*.exit "$work"/*/app.qbr
for v in $variants; do run_variant "$v"; done  # results file and .gcda files present

# ---- Whole processes, interleaved --------------------------------------------------------
i=0
while [ "$i" -lt "$runs" ]; do
  for v in $variants; do
    start=$(now_us)
    run_variant "$v"
    echo $(($(now_us) - start)) >>"$work/$v.times"
  done
  i=$((i + 1))
done

# ---- From exit to the end of the process -------------------------------------------------
i=0
while [ "$i" -lt "$runs" ]; do
  for v in $variants; do
    EXIT_CLOCK_FILE="$work/$v.exit" LD_PRELOAD="$work/exit_clock.so" run_variant "$v"
  done
  i=$((i + 1))
done

plain_wall=$(median <"$work/plain.times")
plain_exit=$(median <"$work/plain.exit")
echo "application: $modules modules x $paragraphs paragraphs, $runs runs each, medians"
printf '%-10s %12s %8s %14s %22s\n' variant wall_us ratio exit_us exit_us_per_module
for v in $variants; do
  wall=$(median <"$work/$v.times")
  exit_us=$(median <"$work/$v.exit")
  awk -v v="$v" -v w="$wall" -v pw="$plain_wall" -v e="$exit_us" -v pe="$plain_exit" \
    -v m="$modules" 'BEGIN { printf "%-10s %12d %7.2fx %14d %22.1f\n", v, w, w / pw, e, (e - pe) / m }'
done

# ---- Many recorded processes ending together ---------------------------------------------
concurrent() {  # concurrent LABEL LIBRARY
  dir=$work/concurrent-$1
  rm -rf "$dir"
  mkdir -p "$dir"
  ln -s "$work/recorded/bin" "$dir/bin"
  cp "$work/recorded/quilbrane.ini" "$dir/"
  (cd "$dir" && COB_PRE_LOAD="$2" COB_LIBRARY_PATH="$dir/bin" QUILBRANE="$dir/quilbrane.ini" \
    ./bin/mainapp >/dev/null 2>&1)
  runs_before=$(od -An -tu1 -j18 -N2 "$dir/app.qbr" | awk '{ print $1 * 256 + $2 }')
  start=$(now_us)
  p=0
  while [ "$p" -lt "$processes" ]; do
    (
      status=0
      for r in 1 2; do
        (cd "$dir" && COB_PRE_LOAD="$2" COB_LIBRARY_PATH="$dir/bin" \
          QUILBRANE="$dir/quilbrane.ini" ./bin/mainapp >/dev/null 2>>"$dir/errors.$p") ||
          status=$((status + 1))
      done
      echo "$status" >"$dir/failed.$p"
    ) &
    p=$((p + 1))
  done
  wait
  took=$(($(now_us) - start))
  runs_after=$(od -An -tu1 -j18 -N2 "$dir/app.qbr" | awk '{ print $1 * 256 + $2 }')
  failed=$(cat "$dir"/failed.* | awk '{ s += $1 } END { print s + 0 }')
  expected=$((processes * 2))
  echo "concurrent ($1): $processes processes x 2 runs in $((took / 1000)) ms:" \
    "$((runs_after - runs_before)) of $expected runs recorded," \
    "$((expected - runs_after + runs_before)) lost, $failed ended with a non-zero status"
}
if [ "$processes" -gt 0 ]; then
  concurrent recorded "$library"
  if [ -n "$other_library" ]; then concurrent other "$other_library"; fi
fi
exit 0
