#!/bin/sh
# Writes a day's transactions for the sample ledger application: COUNT lines (default
# 120000) of deposits, withdrawals and transfers between six accounts, with one line in
# two hundred rejected by the checks, so that every branch of the application runs.
# The same COUNT always gives the same file.
# Usage: make_ledger_data.sh [COUNT] > FILE
set -eu
count=${1:-120000}
awk -v count="$count" 'BEGIN {
  seed = 12345
  for (i = 1; i <= count; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648
    pick = int(seed / 65536) % 200
    from = 100001 + int(seed / 256) % 6
    to = 100001 + int(seed / 4096) % 6
    amount = 100 + int(seed / 1024) % 90000
    if (i <= 6) {
      # The accounts open with a large deposit.
      printf "D%06d      %09d%-38s\n", 100000 + i, 500000000, "opening deposit"
    } else if (pick == 0) {
      printf "X%06d      %09d%-38s\n", from, amount, "unknown type"
    } else if (pick < 90) {
      printf "D%06d      %09d%-38s\n", from, amount * 2, "deposit"
    } else if (pick < 160) {
      printf "W%06d      %09d%-38s\n", from, amount, "withdrawal"
    } else {
      if (to == from) to = (to == 100006 ? 100001 : to + 1)
      printf "T%06d%06d%09d%-38s\n", from, to, amount, "transfer"
    }
  }
}'
