#!/usr/bin/env bash
# The real quorlin.exe under Wine on its own X server, used as a person
# would: started from another folder, it opens centred with its icon; a
# composite and the four "写出" buttons leave 1.jpg to 4.jpg beside the
# program, byte for byte what the core computes for these clicks, on
# Windows and on Linux (start_state_files); a read-only 3.jpg is kept
# behind a warning box; Esc ends the program with exit code 0.
# Usage: program_session_test.sh WINE_RUN QUORLIN_EXE START_STATE_FILES_EXE
#          [LINUX_START_STATE_FILES]
set -euo pipefail
source "$(dirname "$0")/wine_x11_session.sh" "$1"
program=$2
windows_reference=$3
linux_reference=${4:-}
source "$(dirname "$0")/program_driver.sh"

# The reference files: the core's own on Windows, and the Linux build's,
# which must agree byte for byte.
expected="$work/expected"
mkdir -p "$expected"
"$wine_run" "$windows_reference" "$expected" >/dev/null
if [ -x "$linux_reference" ]; then
  mkdir -p "$work/linux"
  "$linux_reference" "$work/linux"
  for file in 1.jpg 2.jpg 3.jpg 4.jpg; do
    cmp "$expected/$file" "$work/linux/$file" || { echo "the core gives another $file on Windows than on Linux"; exit 1; }
  done
  echo "the core gives the same four files on Windows and on Linux"
else
  echo "note: no Linux build at $linux_reference; compared with the Windows core only"
fi

program_start "$program"

# Centred on the 1024 x 768 screen: without a window manager the X window
# is the client area, inside Wine's own frame of the 538 x 352 window.
[ $((client_x + WIDTH / 2)) -eq 512 ] || { echo "not centred across: $client_x + $WIDTH / 2"; exit 1; }
[ "$client_y" -gt $(((768 - 352) / 2)) ] && [ "$client_y" -lt $(((768 - 352) / 2 + 60)) ] ||
  { echo "not centred down: $client_y"; exit 1; }
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (' || { echo "no icon"; exit 1; }

click_control 24 184 176 32  # 按钮1: composite
wait_result_panel
for save in "72 1.jpg" "192 2.jpg" "312 3.jpg" "440 4.jpg"; do  # 按钮4, 按钮6, 按钮5, 按钮3
  read -r left file <<<"$save"
  click_control "$left" 120 32 32
  answer_box 岚舟老师提醒您
  wait_file "$program_folder/$file"
  cmp "$program_folder/$file" "$expected/$file" || { echo "the saved $file is not the core's"; exit 1; }
done
echo "the four saved files are the core's bytes"

printf 'an earlier mask' >"$program_folder/3.jpg"
chmod 444 "$program_folder/3.jpg"
click_control 312 120 32 32  # 按钮5
answer_box 岚舟老师提醒您
[ "$(cat "$program_folder/3.jpg")" = "an earlier mask" ] || { echo "the read-only 3.jpg was replaced"; exit 1; }
[ -z "$(find "$program_folder" -name '*.tmp*' -o -name '~*')" ] || { echo "a temporary file was left"; exit 1; }
echo "the read-only file was kept"

program_escape
echo "exit status $program_status"
[ "$program_status" -eq 0 ]
