#!/bin/sh
# Input benchmark: builds a release binary, generates captures of 10^6 and
# 10^7 lines (M = 2 and M = 4) and times both passes beside `wc -l`.
# Usage: bench/bench_input.sh [WORKDIR]   (WORKDIR holds the captures, ~2.5 GB)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench-input"
work=${1:-/tmp/optcomb_bench_input}
mkdir -p "$work"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOPTCOMB_BUILD_BENCH=ON \
      -DBUILD_TESTING=OFF >/dev/null
ninja -C "$build" -j4 optcomb_input_bench optcomb_gen_capture >/dev/null

now() { date +%s.%N; }

for n in 1000000 10000000; do
  for m in 2 4; do
    f="$work/capture_${n}_${m}.txt"
    [ -f "$f" ] || "$build/bench/optcomb_gen_capture" "$n" "$m" "$f"
    cat "$f" >/dev/null   # both tools then read from the page cache
    t0=$(now); wc -l <"$f" >/dev/null; t1=$(now)
    out=$("$build/bench/optcomb_input_bench" "$f")
    echo "$out"
    echo "$out" | awk -v t0="$t0" -v t1="$t1" -v f="$f" '
      { for (i = 1; i <= NF; ++i) { if ($i ~ /^size=/) { split($i, a, "="); mb = a[2] }
                                    if ($i == "count") cs = $(i + 1); if ($i == "read") rs = $(i + 1) } }
      END { wc = t1 - t0; printf("  wc -l %.3f s (%.0f MB/s); count/wc %.2f, read/wc %.2f\n", wc, mb / wc, cs / wc, rs / wc) }'
  done
done
