#!/usr/bin/python3
"""The brightness refit against a guide blurred as JPEG blurs colour, a prototype.

    blurred_guide.py [--work DIR] [--quorlin-cli PATH] SET...
    blurred_guide.py --work /tmp/444 --four-four-four 3

Not part of the program: a measured sketch of a refinement the screen keyer
does not have yet, with what it was measured against.

The keyer's opacity comes from colour difference, a difference between
colour channels, in which the brightness cancels: it is a function of the
chroma alone, and JPEG with 4:2:0 keeps the chroma at half resolution. So
the opacity the key reads is the true one blurred, and fitting it to the
sharp brightness Y by least squares (the keyer's guided filter) dilutes the
slope: a strand's opacity and the brightness are then less correlated than
they truly are, and strands stay grey, with a haze between them. Fitting it
to the brightness blurred the same way G gives the slope unbiased (if the
opacity is a + b Y, its blurred version is a + b G), and the fit is then
applied to the sharp Y. The colour takes the same step: a channel c is Y
plus chroma, so c - Y + G is what a channel would be had its brightness been
blurred too; it is fitted to G and applied to Y.

This script measures that stage alone on a set's four test pictures
(made by run.sh, in DIR/set-N/truth): it keys each with `--no-refine`,
refits the opacity and the colours in numpy in three ways (the sharp
brightness as the keyer does, the brightness through JPEG's own 2 x 2
average and fancy upsampling, and through a symmetric 3 x 3 [1 2 1] blur),
unmixes every arm against the true screen, and prints composite PSNR and
alpha SAD (thousands a picture) for all pixels and for fine edges.
`--four-four-four` first remakes the set's test pictures with full
resolution colour (JPEG 4:4:4) into DIR, to see what the blurred guide does
to pictures whose colour was never blurred. Figures are in README.md.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
from scipy import ndimage

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
EPS = 1e-4
RADIUS = 2


def box(values):
    return ndimage.uniform_filter(values, size=2 * RADIUS + 1, mode="nearest")


def jpeg_chroma_blur(y):
    """The 2 x 2 average a JPEG encoder takes at 4:2:0, then libjpeg's fancy
    upsampling (9, 3, 3, 1 sixteenths of the nearest samples)."""
    h, w = y.shape
    hh, ww = (h + 1) // 2 * 2, (w + 1) // 2 * 2
    down = np.pad(y, ((0, hh - h), (0, ww - w)), mode="edge").reshape(hh // 2, 2, ww // 2, 2).mean(axis=(1, 3))
    padded = np.pad(down, 1, mode="edge")
    rows, cols = down.shape
    out = np.empty((hh, ww))
    for dy in (0, 1):
        for dx in (0, 1):
            oy, ox = 2 * dy, 2 * dx  # the neighbouring sample's side
            near = padded[1:-1, 1:-1]
            vertical = padded[oy:oy + rows, 1:-1]
            horizontal = padded[1:-1, ox:ox + cols]
            diagonal = padded[oy:oy + rows, ox:ox + cols]
            out[dy::2, dx::2] = (9 * near + 3 * vertical + 3 * horizontal + diagonal) / 16
    return out[:h, :w]


def symmetric_blur(y):
    kernel = np.array([1, 2, 1]) / 4
    return ndimage.convolve1d(ndimage.convolve1d(y, kernel, axis=0, mode="nearest"), kernel, axis=1, mode="nearest")


def refit(values, start, sharp, guide):
    """`values` fitted to `guide` in every square, the fit applied to `sharp`,
    and `start` moved towards it by the mean of var / (var + eps)."""
    mean_g = box(guide)
    var = box(guide * guide) - mean_g * mean_g
    slope = (box(guide * values) - mean_g * box(values)) / (var + EPS)
    offset = box(values) - slope * mean_g
    fitted = np.clip(box(slope) * sharp + box(offset), 0, 1)
    return start + box(var / (var + EPS)) * (fitted - start)


def remake_four_four_four(work, set_number):
    sys.path.insert(0, HERE)
    import truth

    source = os.path.join(ROOT, "build-release", "keying", "set-%d" % set_number, "truth")
    target = os.path.join(work, "set-%d" % set_number, "truth")
    os.makedirs(target, exist_ok=True)
    for name, screen, seed in truth.picture_seeds(set_number):
        if name.startswith("test"):
            observed = truth.make_picture(name, screen, seed)[0]
            Image.fromarray(observed).save(os.path.join(target, name + ".jpg"), quality=90, subsampling=0)
            shutil.copy(os.path.join(source, name + ".npz"), target)


def measure(work, set_number, cli):
    folder = os.path.join(work, "set-%d" % set_number, "truth")
    guides = {"sharp": lambda y: y, "jpeg": jpeg_chroma_blur, "121": symmetric_blur}
    for screen in ("green", "blue"):
        totals = {}
        for k in (1, 2):
            name = "test-%s-%d" % (screen, k)
            truth = np.load(os.path.join(folder, name + ".npz"))
            alpha_true, colour, background, behind = (truth[key].astype(np.float64)
                                                      for key in ("alpha", "colour", "background", "screen"))
            label = truth["label"]
            source = os.path.join(folder, name + ".jpg")
            with tempfile.TemporaryDirectory() as scratch:
                cut = os.path.join(scratch, "cut.png")
                subprocess.run([cli, "-q", "-f", "--cutout", "--no-refine", "-o", cut, source], check=True)
                keyed = np.asarray(Image.open(cut))[..., 3] / 255
            observed = np.asarray(Image.open(source).convert("RGB")).astype(np.float64) / 255
            y = (77 * observed[..., 0] + 150 * observed[..., 1] + 29 * observed[..., 2]) / 256
            zone = ndimage.binary_dilation((keyed > 12 / 255) & (keyed < 1), np.ones((3, 3)))
            expected = alpha_true[..., None] * colour + (1 - alpha_true[..., None]) * background
            for guide_name, blur in guides.items():
                g = blur(y)
                alpha = np.where(zone, np.clip(refit(keyed, keyed, y, g), 0, 1), keyed)
                partly = zone & (alpha > 0) & (alpha < 1)
                seen = observed.copy()
                for c in range(3):
                    channel = observed[..., c]
                    fitted = np.clip(refit(channel - y + g, channel, y, g), 0, 1)
                    seen[..., c][partly] = fitted[partly]
                a = alpha[..., None]
                unmixed = np.clip((255 * seen - (1 - a) * behind) / np.maximum(a, 1e-3), 0, 255)
                error = ((a * unmixed + (1 - a) * background - expected) ** 2).sum(-1)
                for kind, where in (("all", np.ones(label.shape, bool)), ("fine", label == 2)):
                    s = totals.setdefault((guide_name, kind), [0.0, 0, 0.0])
                    s[0] += error[where].sum()
                    s[1] += 3 * int(where.sum())
                    s[2] += np.abs(alpha - alpha_true)[where].sum() / 1000 / 2
        print("set %d %s:" % (set_number, screen))
        for guide_name in guides:
            print("  %-6s" % guide_name + "".join(
                "  %s %.2f dB, SAD %.1f" % (kind, 10 * np.log10(255 ** 2 / (s[0] / s[1])), s[2])
                for kind in ("all", "fine") for s in [totals[(guide_name, kind)]]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--work", default=os.path.join(ROOT, "build-release", "keying"))
    parser.add_argument("--quorlin-cli", default=os.path.join(ROOT, "build-release", "quorlin-cli"))
    parser.add_argument("--four-four-four", action="store_true")
    parser.add_argument("sets", type=int, nargs="+")
    args = parser.parse_args()
    for set_number in args.sets:
        if args.four_four_four:
            remake_four_four_four(args.work, set_number)
        measure(args.work, set_number, args.quorlin_cli)


if __name__ == "__main__":
    main()
