#!/usr/bin/python3
"""The colour fitted to the brightness before keying, a prototype.

    chroma_fit.py [--radius R] [--eps E] [--band N] IN OUT
    bench/keying/run.sh --quorlin-command 'bench/keying/chroma_fit.py {in} {out}'

Not part of the program: a measured sketch of a refinement the screen keyer
does not have yet.

JPEG keeps colour at half the resolution of brightness (4:2:0). Near a soft
edge every colour channel is nearly a linear function of the brightness (a
mix of two colours), so a least-squares fit C = a Y + b in every
(2R+1) x (2R+1) square (a guided filter with the brightness as guide, the
fit at a pixel the mean of its squares' fits) gives the colour back at the
brightness's resolution. The fitted colours replace the observed ones at
the pixels quorlin-cli's screen keyer finds partly transparent (and N
pixels around them with --band N), and quorlin-cli keys the result: its
colour difference reads a sharper opacity, and the unmixing starts from
sharper colours. Chosen on the tuning sets (3, 4 and 5); the figures are in
README.md.
"""

import argparse
import os
import subprocess
import tempfile

import numpy as np
from PIL import Image
from scipy import ndimage

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLI = os.environ.get("QUORLIN_CLI", os.path.join(ROOT, "build-release", "quorlin-cli"))


def box(values, radius):
    return ndimage.uniform_filter(values, size=2 * radius + 1, mode="nearest")


def fitted_colours(picture, radius, eps):
    """Each channel fitted to the brightness (both in 0..1)."""
    brightness = (77 * picture[..., 0] + 150 * picture[..., 1] + 29 * picture[..., 2]) / 256
    mean_y = box(brightness, radius)
    var_y = box(brightness * brightness, radius) - mean_y * mean_y
    fitted = np.empty_like(picture)
    for c in range(3):
        channel = picture[..., c]
        mean_c = box(channel, radius)
        slope = (box(brightness * channel, radius) - mean_y * mean_c) / (var_y + eps)
        offset = mean_c - slope * mean_y
        fitted[..., c] = box(slope, radius) * brightness + box(offset, radius)
    return np.clip(fitted, 0, 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--radius", type=int, default=2)
    parser.add_argument("--eps", type=float, default=3e-5)
    parser.add_argument("--band", type=int, default=0)
    parser.add_argument("inp")
    parser.add_argument("out")
    args = parser.parse_args()
    picture = np.asarray(Image.open(args.inp).convert("RGB")).astype(np.float64) / 255
    fitted = fitted_colours(picture, args.radius, args.eps)
    with tempfile.TemporaryDirectory() as work:
        first = os.path.join(work, "first.png")
        subprocess.run([CLI, "-q", "-f", "--cutout", "-o", first, args.inp], check=True)
        alpha = np.asarray(Image.open(first))[..., 3]
        where = (alpha > 0) & (alpha < 255)
        if args.band > 0:
            where = ndimage.binary_dilation(where, iterations=args.band)
        changed = picture.copy()
        changed[where] = fitted[where]
        source = os.path.join(work, "fitted.png")
        Image.fromarray(np.round(changed * 255).astype(np.uint8)).save(source)
        subprocess.run([CLI, "-q", "-f", "--cutout", "-o", args.out, source], check=True)


if __name__ == "__main__":
    main()
