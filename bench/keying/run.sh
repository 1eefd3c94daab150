#!/usr/bin/env bash
# The keying benchmark: ground truth made from Debian's pictures, Quorlin
# and peers from Debian tuned on the tuning pictures, the table per screen
# colour and kind of edge. Output in build-release/keying/set-N/.
# Usage: bench/keying/run.sh [--quick] [--set N] [--semi-tones light|mid] [--products]
#                            [--quorlin-command 'TOOL {in} {out}']
#                            [--quorlin-cli PATH] [--jobs N] [--no-cache]
# QUORLIN_CLI and QUORLIN_COMMAND in the environment do what the options do.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$root/build-release"

source "$root/scripts/install_packages.sh"
install_missing_packages ffmpeg gegl imagemagick desktop-base \
  python3-numpy python3-scipy python3-skimage python3-pil

# The same configuration as scripts/bench.sh, so the two share one folder.
"$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQUORLIN_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target quorlin-cli

export PYTHONDONTWRITEBYTECODE=1  # keeps the source folder clean
exec /usr/bin/python3 "$root/bench/keying/run.py" --work "$build/keying" \
  --quorlin-cli "${QUORLIN_CLI:-$build/quorlin-cli}" "$@"
