#!/usr/bin/env bash
# The install step after the run step: building the program's own target (all scripts/run builds)
# must make every file `cmake --install` takes from the build tree. Sets those files aside, builds
# that target, installs into a temporary prefix and checks what landed there, the desktop entry with
# desktop-file-validate. Files the build did not make again are put back.
# Usage: install_check.sh BUILD_DIR PROGRAM
set -uo pipefail
build=$1
program=$2

if ! command -v desktop-file-validate >/dev/null; then
  echo "install_check: desktop-file-validate is missing (Debian's desktop-file-utils; scripts/setup installs it)" >&2
  exit 1
fi

# Brings the program up to date first (nothing to do after a build), so that the build below,
# with the files set aside, makes those files alone, in a moment.
target=$(basename "$program")
if ! cmake --build "$build" --target "$target" >/dev/null 2>&1; then
  echo "install_check: building the program failed; build it first" >&2
  exit 1
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/brindlecap-install.XXXXXX") || exit 1
aside=()
restore() {
  local i
  for i in "${!aside[@]}"; do
    [ -e "${aside[$i]}" ] || mv "$dir/aside/$i" "${aside[$i]}"
  done
  rm -rf "$dir"
}
trap restore EXIT
trap 'exit 1' INT TERM

# Every file an install rule copies from the build tree, but the program: it is the target itself.
mapfile -t sources < <(grep -h 'file(INSTALL' -r --include=cmake_install.cmake "$build" |
  sed -n 's/.* FILES \(.*\))$/\1/p' | grep -o '"[^"]*"' | tr -d '"' | sort -u)
mkdir -p "$dir/aside"
for source in "${sources[@]}"; do
  case $source in "$build"/*) ;; *) continue ;; esac
  [ "$source" -ef "$program" ] && continue
  [ -e "$source" ] || continue
  mv "$source" "$dir/aside/${#aside[@]}" && aside+=("$source")
done
if [ ${#aside[@]} -eq 0 ]; then
  echo "install_check: no file of the install rules found in $build" >&2
  exit 1
fi

if ! cmake --build "$build" --target "$target" >"$dir/build.log" 2>&1; then
  cat "$dir/build.log" >&2
  echo "install_check: building the program failed" >&2
  exit 1
fi
prefix=$dir/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$dir/install.log" 2>&1; then
  cat "$dir/install.log" >&2
  echo "install_check: installing after building only the program failed" >&2
  exit 1
fi

entry=$prefix/share/applications/brindlecap.desktop
status=0
[ -x "$prefix/bin/brindlecap" ] || { echo "install_check: no program at $prefix/bin" >&2; status=1; }
[ -s "$prefix/share/icons/hicolor/scalable/apps/brindlecap.svg" ] ||
  { echo "install_check: no icon installed" >&2; status=1; }
if [ ! -f "$entry" ]; then
  echo "install_check: no desktop entry installed" >&2
  exit 1
fi
if ! desktop-file-validate "$entry"; then
  echo "install_check: the installed desktop entry is not valid" >&2
  status=1
fi
# The entry names the icon installed beside it.
grep -qx 'Icon=brindlecap' "$entry" || { echo "install_check: the entry names another icon" >&2; status=1; }
grep -q '^Exec=' "$entry" || { echo "install_check: the entry starts nothing" >&2; status=1; }
exit $status
