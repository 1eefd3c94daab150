# Shared by the tests that need a real X server: starts a private Xvfb and
# stops it (and anything the test started) when the test ends. Source it.
# A machine without Xvfb or xdotool skips the test (CTest status 77).

if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "SKIP: Xvfb and xdotool are needed for this test"
  exit 77
fi

x11_pids=()
x11_cleanup() {
  local pid
  for pid in "${x11_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${x11_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap x11_cleanup EXIT

# Xvfb picks a free display number itself and writes it to us, so tests
# that run side by side never race for one. -noreset: by default the server
# resets when its last client leaves, and a program connecting during that
# reset (right after the readiness probe below, say) is turned away.
x11_number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$x11_number_file" >/dev/null 2>&1 &
x11_pids+=($!)
for _ in $(seq 200); do
  [ -s "$x11_number_file" ] && break
  sleep 0.05
done
x11_display=$(head -n 1 "$x11_number_file")
rm -f "$x11_number_file"
[ -n "$x11_display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$x11_display"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
x11_ready=no
for _ in $(seq 100); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && { x11_ready=yes; break; }
  sleep 0.05
done
[ "$x11_ready" = yes ] || { echo "Xvfb on $DISPLAY does not answer"; exit 1; }

# x11_wait_window NAME: prints the id of the first visible window whose title
# contains NAME, waiting up to 10 s.
x11_wait_window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  echo "no window named $1 appeared" >&2
  return 1
}
