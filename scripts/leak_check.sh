#!/usr/bin/env bash
# A whole user session under valgrind on a private X server: start, composite,
# re-blend, save a panel, open the preview, show it at 100 % and in another
# look, close it and the window with Esc. Fails when the program loses any
# memory of its own (library blocks listed in tests/qt/x11/library_leaks.supp
# aside) or does not end with status 0.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" "$root/build"
cmake --build "$root/build" --target quorlin
command -v valgrind >/dev/null || { echo "valgrind is needed"; exit 1; }

work=$(mktemp -d)
cp "$root/build/quorlin" "$work/"
source "$root/tests/qt/x11/x11_session.sh"

valgrind --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --error-exitcode=3 --suppressions="$root/tests/qt/x11/library_leaks.supp" \
  "$work/quorlin" >"$work/valgrind.txt" 2>&1 &
program=$!
x11_pids+=("$program")
window=$(x11_wait_window Quorlin)
sleep 3
eval "$(xdotool getwindowgeometry --shell "$window")"
click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; }
click 100 200; sleep 10   # 按钮1: composite
click 340 200; sleep 10   # 按钮2: re-blend
click 88 136              # 按钮4: save 画板1
box=$(x11_wait_window 岚舟老师提醒您)
sleep 1
xdotool windowfocus --sync "$box" key Return
sleep 2
xdotool mousemove --sync $((X + 424)) $((Y + 60)) click --repeat 2 --delay 80 1   # 画板4: the preview
preview=$(x11_wait_window 原尺寸预览)
sleep 10
xdotool windowfocus --sync "$preview" key 1; sleep 5
xdotool windowfocus --sync "$preview" key a; sleep 5
xdotool windowfocus --sync "$preview" key Escape; sleep 2
xdotool windowfocus --sync "$window" key Escape
status=0
wait "$program" || status=$?
grep -E "definitely lost|ERROR SUMMARY" "$work/valgrind.txt" || true
[ -s "$work/1.jpg" ] || { echo "the save did not happen"; exit 1; }
echo "exit status $status"
[ "$status" -eq 0 ]
