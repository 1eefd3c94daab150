#!/usr/bin/env bash
# The real quorlin.exe under Wine, with real input: a double-click on 画板4
# opens the preview in a window of its own, Esc there closes only the
# preview, and the program still ends with 0 on Esc in its main window.
# Usage: program_preview_test.sh WINE_RUN QUORLIN_EXE
set -euo pipefail
source "$(dirname "$0")/wine_x11_session.sh" "$1"
program=$2
source "$(dirname "$0")/program_driver.sh"

program_start "$program"
# 画板4 sits at (368, 8), 112 x 104.
xdotool mousemove --sync $((client_x + 368 + 56)) $((client_y + 8 + 52)) click --repeat 2 --delay 80 1
preview=$(x11_wait_window 原尺寸预览)
[ "$preview" != "$window" ] || { echo "the preview is the main window"; exit 1; }
sleep 1
xdotool windowfocus --sync "$preview" key Escape
for _ in $(seq 100); do
  xdotool search --onlyvisible --name 原尺寸预览 >/dev/null 2>&1 || break
  sleep 0.05
done
if xdotool search --onlyvisible --name 原尺寸预览 >/dev/null 2>&1; then echo "Esc left the preview open"; exit 1; fi
kill -0 "$program_pid" 2>/dev/null || { echo "Esc in the preview ended the program"; exit 1; }
xdotool search --onlyvisible --name Quorlin >/dev/null || { echo "the main window went with the preview"; exit 1; }
echo "double-click opened the preview; Esc closed it alone"
program_escape
[ "$program_status" -eq 0 ] || { echo "exit status $program_status"; exit 1; }
