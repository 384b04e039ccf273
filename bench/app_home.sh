#!/usr/bin/env bash
# app_home.sh MAKE_LOGS HOME LOGS_MB CHECKOUTS BIG: fills HOME (made when missing) as the home of a
# developer who uses the coding agents and leaves things behind, for the application to start on:
# - LOGS_MB of agent session logs written by MAKE_LOGS, and a Claude Code session of the last few
#   minutes, so that the default pace (15 minutes) has something to forecast from;
# - CHECKOUTS idle git checkouts under HOME/Developer, the first BIG of them holding build folders
#   worth cleaning (project_tree.sh);
# - a 110 MB cache of some program under HOME/.cache/render-cache;
# - a fake `claude` in HOME/.local/bin that reports a session limit at 42% resetting in two hours
#   and a weekly limit at 63% resetting in three days (both in UTC).
set -euo pipefail
make_logs=${1:?usage: app_home.sh MAKE_LOGS HOME LOGS_MB CHECKOUTS BIG}
home=${2:?usage: app_home.sh MAKE_LOGS HOME LOGS_MB CHECKOUTS BIG}
logs_mb=${3:?usage: app_home.sh MAKE_LOGS HOME LOGS_MB CHECKOUTS BIG}
checkouts=${4:?usage: app_home.sh MAKE_LOGS HOME LOGS_MB CHECKOUTS BIG}
big=${5:?usage: app_home.sh MAKE_LOGS HOME LOGS_MB CHECKOUTS BIG}
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$home"
"$make_logs" "$home" "$logs_mb" >/dev/null

session="$home/.claude/projects/-home-dev-site/5b0e6f9e-2c1d-4d7a-9a43-0c5e1f2a7b61.jsonl"
mkdir -p "$(dirname "$session")"
for ago in 240 150 60; do
    at=$(date -u -d "@$(($(date +%s) - ago))" +%Y-%m-%dT%H:%M:%S.000Z)
    printf '{"type":"assistant","message":{"id":"msg_recent%s","type":"message","role":"assistant",' "$ago"
    printf '"model":"claude-sonnet-4-5-20250929","content":[{"type":"text","text":"done"}],'
    printf '"usage":{"input_tokens":3000,"cache_read_input_tokens":400000,"output_tokens":20000}},'
    printf '"requestId":"req_recent%s","timestamp":"%s"}\n' "$ago" "$at"
done >"$session"

"$here/project_tree.sh" "$home/Developer" "$checkouts" "$big" >/dev/null

mkdir -p "$home/.cache/render-cache"
fallocate -l 110M "$home/.cache/render-cache/frames.bin"

mkdir -p "$home/.local/bin"
cat >"$home/.local/bin/claude" <<'EOF'
#!/bin/sh
# A stand-in for Claude Code: its usage report, and its version.
for arg in "$@"; do
  if [ "$arg" = /usage ]; then
    session=$(date -u -d '+2 hours' '+%-I:%M%P')
    week=$(date -u -d '+3 days' '+%b %-d at %-I:%M%P')
    printf '{"type":"result","result":"Current session: 42%% used · resets %s (UTC)\\nCurrent week (all models): 63%% used · resets %s (UTC)\\n"}\n' "$session" "$week"
    exit 0
  fi
done
echo "2.0.0 (Claude Code)"
EOF
chmod +x "$home/.local/bin/claude"
