#!/usr/bin/env bash
# The real quorlin.exe under Wine: right-clicking 画板4 opens the export
# menu, its entry opens the system's save dialog, and the name typed there
# receives the composite of the two start pictures at the start subject's
# own size as a PNG; the box after it says where it went.
# Usage: program_export_test.sh WINE_RUN QUORLIN_EXE SUBJECT_PICTURE
set -euo pipefail
source "$(dirname "$0")/wine_x11_session.sh" "$1"
program=$2
subject=$3
source "$(dirname "$0")/program_driver.sh"

program_start "$program"
mkdir -p "$work/exports"
# 画板4 sits at (368, 8), 112 x 104.
xdotool mousemove --sync $((client_x + 368 + 56)) $((client_y + 8 + 52)) click 3
sleep 1
xdotool key Down Return
dialog=$(x11_wait_window 导出原尺寸合成图)
sleep 1
# The name box has the focus, with the proposed name selected.
xdotool windowfocus --sync "$dialog" key ctrl+a
xdotool type --delay 20 "Z:${work//\//\\}\\exports\\result"
xdotool key Return
answer_box 岚舟老师提醒您
wait_file "$work/exports/result.png"
[ "$(head -c 8 "$work/exports/result.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
  { echo "result.png is no PNG"; exit 1; }
size=$(identify -format '%wx%h' "$work/exports/result.png")
expected=$(identify -format '%wx%h' "$subject")
[ "$size" = "$expected" ] || { echo "exported at $size, not the subject's $expected"; exit 1; }
echo "the menu, the dialog and the box export $size"
program_escape
[ "$program_status" -eq 0 ] || { echo "exit status $program_status"; exit 1; }
