#!/bin/bash
# Recording benchmark: generates SigMF recordings of 10^7 x 4 instants
# (cf32_le, 320 MB, and ci16_le, 160 MB; once, into WORKDIR) and times, in
# alternating runs, `cat NAME.sigmf-data > /dev/null` (the floor: the data
# read once from the page cache) and `optcomb NAME.sigmf-meta`; prints the
# minima, the ratio of the minima ("min x") and optcomb's peak resident
# memory (/usr/bin/time).  With PREP=1 it also times the detour through text,
# `optcomb-prep NAME.sigmf-meta -o NAME.txt` then `optcomb NAME.txt`, in
# fewer runs (it takes about a minute), and the ratio to the direct run.
# Usage: bench/bench_recording.sh [WORKDIR] [RUNS]   (WORKDIR needs ~6 GB with PREP=1)
# OPTCOMB_TOOL=PATH times that binary instead of the one built here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/optcomb_bench}
runs=${2:-7}
build="$root/build/bench"
cmake --preset bench >/dev/null
cmake --build --preset bench --target optcomb optcomb_gen_recording >/dev/null
tool=${OPTCOMB_TOOL:-$build/optcomb}
gen="$build/bench/optcomb_gen_recording"
mkdir -p "$work"

minimum() { sort -g | head -n 1; }
seconds() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null 2>&1 || true; t1=$(date +%s%N); awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", (b - a) / 1e9 }'; }
cat_data() { cat "$1" >/dev/null; }

printf '%-22s %8s %10s %7s %9s' recording "cat s" "optcomb s" "min x" "peak MiB"
[ "${PREP:-0}" = 1 ] && printf ' %12s %8s' "prep+text s" "faster x"
printf '\n'
for type in cf32_le ci16_le; do
    base="$work/recording_10000000_4_$type"
    [ -f "$base.sigmf-meta" ] || "$gen" 10000000 4 "$type" "$base"
    name=$(basename "$base")
    (cd "$work" && "$tool" "$name.sigmf-meta" >/dev/null)   # warm-up, page cache
    cat_times=(); tool_times=()
    for ((r = 0; r < runs; ++r)); do
        cat_times+=("$(seconds cat_data "$base.sigmf-data")")
        tool_times+=("$(cd "$work" && seconds "$tool" "$name.sigmf-meta")")
    done
    cat_min=$(printf '%s\n' "${cat_times[@]}" | minimum)
    tool_min=$(printf '%s\n' "${tool_times[@]}" | minimum)
    peak_kib=$(cd "$work" && /usr/bin/time -f %M "$tool" "$name.sigmf-meta" 2>&1 >/dev/null | tail -n 1)
    awk -v c="10^7x4 $type" -v w="$cat_min" -v t="$tool_min" -v p="$peak_kib" \
        'BEGIN { printf "%-22s %8.3f %10.3f %7.1f %9.1f", c, w, t, t / w, p / 1024 }'
    if [ "${PREP:-0}" = 1 ]; then
        prep_times=()
        for ((r = 0; r < (runs + 2) / 3; ++r)); do
            prep_times+=("$(cd "$work" && seconds sh -c "/usr/bin/python3 '$root/companions/optcomb-prep' '$name.sigmf-meta' -o '$name.txt' && '$tool' '$name.txt'")")
        done
        prep_min=$(printf '%s\n' "${prep_times[@]}" | minimum)
        awk -v p="$prep_min" -v t="$tool_min" 'BEGIN { printf " %12.2f %8.1f", p, p / t }'
        rm -f "$work/$name.txt" "$work/${name}_out.txt"
    fi
    printf '\n'
done
