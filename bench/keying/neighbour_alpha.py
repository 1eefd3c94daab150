#!/usr/bin/python3
"""Neighbourhood alpha for solid edges, a prototype.

    neighbour_alpha.py [--radius R] [--tau T] [--reopen D] ... IN OUT
    bench/keying/run.sh --quorlin-command 'bench/keying/neighbour_alpha.py {in} {out}'

Not part of the program: a measured sketch of a refinement the screen keyer
does not have yet, kept here to compare a port of it against.

Runs quorlin-cli's screen keyer (--cutout) on IN, then revisits the partly
transparent pixels within R px of clearly opaque ones. There a pixel is
taken as a mix of two colours known from its neighbourhood: the subject
nearby (the mean observed colour of the opaque pixels around it) and the
clean screen (a masked blur of the clear pixels). Projecting the pixel on
the line between them gives an opacity that does not depend on how far the
subject's hue is from the screen's, which is what colour difference gets
wrong for red or orange edges over blue. Where the pixel lies close to that
line and the projection is more transparent than the keyer's alpha, the
projection is taken and the colour unmixed again. Everything else (hair
away from the body, veils, smoke, open screen) keeps the keyer's result.

Colour difference rounds such an edge up to fully opaque, not just too
opaque, so the opaque pixels within `--reopen` px of see-through ones are
revisited too; that step carries most of the gain. On the tuning sets (3, 4
and 5) solid edges gained 3 to 5 dB of composite PSNR; on the test sets
(1 and 2, run once with these defaults) 1.5 to 4.9 dB, and all pixels 0.4
to 1.4 dB. `--soft 2 --spill-above 0.9` fades the change out as the residual
grows and keeps a revisited pixel opaque when its projection is nearly so,
which removed a speckled spot on a red edge over green (tuning sets only).
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
from scipy import ndimage

# The keyer it refines: QUORLIN_CLI, or the Release build beside this folder.
CLI = os.environ.get("QUORLIN_CLI", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                 "build-release", "quorlin-cli"))


def masked_blur(values, mask, sigma, box=False):
    """The mean of `values` over `mask`, weighted by a Gaussian (or a box of
    radius sigma), and the weight that was found."""
    m = mask.astype(np.float32)
    if box:
        size = 2 * int(round(sigma)) + 1
        blur = lambda x: ndimage.uniform_filter(x, size=size, mode="nearest")
    else:
        blur = lambda x: ndimage.gaussian_filter(x, sigma, mode="nearest", truncate=3.0)
    weight = blur(m)
    total = np.stack([blur(values[..., c] * m) for c in range(values.shape[2])], axis=2)
    return total / np.maximum(weight, 1e-6)[..., None], weight


def screen_estimate(image, clear, sigma):
    """The clean screen everywhere: a masked blur of the clear pixels, at
    reduced resolution (the screen's light changes slowly), with a wider
    blur filling what the first leaves without support."""
    step = 4
    small = image[::step, ::step]
    small_clear = clear[::step, ::step]
    estimate, weight = masked_blur(small, small_clear, sigma / step)
    wide, wide_weight = masked_blur(small, small_clear, 4 * sigma / step)
    fallback = np.median(image[clear], axis=0) if clear.any() else np.median(
        image.reshape(-1, 3), axis=0)
    wide = np.where(wide_weight[..., None] > 1e-3, wide, fallback)
    t = np.clip(weight / 0.05, 0, 1)[..., None]
    estimate = t * estimate + (1 - t) * wide
    zoom = (image.shape[0] / small.shape[0], image.shape[1] / small.shape[1], 1)
    full = ndimage.zoom(estimate, zoom, order=1, mode="nearest")
    return full[:image.shape[0], :image.shape[1]]


def refine(image, rgba, radius=24, tau=0.3, opaque_level=254, ring=1, screen_sigma=24,
           box=False, blend=1.0, min_contrast=40.0, despill=True, dominant=None,
           subject_sigma=12, raise_alpha=False, reopen=8, floor=None, spill_above=None, soft=None):
    alpha = rgba[..., 3].astype(np.float32) / 255
    colour = rgba[..., :3].astype(np.float32)
    clear = rgba[..., 3] == 0
    opaque = rgba[..., 3] >= opaque_level
    if ring > 0:
        # The outermost opaque ring is often still a mix with the screen.
        opaque = ndimage.binary_erosion(opaque, iterations=ring)
    partial = (alpha > 0) & (alpha < 1)
    if reopen > 0:
        # Colour difference calls a far-hued subject's soft edge opaque, so
        # the opaque pixels next to the see-through ones are looked at too.
        solid = rgba[..., 3] == 255
        partial |= solid & (ndimage.distance_transform_edt(solid) <= reopen)
    if not opaque.any() or not partial.any():
        return rgba

    screen = screen_estimate(image, clear, screen_sigma)
    if dominant is None:
        dominant = int(np.argmax(np.median(screen.reshape(-1, 3), axis=0)))

    distance = ndimage.distance_transform_edt(~opaque)
    near = partial & (distance <= radius)
    if subject_sigma is None:
        subject_sigma = radius / 2.0 if not box else radius
    subject, weight = masked_blur(image, opaque, subject_sigma, box=box)

    d = subject - screen
    length2 = (d * d).sum(axis=2)
    offset = image - screen
    projected = np.clip((offset * d).sum(axis=2) / np.maximum(length2, 1e-6), 0, 1)
    model = screen + projected[..., None] * d
    residual = np.sqrt(((image - model) ** 2).sum(axis=2) / np.maximum(length2, 1e-6))

    take = (near & (weight > 1e-3) & (length2 > min_contrast ** 2) & (residual < tau)
            & ((projected < alpha) | raise_alpha))
    if floor is not None:
        # The keyer's low clip cuts a soft edge's faint tail; next to the
        # subject a projection clearly above the noise brings it back.
        tail = (clear & (distance <= radius) & (weight > 1e-3) & (length2 > min_contrast ** 2)
                & (residual < tau) & (projected > floor))
        take |= tail
    if soft is not None:
        # Fade the projection out as the residual grows, so that a rejected
        # pixel does not stand out among accepted neighbours.
        take = (near & (weight > 1e-3) & (length2 > min_contrast ** 2)
                & (residual < tau * soft) & ((projected < alpha) | raise_alpha))
        blend = blend * np.clip((tau * soft - residual) / (tau * (soft - 1)), 0, 1)
    new_alpha = np.where(take, alpha + blend * (projected - alpha), alpha)

    a = new_alpha[..., None]
    unmixed = (image - (1 - a) * screen) / np.maximum(a, 1e-3)
    if spill_above is not None:
        # A nearly opaque projection on a pixel the keyer found opaque is
        # more likely screen light on the subject than transparency: keep
        # it opaque, with the screen's share taken out of its colour.
        spill = take & (rgba[..., 3] == 255) & (projected >= spill_above)
        new_alpha = np.where(spill, 1.0, new_alpha)
    unmixed = np.clip(unmixed, 0, 255)
    if despill:
        # The subject wears no screen colour: what stands above the larger
        # of the other two channels after unmixing is left-over cast.
        others = [k for k in range(3) if k != dominant]
        limit = np.maximum(unmixed[..., others[0]], unmixed[..., others[1]])
        unmixed[..., dominant] = np.minimum(unmixed[..., dominant], limit)
    new_colour = np.where(take[..., None] & (a > 0), unmixed, colour)

    out = np.empty_like(rgba)
    out[..., :3] = np.clip(np.rint(new_colour), 0, 255).astype(np.uint8)
    out[..., 3] = np.clip(np.rint(new_alpha * 255), 0, 255).astype(np.uint8)
    out[..., 3] = np.where(take, out[..., 3], rgba[..., 3])
    out[..., :3] = np.where(out[..., 3:4] == 0, 0, out[..., :3])
    return out


def run_keyer(source):
    with tempfile.TemporaryDirectory() as scratch:
        target = os.path.join(scratch, "cut.png")
        subprocess.run([CLI, "--cutout", "-q", "-f", "-o", target, source], check=True)
        return np.asarray(Image.open(target).convert("RGBA"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("--radius", type=float, default=24)
    parser.add_argument("--tau", type=float, default=0.3)
    parser.add_argument("--ring", type=int, default=1)
    parser.add_argument("--reopen", type=float, default=8)
    parser.add_argument("--subject-sigma", type=float, default=12)
    parser.add_argument("--blend", type=float, default=1.0)
    parser.add_argument("--box", action="store_true")
    parser.add_argument("--soft", type=float, default=None)
    parser.add_argument("--spill-above", type=float, default=None)
    parser.add_argument("--no-despill", action="store_true")
    parser.add_argument("--version", default="1")  # only to key the benchmark's cache
    args = parser.parse_args()
    image = np.asarray(Image.open(args.source).convert("RGB"), dtype=np.float32)
    rgba = run_keyer(args.source)
    out = refine(image, rgba, radius=args.radius, tau=args.tau, ring=args.ring, blend=args.blend,
                 box=args.box, despill=not args.no_despill,
                 reopen=args.reopen, subject_sigma=args.subject_sigma,
                 soft=args.soft, spill_above=args.spill_above)
    Image.fromarray(out, "RGBA").save(args.target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
