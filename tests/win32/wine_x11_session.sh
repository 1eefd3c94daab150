# Shared by the tests of the Windows programs: a private Xvfb (as for the
# Linux program's tests) and a Wine prefix of their own beside the build's,
# so Wine's desktop process lives on this test's X server. The window tests
# hold a CTest lock on that prefix and never overlap. When the test ends,
# every Wine process of the prefix goes with its server.
# Source it with the build's wine-run script as $1.

wine_run=$1
source "$(dirname "${BASH_SOURCE[0]}")/../qt/x11/x11_session.sh"
export WINEPREFIX="$(cd "$(dirname "$wine_run")" && pwd)/wine-prefix-x11"

wine_cleanup() {
  local wineserver
  wineserver=$(command -v /usr/lib/wine/wineserver || command -v wineserver || true)
  [ -n "$wineserver" ] && "$wineserver" -k 2>/dev/null || true
  x11_cleanup
}
trap wine_cleanup EXIT
