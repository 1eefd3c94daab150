# Adapter for xdnd_drop_test.sh: the stand-in drop program
# (xdnd_drop_stand_in.cpp). It prints its panel's place, saves the dropped
# file's bytes as "1.jpg" and the FilesDropped text as "dropped.txt" in its
# own folder, and ends.

target_start() {
  (cd "$2" && exec "$1") >"$work/target.out" 2>&1 &
  target_pid=$!
  x11_pids+=("$target_pid")
  local line x y w h
  line=$(wait_line "$work/target.out" '^panel ')
  read -r _ x y w h <<<"$line"
  target_x=$((x + w / 2))
  target_y=$((y + h / 2))
}

target_finish() {
  wait_line "$work/target.out" '^dropped' >/dev/null
  timeout 10 tail --pid="$target_pid" -f /dev/null
}

target_check() {
  [ "$(cat "$2/dropped.txt")" = "$1" ] || { echo "dropped text: $(cat "$2/dropped.txt")"; return 1; }
  cmp "$1" "$2/1.jpg"
}
