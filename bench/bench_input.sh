#!/bin/sh
# Input benchmark: builds the input bench, generates captures of 10^6 x 4,
# 10^6 x 8 and 10^7 x 2 lines and channels, and 10^6 x 4 with CR LF (once,
# into WORKDIR), and times both passes beside `wc -l` in RUNS alternating
# runs.  Prints the minima (the figures to quote: single runs on a shared
# machine swing by a third), the record reading alone in ns a line, and the
# passes' ratios to wc -l.
# Usage: bench/bench_input.sh [WORKDIR] [RUNS]   (WORKDIR needs ~1 GB)
# OPTCOMB_INPUT_BENCH=PATH times that bench instead of the one built here;
# OPTCOMB_INPUT_BENCH_B=PATH times a second one in the same alternation (an
# older build beside a newer one).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/optcomb_bench_input}
runs=${2:-7}
build="$root/build/bench"
cmake --preset bench >/dev/null
cmake --build --preset bench --target optcomb_input_bench optcomb_gen_capture >/dev/null
bench_a=${OPTCOMB_INPUT_BENCH:-$build/bench/optcomb_input_bench}
bench_b=${OPTCOMB_INPUT_BENCH_B:-}
mkdir -p "$work"

seconds() {
  t0=$(date +%s%N); "$@" >/dev/null 2>&1 || true; t1=$(date +%s%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", (b - a) / 1e9 }'
}
# The count, read and records figures of one run of an input bench.
passes() {
  "$1" "$2" | awk '{ for (i = 1; i <= NF; ++i) { if ($i == "count") c = $(i + 1); if ($i == "read") r = $(i + 1)
                                                 if ($i == "records") q = $(i + 1) } }
                   END { print c, r, q }'
}

printf '%-17s %-6s %8s %8s %8s %11s %8s %8s\n' capture bench "wc -l s" "count s" "read s" "records ns" "count x" "read x"
for capture in 1000000:4: 1000000:8: 10000000:2: 1000000:4:crlf; do
  n=${capture%%:*}; rest=${capture#*:}; m=${rest%%:*}; ends=${rest#*:}
  f="$work/capture_${n}_${m}${ends:+_$ends}.txt"
  [ -f "$f" ] || "$build/bench/optcomb_gen_capture" "$n" "$m" "$f" $ends
  cat "$f" >/dev/null   # both tools then read from the page cache
  : >"$work/wc.times"; : >"$work/a.times"; : >"$work/b.times"
  r=0
  while [ $r -lt "$runs" ]; do
    seconds wc -l "$f" >>"$work/wc.times"
    passes "$bench_a" "$f" >>"$work/a.times"
    [ -n "$bench_b" ] && passes "$bench_b" "$f" >>"$work/b.times"
    r=$((r + 1))
  done
  wc_min=$(sort -g "$work/wc.times" | head -n 1)
  for which in a b; do
    [ -s "$work/$which.times" ] || continue
    awk -v c="${n}x${m}${ends:+ $ends}" -v b="$which" -v w="$wc_min" '
      NR == 1 || $1 < c_min { c_min = $1 } NR == 1 || $2 < r_min { r_min = $2 } NR == 1 || $3 < q_min { q_min = $3 }
      END { printf "%-17s %-6s %8.3f %8.3f %8.3f %11.1f %8.2f %8.2f\n", c, b, w, c_min, r_min, q_min, c_min / w, r_min / w }' \
      "$work/$which.times"
  done
done
rm -f "$work/wc.times" "$work/a.times" "$work/b.times"
