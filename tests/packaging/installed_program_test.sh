#!/usr/bin/env bash
# The program as `cmake --install` puts it into a prefix, started the way a
# user or the desktop's "Open with" starts it: `quorlin SCENE SUBJECT` with
# names relative to the folder it was started from. The two pictures must
# be on 画板1 and 画板2, and the "写出" buttons must save into the user's
# pictures folder (XDG_PICTURES_DIR from user-dirs.dirs, plus "Quorlin",
# made when missing), never beside the installed program.
# Usage: installed_program_test.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../qt/x11/x11_session.sh"

work=$(mktemp -d)
cleanup_work() {
  local status=$?
  x11_cleanup
  if [ "$status" -ne 0 ]; then tail -n 20 "$work"/*.out 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup_work EXIT

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

# A user of our own, whose pictures folder has a Chinese name.
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config
mkdir -p "$XDG_CONFIG_HOME" "$work/started-here"
echo 'XDG_PICTURES_DIR="$HOME/我的 图片"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
pictures="$HOME/我的 图片/Quorlin"

# 20 x 10 24-bit BMPs of one colour each: a red scene, a green subject.
make_bmp() {
  /usr/bin/python3 - "$1" "$2" "$3" "$4" <<'PY'
import struct, sys
r, g, b = (int(v) for v in sys.argv[2:5])
w, h = 20, 10
stride = (w * 3 + 3) & ~3
pixels = (bytes([b, g, r]) * w + bytes(stride - w * 3)) * h
header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], 'wb').write(header + info + pixels)
PY
}
make_bmp "$work/started-here/scene.bmp" 250 0 0
make_bmp "$work/started-here/subject.bmp" 0 250 0

(cd "$work/started-here" && exec "$prefix/bin/quorlin" scene.bmp subject.bmp) >"$work/quorlin.out" 2>&1 &
x11_pids+=($!)
window=$(x11_wait_window Quorlin)
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 0.5

# save BUTTON_X FILE: clicks the 32 x 32 "写出" button at (BUTTON_X, 120),
# closes the box with Enter and waits for FILE.
save() {
  xdotool mousemove --sync $((X + $1 + 16)) $((Y + 120 + 16)) click 1
  local box
  box=$(x11_wait_window 岚舟老师提醒您)
  xdotool windowfocus --sync "$box" key Return
  for _ in $(seq 100); do
    [ -s "$2" ] && return 0
    sleep 0.05
  done
  echo "FAIL: no $2" >&2
  ls -la "$prefix/bin" "$HOME" >&2
  return 1
}
save 72 "$pictures/1.jpg"   # 按钮4 saves 画板1
save 192 "$pictures/2.jpg"  # 按钮6 saves 画板2

# A dropped picture is drawn at its own size from the panel's top-left
# corner: the red scene on 画板1, the green subject on 画板2.
/usr/bin/python3 - "$pictures" <<'PY'
import sys
def pixel(name, x, y):
    data = open(f'{sys.argv[1]}/{name}', 'rb').read()
    assert len(data) == 34998 and data[:2] == b'BM', f'{name}: not a panel snapshot'
    at = 54 + (103 - y) * 112 * 3 + x * 3
    return data[at + 2], data[at + 1], data[at]
assert pixel('1.jpg', 0, 0) == (250, 0, 0), f'scene not on 画板1: {pixel("1.jpg", 0, 0)}'
assert pixel('2.jpg', 19, 9) == (0, 250, 0), f'subject not on 画板2: {pixel("2.jpg", 19, 9)}'
PY
if ls "$prefix/bin" | grep -q '\.jpg$'; then
  echo "FAIL: the installed program saved beside itself" >&2
  exit 1
fi
echo "saved into $pictures"
