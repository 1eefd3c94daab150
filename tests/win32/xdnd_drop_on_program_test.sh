#!/usr/bin/env bash
# A real drag from another X program (the Linux build's Qt drag source)
# onto 画板1 of quorlin.exe under Wine, which turns the X drag-and-drop
# protocol into an OLE drop with a CF_HDROP file list. The picture's name
# is Chinese, so the path must survive as UTF-16 all the way to the file.
# Usage: xdnd_drop_on_program_test.sh WINE_RUN QUORLIN_EXE XDND_DRAG_SOURCE
set -euo pipefail
wine_run=$1
program=$2
drag_source=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x "$drag_source" ]; then
  echo "SKIP: no drag source at $drag_source (build the Linux program first)"
  exit 77
fi
export WINEPREFIX="$(cd "$(dirname "$wine_run")" && pwd)/wine-prefix-x11"
export QUORLIN_WINE_RUN=$wine_run
# The drop test runs its own X server; Wine's processes of this prefix
# must not outlive it.
wineserver=$(command -v /usr/lib/wine/wineserver || command -v wineserver)
trap '"$wineserver" -k 2>/dev/null || true' EXIT
bash "$here/../qt/xdnd_drop_test.sh" "$drag_source" "$here/xdnd_target_wine_quorlin.sh" "$program"
