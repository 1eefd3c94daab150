#!/usr/bin/env bash
# Sets up, builds and runs every test: the Linux build's, then the Windows
# build's under Wine (skipped with QUORLIN_SKIP_WINDOWS=1). Ends with CTest's
# summary line; fails when either build's tests fail.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" "$root/build"
cmake --build "$root/build"
"$root/scripts/fuzz.sh" 30
cd "$root/build"
linux_status=0
ctest --output-on-failure -j2 || linux_status=$?

windows_status=0
if [ "${QUORLIN_SKIP_WINDOWS:-0}" != 1 ]; then
  "$root/scripts/build-windows.sh"
  cd "$root/build-windows"
  ctest --output-on-failure -j2 || windows_status=$?
fi
if [ "$linux_status" -ne 0 ]; then echo "Linux tests failed (see above)" >&2; fi
exit $((linux_status || windows_status))
