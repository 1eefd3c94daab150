# Adapter for tests/qt/xdnd_drop_test.sh: the Windows program under Wine.
# Everything but the start is the Linux program's adapter: the file is
# dropped on 画板1, 按钮4 saves that panel as "1.jpg", the box is closed
# with Enter, and "1.jpg" must show the dropped picture in its top-left
# corner. Without a window manager Wine's X window is exactly the client
# area, so the form's places count from its top-left corner there too.
# Needs QUORLIN_WINE_RUN, the build's wine-run script.
source "$here/xdnd_target_quorlin.sh"

target_start() {
  (cd "$2" && exec "$QUORLIN_WINE_RUN" "$1") >"$work/target.out" 2>&1 &
  target_pid=$!
  x11_pids+=("$target_pid")
  quorlin_window=$(x11_wait_window Quorlin)
  eval "$(xdotool getwindowgeometry --shell "$quorlin_window")"
  quorlin_x=$X
  quorlin_y=$Y
  # The middle of 画板1 (8, 8, 112 x 104).
  target_x=$((quorlin_x + 8 + 56))
  target_y=$((quorlin_y + 8 + 52))
  # Wine maps the window before its first paint; let it settle.
  sleep 1
}
