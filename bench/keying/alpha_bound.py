#!/usr/bin/python3
"""Colour difference's opacity bounded by colour-to-alpha's, a prototype.

    alpha_bound.py [--c C] IN OUT
    bench/keying/run.sh --quorlin-command 'bench/keying/alpha_bound.py {in} {out}'

Not part of the program: a measured sketch of a refinement the screen keyer
does not have yet.

Colour difference reads a mix of the screen with a colour whose hue lies far
from the screen's (a pale veil, red or brown hair over blue) as more opaque
than it is, and away from a solid subject the edge stage has no colour to
project on. Whatever the subject's colour F, a pixel I over the clean screen
B needs at least the opacity that keeps F = B + (I - B) / a within 0..255
in every channel: colour-to-alpha's opacity. At the partly transparent
pixels of quorlin-cli's cut-out this takes the smaller of the keyer's
opacity and C times that bound, and unmixes those pixels again (despilled
as the keyer does). The clean screen is neighbour_alpha.py's estimate from
the clear pixels. Chosen on the tuning sets (3, 4 and 5); the figures are in
README.md.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import ndimage
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from neighbour_alpha import CLI, screen_estimate  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--c", type=float, default=1.6)
    parser.add_argument("--near-clear", type=int, default=0,
                        help="bound only pixels with a clear one within this many pixels "
                             "(Chebyshev; 0: every partly transparent pixel)")
    parser.add_argument("inp")
    parser.add_argument("out")
    args = parser.parse_args()
    image = np.asarray(Image.open(args.inp).convert("RGB")).astype(np.float32)
    with tempfile.TemporaryDirectory() as work:
        first = os.path.join(work, "first.png")
        subprocess.run([CLI, "-q", "-f", "--cutout", "-o", first, args.inp], check=True)
        rgba = np.asarray(Image.open(first)).astype(np.float32)
    alpha = rgba[..., 3] / 255
    screen = screen_estimate(image, rgba[..., 3] == 0, 24)
    offset = image - screen
    # The smallest opacity that keeps every channel of F within 0..255.
    up = np.where(offset > 0, offset / np.maximum(255 - screen, 1), 0)
    down = np.where(offset < 0, -offset / np.maximum(screen, 1), 0)
    bound = np.maximum(up, down).max(axis=2)
    partial = (alpha > 0) & (alpha < 1)
    if args.near_clear > 0:
        size = 2 * args.near_clear + 1
        partial &= ndimage.maximum_filter((rgba[..., 3] == 0).astype(np.uint8), size=size) > 0
    bounded = np.where(partial, np.minimum(alpha, args.c * bound), alpha)
    changed = partial & (bounded < alpha)
    colour = np.clip(screen + offset / np.maximum(bounded, 1e-3)[..., None], 0, 255)
    dominant = int(np.argmax(np.median(screen.reshape(-1, 3), axis=0)))
    others = [k for k in range(3) if k != dominant]
    colour[..., dominant] = np.minimum(colour[..., dominant],
                                       np.maximum(colour[..., others[0]], colour[..., others[1]]))
    out = rgba.copy()
    out[..., :3] = np.where(changed[..., None], colour, rgba[..., :3])
    out[..., 3] = np.where(changed, np.round(bounded * 255), rgba[..., 3])
    Image.fromarray(out.astype(np.uint8)).save(args.out)


if __name__ == "__main__":
    main()
