#!/usr/bin/env bash
# Sets up, builds and runs every test: the Linux build's, then the Windows
# build's under Wine (skipped with QUORLIN_SKIP_WINDOWS=1). Ends with CTest's
# summary line; fails when either build's tests fail, and when a test was
# skipped that is not on the allow-list below: the set-up installs what
# every test needs, so a skip means a test nobody runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Tests that may skip, because they truly cannot run here; empty on a
# machine that can run them all.
allowed_skips=()
# Installing the Debian package into the system needs root, and must not
# replace a Quorlin package that is installed already.
if [ "$(id -u)" -ne 0 ] || dpkg-query -W -f='${Status}' quorlin 2>/dev/null | grep -q installed; then
  allowed_skips+=(install.DebianPackageInstallsStartsAndPurges)
fi

# run_tests LOG: runs CTest in the current folder, its output on the
# terminal and in LOG; returns CTest's status.
run_tests() {
  local status=0
  ctest --output-on-failure -j2 2>&1 | tee "$1" || status=${PIPESTATUS[0]}
  return "$status"
}

# unexpected_skips LOG: prints the skipped tests of LOG that are not
# allowed, one a line.
unexpected_skips() {
  local name allowed
  sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$1" | while read -r name; do
    for allowed in "${allowed_skips[@]}"; do
      [ "$name" = "$allowed" ] && continue 2
    done
    echo "$name"
  done
}

"$root/scripts/setup.sh" "$root/build"
cmake --build "$root/build"
"$root/scripts/fuzz.sh" 30
# The threaded tests under ThreadSanitizer, in a build of their own.
"$root/scripts/tsan.sh"
cd "$root/build"
linux_status=0
run_tests "$root/build/ctest.log" || linux_status=$?
linux_skips=$(unexpected_skips "$root/build/ctest.log")

windows_status=0
windows_skips=
if [ "${QUORLIN_SKIP_WINDOWS:-0}" != 1 ]; then
  "$root/scripts/build-windows.sh"
  cd "$root/build-windows"
  run_tests "$root/build-windows/ctest.log" || windows_status=$?
  windows_skips=$(unexpected_skips "$root/build-windows/ctest.log")
fi
if [ "$linux_status" -ne 0 ]; then echo "Linux tests failed (see above)" >&2; fi
skipped=$(printf '%s\n%s\n' "$linux_skips" "$windows_skips" | sed '/^$/d')
if [ -n "$skipped" ]; then
  echo "Skipped, though the set-up should let them run (see each test's SKIP line):" >&2
  echo "$skipped" | sed 's/^/  /' >&2
fi
status=$((linux_status || windows_status))
[ -z "$skipped" ] || status=1
exit "$status"
