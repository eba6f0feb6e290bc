#!/bin/sh
# Measures every figure of the performance table in one run, for one build of the library
# and its benchmarks, or for two side by side (say before and after a change):
#   the generated 200-module application as whole processes (bench/app/run.sh): the ratio
#   to the plain application, the cost per module at exit, and 256 processes of 2 runs
#   each ending together;
#   the end of run of 1,000 programs x 10,000 items against pread/pwrite of the same bytes
#   and the registration of 10,000 and 20,000 programs against std::unordered_map
#   inserts of the same keys (collector_bench);
#   indexing a 50 MB ini file against std::getline, and one look-up among 10,000
#   sections (ini_bench).
# Usage: run_table.sh BUILD-DIRECTORY WORK-DIRECTORY [OTHER-BUILD-DIRECTORY]
# Each build directory must be configured with -DQB_BUILD_BENCHMARKS=ON and built. RUNS
# (default 21) and PROCESSES (default 256) tune the application part, REPETITIONS (default
# 5) the benchmarks, whose medians are shown.
set -eu
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD-DIRECTORY WORK-DIRECTORY [OTHER-BUILD-DIRECTORY]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
other=
[ $# -ge 3 ] && other=$(cd "$3" && pwd)

echo "==== Application ($build)${other:+ and other ($other)}"
if [ -n "$other" ]; then
  OTHER_LIBRARY="$other/lib/libquilbrane.so" sh "$here/app/run.sh" "$build/lib/libquilbrane.so" \
    "$work/app" "${RUNS:-21}" "${PROCESSES:-256}"
else
  sh "$here/app/run.sh" "$build/lib/libquilbrane.so" "$work/app" "${RUNS:-21}" "${PROCESSES:-256}"
fi

# Median times in milliseconds of a benchmark's console output (its aggregates of
# REPETITIONS repetitions), one "name value [us_per_lookup]" line each.
figures() {
  awk '$1 ~ /^BM_.*_median$/ && ($3 == "ms" || $3 == "us" || $3 == "ns") {
    v = $2; if ($3 == "us") v /= 1000; if ($3 == "ns") v /= 1000000
    name = $1; sub(/_median$/, "", name); sub(/\/real_time$/, "", name)
    sub(/\/iterations:[0-9]+$/, "", name)
    line = $0; per = ""
    if (match(line, /us_per_lookup=[0-9.]+/)) per = substr(line, RSTART + 14, RLENGTH - 14)
    print name, v, per }'
}

benchmarks() {  # benchmarks BUILD LABEL
  echo "==== Benchmarks: $2 ($1)"
  repeat="--benchmark_repetitions=${REPETITIONS:-5} --benchmark_report_aggregates_only=true"
  (cd "$work" && "$1/bin/collector_bench" $repeat \
    --benchmark_filter='EndOfRun|Pread|RegisterDistinct|UnorderedMap' 2>/dev/null) | figures \
    >"$work/$2.collector"
  (cd "$work" && "$1/bin/ini_bench" $repeat --benchmark_filter='IndexFile|BM_Lookups|Getline' \
    2>/dev/null) | figures >"$work/$2.ini"
  cat "$work/$2.collector" "$work/$2.ini" | awk '
    { t[$1] = $2; per[$1] = $3 }
    END {
      printf "end of run, bit map: %.2f ms, %.2fx pread/pwrite\n", t["BM_EndOfRunAccumulating/1"], t["BM_EndOfRunAccumulating/1"] / t["BM_PreadPwriteBaseline/1"]
      printf "end of run, counts:  %.2f ms, %.2fx pread/pwrite\n", t["BM_EndOfRunAccumulating/2"], t["BM_EndOfRunAccumulating/2"] / t["BM_PreadPwriteBaseline/2"]
      for (n = 10000; n <= 20000; n += 10000) {
        r = t["BM_RegisterDistinctPrograms/" n]; m = t["BM_UnorderedMapInserts/" n]
        printf "registration of %d: %.2f ms, %.1fx unordered_map inserts\n", n, r, r / m
      }
      printf "ini index of 50 MB: %.1f ms, %.2fx std::getline\n", t["BM_IndexFile"], t["BM_IndexFile"] / t["BM_GetlineBaseline"]
      printf "ini look-up among 10,000 sections: %s us\n", per["BM_Lookups"]
    }'
}
benchmarks "$build" this
if [ -n "$other" ]; then benchmarks "$other" other; fi
exit 0
