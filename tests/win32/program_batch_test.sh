#!/usr/bin/env bash
# quorlin.exe --batch FOLDER, as a shortcut or a command prompt would start
# it: the batch window 批量制作主图 opens beside the main window with the
# folder's pictures listed; Enter starts the run (开始 is the default
# button), the box at its end is answered, and each main picture written
# is byte for byte the one quorlin-cli.exe makes with the same preset and
# options. Enter again remakes them: the question about the files that
# exist is answered 全部替换, and Esc during that run asks before closing;
# answered 停止并关闭, the window goes once the photos under way are
# written, each file whole. With QUORLIN_BATCH_SCREENSHOT set, the screen is also saved
# there as a PNG once the rows have their thumbnails, and beside it
# (NAME-done.png) once the run has ended.
# Usage: program_batch_test.sh WINE_RUN QUORLIN_EXE QUORLIN_CLI_EXE PICTURES_FOLDER
set -euo pipefail
source "$(dirname "$0")/wine_x11_session.sh" "$1"
program=$2
cli=$3
pictures=$4
source "$(dirname "$0")/program_driver.sh"

mkdir -p "$work/program" "$work/elsewhere/商品照片" "$work/cli"
cp "$program" "$work/program/"
# The form's subject photo under ten names (enough that a run lasts a few
# seconds), and a file that is no picture, which the folder leaves out.
cp "$pictures/start_subject.jpg" "$work/elsewhere/商品照片/杯子.jpg"
cp "$pictures/start_subject.jpg" "$work/elsewhere/商品照片/second.jpg"
for i in $(seq 3 10); do cp "$pictures/start_subject.jpg" "$work/elsewhere/商品照片/p$i.jpg"; done
echo "notes" >"$work/elsewhere/商品照片/说明.txt"

(cd "$work/elsewhere" && exec "$wine_run" "$work/program/$(basename "$program")" --batch 商品照片) \
  >"$work/program.out" 2>&1 &
program_pid=$!
x11_pids+=("$program_pid")
batch=$(x11_wait_window 批量制作主图)
sleep 2
if [ -n "${QUORLIN_BATCH_SCREENSHOT:-}" ]; then
  import -window root "$QUORLIN_BATCH_SCREENSHOT"
fi

# Enter in the window presses 开始; the box at the end says where.
xdotool windowfocus --sync "$batch" key Return
answer_box 主图制作完成
for name in 杯子 second; do
  wait_file "$work/program/主图/$name-主图.jpg"
done
if [ -n "${QUORLIN_BATCH_SCREENSHOT:-}" ]; then
  sleep 0.5
  import -window root "${QUORLIN_BATCH_SCREENSHOT%.png}-done.png"
fi
[ "$(ls "$work/program/主图" | wc -l)" -eq 10 ] || { ls "$work/program/主图" >&2; echo "not ten main pictures" >&2; exit 1; }

# The command line's main pictures, the key found from each photo's border
# as the window's 自动 does.
# Wine shows the Linux root as drive Z:.
"$wine_run" "$cli" -q --preset square-1600 -k auto -o "Z:$work/cli/%n.jpg" \
  "Z:$work/elsewhere/商品照片/杯子.jpg" "Z:$work/elsewhere/商品照片/second.jpg" >"$work/cli.out" 2>&1 ||
  { cat "$work/cli.out" >&2; exit 1; }
for name in 杯子 second; do
  cmp "$work/program/主图/$name-主图.jpg" "$work/cli/$name.jpg"
done

# question_box: waits for the batch window's next question (another
# window of the same title, not one answered before, which Wine may still
# list for a moment) and answers it with Enter, its first answer.
answered=()
question_box() {
  local id
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --name 批量制作主图 2>/dev/null); do
      if [ "$id" != "$batch" ] && [[ " ${answered[*]} " != *" $id "* ]]; then
        answered+=("$id")
        sleep 0.3
        xdotool windowfocus --sync "$id" key Return
        return 0
      fi
    done
    sleep 0.05
  done
  echo "no question from the batch window" >&2
  return 1
}
xdotool windowfocus --sync "$batch" key Return
question_box   # 全部替换
sleep 0.3
xdotool windowfocus --sync "$batch" key Escape
question_box   # 停止并关闭
for _ in $(seq 1200); do
  xdotool search --onlyvisible --name 批量制作主图 >/dev/null 2>&1 || break
  sleep 0.05
done
if xdotool search --onlyvisible --name 批量制作主图 >/dev/null 2>&1; then
  echo "the batch window did not close" >&2
  exit 1
fi
x11_wait_window Quorlin >/dev/null   # the main window stays
/usr/bin/python3 - "$work/program/主图" <<'PY'
import os, sys
names = sorted(os.listdir(sys.argv[1]))
assert len(names) == 10, names
for name in names:
    data = open(os.path.join(sys.argv[1], name), 'rb').read()
    assert data[:2] == b'\xff\xd8' and data[-2:] == b'\xff\xd9', f'{name}: not a whole JPEG'
PY
echo "quorlin --batch listed the folder's pictures, wrote quorlin-cli's main pictures and closed while running after asking"
