#!/bin/bash
# The performance table in one run: every workload built four ways (plain cobc, qbcobc
# hits, qbcobc counts, and the compiler's own gcov route) and timed as whole processes,
# the builds interleaved round by round (plain, hits, counts, gcov, plain, ...), so that
# a drift of the machine's speed touches every column alike. Rows:
#   ledger     the sample application over TRANSACTIONS generated transactions (about
#              three program entries each), its hand-placed markers taken out;
#   app        200 generated modules of 50 paragraphs, each called once, a results file
#              present (ACCUMULATE on);
#   app-nolib  the same instrumented modules with the library not loaded, QUILBRANE unset;
#   cpu        QBBMIX, a CPU-bound kernel (nested PERFORMs over a table, DISPLAY, COMP-3 and
#              COMP-5 arithmetic, a subprogram called in the loop);
#   compile    compile time of one program of 1,000 paragraphs with an IF each.
# Prints, per row and build, the median wall time and the median of the round-by-round
# ratios to plain. The qbcobc builds run with the library preloaded (except app-nolib),
# the gcov build with its .gcda files present.
# Usage: bench/table/run.sh [BUILD-DIRECTORY]   (default: build; built first)
# Environment: RUNS (rounds, default 7), TRANSACTIONS (default 1000000), ROUNDS (QBBMIX's
# loop, default 20000), WORK (scratch folder, default BUILD/bench-table).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(mkdir -p "${1:-$root/build}" && cd "${1:-$root/build}" && pwd)
runs=${RUNS:-7}
transactions=${TRANSACTIONS:-1000000}
rounds=${ROUNDS:-20000}
work=${WORK:-$build/bench-table}
jobs=${JOBS:-4}

command -v cobc >/dev/null || { echo "run.sh: cobc not found" >&2; exit 1; }
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target quilbrane qbcobc >/dev/null
qbcobc=$build/bin/qbcobc
library=$build/lib/libquilbrane.so
variants=(plain hits counts gcov)

rm -rf "$work"
mkdir -p "$work/src"

# ---- Sources ---------------------------------------------------------------------------
"$root/bench/qbcobc/unmarked_ledger.sh" "$work/src"
cp "$here/QBBMIX.cob" "$here/QBBMIXS.cob" "$work/src/"
"$root/bench/qbcobc/make_ledger_data.sh" "$transactions" > "$work/transactions.txt"
sh "$root/bench/app/generate.sh" "$work/app-src" 200 50
{
  printf '       IDENTIFICATION DIVISION.\n       PROGRAM-ID. BIGPROG.\n'
  printf '       DATA DIVISION.\n       WORKING-STORAGE SECTION.\n'
  printf '       01  WS-X PIC 9(9) VALUE 0.\n       PROCEDURE DIVISION.\n'
  printf '       MAIN-LINE.\n           PERFORM P0001 THRU P1000\n           STOP RUN.\n'
  for p in $(seq 1 1000); do
    printf '       P%04d.\n           IF WS-X > %d\n               ADD 1 TO WS-X\n' "$p" "$p"
    printf '           ELSE\n               ADD 2 TO WS-X\n           END-IF.\n'
  done
} > "$work/src/BIGPROG.cob"
printf '[QUILBRANE]\nRESULT results.qbr ACCUMULATE\n' > "$work/bench.ini"

# ---- Builds ----------------------------------------------------------------------------
compiler() {  # compiler VARIANT: the compiler command of a build
  case $1 in
    plain) echo cobc ;;
    hits | counts) echo "$qbcobc --qb-mode=$1" ;;
    gcov) echo "cobc -save-temps -fgen-c-line-directives -A --coverage -Q --coverage" ;;
  esac
}
for v in "${variants[@]}"; do
  dir=$work/$v
  mkdir -p "$dir/app"
  cc=$(compiler "$v")
  (
    cd "$dir"
    $cc -x -I "$work/src" -o ledger "$work/src/LEDGER.cob"
    for m in LGCHECK LGPOST LGAUDIT LGREPORT; do
      $cc -m -I "$work/src" -o "$m.so" "$work/src/$m.cob"
    done
    $cc -x -o qbbmix "$work/src/QBBMIX.cob"
    $cc -m -o QBBMIXS.so "$work/src/QBBMIXS.cob"
    cd app
    $cc -x -o mainapp "$work/app-src/MAINAPP.cob"
    ls "$work/app-src/plain" | sed 's/\.cob$//' |
      xargs -P "$jobs" -I{} $cc -m -o {}.so "$work/app-src/plain/{}.cob"
  ) >"$work/$v.build.log" 2>&1 || { echo "run.sh: the $v build failed, see $work/$v.build.log" >&2; exit 1; }
done

# ---- One run of a row in a build ---------------------------------------------------------
run_once() {  # run_once ROW VARIANT
  local row=$1 v=$2 dir=$work/$2
  local -a env_run=(env -u COB_PRE_LOAD -u QUILBRANE)
  case $v in
    hits | counts)
      [ "$row" = app-nolib ] || env_run+=(COB_PRE_LOAD="$library" QUILBRANE="$work/bench.ini") ;;
  esac
  case $row in
    ledger) (cd "$dir" && "${env_run[@]}" COB_LIBRARY_PATH="$dir" ./ledger "$work/transactions.txt") ;;
    app | app-nolib) (cd "$dir/app" && "${env_run[@]}" COB_LIBRARY_PATH="$dir/app" ./mainapp) ;;
    cpu) (cd "$dir" && "${env_run[@]}" COB_LIBRARY_PATH="$dir" ./qbbmix "$rounds") ;;
    compile)
      local cc
      cc=$(compiler "$v")
      mkdir -p "$dir/compile" && (cd "$dir/compile" && $cc -x -o bigprog "$work/src/BIGPROG.cob") ;;
  esac
}

row_variants() {  # the builds a row has
  case $1 in
    app-nolib) echo plain hits counts ;;
    compile) echo plain hits counts ;;
    *) echo "${variants[@]}" ;;
  esac
}

rows=(ledger app app-nolib cpu compile)
now_us() { echo $(($(date +%s%N) / 1000)); }
for row in "${rows[@]}"; do  # warm-up: results and .gcda files present, caches warm
  for v in $(row_variants "$row"); do run_once "$row" "$v" >/dev/null 2>&1 || true; done
done
for ((r = 0; r < runs; r++)); do
  for row in "${rows[@]}"; do
    for v in $(row_variants "$row"); do
      start=$(now_us)
      run_once "$row" "$v" >/dev/null 2>&1 || true  # the ledger ends with 4 on rejects
      echo $(($(now_us) - start)) >>"$work/$row.$v.times"
    done
  done
done

# ---- The table ---------------------------------------------------------------------------
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "rounds: $runs, builds interleaved; median wall time, and in brackets the median of"
echo "the round-by-round ratios to plain"
printf '| %-10s | %-18s | %-18s | %-18s | %-18s |\n' row plain hits counts "gcov route"
printf '|%s|%s|%s|%s|%s|\n' ------------ -------------------- -------------------- \
  -------------------- --------------------
for row in "${rows[@]}"; do
  line=$(printf '| %-10s |' "$row")
  for v in "${variants[@]}"; do
    if [ ! -f "$work/$row.$v.times" ]; then
      line+=$(printf ' %-18s |' -)
      continue
    fi
    ms=$(median <"$work/$row.$v.times" | awk '{ printf "%.1f ms", $1 / 1000 }')
    ratio=$(paste "$work/$row.$v.times" "$work/$row.plain.times" | awk '{ print $1 / $2 }' | median)
    line+=$(printf ' %-18s |' "$ms ($(printf '%.3f' "$ratio")x)")
  done
  echo "$line"
done

# ---- End of run against SQLite's durable rewrite of the same bytes -------------------------
bench=$build/bin/collector_bench
if [ -x "$bench" ]; then
  echo
  mkdir -p "$work/end-of-run"
  (cd "$work/end-of-run" && "$bench" --benchmark_filter='EndOfRunAccumulating/2|SqliteRewrite' \
    --benchmark_enable_random_interleaving=true --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true 2>/dev/null) |
    awk '$1 ~ /_median$/ { t[$1] = $2 }
      END {
        e = t["BM_EndOfRunAccumulating/2/real_time_median"]; s = t["BM_SqliteRewrite/real_time_median"]
        printf "end of run, counts, 1,000 x 10,000: %.1f ms", e
        if (s > 0) printf "; SQLite rewriting the same 30 MB durably: %.1f ms (%.2fx)", s, e / s
        printf "\n" }'
else
  echo "(configure $build with -DQB_BUILD_BENCHMARKS=ON for the end-of-run row)"
fi
