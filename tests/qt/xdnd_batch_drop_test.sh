#!/usr/bin/env bash
# A real desktop drag onto the batch window: another program drags three
# files (two photos and a text file) and a folder (two more photos, and a
# note that is no picture) onto `quorlin --batch`'s window through the X
# drag-and-drop protocol. Return starts the run ("开始" is the default
# button), the end box is closed, and the main pictures written beside
# the program must be those quorlin-cli makes of the same photos with the
# same preset, byte for byte; the text file fails in its row, the note in
# the folder is not taken at all.
#
# Usage: xdnd_batch_drop_test.sh DRAG_SOURCE QUORLIN QUORLIN_CLI
set -euo pipefail
source_program=$1
quorlin=$2
quorlin_cli=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11/x11_session.sh"

work=$(mktemp -d)
cleanup_work() {
  local status=$?
  x11_cleanup
  if [ "$status" -ne 0 ]; then tail -n 20 "$work"/*.out 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup_work EXIT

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

mkdir "$work/program" "$work/elsewhere" "$work/photos" "$work/photos/文件夹"
cp "$quorlin" "$work/program/"

# Green-screen photos as 24-bit BMPs: an uneven green backdrop and a
# reddish-brown product, each at its own place and size.
/usr/bin/python3 - "$work/photos" <<'PY'
import struct, sys
def photo(path, w, h, box):
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(h - 1, -1, -1):  # bottom row first
        row = bytearray()
        for x in range(w):
            l, t, r, b = box
            if l <= x < r and t <= y < b:
                row += bytes([40, 90, 160])
            else:
                shade = 200 - (abs(x - w // 2) + abs(y - h // 2)) * 40 // (w + h)
                row += bytes([30, shade, 40])
        rows.append(bytes(row) + bytes(stride - w * 3))
    pixels = b''.join(rows)
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    open(path, 'wb').write(header + info + pixels)
folder = sys.argv[1]
photo(folder + '/杯子.bmp', 240, 180, (80, 40, 160, 150))
photo(folder + '/b.bmp', 200, 200, (30, 50, 120, 170))
photo(folder + '/文件夹/d.bmp', 160, 120, (40, 20, 110, 100))
photo(folder + '/文件夹/e.bmp', 300, 160, (100, 30, 200, 130))
open(folder + '/说明.txt', 'w').write('not a picture\n')
open(folder + '/文件夹/note.txt', 'w').write('not a picture either\n')
PY

# The batch window alone comes up beside the main window.
(cd "$work/elsewhere" && exec "$work/program/$(basename "$quorlin")" --batch) >"$work/quorlin.out" 2>&1 &
x11_pids+=($!)
batch_window=$(x11_wait_window 批量制作主图)
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$batch_window")"
# A point in the list, near the window's top-left corner.
target_x=$((X + 150))
target_y=$((Y + 150))

"$source_program" "$work/photos/杯子.bmp" "$work/photos/b.bmp" "$work/photos/说明.txt" "$work/photos/文件夹" \
  >"$work/source.out" 2>&1 &
x11_pids+=($!)
line=$(wait_line "$work/source.out" '^source ')
read -r _ sx sy sw sh <<<"$line"
from_x=$((sx + sw / 2))
from_y=$((sy + sh / 2))
xdotool mousemove --sync "$from_x" "$from_y"
sleep 0.3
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
wait_line "$work/source.out" '^drag-result '
sleep 1

# Return presses the default button, "开始"; the box at the end is
# closed with Return too.
xdotool windowactivate --sync "$batch_window" 2>/dev/null || xdotool windowfocus --sync "$batch_window"
xdotool key --window "$batch_window" Return
end_box=$(x11_wait_window 主图制作完成)
xdotool windowfocus --sync "$end_box" key Return

out="$work/program/主图"
"$quorlin_cli" -q --preset square-1600 -o "$work/cli/" \
  "$work/photos/杯子.bmp" "$work/photos/b.bmp" "$work/photos/文件夹/d.bmp" "$work/photos/文件夹/e.bmp"
for name in 杯子 b d e; do
  [ -s "$out/$name-主图.jpg" ] || { echo "no $name-主图.jpg in $out: $(ls "$out" 2>&1)" >&2; exit 1; }
  cmp "$out/$name-主图.jpg" "$work/cli/$name-main.jpg" || { echo "$name: not quorlin-cli's bytes" >&2; exit 1; }
done
written=$(ls "$out" | wc -l)
[ "$written" -eq 4 ] || { echo "expected 4 main pictures, found: $(ls "$out")" >&2; exit 1; }
echo "three files and a folder arrived through XDND; their main pictures are quorlin-cli's"
