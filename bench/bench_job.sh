#!/bin/bash
# Whole-job benchmark: builds the release tool, generates the captures
# 10^6 x 4, 10^6 x 8 and 10^7 x 2 (once, into WORKDIR), and times `optcomb FILE`
# side by side with `wc -l FILE`, alternating runs.  Prints the medians, the
# ratio of the minima to wc -l's minimum (the figure to quote: medians on a
# shared machine swing by a third), the median ratio, MB/s and the peak
# resident memory of optcomb (/usr/bin/time) against its bound.
# Beside them, the system's share of the same job (bench/io_floor.cpp: the two
# reading passes, the arrays touched, the result file replaced, no number
# read or written) as a time and as a ratio to wc -l: the part of the ratio
# that no parsing, computing or formatting code can take away.
# Then the wide captures (2000 lines of 400 channels, 10^4 lines of 100): the
# minimum time and, where strace is installed, the write calls of one run.
# Where Debian's python3-pandas is installed, the same files also go through
# bench/pandas_job.py (what a user would script instead) for comparison.
# Usage: bench/bench_job.sh [WORKDIR] [RUNS]      (WORKDIR needs ~2 GB)
# OPTCOMB_TOOL=PATH times that binary instead of the one built here (to set
# an older build beside a newer one).
# THREADS="1 2 4 8" (the default) gives the thread counts (OPTCOMB_THREADS)
# to time, each in the same alternation: a row each, the "threads" column;
# the wide captures also show the speed-up over the first count.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/optcomb_bench}
runs=${2:-7}
build="$root/build/bench"
cmake --preset bench >/dev/null
cmake --build --preset bench --target optcomb optcomb_gen_capture optcomb_io_floor >/dev/null
tool=${OPTCOMB_TOOL:-$build/optcomb}
gen="$build/bench/optcomb_gen_capture"
floor="$build/bench/optcomb_io_floor"
mkdir -p "$work"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimum() { sort -g | head -n 1; }
seconds() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null 2>&1 || true; t1=$(date +%s%N); awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", (b - a) / 1e9 }'; }

threads=(${THREADS:-1 2 4 8})
pandas=no
/usr/bin/python3 -c 'import pandas' 2>/dev/null && pandas=yes
printf '%-12s %7s %8s %9s %7s %7s %6s %9s %9s %8s %6s' capture threads "wc -l s" "optcomb s" "min x" "med x" "MB/s" "peak MiB" "bound MiB" "system s" "sys x"
[ $pandas = yes ] && printf ' %10s %10s' "savetxt x" "join x"
printf '\n'

for size in 1000000:4 1000000:8 10000000:2; do
    n=${size%:*}; m=${size#*:}
    f="$work/capture_${n}_${m}.txt"
    [ -f "$f" ] || "$gen" "$n" "$m" "$f"
    (cd "$work" && "$tool" "$(basename "$f")" >/dev/null)   # warm-up, page cache
    result="${f%.txt}_out.txt"
    floor_args=("$f" "$n" "$m" "${f%.txt}_floor.txt" "$(stat -c %s "$result")")
    "$floor" "${floor_args[@]}" >/dev/null
    wc_times=(); floor_times=()
    declare -A tool_times=()
    for ((r = 0; r < runs; ++r)); do
        wc_times+=("$(seconds wc -l "$f")")
        for t in "${threads[@]}"; do
            tool_times[$t]+="$(cd "$work" && OPTCOMB_THREADS=$t seconds "$tool" "$(basename "$f")") "
        done
        floor_times+=("$(seconds "$floor" "${floor_args[@]}")")
    done
    floor_med=$(printf '%s\n' "${floor_times[@]}" | median)
    wc_med=$(printf '%s\n' "${wc_times[@]}" | median)
    wc_min=$(printf '%s\n' "${wc_times[@]}" | minimum)
    size=$(stat -c %s "$f")
    # 16 N (time stamps, combined signal) + 8 N M (samples) + the first line + 32 MiB
    # (+ 8 MiB a thread beyond the first)
    for t in "${threads[@]}"; do
        tool_med=$(printf '%s\n' ${tool_times[$t]} | median)
        tool_min=$(printf '%s\n' ${tool_times[$t]} | minimum)
        peak_kib=$(cd "$work" && OPTCOMB_THREADS=$t /usr/bin/time -f %M "$tool" "$(basename "$f")" 2>&1 >/dev/null | tail -n 1)
        bound=$(( (16 * n + 8 * n * m + 1024) / 1048576 + 32 + 8 * (t - 1) ))
        awk -v c="${n}x${m}" -v th="$t" -v w="$wc_med" -v t="$tool_med" -v wm="$wc_min" -v tm="$tool_min" -v s="$size" \
            -v p="$peak_kib" -v b="$bound" -v f="$floor_med" \
            'BEGIN { printf "%-12s %7d %8.3f %9.3f %7.1f %7.1f %6.0f %9.0f %9d %8.3f %6.1f", c, th, w, t, tm / wm, t / w, s / 1048576 / t, p / 1024, b, f, f / w }'
        if [ $pandas = yes ] && [ "$t" = "${threads[0]}" ]; then
            for writer in savetxt join; do
                pt=()
                for ((r = 0; r < (runs + 1) / 2; ++r)); do
                    pt+=("$(cd "$work" && seconds /usr/bin/python3 "$root/bench/pandas_job.py" "$(basename "$f")" $writer)")
                done
                awk -v p="$(printf '%s\n' "${pt[@]}" | median)" -v t="$tool_med" 'BEGIN { printf " %10.1f", p / t }'
            done
        fi
        printf '\n'
    done
    unset tool_times
done

# Wide captures: the report of many channels, and the covariance and inverse
# of a large M.
printf '\n%-12s %7s %9s %9s %9s %12s\n' "wide" threads "min s" "med s" "x first" "write calls"
for size in 2000:400 10000:100; do
    n=${size%:*}; m=${size#*:}
    f="$work/wide_${n}_${m}.txt"
    [ -f "$f" ] || "$gen" "$n" "$m" "$f"
    (cd "$work" && "$tool" "$(basename "$f")" >/dev/null)
    declare -A times=()
    for ((r = 0; r < runs; ++r)); do
        for t in "${threads[@]}"; do
            times[$t]+="$(cd "$work" && OPTCOMB_THREADS=$t seconds "$tool" "$(basename "$f")") "
        done
    done
    first_min=$(printf '%s\n' ${times[${threads[0]}]} | minimum)
    for t in "${threads[@]}"; do
        calls=-
        if command -v strace >/dev/null; then
            (cd "$work" && OPTCOMB_THREADS=$t strace -f -c -e trace=write -o "$work/strace.txt" "$tool" "$(basename "$f")" >/dev/null 2>&1) || true
            calls=$(awk '$NF == "write" { print $4 }' "$work/strace.txt")
            calls=${calls:--}
        fi
        t_min=$(printf '%s\n' ${times[$t]} | minimum)
        printf '%-12s %7d %9.3f %9.3f %9.2f %12s\n' "${n}x${m}" "$t" "$t_min" \
            "$(printf '%s\n' ${times[$t]} | median)" "$(awk -v a="$first_min" -v b="$t_min" 'BEGIN { print a / b }')" "$calls"
    done
    unset times
done
