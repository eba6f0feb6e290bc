#!/bin/sh
# Processes under Wine ending their runs into one results file at once: 2, then 16 hosts
# each record one run of two programs, wait until all have started, and end together. The
# exclusive open, the byte-0 lock and the retries must let every run in: the file then
# holds exactly one run per process, every call, and every count.
. "$(dirname "$0")/wine_host.sh"
module PROGA.dll
module PROGB.dll
ini "$work/qb.ini" '[QUILBRANE]' 'RESULT shared.qbr ACCUMULATE' 'ECHOLOG NO'
cd "$work"
export QUILBRANE="$(winname "$work/qb.ini")"
for n in 2 16; do
  rm -f shared.qbr go
  i=0
  while [ $i -lt $n ]; do
    host prog 0 "$(winname "$work/PROGA.dll")" 2 4 enter 0 hit 0 1 hit 0 4 3 \
      prog 1 "$(winname "$work/PROGB.dll")" 2 2 enter 1 enter 1 hit 1 2 \
      waitfor go >"out.$i" 2>&1 &
    i=$((i + 1))
  done
  # Every host has loaded and registered its programs once its process exists for a while;
  # then they all end at once.
  sleep 3
  touch go
  wait
  # Runs, then per entry (newest registration first): calls (little-endian) and the four counts of PROGA's blocks or
  # the two of PROGB's.
  got=$(od -An -v -tu1 shared.qbr | tr -s ' \n' '  ' | awk '{
    b[0] = 0; for (i = 1; i <= NF; i++) b[i - 1] = $i
    line = b[18] * 256 + b[19]
    at = 22
    while (at + 315 <= NF) {
      size = b[at + 8] * 16777216 + b[at + 9] * 65536 + b[at + 10] * 256 + b[at + 11]
      line = line " calls " (b[at + 20] + b[at + 21] * 256) " counts"
      for (c = 0; c < size / 3; c++)
        line = line " " (b[at + 315 + 3 * c] * 65536 + b[at + 316 + 3 * c] * 256 + b[at + 317 + 3 * c])
      at += 315 + size
    }
    print line }')
  want="$n calls $((2 * n)) counts 0 $n calls $n counts $n 0 0 $((3 * n))"
  [ "$got" = "$want" ] || fail "$n processes: got '$got', want '$want'; $(cat out.*)"
  echo "$n processes: $got"
done
echo "concurrency: passed"
