#!/bin/bash
# The qbcobc benchmark, run by hand: two workloads (the CPU-bound QBBCPU and the sample
# ledger application over a generated day of transactions) built with plain cobc, with
# qbcobc in each marker mode and through GnuCOBOL's own coverage route (gcc --coverage),
# each run as a whole process in turn with the plain build, and the compile times of
# qbcobc against cobc. Prints one table per workload: median wall and user seconds and
# the median of the per-pair ratios to the plain build.
#
# Usage: bench/qbcobc/run.sh [BUILD-DIRECTORY]   (default: build)
# Environment: RUNS (pairs per variant, default 7), ITERATIONS (QBBCPU's loop, default
# 2000000), TRANSACTIONS (ledger lines, default 1000000), COBC_FLAGS (extra cobc options
# for every build, e.g. -O2), WORK (scratch folder, default BUILD/bench-qbcobc).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(mkdir -p "${1:-$root/build}" && cd "${1:-$root/build}" && pwd)
runs=${RUNS:-7}
iterations=${ITERATIONS:-2000000}
transactions=${TRANSACTIONS:-1000000}
read -r -a cobc_flags <<< "${COBC_FLAGS:-}"
work=${WORK:-$build/bench-qbcobc}

command -v cobc >/dev/null || { echo "run.sh: cobc not found" >&2; exit 1; }
command -v gcov >/dev/null || { echo "run.sh: gcov not found" >&2; exit 1; }

# ---- Build the library and qbcobc ------------------------------------------------------
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target quilbrane >/dev/null
qbcobc=$build/bin/qbcobc
if cmake --build "$build" --target qbcobc >/dev/null 2>&1 && [ -x "$qbcobc" ]; then
  modes=(counts hits)
else
  echo "run.sh: qbcobc is not built; only plain cobc and the coverage route are measured" >&2
  modes=()
fi
library=$build/lib/libquilbrane.so

rm -rf "$work"
mkdir -p "$work/src"

# ---- Sources and data ------------------------------------------------------------------
"$here/unmarked_ledger.sh" "$work/src"
cp "$here/QBBCPU.cob" "$work/src/"
"$here/make_ledger_data.sh" "$transactions" > "$work/transactions.txt"
printf '[QUILBRANE]\nRESULT results.qbr ACCUMULATE\n' > "$work/bench.ini"

# ---- Builds ----------------------------------------------------------------------------
# compile VARIANT COMPILER OPTION...: both workloads into $work/VARIANT.
ledger_modules=(LGCHECK LGPOST LGAUDIT LGREPORT)
compile() {
  local variant=$1
  shift
  local dir=$work/$variant
  mkdir -p "$dir"
  (
    cd "$dir"
    "$@" "${cobc_flags[@]}" -x -o qbbcpu "$work/src/QBBCPU.cob"
    "$@" "${cobc_flags[@]}" -x -I "$work/src" -o ledger "$work/src/LEDGER.cob"
    for module in "${ledger_modules[@]}"; do
      "$@" "${cobc_flags[@]}" -m -I "$work/src" -o "$module.so" "$work/src/$module.cob"
    done
  )
}
gcov_route=(cobc -save-temps -fgen-c-line-directives -A --coverage -Q --coverage)
compile plain cobc
compile gcov "${gcov_route[@]}"
built=()
for mode in "${modes[@]}"; do
  if compile "$mode" "$qbcobc" "--qb-mode=$mode" 2>"$work/$mode.err"; then
    built+=("$mode")
  else
    echo "run.sh: qbcobc --qb-mode=$mode failed; left out (see $work/$mode.err)" >&2
  fi
done
modes=("${built[@]}")

# ---- Timing ----------------------------------------------------------------------------
# A workload's command for a variant, run in the variant's folder; the qbcobc builds with
# the library loaded, the others without it.
run_once() {
  local variant=$1 workload=$2
  local dir=$work/$variant
  local -a environment=(env -u COB_PRE_LOAD -u QUILBRANE COB_LIBRARY_PATH="$dir")
  case $variant in
    plain | gcov) ;;
    *) environment+=(COB_PRE_LOAD="$library" QUILBRANE="$work/bench.ini") ;;
  esac
  if [ "$workload" = cpu ]; then
    (cd "$dir" && "${environment[@]}" ./qbbcpu "$iterations" >/dev/null 2>&1) || true
  else
    # The ledger ends with 4 when it refused or rejected transactions.
    (cd "$dir" && "${environment[@]}" ./ledger "$work/transactions.txt" >/dev/null 2>&1) || true
  fi
}

# seconds COMMAND...: prints "wall user" of one run, in seconds.
seconds() {
  local TIMEFORMAT='%3R %3U'
  { time "$@" >/dev/null 2>&1; } 2>&1
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# pairs WORKLOAD VARIANT: RUNS pairs of (plain, variant) after one warm-up of each; prints
# the medians of the variant's wall and user seconds and of the per-pair wall ratios.
pairs() {
  local workload=$1 variant=$2
  local base_wall base_user wall user
  local -a walls=() users=() ratios=() base_walls=()
  run_once plain "$workload"
  run_once "$variant" "$workload"
  for ((i = 0; i < runs; i++)); do
    read -r base_wall base_user < <(seconds run_once plain "$workload")
    read -r wall user < <(seconds run_once "$variant" "$workload")
    base_walls+=("$base_wall")
    walls+=("$wall")
    users+=("$user")
    ratios+=("$(awk -v a="$wall" -v b="$base_wall" 'BEGIN { printf "%.4f", a / b }')")
  done
  printf '%s %s %s %s\n' \
    "$(printf '%s\n' "${walls[@]}" | median)" "$(printf '%s\n' "${users[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)" "$(printf '%s\n' "${base_walls[@]}" | median)"
}

for workload in cpu ledger; do
  echo
  if [ "$workload" = cpu ]; then
    echo "QBBCPU, $iterations iterations; $runs pairs with the plain build per row"
  else
    echo "ledger, $transactions transactions; $runs pairs with the plain build per row"
  fi
  printf '%-22s %10s %10s %14s\n' variant "wall s" "user s" "ratio (wall)"
  for variant in "${modes[@]}" gcov; do
    read -r wall user ratio base < <(pairs "$workload" "$variant")
    case $variant in
      gcov) label="gcov route" ;;
      *) label="qbcobc $variant" ;;
    esac
    printf '%-22s %10s %10s %14s   (plain %s s)\n' "$label" "$wall" "$user" "$ratio" "$base"
  done
done

# ---- Compile time ----------------------------------------------------------------------
# Every source of both workloads compiled once, by cobc and by qbcobc in turn.
compile_all() {
  local dir=$work/compile-$1
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  (
    cd "$dir"
    "$@" -x -o qbbcpu "$work/src/QBBCPU.cob"
    "$@" -x -I "$work/src" -o ledger "$work/src/LEDGER.cob"
    for module in "${ledger_modules[@]}"; do
      "$@" -m -I "$work/src" -o "$module.so" "$work/src/$module.cob"
    done
  ) >/dev/null 2>&1
}
if [ ${#modes[@]} -gt 0 ]; then
  echo
  echo "Compile time of the six sources; $runs pairs with cobc per row"
  printf '%-22s %10s %14s\n' compiler "wall s" "ratio (wall)"
  compile_all warm-plain cobc "${cobc_flags[@]}"
  for mode in "${modes[@]}"; do
    compile_all warm-qb "$qbcobc" "--qb-mode=$mode" "${cobc_flags[@]}"
    declare -a cw=() qw=() cr=()
    for ((i = 0; i < runs; i++)); do
      read -r c _ < <(seconds compile_all plain cobc "${cobc_flags[@]}")
      read -r q _ < <(seconds compile_all qb "$qbcobc" "--qb-mode=$mode" "${cobc_flags[@]}")
      cw+=("$c")
      qw+=("$q")
      cr+=("$(awk -v a="$q" -v b="$c" 'BEGIN { printf "%.4f", a / b }')")
    done
    printf '%-22s %10s %14s   (cobc %s s)\n' "qbcobc --qb-mode=$mode" \
      "$(printf '%s\n' "${qw[@]}" | median)" "$(printf '%s\n' "${cr[@]}" | median)" \
      "$(printf '%s\n' "${cw[@]}" | median)"
  done
fi
