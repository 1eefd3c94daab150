# Adapter for xdnd_drop_test.sh: the program itself. The file is dropped on
# 画板1, then 按钮4 saves that panel as "1.jpg" and the confirmation box is
# closed with Enter. "1.jpg" must be the 112 x 104 snapshot of 画板1 with the
# dropped picture (20 x 10, red 250, 0, 0) in its top-left corner.
#
# Without a window manager the window has no frame, so the form's control
# positions count from the window's top-left corner.

target_start() {
  (cd "$2" && exec "$1") >"$work/target.out" 2>&1 &
  target_pid=$!
  x11_pids+=("$target_pid")
  quorlin_window=$(x11_wait_window Quorlin)
  eval "$(xdotool getwindowgeometry --shell "$quorlin_window")"
  quorlin_x=$X
  quorlin_y=$Y
  # The middle of 画板1 (8, 8, 112 x 104).
  target_x=$((quorlin_x + 8 + 56))
  target_y=$((quorlin_y + 8 + 52))
}

target_finish() {
  sleep 0.5
  # 按钮4 (72, 120, 32 x 32) saves 画板1.
  xdotool mousemove --sync $((quorlin_x + 72 + 16)) $((quorlin_y + 120 + 16)) click 1
  local box
  box=$(x11_wait_window 岚舟老师提醒您)
  xdotool windowfocus --sync "$box" key Return
  for _ in $(seq 100); do
    [ -s "$work/program/1.jpg" ] && return 0
    sleep 0.05
  done
  echo "no 1.jpg beside the program" >&2
  return 1
}

target_check() {
  /usr/bin/python3 - "$2/1.jpg" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
assert len(data) == 34998 and data[:2] == b'BM', f'not a panel snapshot: {len(data)} bytes'
def pixel(x, y):  # rows bottom first, blue, green, red, no row padding at 112 pixels
    at = 54 + (103 - y) * 112 * 3 + x * 3
    return data[at + 2], data[at + 1], data[at]
red = (250, 0, 0)
assert pixel(0, 0) == red and pixel(19, 9) == red, f'dropped picture missing: {pixel(0, 0)}'
assert pixel(20, 0) != red and pixel(0, 10) != red, 'the picture is larger than dropped'
PY
}
