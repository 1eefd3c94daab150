#!/usr/bin/env bash
# A run-time error in the real quorlin.exe: a copy of the program whose
# stored form is damaged (the start scene's first bytes overwritten, as a
# broken download or a bad disk would leave them) cannot read its form at
# start. It shows the error box titled "错误" with no window of its own
# behind it, and once the box is closed it ends with exit code -1, which
# the Linux side of Wine reports as 255.
# Usage: program_runtime_error_test.sh WINE_RUN QUORLIN_EXE START_SCENE_JPG
set -euo pipefail
source "$(dirname "$0")/wine_x11_session.sh" "$1"
program=$2
scene=$3
source "$(dirname "$0")/program_driver.sh"

mkdir -p "$work/program"
damaged="$work/program/quorlin.exe"
/usr/bin/python3 - "$program" "$scene" "$damaged" <<'PY'
import sys
program = open(sys.argv[1], 'rb').read()
scene = open(sys.argv[2], 'rb').read()
at = program.find(scene[:256])
assert at >= 0 and program.find(scene[:256], at + 1) < 0, 'the start scene is not stored once in the program'
open(sys.argv[3], 'wb').write(program[:at] + b'\0\0' + program[at + 2:])
PY

(cd "$work" && exec "$wine_run" "$damaged") >"$work/program.out" 2>&1 &
program_pid=$!
x11_pids+=("$program_pid")
answer_box 错误
if xdotool search --onlyvisible --name Quorlin >/dev/null 2>&1; then
  echo "the main window was shown although the form could not be read"
  exit 1
fi
timeout 20 tail --pid="$program_pid" -f /dev/null || { echo "did not end after the error box"; exit 1; }
status=0
wait "$program_pid" || status=$?
echo "exit status $status"
[ "$status" -eq 255 ]
