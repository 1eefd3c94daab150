#!/usr/bin/env bash
# Builds in Release and runs every benchmark, then the side-by-side run of
# quorlin-cli against ImageMagick (one process a picture and one process),
# libvips, ffmpeg, an OpenCV script and the floor (libjpeg-turbo alone, in
# one process) on the same pictures, in rounds, with the ratios. Set
# QUORLIN_BENCH_ROUNDS for more than 3 rounds. Main pictures are measured
# beside the plain composite and, on product photos, beside --cutout.
# The preview's first frame after a drop and a change of a control are
# measured in the rounds too (preview_rounds).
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
tools=(python3-opencv libjpeg-turbo-progs imagemagick time libvips-tools ffmpeg)
source "$root/scripts/install_packages.sh"
install_missing_packages "${tools[@]}"

count=12
rounds=${QUORLIN_BENCH_ROUNDS:-3}
work="$root/build-release/side-by-side"
pictures="$work/pictures"
if [ ! -f "$pictures/subject$(printf %02d $((count - 1))).jpg" ]; then
  echo "Making $count subjects and a scene of 4000 x 3000 ..."
  /usr/bin/python3 "$root/scripts/bench_pictures.py" "$pictures" "$count"
fi
subjects=("$pictures"/subject*.jpg)
# The main pictures' job: product photos on a green screen, with haze and
# dust, as a seller shoots them.
product_count=20
products="$work/products"
if [ ! -f "$products/product$(printf %02d $((product_count - 1))).jpg" ]; then
  echo "Making $product_count product photos of 4000 x 3000 ..."
  /usr/bin/python3 "$root/scripts/bench_products.py" "$products" "$product_count"
fi
product_photos=("$products"/product*.jpg)
scene="$pictures/scene.jpg"
cli="$root/build-release/quorlin-cli"
times="$work/times.tsv"

# measure NAME COMMAND...: runs the command and appends its wall-clock time
# and its processor time (user and system of it and all its children) to
# the round's record. On a machine that others share, processor time is each
# tool's own work even when it had to wait for a core; wall time is not.
measure() {
  local name=$1
  shift
  rm -rf "$work/out-$name"
  mkdir -p "$work/out-$name"
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >"$work/out-$name.log"
  read -r wall user system <"$work/time"
  printf '%s\t%s\t%s\t%s\n' "$round" "$name" "$wall" "$(/usr/bin/python3 -c "print($user + $system)")" >>"$times"
}

# measure_self NAME COMMAND...: the same for a command that prints its own
# processor and wall-clock times as its last line (the floor, which takes
# the reading of its input composites off both).
measure_self() {
  local name=$1 processor wall
  shift
  rm -rf "$work/out-$name"
  mkdir -p "$work/out-$name"
  "$@" >"$work/out-$name.log"
  read -r processor wall < <(tail -n 1 "$work/out-$name.log")
  printf '%s\t%s\t%s\t%s\n' "$round" "$name" "$wall" "$processor" >>"$times"
}

# ImageMagick in one process: the scene decoded once and kept (mpr:), each
# result written (-write) and dropped before the next subject.
im_one_process=(-quality 92 -write mpr:scene)
for subject in "${subjects[@]}"; do
  im_one_process+=(+delete \( mpr:scene \( "$subject" -fuzz 39% -transparent "#0000ff" \) -composite \)
    -write "$work/out-im/$(basename "$subject")")
done

export scene work
: >"$times"
# The composites the floor encodes: quorlin-cli's own, as BMP, the window
# rule's and the screen keyer's (each keyer is set beside a floor that
# encodes the very pictures it writes).
"$cli" -q -f --keyer window -s "$scene" -o "$work/results/%n.bmp" "${subjects[@]}"
"$cli" -q -f -s "$scene" -o "$work/results-screen/%n.bmp" "${subjects[@]}"
echo "== side by side: $count subjects of 4000 x 3000 JPEG onto one scene, to JPEG (quality 92), $rounds rounds"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for round in $(seq "$rounds"); do
  # One process a picture, as the tool is mostly used, and one process.
  measure im1 bash -c 'for subject; do
      /usr/bin/convert "$scene" \( "$subject" -fuzz 39% -transparent "#0000ff" \) -composite -quality 92 \
        "$work/out-im1/$(basename "$subject")"
    done' _ "${subjects[@]}"
  measure im /usr/bin/convert "$scene" "${im_one_process[@]}" null:
  measure opencv /usr/bin/python3 "$root/scripts/bench_opencv.py" "$scene" "$work/out-opencv" "${subjects[@]}"
  measure vips1 env VIPS_CONCURRENCY=1 /usr/bin/python3 "$root/scripts/bench_vips.py" "$scene" "$work/out-vips1" "${subjects[@]}"
  measure vips /usr/bin/python3 "$root/scripts/bench_vips.py" "$scene" "$work/out-vips" "${subjects[@]}"
  # ffmpeg in one process: the scene looped beside the numbered subjects.
  measure ffmpeg /usr/bin/ffmpeg -v error -y -loop 1 -i "$scene" -start_number 0 -i "$pictures/subject%02d.jpg" \
    -filter_complex "[1:v]format=bgr24,colorkey=0x0000FF:0.3:0[k];[0:v][k]overlay=shortest=1:format=rgb,format=yuvj420p" \
    -q:v 2 -start_number 0 "$work/out-ffmpeg/subject%02d.jpg"
  # The floor: libjpeg-turbo decoding the scene and the subjects and
  # encoding one result a subject, in one process, nothing composited:
  # the very composites quorlin-cli encodes (read from BMP off the clock),
  # and each subject's own pixels, which are cheaper to encode.
  measure_self floor "$root/build-release/jpeg_floor" 92 "$work/out-floor" "$work/results" "$scene" "${subjects[@]}"
  measure_self floor_own "$root/build-release/jpeg_floor" 92 "$work/out-floor_own" - "$scene" "${subjects[@]}"
  measure_self floor_screen "$root/build-release/jpeg_floor" 92 "$work/out-floor_screen" "$work/results-screen" \
    "$scene" "${subjects[@]}"
  # The window's rule, a hard key like the peers'.
  measure cli1 "$cli" -q -f -j 1 --keyer window -s "$scene" -o "$work/out-cli1/%n.jpg" "${subjects[@]}"
  measure cli2 "$cli" -q -f -j 2 --keyer window -s "$scene" -o "$work/out-cli2/%n.jpg" "${subjects[@]}"
  # The default output, PNG.
  measure png1 "$cli" -q -f -j 1 --keyer window -s "$scene" -o "$work/out-png1/%n.png" "${subjects[@]}"
  measure png2 "$cli" -q -f -j 2 --keyer window -s "$scene" -o "$work/out-png2/%n.png" "${subjects[@]}"
  # The default keyer, the screen keyer, on the same pictures.
  measure screen1 "$cli" -q -f -j 1 -s "$scene" -o "$work/out-screen1/%n.jpg" "${subjects[@]}"
  # Main pictures: each subject made into a 1600 x 1600 main picture, beside
  # its plain composite above (screen1); and the seller's job, 20 product
  # photos to main pictures, beside cutting them out.
  measure main1 "$cli" -q -f -j 1 --preset square-1600 -o "$work/out-main1/%n.jpg" "${subjects[@]}"
  measure products_cutout "$cli" -q -f -j 1 --cutout -o "$work/out-products_cutout/" "${product_photos[@]}"
  measure products_main "$cli" -q -f -j 1 --preset square-1600 -o "$work/out-products_main/" "${product_photos[@]}"
  # The batch window's run (its queue, job and memory budget, no window)
  # beside quorlin-cli on all the cores, on the same 20 product photos.
  measure products_window "$root/build-release/batch_window_run" square-1600 "$(nproc)" "$work/out-products_window" \
    "${product_photos[@]}"
  measure products_cli_n "$cli" -q -f -j "$(nproc)" --preset square-1600 -o "$work/out-products_cli_n/" \
    "${product_photos[@]}"
  # The mask-and-blend loop alone on the same decoded pixels, both in
  # processor time: quorlin's on one thread, OpenCV's inRange + copyTo
  # (the OpenCV run above printed its rate).
  printf '%s\tblend\t%s\n' "$round" "$("$root/build-release/blend_rate" "$scene" "${subjects[@]}")" >>"$times"
  printf '%s\tblend_opencv\t%s\n' "$round" "$(sed -n 2p "$work/out-opencv.log")" >>"$times"
  # The preview on a 24-megapixel photograph: a new drop to its first
  # fitted frame, beside the same made from whole decodes, and a change of
  # a control at the fitted view and at 100 % (preview_rounds.cpp).
  # The Qt preview window the same way, from the key press to the painted
  # frame, with a real X server's event dispatch and a screen of a size
  # that asks for the same reduced copy.
  preview_window=("$root/build-release/preview_window_rounds")
  [ -n "${DISPLAY:-}" ] || preview_window=(xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "${preview_window[@]}")
  { "$root/build-release/preview_rounds"; "${preview_window[@]}"; } | while IFS=$'\t' read -r name processor wall; do
    printf '%s\t%s\t%s\t%s\n' "$round" "$name" "$wall" "$processor" >>"$times"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
for subject in "${subjects[@]}"; do
  name=$(basename "$subject")
  if ! cmp -s "$work/out-floor/$name" "$work/out-cli1/$name" ||
    ! cmp -s "$work/out-floor_screen/$name" "$work/out-screen1/$name"; then
    echo "the floor's $name is not quorlin-cli's: it did not encode the same pixels" >&2
    exit 1
  fi
done
png_bytes=$(cat "$work/out-png2/"*.png | wc -c)
# The batch window's main pictures are quorlin-cli's, byte for byte.
for photo in "${product_photos[@]}"; do
  name=$(basename "$photo" .jpg)
  if ! cmp -s "$work/out-products_window/$name-主图.jpg" "$work/out-products_cli_n/$name-main.jpg"; then
    echo "the batch window's main picture of $name is not quorlin-cli's" >&2
    exit 1
  fi
done

# Peak memory of one job on one subject, and of two jobs at once on four,
# against one decoded picture.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
peak1_kib=$(peak "$cli" -q -f -j 1 --keyer window -s "$scene" -o "$work/out-cli1/memory%n.jpg" "${subjects[0]}")
peak2_kib=$(peak "$cli" -q -f -j 2 --keyer window -s "$scene" -o "$work/out-cli2/memory%n.jpg" "${subjects[@]:0:4}")
# The batch window's run and quorlin-cli on all the cores, 20 product photos.
peak_window_kib=$(peak "$root/build-release/batch_window_run" square-1600 "$(nproc)" "$work/out-products_window" \
  "${product_photos[@]}")
peak_cli_n_kib=$(peak "$cli" -q -f -j "$(nproc)" --preset square-1600 -o "$work/out-products_cli_n/" "${product_photos[@]}")

/usr/bin/python3 - "$times" "$png_bytes" "$peak1_kib" "$peak2_kib" <<'PYTHON'
import os
import statistics
import sys

path, png_bytes, peak1, peak2 = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
wall, cpu, rate = {}, {}, {}
for line in open(path):
    fields = line.split("\t")
    if len(fields) == 4:
        wall.setdefault(fields[1], {})[fields[0]] = float(fields[2])
        cpu.setdefault(fields[1], {})[fields[0]] = float(fields[3])
    else:
        rate.setdefault(fields[1], {})[fields[0]] = float(fields[2])
rounds = sorted(cpu["cli1"])
median = lambda values: statistics.median(values)


def ratio(table, a, b, scale=1.0):
    """The median over the rounds of a / b, each ratio taken within a round."""
    return median([table[a][r] / (table[b][r] * scale) for r in rounds])


labels = [
    ("im1", "ImageMagick convert, one process a picture"),
    ("im", "ImageMagick convert, one process"),
    ("ffmpeg", "ffmpeg, one process"),
    ("opencv", "OpenCV script, one thread"),
    ("vips1", "libvips, one thread"),
    ("vips", "libvips, default threads"),
    ("floor", "libjpeg-turbo alone, one process (floor)"),
    ("floor_own", "the same, encoding the subjects' own pixels"),
    ("floor_screen", "the same, encoding the screen keyer's composites"),
    ("cli1", "quorlin-cli -j 1 (window rule)"),
    ("cli2", "quorlin-cli -j 2 (window rule)"),
    ("screen1", "quorlin-cli -j 1 (screen keyer)"),
    ("png1", "quorlin-cli -j 1, PNG"),
    ("png2", "quorlin-cli -j 2, PNG"),
    ("main1", "quorlin-cli -j 1, 1600 x 1600 main pictures"),
    ("products_cutout", "20 product photos, --cutout, -j 1"),
    ("products_main", "20 product photos, main pictures, -j 1"),
    ("products_window", "the same, the batch window's run, all cores"),
    ("products_cli_n", "the same, quorlin-cli -j (all cores)"),
]
print("Medians of %d rounds; ratios are the median of each round's ratio." % len(rounds))
print("%-44s %9s %11s %14s" % ("", "wall s", "processor s", "/ quorlin -j 1"))
for name, label in labels:
    print("%-44s %9.2f %11.2f %14.2f" % (label, median(wall[name].values()), median(cpu[name].values()),
                                         ratio(cpu, name, "cli1")))
print()
print("Processor-time ratios:")
print("  quorlin-cli -j 1 / floor: %.3f (goal: at most 1.05); -j 2 / floor: %.3f; -j 1 / the floor "
      "encoding the subjects' own pixels: %.3f"
      % (ratio(cpu, "cli1", "floor"), ratio(cpu, "cli2", "floor"), ratio(cpu, "cli1", "floor_own")))
print("  ImageMagick / quorlin-cli -j 1: %.2f one process a picture, %.2f one process"
      % (ratio(cpu, "im1", "cli1"), ratio(cpu, "im", "cli1")))
print("  libvips / quorlin-cli -j 1: %.2f one thread, %.2f default; OpenCV: %.2f; ffmpeg: %.2f"
      % (ratio(cpu, "vips1", "cli1"), ratio(cpu, "vips", "cli1"), ratio(cpu, "opencv", "cli1"),
         ratio(cpu, "ffmpeg", "cli1")))
print("  screen keyer / window rule, -j 1: %.2f (goal: at most 1.3); screen keyer -j 1 / the floor encoding its "
      "composites: %.3f (goal: at most 1.15)" % (ratio(cpu, "screen1", "cli1"), ratio(cpu, "screen1", "floor_screen")))
print("  PNG / JPEG batch: %.2f at -j 1, %.2f at -j 2 (goal: at most 1.5); PNG files %.1f MB"
      % (ratio(cpu, "png1", "cli1"), ratio(cpu, "png2", "cli2"), png_bytes / 1e6))
print("  main picture (1600 x 1600) / plain composite, screen keyer, -j 1: %.2f (goal: at most 1.2)"
      % ratio(cpu, "main1", "screen1"))
print("  20 product photos: main pictures / --cutout, -j 1: %.2f (goal: at most 1.3)"
      % ratio(cpu, "products_main", "products_cutout"))
print("  20 product photos: the batch window's run / quorlin-cli -j %d: %.2f (goal: at most 1.1)"
      % (os.cpu_count(), ratio(cpu, "products_window", "products_cli_n")))
print()
print("The preview, 24-megapixel JPEG subject and scene in a 1600 x 1000 window (processor s, wall s):")
for name, label in [
    ("preview_drop", "new drop to the first fitted frame (goal: at most 0.5 processor s)"),
    ("preview_drop_whole", "the same from whole decodes, as before"),
    ("preview_drop_worker", "new drop through the worker, request to frame"),
    ("preview_change_fit", "a change at the fitted view, window rule"),
    ("preview_change_fit_screen", "a change at the fitted view, screen keyer"),
    ("preview_change_100", "a change at 100 %, window rule"),
    ("preview_change_100_screen", "a change at 100 %, screen keyer"),
    ("window_drop", "the Qt window: new drop to the first painted frame"),
    ("window_change_fit", "the Qt window: key press to painted frame, fitted, screen keyer"),
    ("window_change_fit_window", "the Qt window: the same, window rule"),
    ("window_change_100", "the Qt window: key press to painted frame, 100 %, screen keyer"),
    ("window_change_100_window", "the Qt window: the same, window rule"),
]:
    if name not in cpu:
        continue
    print("  %-70s %8.4f %8.4f" % (label, median(cpu[name].values()), median(wall[name].values())))
print("  new drop / the same from whole decodes: %.2f; the core's changes are the worker's request to its frame, "
      "the window's from the key press to the painted frame (goal: at most 0.05 s)"
      % ratio(cpu, "preview_drop", "preview_drop_whole"))
print("Wall-clock ratios (only meaningful on an idle machine):")
print("  quorlin-cli -j 2 / (floor / 2 jobs): %.2f; ImageMagick one process a picture / quorlin-cli -j 2: %.2f"
      % (ratio(wall, "cli2", "floor", 0.5), ratio(wall, "im1", "cli2")))
blend, opencv = median(rate["blend"].values()), median(rate["blend_opencv"].values())
print("mask and blend, processor time on the same decoded pictures: quorlin %.0f M pixels/s, "
      "OpenCV inRange + copyTo %.0f M (%.2f x)" % (blend, opencv, blend / opencv))
decoded = 4000 * 3000 * 3 / 1024
print("peak memory: -j 1 one job %d MiB = %.2f decoded pictures; -j 2 two jobs %d MiB = %.2f a job (goal: at most 3)"
      % (peak1 // 1024, peak1 / decoded, peak2 // 1024, peak2 / decoded / 2))
PYTHON
echo "peak memory, 20 product photos on $(nproc) cores: the batch window's run $((peak_window_kib / 1024)) MiB," \
  "quorlin-cli -j $(nproc) $((peak_cli_n_kib / 1024)) MiB (goal: within the command line's)"

if ! $side_by_side_only; then
  echo
  echo "== keying"
  "$root/bench/keying/run.sh"
fi
