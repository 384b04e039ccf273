#!/usr/bin/env bash
# project_tree.sh ROOT [CHECKOUTS] [BIG]: builds the tree scan_projects is measured on: CHECKOUTS
# (200) idle git checkouts, each with three node_modules folders of 200 small files (600 in all);
# the first BIG (20) also hold a 60 MB file so they become candidates; every tenth has a linked
# worktree under .worktrees. Everything git or the scanners date is set 60 days back.
set -euo pipefail
root=${1:?usage: project_tree.sh ROOT [CHECKOUTS] [BIG]}
checkouts=${2:-200}
big=${3:-20}
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
export GIT_AUTHOR_NAME=bench GIT_AUTHOR_EMAIL=bench@example.invalid
export GIT_COMMITTER_NAME=bench GIT_COMMITTER_EMAIL=bench@example.invalid
old="$(date -d "60 days ago" +%s) +0000"
export GIT_AUTHOR_DATE="$old" GIT_COMMITTER_DATE="$old"

mkdir -p "$root"
template=$(mktemp -d)
trap 'rm -rf "$template"' EXIT
for f in $(seq 1 200); do echo "module.exports = $f;" > "$template/m$f.js"; done

for i in $(seq -w 1 "$checkouts"); do
    repo="$root/p$i"
    git init -q -b main "$repo"
    printf 'node_modules/\n.worktrees/\n' > "$repo/.gitignore"
    mkdir -p "$repo/src" "$repo/packages/a" "$repo/packages/b"
    echo "export {};" > "$repo/src/index.js"
    for p in "$repo" "$repo/packages/a" "$repo/packages/b"; do
        echo '{}' > "$p/package.json"
        cp -r "$template" "$p/node_modules"
    done
    git -C "$repo" add -A
    git -C "$repo" commit -q -m first
    if ((10#$i <= big)); then fallocate -l 60M "$repo/node_modules/blob.bin"; fi
    if ((10#$i % 10 == 0)); then git -C "$repo" worktree add -q -b "feature" "$repo/.worktrees/feature"; fi
done
find "$root" \( -path '*/.git/HEAD' -o -path '*/.git/logs/HEAD' -o -path '*/.git/worktrees/*/HEAD' \
    -o -path '*/.git/worktrees/*/logs/HEAD' -o -name node_modules \) -exec touch -h -d "60 days ago" {} +
echo "built $checkouts checkouts under $root"
