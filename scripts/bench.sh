#!/usr/bin/env bash
# Builds in Release and runs every benchmark, then the side-by-side run of
# quorlin-cli against ImageMagick, an OpenCV script and libjpeg-turbo's own
# tools on the same pictures, in one run, with the ratios.
# Last, the keying benchmark (bench/keying/run.sh; --keying-only runs only it
# and passes it the remaining arguments).
# Usage: scripts/bench.sh [--side-by-side-only] [BENCHMARK_ARGS...]
#        scripts/bench.sh --keying-only [KEYING_ARGS...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "${1:-}" = --keying-only ]; then shift; exec "$root/bench/keying/run.sh" "$@"; fi
side_by_side_only=false
if [ "${1:-}" = --side-by-side-only ]; then side_by_side_only=true; shift; fi

"$root/scripts/setup.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DQUORLIN_BENCH=ON
cmake --build "$root/build-release"

if ! $side_by_side_only; then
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
fi

# --- Side by side ----------------------------------------------------------
# The other tools are installed for this run only; the project needs none.
tools=(python3-opencv libjpeg-turbo-progs imagemagick time)
source "$root/scripts/install_packages.sh"
install_missing_packages "${tools[@]}"

count=12
work="$root/build-release/side-by-side"
pictures="$work/pictures"
if [ ! -f "$pictures/subject$(printf %02d $((count - 1))).jpg" ]; then
  echo "Making $count subjects and a scene of 4000 x 3000 ..."
  /usr/bin/python3 "$root/scripts/bench_pictures.py" "$pictures" "$count"
fi
subjects=("$pictures"/subject*.jpg)
scene="$pictures/scene.jpg"
cli="$root/build-release/quorlin-cli"

ratio() { /usr/bin/python3 -c "print('%.2f' % ($1 / $2))"; }
sum() { /usr/bin/python3 -c "print('%.3f' % ($1 + $2))"; }

# measure NAME COMMAND...: runs the command and keeps its wall-clock time
# and its processor time (user and system, children included) as
# wall_NAME and cpu_NAME. On a machine that others share, the processor
# time shows each tool's own work even when it had to wait for a core.
measure() {
  local name=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@"
  read -r wall user system <"$work/time"
  printf -v "wall_$name" %s "$wall"
  printf -v "cpu_$name" %s "$(sum "$user" "$system")"
}

rm -rf "$work/out-"*
mkdir -p "$work/out-im" "$work/out-floor" "$work/out-cli1" "$work/out-cli2"
export scene work

echo "== side by side: $count subjects of 4000 x 3000 JPEG onto one scene, to JPEG (quality 92)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# One process a picture, as the tool is used.
measure im bash -c 'for subject; do
    /usr/bin/convert "$scene" \( "$subject" -fuzz 39% -transparent "#0000ff" \) -composite -quality 92 \
      "$work/out-im/$(basename "$subject")"
  done' _ "${subjects[@]}"

measure opencv /usr/bin/python3 "$root/scripts/bench_opencv.py" "$scene" "$work/out-opencv" "${subjects[@]}" \
  >"$work/opencv.txt"
opencv_step=$(sed -n 2p "$work/opencv.txt")

# The floor: decoding every subject and encoding every result, nothing else.
measure floor bash -c 'for subject; do
    djpeg -outfile "$work/out-floor/picture.ppm" "$subject"
    cjpeg -quality 92 -outfile "$work/out-floor/$(basename "$subject")" "$work/out-floor/picture.ppm"
  done' _ "${subjects[@]}"

measure cli1 "$cli" -q -f -j 1 -s "$scene" -o "$work/out-cli1/%n.jpg" "${subjects[@]}"
measure cli2 "$cli" -q -f -j 2 -s "$scene" -o "$work/out-cli2/%n.jpg" "${subjects[@]}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Peak memory of one job on one subject, against one decoded picture.
peak_kib=$(/usr/bin/time -f %M "$cli" -q -f -j 1 -s "$scene" -o "$work/out-cli1/memory.jpg" "${subjects[0]}" 2>&1 >/dev/null | tail -1)
decoded_kib=$((4000 * 3000 * 3 / 1024))

# The mask-and-blend loop alone, on one core, beside OpenCV's inRange + copyTo.
blend_rate=$("$root/build-release/composite_bench" --benchmark_filter='BM_HardKeyBlend/4000/3000' \
  --benchmark_format=csv 2>/dev/null |
  awk -F, '$1 == "name" { for (i = 1; i <= NF; ++i) if ($i == "items_per_second") column = i }
           /HardKeyBlend/ { printf "%.0f", $column / 1e6 }')

printf '%-44s %8s s wall %8s s processor\n' \
  "ImageMagick convert, one process a picture" "$wall_im" "$cpu_im" \
  "OpenCV script, one thread" "$wall_opencv" "$cpu_opencv" \
  "libjpeg-turbo djpeg + cjpeg (the floor)" "$wall_floor" "$cpu_floor" \
  "quorlin-cli -j 1" "$wall_cli1" "$cpu_cli1" \
  "quorlin-cli -j 2" "$wall_cli2" "$cpu_cli2"
echo
echo "Wall-clock ratios (the goals):"
echo "  quorlin-cli -j 2 is $(ratio "$wall_im" "$wall_cli2") x faster than ImageMagick (goal: at least 10)"
echo "  quorlin-cli -j 2 is $(ratio "$wall_opencv" "$wall_cli2") x faster than the OpenCV script (goal: at least 2.5)"
echo "  quorlin-cli -j 2 takes $(ratio "$wall_cli2" "$(ratio "$wall_floor" 2)") x the floor divided by 2 jobs (goal: at most 1.5)"
echo "  quorlin-cli -j 1 takes $(ratio "$wall_cli1" "$wall_floor") x the floor"
echo "Processor-time ratios (each tool's own work, whatever else ran):"
echo "  ImageMagick / quorlin-cli: $(ratio "$cpu_im" "$cpu_cli2"); OpenCV / quorlin-cli: $(ratio "$cpu_opencv" "$cpu_cli2")"
echo "  quorlin-cli -j 2 / floor: $(ratio "$cpu_cli2" "$cpu_floor"); -j 1 / floor: $(ratio "$cpu_cli1" "$cpu_floor")"
echo "mask and blend: ${blend_rate} M pixels/s a core (goal: 1000); OpenCV inRange + copyTo: ${opencv_step} M ($(ratio "${blend_rate:-0}" "$opencv_step") x)"
echo "peak memory of one job: $((peak_kib / 1024)) MiB = $(ratio "$peak_kib" "$decoded_kib") decoded pictures (goal: at most 3)"

if ! $side_by_side_only; then
  echo
  echo "== keying"
  "$root/bench/keying/run.sh"
fi
