#!/usr/bin/env bash
# quorlin.exe started with two pictures, as Explorer's "Open with" or a
# command prompt would start it: `quorlin.exe SCENE SUBJECT`, the names
# relative to the folder it was started from and Chinese, so they only
# arrive when the program reads its command line as UTF-16. The scene must
# be on 画板1 and the subject on 画板2, as if dropped there; the "写出"
# buttons then save both beside the program.
# Usage: program_opens_files_test.sh WINE_RUN QUORLIN_EXE
set -euo pipefail
source "$(dirname "$0")/wine_x11_session.sh" "$1"
program=$2
source "$(dirname "$0")/program_driver.sh"

mkdir -p "$work/program" "$work/elsewhere"
cp "$program" "$work/program/"
# 20 x 10 24-bit BMPs of one colour each: a red scene, a green subject.
/usr/bin/python3 - "$work/elsewhere" <<'PY'
import struct, sys
def bmp(name, r, g, b):
    w, h = 20, 10
    stride = (w * 3 + 3) & ~3
    pixels = (bytes([b, g, r]) * w + bytes(stride - w * 3)) * h
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    open(f'{sys.argv[1]}/{name}', 'wb').write(header + info + pixels)
bmp('场景.bmp', 250, 0, 0)
bmp('主体 图片.bmp', 0, 250, 0)
PY

(cd "$work/elsewhere" && exec "$wine_run" "$work/program/$(basename "$program")" 场景.bmp '主体 图片.bmp') \
  >"$work/program.out" 2>&1 &
program_pid=$!
x11_pids+=("$program_pid")
window=$(x11_wait_window Quorlin)
eval "$(xdotool getwindowgeometry --shell "$window")"
client_x=$X
client_y=$Y
sleep 1

click_control 72 120 32 32   # 按钮4 saves 画板1
answer_box 岚舟老师提醒您
wait_file "$work/program/1.jpg"
click_control 192 120 32 32  # 按钮6 saves 画板2
answer_box 岚舟老师提醒您
wait_file "$work/program/2.jpg"

# A dropped picture is drawn at its own size from the panel's top-left corner.
/usr/bin/python3 - "$work/program" <<'PY'
import sys
def pixel(name, x, y):
    data = open(f'{sys.argv[1]}/{name}', 'rb').read()
    assert len(data) == 34998 and data[:2] == b'BM', f'{name}: not a panel snapshot'
    at = 54 + (103 - y) * 112 * 3 + x * 3
    return data[at + 2], data[at + 1], data[at]
assert pixel('1.jpg', 19, 9) == (250, 0, 0), f'scene not on 画板1: {pixel("1.jpg", 19, 9)}'
assert pixel('2.jpg', 19, 9) == (0, 250, 0), f'subject not on 画板2: {pixel("2.jpg", 19, 9)}'
PY
echo "both pictures loaded from the command line"
