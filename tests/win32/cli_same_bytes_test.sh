#!/usr/bin/env bash
# quorlin-cli.exe under Wine against the Linux quorlin-cli: the same small
# batches, by the window rule and by the screen keyer, composites, cut-outs
# and main pictures, give byte-identical PNG, BMP and JPEG files. The
# subject's name and the tolerance texts are Chinese and full-width, so they
# only arrive intact when the Windows program reads its command line as
# UTF-16, opens files by their UTF-8 names and hands the tolerance to the
# core as the Linux one does. Skipped (77) without the Linux build.
# Usage: cli_same_bytes_test.sh WINE_RUN QUORLIN_CLI_EXE LINUX_QUORLIN_CLI PICTURES_FOLDER
set -euo pipefail
wine_run=$1
windows_cli=$2
linux_cli=$3
pictures=$4
if [ ! -x "$linux_cli" ]; then
  echo "skipped: no Linux quorlin-cli at $linux_cli (build it with: cmake --build build --target quorlin-cli)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
cp "$pictures/start_subject.jpg" "$work/in/主体 一.jpg"
cp "$pictures/start_scene.jpg" "$work/in/场景.jpg"
# A second subject of another size, so the scene is laid out twice.
cp "$pictures/start_scene.jpg" "$work/in/second.jpg"

# One batch, run by both programs into folders of their own. Wine shows the
# Linux root as drive Z:, so the Windows program gets the same files.
run_both() {
  local name=$1
  shift
  local arguments=("$@")
  mkdir -p "$work/linux/$name" "$work/windows/$name"
  local linux_arguments=("${arguments[@]//@OUT@/$work/linux/$name}")
  linux_arguments=("${linux_arguments[@]//@IN@/$work/in}")
  "$linux_cli" -q -j 2 "${linux_arguments[@]}" ||
    { echo "$name: the Linux program failed"; exit 1; }
  local windows_arguments=("${arguments[@]//@OUT@/Z:$work/windows/$name}")
  windows_arguments=("${windows_arguments[@]//@IN@/Z:$work/in}")
  "$wine_run" "$windows_cli" -q -j 2 "${windows_arguments[@]}" ||
    { echo "$name: quorlin-cli.exe failed"; exit 1; }
}
cd "$work"
run_both png --keyer window -s "@IN@/场景.jpg" -t "９０度" --mask -o "@OUT@/" "@IN@/主体 一.jpg" "@IN@/second.jpg"
run_both bmp --keyer window -s "@IN@/场景.jpg" -k 20e030 -t "1２8 容差" --fit contain --soft 12 --despill \
  -o "@OUT@/%n.bmp" "@IN@/主体 一.jpg" "@IN@/second.jpg"
run_both cutout --keyer window --cutout -t "１００" -o "@OUT@/" "@IN@/主体 一.jpg"
# The screen keyer, the default: the subject on its screen, and the scene
# as a subject of its own, which has no screen to find.
run_both screen -s "@IN@/场景.jpg" --mask -o "@OUT@/" "@IN@/主体 一.jpg" "@IN@/second.jpg"
run_both screen_cutout --cutout --mask --clip-low 5 --spill 60 -o "@OUT@/" "@IN@/主体 一.jpg"
# Cut-outs as JPEG and BMP, which hold no transparency: laid over white.
run_both cutout_jpeg --cutout -k auto -o "@OUT@/%n.jpg" "@IN@/主体 一.jpg"
run_both cutout_bmp --keyer window --cutout -o "@OUT@/%n.bmp" "@IN@/主体 一.jpg"
# Main pictures: the product scaled onto white, a JPEG kept under a size
# limit (the same quality found), and the product standing on a floor line
# over the scene laid out on the whole canvas.
run_both main --preset square-800 -o "@OUT@/%n.bmp" "@IN@/主体 一.jpg"
run_both main_limit --canvas 900x700 --max-size 60K -o "@OUT@/%n.jpg" "@IN@/主体 一.jpg"
run_both main_scene --canvas 600x800 --fill 70 --align bottom --margin 5 -s "@IN@/场景.jpg" -o "@OUT@/%n.png" \
  "@IN@/主体 一.jpg"

# The Windows side's files, name for name and byte for byte.
expected=(png/主体\ 一-composite.png png/主体\ 一-mask.png png/second-composite.png png/second-mask.png
  bmp/主体\ 一.bmp bmp/second.bmp cutout/主体\ 一-cutout.png
  screen/主体\ 一-composite.png screen/主体\ 一-mask.png screen/second-composite.png screen/second-mask.png
  screen_cutout/主体\ 一-cutout.png screen_cutout/主体\ 一-mask.png main/主体\ 一.bmp main_limit/主体\ 一.jpg
  main_scene/主体\ 一.png cutout_jpeg/主体\ 一.jpg cutout_bmp/主体\ 一.bmp)
[ "$(cd linux && find . -type f | sort)" = "$(cd windows && find . -type f | sort)" ] ||
  { echo "the two programs wrote different files:"; (cd linux && find . -type f | sort); (cd windows && find . -type f | sort); exit 1; }
[ "$(cd linux && find . -type f | wc -l)" -eq ${#expected[@]} ] || { echo "not the files expected"; exit 1; }
for file in "${expected[@]}"; do
  cmp "linux/$file" "windows/$file" || { echo "$file differs between Linux and Windows"; exit 1; }
done
# The Linux program reads the same texts as its own UTF-8 bytes, so a
# garbled name would be a missing file and a garbled tolerance (no number:
# nothing keyed) another picture: either fails the comparison above.
echo "quorlin-cli.exe wrote the same ${#expected[@]} files as the Linux quorlin-cli"
