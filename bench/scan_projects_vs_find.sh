#!/usr/bin/env bash
# scan_projects_vs_find.sh ROOT [RUNS]: times build/bench/scan_projects against the find/du one-liner
# a developer would use to list and size the same folders, with hyperfine -N on a warm tree, and
# prints the mean wall time and processor time (user + system, children included) of both side by
# side.
set -euo pipefail
root=${1:?usage: scan_projects_vs_find.sh ROOT [RUNS]}
runs=${2:-10}
bench=$(dirname "$0")/../build/bench/scan_projects
command -v hyperfine >/dev/null || { echo "scan_projects_vs_find.sh: needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }

"$bench" "$root" | tail -1
csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
hyperfine -N -w 3 -r "$runs" --export-csv "$csv" \
    -n scan_projects "$bench $root" \
    -n find_du "find $root -name node_modules -type d -prune -exec du -s {} +" >/dev/null
awk -F, 'NR > 1 { wall[$1] = $2; cpu[$1] = $5 + $6 }
    END {
        printf "%-14s %9s %9s\n", "", "wall s", "cpu s"
        split("scan_projects find_du", names, " ")
        for (i = 1; i <= 2; i++) printf "%-14s %9.3f %9.3f\n", names[i], wall[names[i]], cpu[names[i]]
        printf "ratio          %9.2f %9.2f\n", wall["scan_projects"] / wall["find_du"], cpu["scan_projects"] / cpu["find_du"]
    }' "$csv"
