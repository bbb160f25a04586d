#!/usr/bin/env bash
# Soak run (minutes long; a benchmark, not a test): renders program-like material offline through
# the built bundle in every model mode at 2x, every section engaged, and prints each mode's
# per-minute figures and summary: processing time per block (flat means no denormal slow-down),
# the output's level and DC drift, and the count of non-finite samples (must be 0).
#
#   benchmarks/soak.sh [MINUTES] [RESULTS-DIR]      MINUTES defaults to 30
#   VELDMERE_HOST=path/to/veldmere-host   (default: build/veldmere-host)
#   SOAK_JOBS=N                           modes run N at a time (default 1: timings undisturbed)
set -euo pipefail

minutes=${1:-30}
results=${2:-soak-results}
host=${VELDMERE_HOST:-build/veldmere-host}
jobs=${SOAK_JOBS:-1}

engaged=(--set tubeBypass=0 --set transBypass=0 --set clipBypass=0 --set hysteresisBypass=0
         --set expansionBypass=0 --set lowShelfBypass=0 --set highShelfBypass=0
         --set hysteresisBloom=3 --set lowShelfGain=1.5 --set highShelfGain=-1 --set tubeDrive=60)

mkdir -p "$results"
for mode in 0 1 2 3 4 5 6; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    "$host" soak --minutes "$minutes" --rate 48000 --block 512 --set oversample=1 --set modelMode=$mode \
        "${engaged[@]}" > "$results/mode$mode.txt" 2>&1 &
done
wait

status=0
for mode in 0 1 2 3 4 5 6; do
    echo "mode $mode: $(grep '^summary' "$results/mode$mode.txt" || echo 'no summary')"
    grep -q 'non-finite 0$' "$results/mode$mode.txt" || status=1
done
exit $status
