# Drives the real quorlin.exe from outside, as a user would, for the tests
# that source it after wine_x11_session.sh. Places are the form's (at
# 96 dpi), counted from the client area's top-left corner: without a window
# manager Wine's X window is exactly the client area.

work=$(mktemp -d)
program_cleanup() {
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
  wine_cleanup
}
trap program_cleanup EXIT

# program_start EXE: copies the program into a folder of its own, starts
# it from another folder and waits for its window. Sets program_folder,
# program_pid, window, client_x, client_y, WIDTH, HEIGHT.
program_start() {
  program_folder="$work/program"
  mkdir -p "$program_folder" "$work/elsewhere"
  cp "$1" "$program_folder/"
  (cd "$work/elsewhere" && exec "$wine_run" "$program_folder/$(basename "$1")") >"$work/program.out" 2>&1 &
  program_pid=$!
  x11_pids+=("$program_pid")
  window=$(x11_wait_window Quorlin)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  client_x=$X
  client_y=$Y
  # Wine maps the window before its first paint; let it settle.
  sleep 1
}

# click_control LEFT TOP WIDTH HEIGHT: clicks the middle of a control.
click_control() {
  xdotool mousemove --sync $((client_x + $1 + $3 / 2)) $((client_y + $2 + $4 / 2)) click 1
}

# answer_box TITLE: waits for the message box and presses Enter on it.
answer_box() {
  local box
  box=$(x11_wait_window "$1")
  sleep 0.3
  xdotool windowfocus --sync "$box" key Return
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  echo "the box $1 did not close" >&2
  return 1
}

# wait_file PATH: waits until the file exists with content.
wait_file() {
  for _ in $(seq 200); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  echo "no $1" >&2
  return 1
}

# pixel X Y: the screen's colour at a client point, as "r,g,b".
pixel() {
  import -window root -crop 1x1+$((client_x + $1))+$((client_y + $2)) -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -n 1
}

# wait_result_panel: waits until 画板4 (368, 8) shows something other than
# its white start, which it does once the composite has finished.
wait_result_panel() {
  for _ in $(seq 300); do
    [ "$(pixel $((368 + 56)) $((8 + 100)))" != "255,255,255" ] && return 0
    sleep 0.1
  done
  echo "the result panel stayed white" >&2
  return 1
}

# program_escape: presses Esc in the window and waits for the program to
# end; sets program_status.
program_escape() {
  xdotool windowfocus --sync "$window" key Escape
  timeout 20 tail --pid="$program_pid" -f /dev/null || { echo "did not end after Esc"; exit 1; }
  program_status=0
  wait "$program_pid" || program_status=$?
}
