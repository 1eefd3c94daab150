#!/usr/bin/env bash
# quorlin.exe --batch FOLDER, as a shortcut or a command prompt would start
# it: the batch window 批量制作主图 opens beside the main window with the
# folder's pictures listed; Enter starts the run (开始 is the default
# button), the box at its end is answered, and each main picture written
# is byte for byte the one quorlin-cli.exe makes with the same preset and
# options. With QUORLIN_BATCH_SCREENSHOT set, the screen is also saved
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
# The form's subject photo under two names, and a file that is no picture
# in the folder, which the folder leaves out.
cp "$pictures/start_subject.jpg" "$work/elsewhere/商品照片/杯子.jpg"
cp "$pictures/start_subject.jpg" "$work/elsewhere/商品照片/second.jpg"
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
[ "$(ls "$work/program/主图" | wc -l)" -eq 2 ] || { ls "$work/program/主图" >&2; echo "not two main pictures" >&2; exit 1; }

# The command line's main pictures, the key found from each photo's border
# as the window's 自动 does.
# Wine shows the Linux root as drive Z:.
"$wine_run" "$cli" -q --preset square-1600 -k auto -o "Z:$work/cli/%n.jpg" \
  "Z:$work/elsewhere/商品照片/杯子.jpg" "Z:$work/elsewhere/商品照片/second.jpg" >"$work/cli.out" 2>&1 ||
  { cat "$work/cli.out" >&2; exit 1; }
for name in 杯子 second; do
  cmp "$work/program/主图/$name-主图.jpg" "$work/cli/$name.jpg"
done
echo "quorlin --batch listed the folder's pictures and wrote quorlin-cli's main pictures"
