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
    sums["clean"] = clean_screen_measures(truth, cutout)
    return sums


# A truly solid pixel keyed below this (0.95) is a hole: the scene shows
# through the product.
HOLE_BELOW = 242
# Haze counted far from the subject, and the over-white check's distance.
FAR = 40
WHITE_FROM = 8
# A solid pixel's colour counts as wrong beyond this many levels.
COLOUR_OFF = 40
SHADOW_FLOOR = 0.02
GAP_SHORT = 0.1


def clean_screen_measures(truth, cutout):
    """What a seller sees at once: holes in the product (truly solid pixels,
    true alpha 1, keyed below 0.95) and haze over the screen (truly clear
    pixels keyed above 0), near and far; the colour of the solid pixels;
    and, where the truth has a shadow on the floor, how its opacity and the
    contact line come out. Sums, pooled by pool_clean."""
    key = cutout[..., 3]
    alpha = key.astype(np.float32) / 255
    colour = cutout[..., :3].astype(np.float32)
    true_alpha = truth["alpha"]
    solid = true_alpha >= 254.5 / 255
    clear = true_alpha <= 0.5 / 255
    distance = ndimage.distance_transform_edt(clear)
    inside = ndimage.distance_transform_edt(solid) > 4
    shown = key > 0
    # Over pure white, rounded to bytes as a shop's page shows it: anything
    # but 255, 255, 255 away from the subject is a visible speck.
    over_white = np.rint(composite(alpha, colour, np.full_like(colour, 255.0)))
    not_white = (over_white < 255).any(axis=2) & (distance > WHITE_FROM)
    error = colour - truth["colour"]
    solid_error = error[solid]
    sums = {
        "solid": int(solid.sum()),
        "holes": int((solid & (key < HOLE_BELOW)).sum()),
        "solid_inside": int(inside.sum()),
        "holes_inside": int((inside & (key < HOLE_BELOW)).sum()),
        "clear": int(clear.sum()),
        "haze": int((clear & shown).sum()),
        "clear_far": int((distance > FAR).sum()),
        "haze_far": int(((distance > FAR) & shown).sum()),
        "haze_far_max": int(key[distance > FAR].max()) if (distance > FAR).any() else 0,
        "white_pixels": int((distance > WHITE_FROM).sum()),
        "not_white": int(not_white.sum()),
        # Straight colour against the true one, per channel R, G, B.
        "solid_colour_error": [float(v) for v in solid_error.sum(axis=0)],
        "solid_colour_off": int((np.abs(solid_error).max(axis=1) > COLOUR_OFF).sum()),
    }
    if "shadow" in truth and np.any(truth["shadow"] > 0):
        floor = (truth["shadow"] > SHADOW_FLOOR) & (truth["product_alpha"] <= 0.5 / 255)
        band = truth["contact_band"]
        sums["shadow"] = {
            "pixels": int(floor.sum()),
            "abs_error": float(np.abs(alpha - true_alpha)[floor].sum()),
            "true": float(true_alpha[floor].sum()),
            "keyed": float(alpha[floor].sum()),
            "clear": int((floor & ~shown).sum()),
            # The contact line's gap: pixels of the band below the product
            # keyed clearly lighter than the shadow there, per column of
            # the product's base, so an average width in pixels.
            "gap_pixels": int((band & (alpha < truth["shadow"] - GAP_SHORT)).sum()),
            "columns": int(truth["meta"].get("contact_columns", 0)),
        }
    return sums


def pool_clean(measures):
    """The clean-screen figures of several pictures: holes as a share of
    the solid pixels (percent), haze and specks as counts a picture."""
    rows = [m["clean"] for m in measures]
    n = max(1, len(rows))
    total = lambda key: sum(r[key] for r in rows)
    solid = max(1, total("solid"))
    error = np.sum([r["solid_colour_error"] for r in rows], axis=0) / solid
    figures = {
        "holes": 100 * total("holes") / solid,
        "holes_inside": 100 * total("holes_inside") / max(1, total("solid_inside")),
        "haze": total("haze") / n,
        "haze_share": 100 * total("haze") / max(1, total("clear")),
        "haze_far": total("haze_far") / n,
        "haze_far_share": 100 * total("haze_far") / max(1, total("clear_far")),
        "haze_far_max": max(r["haze_far_max"] for r in rows),
        "not_white": total("not_white") / n,
        "solid_error_rgb": [float(v) for v in error],
        "solid_off": 100 * total("solid_colour_off") / solid,
    }
    shadows = [r["shadow"] for r in rows if "shadow" in r]
    if shadows:
        pixels = max(1, sum(s["pixels"] for s in shadows))
        figures["shadow"] = {
            "mae": sum(s["abs_error"] for s in shadows) / pixels,
            "true_mean": sum(s["true"] for s in shadows) / pixels,
            "keyed_mean": sum(s["keyed"] for s in shadows) / pixels,
            "cleared": 100 * sum(s["clear"] for s in shadows) / pixels,
            "gap_px": sum(s["gap_pixels"] for s in shadows) / max(1, sum(s["columns"] for s in shadows)),
        }
    return figures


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
    figures["clean"] = pool_clean(measures)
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
