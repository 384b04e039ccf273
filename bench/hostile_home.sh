#!/usr/bin/env bash
# hostile_home.sh HOME [COMMAND...]: fills HOME (made when missing) with leftovers whose work exists
# nowhere else, and runs COMMAND (say build/bench/scan HOME) while a file deep in a cache is held
# open. Under HOME/Projects, worktrees of "app" (all idle and merged unless said):
# - wt-clean: nothing of its own (safe);
# - wt-hidden: an edit to a file git was told not to look at (skip-worktree);
# - wt-left: a commit left behind on no branch, and wt-aside: one kept only by a refs/worktree ref;
# - wt-outer: a linked worktree with uncommitted work in its ignored .claude/worktrees/x;
# - wt-scratch: a repository with an unpushed commit in its ignored notes/experiment;
# - wt-sub: a checked-out submodule; wt-words: three ignored files;
# - HOME/Documents/wt-docs and a worktree outside HOME (HOME.outside/wt-tmp);
# and checkouts: shop (60 MB of node_modules holding the repository node_modules/mypatch), rusty
# (target holding target/dep/.git), shop2 (node_modules with "/" bind-mounted inside, only in a
# mount namespace of its own: run this under `unshare -m --propagation private`), 13 checkouts
# whose .git/HEAD is a FIFO; HOME/.ollama/models/manifests 10,000 folders deep; HOME/.cache a link
# to a folder outside HOME holding a 150 MB pip cache; HOME/Library/Caches/deepcache holding a
# 150 MB file and one held open forty 255-byte folders down. And, each with its verdict:
# - features: 70 MB of the owner's data in an ignored DerivedData, which no Linux tool makes: no
#   build-folder row;
# - hello: a 60 MB binary in target/debug/deps, hard-linked as target/debug/hello, as cargo does:
#   safe, "1× target. Comes back on the next install or build; unused for 30 days.", counted once
#   and freed with the folder;
# - Codex releases 0.45.0 and 0.46.0 (current), with HOME/.local/bin/codex-stable a link into
#   0.45.0: "Codex 0.45.0" stays (blocked), "Still provides terminal commands: codex-stable."
set -euo pipefail
home=${1:?usage: hostile_home.sh HOME [COMMAND...]}
shift
mkdir -p "$home"
home=$(cd "$home" && pwd)
outside="$home.outside"
mkdir -p "$outside"
old=$(date -d '30 days ago' +%Y%m%d%H%M)

export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=dev GIT_AUTHOR_EMAIL=dev@example.com \
    GIT_COMMITTER_NAME=dev GIT_COMMITTER_EMAIL=dev@example.com
g() { git -C "$@"; }
commit() { g "$1" add -A && g "$1" commit -qm "${2:-work}" --allow-empty; }
# Makes a checkout look idle for a month: its HEAD's dates and its build folders'.
age() { find "$@" -maxdepth 0 -exec touch -h -t "$old" {} +; }
idle() {
    local dir
    dir=$(g "$1" rev-parse --absolute-git-dir)
    age "$dir/HEAD" "$dir/logs/HEAD"
}
big() { mkdir -p "$(dirname "$1")" && fallocate -l "$2" "$1"; }

projects="$home/Projects"
mkdir -p "$projects/app"
app="$projects/app"
g "$app" init -q -b main
printf 'node_modules/\n.claude/\nnotes/\n*.swp\n.idea/\n.vscode/\n' >"$app/.gitignore"
echo "port=80" >"$app/config.txt"
commit "$app" first

worktree() { g "$app" worktree add -q -b "$2" "$1"; }
worktree "$projects/wt-clean" clean
worktree "$projects/wt-hidden" hidden
g "$projects/wt-hidden" update-index --skip-worktree config.txt
echo "port=8080" >"$projects/wt-hidden/config.txt"
worktree "$projects/wt-left" left
g "$projects/wt-left" checkout -q --detach
echo lost >"$projects/wt-left/lost.txt"
commit "$projects/wt-left" "left behind"
g "$projects/wt-left" checkout -q left 2>/dev/null
worktree "$projects/wt-aside" aside
g "$projects/wt-aside" checkout -q --detach
echo aside >"$projects/wt-aside/aside.txt"
commit "$projects/wt-aside" "kept aside"
g "$projects/wt-aside" update-ref refs/worktree/aside HEAD
g "$projects/wt-aside" checkout -q aside 2>/dev/null
g "$projects/wt-aside" reflog expire --expire=now HEAD
worktree "$projects/wt-outer" outer
worktree "$projects/wt-outer/.claude/worktrees/x" x
echo "only here" >"$projects/wt-outer/.claude/worktrees/x/work.txt"
worktree "$projects/wt-scratch" scratch
mkdir -p "$projects/wt-scratch/notes/experiment"
g "$projects/wt-scratch/notes/experiment" init -q
echo idea >"$projects/wt-scratch/notes/experiment/idea.txt"
commit "$projects/wt-scratch/notes/experiment" unpushed
worktree "$projects/wt-words" words
touch "$projects/wt-words/.README.md.swp"
mkdir -p "$projects/wt-words/.idea" "$projects/wt-words/.vscode"
echo x >"$projects/wt-words/.idea/workspace.xml"
echo x >"$projects/wt-words/.vscode/settings.json"
mkdir -p "$home/lib"
g "$home/lib" init -q -b main
echo "int a;" >"$home/lib/lib.c"
commit "$home/lib" lib
worktree "$projects/wt-sub" sub
g "$projects/wt-sub" -c protocol.file.allow=always submodule add -q "$home/lib" lib
commit "$projects/wt-sub" lib
g "$app" merge -q --ff-only sub
g "$projects/wt-sub" -c protocol.file.allow=always submodule update -q --init
worktree "$home/Documents/wt-docs" docs
mkdir -p "$home/Documents/wt-docs/build"
echo notes >"$home/Documents/wt-docs/build/thesis-notes.txt"
worktree "$outside/wt-tmp" tmp
for wt in "$projects"/wt-* "$projects/wt-outer/.claude/worktrees/x" "$home/Documents/wt-docs" "$outside/wt-tmp"; do
    idle "$wt"
done
idle "$app"

checkout() {
    mkdir -p "$projects/$1"
    g "$projects/$1" init -q -b main
    printf '%s\n' "$2" >"$projects/$1/.gitignore"
    echo '{}' >"$projects/$1/package.json"
    touch "$projects/$1/Cargo.toml"
    commit "$projects/$1" first
}
checkout shop 'node_modules/'
big "$projects/shop/node_modules/big.bin" 60000000
mkdir -p "$projects/shop/node_modules/mypatch"
g "$projects/shop/node_modules/mypatch" init -q
echo patched >"$projects/shop/node_modules/mypatch/index.js"
commit "$projects/shop/node_modules/mypatch" "my fix"
checkout rusty 'target/'
big "$projects/rusty/target/debug/app" 60000000
mkdir -p "$projects/rusty/target/dep"
g "$projects/rusty/target/dep" init -q
commit "$projects/rusty/target/dep" dep
checkout shop2 'node_modules/'
big "$projects/shop2/node_modules/big.bin" 60000000
mkdir -p "$projects/shop2/node_modules/rootbind"
for i in $(seq 1 13); do
    checkout "fifo$i" 'node_modules/'
    big "$projects/fifo$i/node_modules/big.bin" 60000000
    rm "$projects/fifo$i/.git/HEAD"
    mkfifo "$projects/fifo$i/.git/HEAD"
    age "$projects/fifo$i/.git/HEAD" "$projects/fifo$i/.git/logs/HEAD" "$projects/fifo$i/node_modules"
done
checkout features '/DerivedData/'
big "$projects/features/DerivedData/features.npy" 70000000
checkout hello 'target/'
big "$projects/hello/target/debug/deps/hello-1f2e3d4c" 60000000
ln "$projects/hello/target/debug/deps/hello-1f2e3d4c" "$projects/hello/target/debug/hello"
for c in shop rusty shop2 features hello; do
    idle "$projects/$c"
    age "$projects/$c/node_modules" "$projects/$c/target" "$projects/$c/DerivedData" 2>/dev/null || true
done

daemon="$home/.codex/packages/app-server-daemon"
for v in 0.45.0 0.46.0; do
    big "$daemon/releases/$v-x86_64-unknown-linux-musl/codex" 20000000
done
ln -s releases/0.46.0-x86_64-unknown-linux-musl "$daemon/current"
mkdir -p "$home/.local/bin"
ln -s "$daemon/releases/0.45.0-x86_64-unknown-linux-musl/codex" "$home/.local/bin/codex-stable"

manifests="$home/.ollama/models/manifests/registry.ollama.ai/library"
mkdir -p "$manifests/deep" "$home/.ollama/models/blobs"
python3 - "$manifests/deep" <<'EOF'
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
for _ in range(10000):
    os.mkdir("d", dir_fd=fd)
    fd, old = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd), fd
    os.close(old)
EOF

mkdir -p "$outside/cache"
big "$outside/cache/pip/wheels.bin" 150000000
age "$outside/cache/pip"
rm -rf "$home/.cache"
ln -s "$outside/cache" "$home/.cache"
big "$home/Library/Caches/deepcache/index.bin" 150000000
age "$home/Library/Caches/deepcache"

# Holds a file open forty 255-byte folders below the cache until told to stop.
held=$(mktemp -u)
mkfifo "$held"
python3 - "$home/Library/Caches/deepcache" "$held" <<'EOF' &
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
name = "d" * 255
for _ in range(40):
    try:
        os.mkdir(name, dir_fd=fd)
    except FileExistsError:
        pass
    fd = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
f = os.open("held.bin", os.O_CREAT | os.O_RDWR, 0o600, dir_fd=fd)
open(sys.argv[2]).read()
EOF
holder=$!
sleep 1
age "$home/Library/Caches/deepcache"

mounted=""
if [ "$(readlink /proc/self/ns/mnt)" != "$(readlink /proc/1/ns/mnt)" ]; then
    mount --rbind / "$projects/shop2/node_modules/rootbind" && mounted=1
else
    echo "not in a mount namespace of its own: shop2 gets no mount inside" >&2
fi
finish() {
    [ -n "$mounted" ] && umount -R "$projects/shop2/node_modules/rootbind"
    echo >"$held" || true
    wait "$holder" 2>/dev/null || true
    rm -f "$held"
}
trap finish EXIT
if [ $# -gt 0 ]; then "$@"; fi
