"""Product photographs for the keying benchmark, with their ground truth.

A seller shoots one product at a time, centred and large, standing on the
screen's floor. Each case makes one such picture over green and one over
blue, from a seed alone, the same way as truth.py makes its sets (an uneven,
noisy screen, sensor noise, JPEG at quality 90 with 4:2:0 chroma):

- shadow: a carton standing on the floor in its own soft contact shadow.
  The shadow is a darkening of the screen, (1 - S) B. It has two truths:
  `shadow-kept`, where the shadow is a black matte of opacity S behind the
  product (alpha A + (1 - A) S), and `shadow-removed`, where only the
  product is subject and the darkened screen is screen;
- glass: a bottle whose glass is partly transparent with its own tint,
  thin in the middle and thicker towards the outline, with highlights, an
  opaque label and cap;
- white: a white sneaker that the screen lights strongly: 25-40 % of the
  screen's colour mixed into its edge, fading inwards;
- glossy: a glazed teapot that reflects the screen over large areas (a
  share r of the screen's colour in its observed colour: 0.06 to 0.2
  over most of it, rising to 0.65 where it turns away); its true colour
  has no reflection in it;
- cables: a charger with dark cables 1 to 4 px wide curving over the
  screen.

The tuning picture of each screen colour holds all five products, smaller,
drawn from their own seeds and photographs, so no test picture is seen in
tuning. Its truth keeps the shadow.

Run as a program it writes one set: python3 products.py OUT_DIR [--set N].
"""

import argparse
import json
import os
import sys

import numpy as np
from PIL import Image, ImageDraw
from scipy import ndimage

import truth as base
from truth import FINE, HEIGHT, SEMI, SOLID, WIDTH

# Bumped whenever the pictures change, so that a stored set is made again.
GENERATOR_VERSION = 1
CASES = ["shadow", "glass", "white", "glossy", "cables"]
# How far below the product's base the contact line is measured, in px.
CONTACT_BAND = 16

CARTON_COLOURS = [(176, 134, 92), (234, 231, 224), (190, 58, 44), (92, 96, 110), (214, 190, 120)]
# Clear glass as bottles for cosmetics and drinks are made: nearly neutral,
# most of it leaning a little green (iron in the glass).
GLASS_TINTS = [(214, 226, 220), (224, 230, 230), (204, 226, 220), (218, 224, 214)]
CAP_COLOURS = [(200, 170, 90), (30, 30, 34), (180, 40, 40), (240, 240, 236)]
GLAZE_COLOURS = [(176, 36, 32), (36, 34, 38), (226, 214, 188), (206, 110, 42), (120, 40, 90)]
CABLE_COLOURS = [(30, 30, 32), (52, 50, 50), (40, 36, 34)]


def picture_seeds(set_number):
    """The pictures of one product set: (name, screen, seed, case); the
    tuning pictures' case is None."""
    first = 1000 * set_number + 500
    pictures = [("tune-green", "green", first + 11, None), ("tune-blue", "blue", first + 12, None)]
    for i, case in enumerate(CASES):
        for j, screen in enumerate(("green", "blue")):
            pictures.append(("test-%s-%s" % (screen, case), screen, first + 40 + 2 * i + j, case))
    return pictures


def truth_names(name, case):
    """The truths a picture is measured against: two for the shadow."""
    if case == "shadow":
        return [(name + "-kept", "shadow-kept"), (name + "-removed", "shadow-removed")]
    return [(name, case)]


def grid():
    return np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float32)


def polygon_coverage(points):
    return base.coverage(lambda d, s: d.polygon([(x * s, y * s) for x, y in points], fill=255))


def catmull_rom(points, per_segment=24):
    """A smooth closed curve through `points`."""
    p = np.asarray(points, dtype=np.float64)
    n = len(p)
    out = []
    for i in range(n):
        p0, p1, p2, p3 = p[i - 1], p[i], p[(i + 1) % n], p[(i + 2) % n]
        for t in np.linspace(0, 1, per_segment, endpoint=False):
            t2, t3 = t * t, t * t * t
            out.append(0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2
                              + (-p0 + 3 * p1 - 3 * p2 + p3) * t3))
    return [tuple(q) for q in out]


def texture(rng, amount):
    """A faint fine texture, so that a product's surface is not flat."""
    return amount * base.smooth_field(rng, (HEIGHT, WIDTH), 6)[..., None]


def edge_spill(alpha, strength, reach):
    """The screen's light on a product's edge, fading `reach` px inside."""
    depth = ndimage.distance_transform_edt(alpha > 0.02)
    return strength * np.clip(1 - depth / reach, 0, 1)


def distance_to_points(points):
    """Distance of every pixel to a polyline, through a drawing of it."""
    canvas = Image.new("L", (WIDTH, HEIGHT), 0)
    ImageDraw.Draw(canvas).line([tuple(p) for p in points], fill=255, width=1)
    return ndimage.distance_transform_edt(np.asarray(canvas) == 0)


def line_y(points, xs):
    """The polyline's y at each x (x increasing along it); nan outside."""
    p = np.asarray(points, dtype=np.float64)
    order = np.argsort(p[:, 0])
    return np.interp(xs, p[order, 0], p[order, 1], left=np.nan, right=np.nan)


# Each product draws into the whole frame around (cx, cy) at scale s and
# gives its layers (alpha, straight colour, kind, name) back to front, the
# share of the screen's colour mixed into its observed colour (spill and
# reflections), and for a standing product its shadow and contact line.

def carton(rng, photos, cx, cy, s):
    w, h, d = rng.uniform(300, 380) * s, rng.uniform(250, 310) * s, rng.uniform(90, 140) * s
    dx, dy = 0.55 * d, -0.4 * d
    x0 = cx - (w + dx) / 2
    yb = cy + (h - dy) / 2
    front = [(x0, yb - h), (x0 + w, yb - h), (x0 + w, yb), (x0, yb)]
    side = [(x0 + w, yb - h), (x0 + w + dx, yb - h + dy), (x0 + w + dx, yb + dy), (x0 + w, yb)]
    top = [(x0, yb - h), (x0 + dx, yb - h + dy), (x0 + w + dx, yb - h + dy), (x0 + w, yb - h)]
    faces = [polygon_coverage(f) for f in (front, side, top)]
    alpha = np.clip(sum(faces), 0, 1)
    colour = np.array(CARTON_COLOURS[rng.integers(len(CARTON_COLOURS))], dtype=np.float32)
    yy, xx = grid()
    # The front carries a printed photograph with a margin of the carton's
    # colour; the side is in shade and the top catches the light.
    front_colour = np.broadcast_to(colour, (HEIGHT, WIDTH, 3)).copy()
    mx, my = 0.12 * w, 0.14 * h
    lx0, ly0 = int(round(x0 + mx)), int(round(yb - h + my))
    lx1, ly1 = int(round(x0 + w - mx)), int(round(yb - my))
    photo = base.load_rgb(os.path.join(base.SKIMAGE_DATA, photos[0]), (lx1 - lx0, ly1 - ly0))
    front_colour[ly0:ly1, lx0:lx1] = photo
    front_colour *= (1 - 0.08 * (yy - (yb - h)) / h)[..., None]
    shades = [front_colour, colour * 0.72 * np.ones((HEIGHT, WIDTH, 1)),
              np.clip(colour * 1.12, 0, 255) * np.ones((HEIGHT, WIDTH, 1))]
    weights = np.maximum(sum(faces), 1e-6)[..., None]
    body = sum(f[..., None] * c for f, c in zip(faces, shades)) / weights
    body = np.clip(body + texture(rng, 4), 0, 255)

    # The shadow on the floor: dark along the contact line, a soft ring
    # around the footprint and a cast shadow away from the light.
    contact = [(x0, yb), (x0 + w, yb), (x0 + w + dx, yb + dy)]
    footprint = [(x0, yb), (x0 + w, yb), (x0 + w + dx, yb + dy), (x0 + dx, yb + dy)]
    along = distance_to_points(contact)
    below = yy > line_y(contact, xx)
    strength = rng.uniform(0.55, 0.7)
    near = np.where(below, strength * np.exp(-along / (5 * max(s, 0.5))), 0)
    inside_footprint = polygon_coverage(footprint) > 0.5
    outside = ndimage.distance_transform_edt(~inside_footprint)
    ring = 0.3 * np.exp(-outside / (20 * s))
    throw = 0.6 * h
    cast_polygon = footprint + [(x + throw, y - 0.25 * throw) for x, y in footprint[::-1]]
    cast = ndimage.gaussian_filter(polygon_coverage(_hull(cast_polygon)), 12 * s)
    cast = rng.uniform(0.28, 0.38) * cast * np.exp(-outside / (160 * s))
    shadow = 1 - (1 - near) * (1 - ring) * (1 - cast)
    shadow = np.clip(shadow, 0, 0.85) * (1 - inside_footprint)
    shadow[shadow < 1 / 255] = 0

    # The floor lights the carton's foot as the screen lights its outline.
    spill = np.maximum(edge_spill(alpha, rng.uniform(0.10, 0.25), rng.uniform(12, 30) * max(s, 0.5)),
                       0.15 * np.exp(-np.clip(yb - yy, 0, None) / (30 * s)) * (alpha > 0))
    band = below & (along <= CONTACT_BAND) & (alpha <= 0.5 / 255)
    return {
        "layers": [(alpha, body, SOLID, "carton")],
        "mix": spill, "shadow": shadow, "contact_band": band,
        "contact_columns": int(round(w + dx)),
        "places": {"contact": (x0 + 0.5 * w, yb), "corner": (x0 + w + dx, yb + dy),
                   "inside": (x0 + 0.5 * w, yb - 0.5 * h), "cast shadow": (x0 + w + dx + 40 * s, yb - 20 * s)},
    }


def _hull(points):
    """The convex hull of a few points, in order."""
    p = sorted(set((float(x), float(y)) for x, y in points))
    if len(p) < 3:
        return p

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for q in p:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], q) <= 0:
            lower.pop()
        lower.append(q)
    for q in reversed(p):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], q) <= 0:
            upper.pop()
        upper.append(q)
    return lower[:-1] + upper[:-1]


def bottle(rng, photos, cx, cy, s):
    height = rng.uniform(520, 580) * s
    radius = rng.uniform(110, 140) * s
    top, bottom = cy - height / 2, cy + height / 2
    ys = np.linspace(top, bottom, 400)
    t = (ys - top) / height  # 0 at the lip, 1 at the foot
    neck, lip = 0.3 * radius, 0.36 * radius
    shoulder = np.clip((t - 0.22) / 0.2, 0, 1)
    shoulder = shoulder * shoulder * (3 - 2 * shoulder)
    r = neck + (radius - neck) * shoulder
    r = np.where(t < 0.05, lip, r)
    r = np.where(t > 0.97, radius - (t - 0.97) / 0.03 * 0.1 * radius, r)
    outline = [(cx - ri, y) for ri, y in zip(r, ys)] + [(cx + ri, y) for ri, y in zip(r[::-1], ys[::-1])]
    shape = polygon_coverage(outline)
    yy, xx = grid()
    r_at = np.interp(yy, ys, r)
    u = np.clip((xx - cx) / np.maximum(r_at, 1), -1, 1)
    # Thin glass in the middle, more of it seen edge-on towards the
    # outline, a thick foot, and two highlights of the studio light.
    middle, rim = rng.uniform(0.14, 0.3), rng.uniform(0.65, 0.85)
    glass = middle + (rim - middle) * np.abs(u) ** 5
    glass = np.where(yy > bottom - 18 * s, np.maximum(glass, 0.7), glass)
    streak = 0.9 * np.exp(-((u + 0.55) / 0.07) ** 2) + 0.45 * np.exp(-((u - 0.62) / 0.05) ** 2)
    streak *= (yy > top + 0.1 * height) & (yy < bottom - 0.04 * height)
    alpha = shape * np.clip(1 - (1 - glass) * (1 - streak), 0, 1)
    tint = np.array(GLASS_TINTS[rng.integers(len(GLASS_TINTS))], dtype=np.float32)
    light = streak / np.maximum(1 - (1 - glass) * (1 - streak), 1e-6)
    colour = tint * (0.94 + 0.06 * base.smooth_field(rng, (HEIGHT, WIDTH), 25)[..., None])
    colour = np.clip(colour * (1 - light[..., None]) + 250 * light[..., None], 0, 255)

    label_top, label_bottom = bottom - 0.47 * height, bottom - 0.18 * height
    label_r = radius * 1.01
    label = polygon_coverage([(cx - label_r, label_top), (cx + label_r, label_top),
                              (cx + label_r, label_bottom), (cx - label_r, label_bottom)]) * shape
    lx0, lx1 = int(cx - label_r), int(cx + label_r) + 1
    ly0, ly1 = int(label_top), int(label_bottom) + 1
    label_colour = np.full((HEIGHT, WIDTH, 3), 230, np.float32)
    label_colour[ly0:ly1, lx0:lx1] = base.load_rgb(os.path.join(base.SKIMAGE_DATA, photos[1]),
                                                  (lx1 - lx0, ly1 - ly0))
    label_colour *= (0.75 + 0.25 * np.sqrt(np.clip(1 - u * u, 0, 1)))[..., None]
    cap_r = lip * 1.12
    cap = polygon_coverage([(cx - cap_r, top - 6 * s), (cx + cap_r, top - 6 * s),
                            (cx + cap_r, top + 0.09 * height), (cx - cap_r, top + 0.09 * height)])
    cap_colour = np.array(CAP_COLOURS[rng.integers(len(CAP_COLOURS))], dtype=np.float32)
    cap_colour = cap_colour * (0.7 + 0.3 * np.sqrt(np.clip(1 - ((xx - cx) / cap_r) ** 2, 0, 1)))[..., None]
    solid = np.maximum(label, cap)
    spill = edge_spill(solid, rng.uniform(0.10, 0.25), rng.uniform(12, 30) * max(s, 0.5))
    return {
        "layers": [(alpha, colour, SEMI, "glass"), (label, np.clip(label_colour, 0, 255), SOLID, "label"),
                   (cap, np.clip(cap_colour, 0, 255), SOLID, "cap")],
        "mix": spill * (solid > 0),
        "tint": [int(v) for v in tint],
        "places": {"glass": (cx, cy - 0.1 * height), "shoulder": (cx - radius * 0.8, top + 0.3 * height),
                   "label edge": (cx + radius, label_top), "foot": (cx, bottom)},
    }


SHOE = [(0.03, 0.93), (0.00, 0.80), (0.04, 0.66), (0.15, 0.56), (0.30, 0.47), (0.42, 0.36),
        (0.52, 0.22), (0.58, 0.12), (0.64, 0.10), (0.70, 0.20), (0.78, 0.22), (0.86, 0.12),
        (0.92, 0.02), (0.97, 0.06), (1.00, 0.30), (1.00, 0.60), (0.99, 0.85), (0.96, 0.97),
        (0.60, 1.00), (0.20, 1.00)]
SWOOSH = [(0.30, 0.72), (0.55, 0.55), (0.80, 0.42), (0.62, 0.58), (0.40, 0.74)]


def sneaker(rng, photos, cx, cy, s):
    w, h = rng.uniform(600, 680) * s, rng.uniform(280, 320) * s
    x0, y0 = cx - w / 2, cy - h / 2
    place = lambda pts: [(x0 + x * w, y0 + y * h) for x, y in pts]
    alpha = polygon_coverage(catmull_rom(place(SHOE)))
    yy, xx = grid()
    v = (yy - y0) / h
    white = np.array([244, 244, 242], np.float32) * (0.86 + 0.14 * np.clip(1.1 - v, 0, 1))[..., None]
    sole = np.array([228, 226, 216], np.float32) * np.ones((HEIGHT, WIDTH, 1))
    sole_cover = np.clip((v - 0.82) * 40, 0, 1)[..., None]
    colour = white * (1 - sole_cover) + sole * sole_cover
    panel = polygon_coverage(catmull_rom(place(SWOOSH), 12))[..., None]
    colour = colour * (1 - panel) + np.array([196, 198, 204], np.float32) * panel
    laces = base.draw_lines([([(x0 + (0.46 + 0.05 * k) * w, y0 + (0.36 - 0.05 * k) * h),
                               (x0 + (0.56 + 0.05 * k) * w, y0 + (0.42 - 0.05 * k) * h)], 3 * s)
                             for k in range(4)])[..., None]
    colour = colour * (1 - 0.12 * laces)
    colour = np.clip(colour + texture(rng, 3), 0, 255)
    # A white product throws the screen's light back: strong spill at the
    # edge, reaching far in.
    strength, reach = rng.uniform(0.25, 0.40), rng.uniform(20, 40) * max(s, 0.5)
    return {
        "layers": [(alpha, colour, SOLID, "sneaker")],
        "mix": edge_spill(alpha, strength, reach),
        "spill": [round(strength, 3), round(reach, 1)],
        "places": {"toe": (x0 + 0.05 * w, y0 + 0.7 * h), "heel": (x0 + 0.97 * w, y0 + 0.3 * h),
                   "collar": (x0 + 0.72 * w, y0 + 0.2 * h), "sole": (x0 + 0.5 * w, y0 + 0.97 * h)},
    }


def teapot(rng, photos, cx, cy, s):
    rx, ry = rng.uniform(170, 200) * s, rng.uniform(130, 150) * s
    yy, xx = grid()
    ellipse = lambda ex, ey, ax, ay: polygon_coverage(
        [(ex + ax * np.cos(t), ey + ay * np.sin(t)) for t in np.linspace(0, 2 * np.pi, 360, endpoint=False)])
    body = ellipse(cx, cy, rx, ry)
    lid = ellipse(cx, cy - 0.92 * ry, 0.52 * rx, 0.2 * ry)
    knob = ellipse(cx, cy - 1.12 * ry, 18 * s, 14 * s)
    foot = ellipse(cx, cy + 0.92 * ry, 0.55 * rx, 0.12 * ry)
    # The spout: a tapering curve from the body's side up and out.
    t = np.linspace(0, 1, 40)[:, None]
    start, bend, tip = np.array([cx - 0.8 * rx, cy + 0.2 * ry]), np.array([cx - 1.45 * rx, cy + 0.1 * ry]), \
        np.array([cx - 1.6 * rx, cy - 0.7 * ry])
    centre = (1 - t) ** 2 * start + 2 * (1 - t) * t * bend + t ** 2 * tip
    tangent = np.gradient(centre, axis=0)
    normal = np.stack([-tangent[:, 1], tangent[:, 0]], 1) / np.linalg.norm(tangent, axis=1)[:, None]
    half = (30 - 20 * t) * s
    spout = polygon_coverage([tuple(p) for p in centre + normal * half]
                             + [tuple(p) for p in (centre - normal * half)[::-1]])
    handle = base.coverage(lambda d, k: d.ellipse([(cx + 0.62 * rx) * k, (cy - 0.6 * ry) * k,
                                                   (cx + 1.45 * rx) * k, (cy + 0.5 * ry) * k],
                                                  outline=255, width=int(26 * s * k)))
    alpha = np.clip(np.maximum.reduce([body, lid, knob, foot, spout, handle]), 0, 1)

    glaze = np.array(GLAZE_COLOURS[rng.integers(len(GLAZE_COLOURS))], dtype=np.float32)
    u, v = (xx - cx) / rx, (yy - cy) / ry
    nz = np.sqrt(np.clip(1 - u * u - v * v, 0, 1))
    lambert = np.clip(-0.45 * u - 0.55 * v + 0.7 * nz, 0, 1)
    lambert = np.where(body > 0, lambert, 0.6)
    colour = glaze * (0.5 + 0.5 * lambert)[..., None]
    highlight = np.exp(-(((u + 0.38) / 0.1) ** 2 + ((v + 0.45) / 0.08) ** 2)) * (body > 0)
    colour = colour * (1 - highlight[..., None]) + 250 * highlight[..., None]
    colour = np.clip(colour + texture(rng, 2), 0, 255)
    # The glaze mirrors the screen all around it: most at grazing angles,
    # and in a broad band where the sweep curves behind the product.
    reflection = 0.06 + 0.5 * (1 - nz) ** 2 + 0.15 * np.exp(-((u - 0.35) / 0.2) ** 2)
    reflection = np.where(body > 0, reflection, 0.2)
    reflection = reflection + 0.05 * base.smooth_field(rng, (HEIGHT, WIDTH), 30)
    reflection = np.clip(reflection, 0.03, 0.65) * (1 - highlight)
    return {
        "layers": [(alpha, colour, SOLID, "teapot")],
        "mix": reflection * (alpha > 0),
        "places": {"body": (cx + 0.35 * rx, cy), "spout": tuple(tip + np.array([0, 20 * s])),
                   "handle": (cx + 1.3 * rx, cy), "lid": (cx, cy - 0.95 * ry)},
    }


def charger(rng, photos, cx, cy, s):
    bw, bh = rng.uniform(170, 210) * s, rng.uniform(120, 150) * s
    box = [(cx - bw / 2, cy - bh / 2), (cx + bw / 2, cy - bh / 2), (cx + bw / 2, cy + bh / 2),
           (cx - bw / 2, cy + bh / 2)]
    body = polygon_coverage(catmull_rom(box, 8))
    yy, xx = grid()
    shell = np.array(CABLE_COLOURS[rng.integers(len(CABLE_COLOURS))], dtype=np.float32)
    body_colour = np.clip(shell * (1.25 - 0.3 * (yy - cy + bh / 2) / bh)[..., None] + texture(rng, 3), 0, 255)
    # Cables 1 to 4 px wide leave the charger's sides and wander off.
    roots = [(cx, cy + bh / 2, np.pi / 2), (cx - bw / 4, cy + bh / 2, np.pi / 2 + 0.4),
             (cx - bw / 2, cy, np.pi), (cx + bw / 2, cy, 0.0), (cx + bw / 4, cy - bh / 2, -np.pi / 2)]
    widths = [1.0, 1.5, 2.0, 3.0, 4.0]
    rng.shuffle(widths)
    lines, plugs = [], []
    for (x, y, angle), width in zip(roots, widths):
        turn = rng.normal(0, 0.02)
        points = [(x, y)]
        for _ in range(int(rng.uniform(220, 340) * s)):
            turn = 0.95 * turn + rng.normal(0, 0.012)
            angle += turn
            x, y = x + 2 * np.cos(angle), y + 2 * np.sin(angle)
            points.append((x, y))
        lines.append((points, width * max(s, 0.75)))
        if rng.random() < 0.5:
            ex, ey = points[-1]
            plugs.append(([(ex, ey), (ex + 30 * s * np.cos(angle), ey + 30 * s * np.sin(angle))], 14 * s))
    cables = base.draw_lines(lines)
    cable_colour = np.clip(shell * 0.9 + 6 * base.smooth_field(rng, (HEIGHT, WIDTH), 15)[..., None], 0, 255)
    plug_alpha = base.draw_lines(plugs) if plugs else np.zeros((HEIGHT, WIDTH), np.float32)
    solid = np.maximum(body, plug_alpha)
    everything = np.maximum(solid, cables)
    spill = edge_spill(everything, rng.uniform(0.10, 0.25), rng.uniform(12, 30) * max(s, 0.5))
    first = lines[0][0]
    return {
        "layers": [(cables, cable_colour, FINE, "cables"), (body, body_colour, SOLID, "charger"),
                   (plug_alpha, np.clip(shell * 1.3, 0, 255) * np.ones((HEIGHT, WIDTH, 1)), SOLID, "plugs")],
        "mix": spill * (everything > 0),
        "widths": widths,
        "places": {"cable": first[len(first) // 2], "root": (cx, cy + bh / 2 + 30 * s),
                   "charger": (cx + bw / 2, cy - bh / 2)},
    }


PRODUCTS = {"shadow": carton, "glass": bottle, "white": sneaker, "glossy": teapot, "cables": charger}
# Where each product stands: centred and large on its own, five smaller
# ones on the tuning pictures.
TEST_PLACE = (500, 375, 1.0)
TUNING_PLACES = {"glass": (130, 300, 0.5), "glossy": (420, 200, 0.45), "white": (760, 180, 0.5),
                 "shadow": (330, 560, 0.55), "cables": (760, 520, 0.5)}


def make_picture(name, screen, seed, case):
    rng = np.random.default_rng(seed)
    photos = list(rng.permutation(base.TUNING_PHOTOS if case is None else base.TEST_PHOTOS))
    jitter = lambda: rng.uniform(-20, 20)
    if case is None:
        made = [PRODUCTS[c](rng, photos, x, y, s) for c, (x, y, s) in TUNING_PLACES.items()]
    else:
        x, y, s = TEST_PLACE
        made = [PRODUCTS[case](rng, photos, x + jitter(), y + jitter(), s)]
    layers = [layer for product in made for layer in product["layers"]]
    mix = np.max([p["mix"] for p in made], axis=0).astype(np.float32)
    shadow = np.max([p.get("shadow", np.zeros((HEIGHT, WIDTH))) for p in made], axis=0).astype(np.float32)
    band = np.any([p.get("contact_band", np.zeros((HEIGHT, WIDTH), bool)) for p in made], axis=0)
    if rng.random() < 0.5:
        flip = lambda a: a[:, ::-1].copy()
        layers = [(flip(a), flip(c), k, n) for a, c, k, n in layers]
        mix, shadow, band = flip(mix), flip(shadow), flip(band)
        for p in made:
            p["places"] = {k: (WIDTH - 1 - x, y) for k, (x, y) in p["places"].items()}

    alpha, colour, label = base.flatten(layers)
    dominant = base.SCREEN_DOMINANT[screen]
    colour = base.wardrobe(colour, dominant)
    screen_colour, screen_base, amplitude = base.make_screen(rng, screen)
    a = alpha[..., None]
    m = mix[..., None]
    seen_screen = (1 - shadow[..., None]) * screen_colour
    sigma = rng.uniform(2, 3)
    observed = (a * ((1 - m) * colour + m * screen_colour) + (1 - a) * seen_screen
                + rng.normal(0, sigma, colour.shape))
    observed = np.clip(np.rint(observed), 0, 255).astype(np.uint8)

    backgrounds = base.background_files()
    background = backgrounds[rng.integers(len(backgrounds))]
    meta = {
        "version": GENERATOR_VERSION, "name": name, "image": name, "screen": screen, "seed": seed,
        "case": case, "dominant": dominant, "screen_colour": [round(float(v), 1) for v in screen_base],
        "light_amplitude": round(amplitude, 2), "noise_sigma": round(sigma, 2), "jpeg_quality": 90,
        "background": background,
        "places": {k: [int(round(x)), int(round(y))] for p in made for k, (x, y) in p["places"].items()},
        "contact_columns": sum(p.get("contact_columns", 0) for p in made),
    }
    for key in ("tint", "spill", "widths"):
        for p in made:
            if key in p:
                meta[key] = p[key]

    truths = {}
    # Kept, the shadow is a black layer behind the product; removed, the
    # darkened screen is the screen.
    if np.any(shadow > 0):
        kept = base.flatten([(shadow, np.zeros((HEIGHT, WIDTH, 3), np.float32), SEMI, "shadow")] + layers)
        truths["kept"] = (kept[0], base.wardrobe(kept[1], dominant), kept[2], screen_colour)
        truths["removed"] = (alpha, colour, label, seen_screen.astype(np.float32))
    else:
        truths[None] = (alpha, colour, label, screen_colour)
    extra = {"product_alpha": alpha, "shadow": shadow, "contact_band": band}
    return observed, truths, extra, meta


def write_set(out_dir, set_number):
    os.makedirs(out_dir, exist_ok=True)
    for name, screen, seed, case in picture_seeds(set_number):
        stamp = os.path.join(out_dir, name + ".jpg.json")
        if os.path.exists(stamp):
            with open(stamp) as f:
                if json.load(f).get("version") == GENERATOR_VERSION:
                    continue
        observed, truths, extra, meta = make_picture(name, screen, seed, case)
        Image.fromarray(observed).save(os.path.join(out_dir, name + ".jpg"), quality=90, subsampling=2)
        background = base.load_rgb(meta["background"], (WIDTH, HEIGHT))
        for variant, (alpha, colour, label, screen_colour) in truths.items():
            # The tuning picture keeps its shadow.
            if case is None and variant == "removed":
                continue
            truth_name = name if case is None or variant is None else "%s-%s" % (name, variant)
            np.savez_compressed(os.path.join(out_dir, truth_name + ".npz"), alpha=alpha, colour=colour,
                                screen=screen_colour, label=label, background=background, **extra)
            with open(os.path.join(out_dir, truth_name + ".json"), "w") as f:
                json.dump(dict(meta, name=truth_name,
                               case=case if variant is None or case is None else "%s-%s" % (case, variant)),
                          f, indent=1)
        with open(stamp, "w") as f:
            json.dump(meta, f, indent=1)
        print("made", name, file=sys.stderr)


def picture_names(set_number):
    """Every truth of the set: (name, screen, case), tuning ones first."""
    names = []
    for name, screen, _, case in picture_seeds(set_number):
        for truth_name, truth_case in ([(name, None)] if case is None else truth_names(name, case)):
            names.append((truth_name, screen, truth_case))
    return names


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir")
    parser.add_argument("--set", type=int, default=1)
    args = parser.parse_args()
    write_set(args.out_dir, args.set)
