#!/usr/bin/env bash
# The program on a real X server: it opens its window centred, Esc closes it,
# and the process ends with status 0. Started from another folder, it still
# works in the folder that holds the program file.
# Usage: start_and_escape_test.sh PROGRAM
set -euo pipefail
program=$1
source "$(dirname "$0")/x11_session.sh"

elsewhere=$(mktemp -d)

(cd "$elsewhere" && exec "$program") &
quorlin=$!
x11_pids+=("$quorlin")

window=$(x11_wait_window Quorlin)
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $window at $X,$Y size ${WIDTH}x$HEIGHT"
# No window manager here, so the client area is the whole window, placed so
# that the 538 x 352 outer window is centred on the 1024 x 768 screen.
[ "$X" -eq $(((1024 - 538) / 2)) ] && [ "$Y" -eq $(((768 - 352) / 2)) ] || { echo "not centred"; exit 1; }
[ "$(readlink "/proc/$quorlin/cwd")" = "$(cd "$(dirname "$program")" && pwd -P)" ] || { echo "wrong working folder"; exit 1; }

xdotool windowfocus --sync "$window"
xdotool key Escape
status=0
timeout 10 tail --pid="$quorlin" -f /dev/null || { echo "did not end after Esc"; kill "$quorlin"; exit 1; }
wait "$quorlin" || status=$?
rmdir "$elsewhere"
echo "exit status $status"
[ "$status" -eq 0 ]
