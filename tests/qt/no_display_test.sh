#!/usr/bin/env bash
# Started without a display, the program cannot create its window: it writes
# the run-time error report to standard error and ends with status 255 (-1),
# never with an abort. Both with no display named at all and with one named
# that no server answers.
# Usage: no_display_test.sh PROGRAM
set -euo pipefail
program=$1

expected=$(mktemp)
trap 'rm -f "$expected"' EXIT
printf '运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n' >"$expected"

# A display number that no server here uses.
number=4711
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done

failed=0
check() {
  local name=$1
  shift
  local errors status=0
  errors=$(mktemp)
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE "$@" timeout 30 "$program" 2>"$errors" || status=$?
  echo "$name: exit status $status"
  sed 's/^/  | /' "$errors"
  if [ "$status" -ne 255 ]; then
    echo "$name: expected status 255"
    failed=1
  fi
  # Qt's own warnings may come first; the report ends the output.
  if ! tail -c "$(wc -c <"$expected")" "$errors" | cmp -s - "$expected"; then
    echo "$name: the output does not end with the run-time error report"
    failed=1
  fi
  rm -f "$errors"
}

check "no DISPLAY" -u DISPLAY
check "DISPLAY=:$number, no server" DISPLAY=":$number"
exit "$failed"
