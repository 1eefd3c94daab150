"""The keying benchmark's measures of one cut-out against the ground truth.

A cut-out is straight (not premultiplied) RGBA, 0..255. Alphas are compared
in 0..1, colours as composites over the truth's new background in 0..255.
"""

import numpy as np
from scipy import ndimage

from truth import KIND_NAMES

KINDS = ["solid", "fine", "semi", "all"]
EDGE_BAND_RADIUS = 3


def regions(truth):
    """Pixel masks for each kind of edge, and `all` for the whole picture."""
    label = truth["label"]
    masks = {name: label == kind for kind, name in KIND_NAMES.items()}
    masks["all"] = np.ones_like(label, dtype=bool)
    return masks


def edge_band(truth):
    """Where the truth is partly transparent, widened by a few pixels so that
    a result whose edge sits off the true one is measured too."""
    alpha = truth["alpha"]
    partial = (alpha > 0.5 / 255) & (alpha < 254.5 / 255)
    return ndimage.binary_dilation(partial, iterations=EDGE_BAND_RADIUS)


def composite(alpha, colour, background):
    a = alpha[..., None]
    return a * colour + (1 - a) * background


def screen_excess(picture, dominant):
    """How far the screen's channel stands above the larger of the other two,
    in levels, where it does; 0 elsewhere."""
    others = [k for k in range(3) if k != dominant]
    rest = np.maximum(picture[..., others[0]], picture[..., others[1]])
    return np.maximum(picture[..., dominant] - rest, 0)


def measure(truth, cutout):
    """Sums per kind of edge, so that pictures can be pooled: alpha SAD and
    squared error, composite squared error, cast and the pixel counts."""
    alpha = cutout[..., 3].astype(np.float32) / 255
    colour = cutout[..., :3].astype(np.float32)
    background = truth["background"]
    result = composite(alpha, colour, background)
    wanted = composite(truth["alpha"], truth["colour"], background)
    dominant = truth["meta"]["dominant"]
    # The screen colour the subject's share of the result carries, beyond
    # what the true subject's share has: its premultiplied colour, which is
    # the result over a neutral grey less the grey. Over the new background
    # instead, that background's own colour showing through where the alpha
    # or the other channels are a little off would count as cast too.
    cast = np.maximum(screen_excess(alpha[..., None] * colour, dominant)
                      - screen_excess(truth["alpha"][..., None] * truth["colour"], dominant), 0)
    band = edge_band(truth)

    alpha_error = alpha - truth["alpha"]
    colour_error = ((result - wanted) ** 2).sum(axis=2)
    sums = {}
    for kind, mask in regions(truth).items():
        in_band = mask & band
        sums[kind] = {
            "pixels": int(mask.sum()),
            "sad": float(np.abs(alpha_error[mask]).sum()),
            "se": float((alpha_error[mask] ** 2).sum()),
            "colour_se": float(colour_error[mask].sum()),
            "band_pixels": int(in_band.sum()),
            "cast": float(cast[in_band].sum()),
        }
    return sums


def pool(measures):
    """The table's figures from the sums of several pictures: SAD in
    thousands a picture, MSE, PSNR in dB and cast in levels."""
    figures = {}
    for kind in KINDS:
        rows = [m[kind] for m in measures]
        pixels = sum(r["pixels"] for r in rows)
        band = sum(r["band_pixels"] for r in rows)
        colour_mse = sum(r["colour_se"] for r in rows) / max(1, 3 * pixels)
        figures[kind] = {
            "sad": sum(r["sad"] for r in rows) / 1000 / max(1, len(rows)),
            "mse": sum(r["se"] for r in rows) / max(1, pixels),
            "psnr": 10 * np.log10(255.0 ** 2 / colour_mse) if colour_mse > 0 else float("inf"),
            "cast": sum(r["cast"] for r in rows) / max(1, band),
        }
    return figures


def ceiling_cutout(truth):
    """True alpha with the colours unmixed from the observed picture using
    the true screen: F = (I - (1 - A) B) / A, clipped to 0..255."""
    alpha = truth["alpha"][..., None]
    unmixed = (truth["observed"] - (1 - alpha) * truth["screen"]) / np.maximum(alpha, 1e-6)
    unmixed = np.where(alpha > 0, np.clip(unmixed, 0, 255), 0)
    return _rgba(truth["alpha"], unmixed)


def observed_colours_cutout(truth):
    """True alpha with the observed picture's colours as they are."""
    return _rgba(truth["alpha"], truth["observed"])


def _rgba(alpha, colour):
    # Rounded to bytes like every method's PNG, so the bounds are ones an
    # 8-bit cut-out can reach.
    rgba = np.concatenate([colour, (alpha * 255)[..., None]], axis=2)
    return np.clip(np.rint(rgba), 0, 255).astype(np.uint8)
