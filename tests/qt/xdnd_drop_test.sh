#!/usr/bin/env bash
# A real desktop drag on its own X server: another program (the drag source)
# drags a picture file whose name is Chinese onto the drop panel through the
# X drag-and-drop protocol (XDND), with the pointer moved by XTEST as a user
# would. The receiving program is started from another folder and must
# save what it received beside its program file.
#
# The receiving side is an adapter script that defines three functions:
#   target_start PROGRAM FOLDER   start PROGRAM with FOLDER as working
#                                 directory; set target_x, target_y to the
#                                 point over the drop panel
#   target_finish                 wait until the drop has been handled and
#                                 whatever saves it has run
#   target_check FILE FOLDER      succeed when FOLDER (the program's own)
#                                 holds what dropping FILE must produce
# xdnd_target_stand_in.sh is the adapter for the stand-in program.
#
# With "shift" as a fourth argument, Shift is held through the drag, which
# asks for a move; the drag source must still learn that the file was only
# copied (a file manager told "move" may delete the original).
#
# Usage: xdnd_drop_test.sh SOURCE_PROGRAM TARGET_ADAPTER TARGET_PROGRAM [shift]
set -euo pipefail
source_program=$1
target_adapter=$2
target_program=$3
hold_shift=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11/x11_session.sh"

work=$(mktemp -d)
cleanup_work() {
  local status=$?
  x11_cleanup
  # The programs' own output tells why a drag went wrong.
  if [ "$status" -ne 0 ]; then tail -n 20 "$work"/*.out 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup_work EXIT

# wait_line FILE PATTERN: prints the first line of FILE matching PATTERN,
# waiting up to 10 s.
wait_line() {
  local line
  for _ in $(seq 200); do
    line=$(grep -m 1 -- "$2" "$1" 2>/dev/null) && { echo "$line"; return 0; }
    sleep 0.05
  done
  echo "no line matching '$2' in $1:" >&2
  cat "$1" >&2 || true
  return 1
}

# The program runs from a copy in a folder of its own, started from another.
mkdir "$work/program" "$work/elsewhere"
cp "$target_program" "$work/program/"
program_copy="$work/program/$(basename "$target_program")"

# A 20 x 10 red 24-bit BMP under a name that is not ASCII.
picture="$work/场景 图片.bmp"
/usr/bin/python3 - "$picture" <<'PY'
import struct, sys
w, h = 20, 10
stride = (w * 3 + 3) & ~3
pixels = (bytes([0, 0, 250]) * w + bytes(stride - w * 3)) * h
header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], 'wb').write(header + info + pixels)
PY

source "$target_adapter"
target_start "$program_copy" "$work/elsewhere"
echo "drop point $target_x,$target_y"

"$source_program" "$picture" >"$work/source.out" 2>&1 &
x11_pids+=($!)
line=$(wait_line "$work/source.out" '^source ')
read -r _ sx sy sw sh <<<"$line"
from_x=$((sx + sw / 2))
from_y=$((sy + sh / 2))
echo "drag from $from_x,$from_y"

# Press on the source, move over to the panel in small steps (each motion
# is an XdndPosition the panel answers), linger, release.
xdotool mousemove --sync "$from_x" "$from_y"
sleep 0.3
if [ "$hold_shift" = shift ]; then xdotool keydown shift; fi
xdotool mousedown 1
sleep 0.3
for step in $(seq 1 20); do
  xdotool mousemove $((from_x + (target_x - from_x) * step / 20)) $((from_y + (target_y - from_y) * step / 20))
  sleep 0.05
done
for wiggle in 1 2 1 0; do
  xdotool mousemove $((target_x + wiggle)) "$target_y"
  sleep 0.1
done
xdotool mouseup 1
if [ "$hold_shift" = shift ]; then xdotool keyup shift; fi

wait_line "$work/source.out" '^drag-result '
if [ "$hold_shift" = shift ]; then
  # The target's XdndFinished message: accepted, and a copy; a move would
  # let a file manager delete the file.
  finished=$(wait_line "$work/source.out" '^drag-finished ')
  if [ "$finished" != "drag-finished 1 XdndActionCopy" ]; then
    echo "the drag source was told '$finished', not a copy" >&2
    exit 1
  fi
fi
target_finish
target_check "$picture" "$work/program"
echo "the dropped file arrived through XDND"
