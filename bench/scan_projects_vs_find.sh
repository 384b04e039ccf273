#!/usr/bin/env bash
# scan_projects_vs_find.sh ROOT [RUNS]: times build/bench/scan_projects and the find/du one-liner
# a developer would use to list and size the same folders, alternately, on a warm tree; prints
# every run and the medians.
set -euo pipefail
root=${1:?usage: scan_projects_vs_find.sh ROOT [RUNS]}
runs=${2:-7}
bench=$(dirname "$0")/../build/bench/scan_projects

seconds() { local s; s=$(date +%s.%N); "$@" > /dev/null; echo "$(date +%s.%N) - $s" | bc; }
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

"$bench" "$root" | tail -1
find "$root" -name node_modules -type d -prune -exec du -s {} + > /dev/null  # warm the cache
ours=() theirs=()
for _ in $(seq 1 "$runs"); do
    ours+=("$(seconds "$bench" "$root")")
    theirs+=("$(seconds find "$root" -name node_modules -type d -prune -exec du -s {} +)")
done
echo "scan_projects: ${ours[*]}"
echo "find + du:     ${theirs[*]}"
echo "median scan_projects=$(printf '%s\n' "${ours[@]}" | median) find_du=$(printf '%s\n' "${theirs[@]}" | median)"
