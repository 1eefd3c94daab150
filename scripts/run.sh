#!/usr/bin/env bash
# Sets up, builds Quorlin and quorlin-cli, and starts Quorlin. Without a
# display it starts a virtual one (Xvfb) first, so the window exists even on
# a headless machine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" "$root/build"
cmake --build "$root/build" --target quorlin quorlin-cli

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting Quorlin on a virtual X server (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$root/build/quorlin"
fi
exec "$root/build/quorlin"
