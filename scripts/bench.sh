#!/usr/bin/env bash
# Builds in Release and runs every benchmark.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DQUORLIN_BENCH=ON
cmake --build "$root/build-release"
for bench in "$root"/build-release/*_bench; do
  echo "== $(basename "$bench")"
  if [ "$(basename "$bench")" = window_bench ] && [ -z "${DISPLAY:-}" ]; then
    # The window's figures are taken with a real X server's event dispatch.
    xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$bench" "$@"
  else
    "$bench" "$@"
  fi
done

# The peak memory of one drop of a large JPEG, cut to the panel and whole,
# baseline (goal: at most 10 MB above the file's size) and progressive.
echo "== drop_memory"
for kind in baseline progressive; do
  photo="$root/build-release/photo_8000x6000_$kind.jpg"
  [ -f "$photo" ] || "$root/build-release/drop_memory" make "$photo" "$kind"
  echo "$kind:"
  "$root/build-release/drop_memory" drop "$photo"
  "$root/build-release/drop_memory" drop "$photo" whole
done
