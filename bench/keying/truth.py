"""Ground truth for the keying benchmark.

Every picture is made from a seed alone: a subject of several layers with a
known soft alpha (an anti-aliased silhouette, hair strands, fur, a defocused
and a motion-blurred shape, a veil and smoke), composited over an unevenly lit
green or blue screen with spill, sensor noise and JPEG compression. The
subject's colours come from the photographs python3-skimage ships and the new
background from desktop-base's pictures, so the set needs no download.

Run as a program it writes one set: python3 truth.py OUT_DIR [--set N]
[--semi-tones light|mid].
"""

import argparse
import glob
import json
import os
import sys

import numpy as np
from PIL import Image, ImageDraw
from scipy import ndimage, signal

# Bumped whenever the pictures change, so that a stored set is made again.
GENERATOR_VERSION = 3
WIDTH, HEIGHT = 1000, 750
SUPERSAMPLE = 4

# Kinds of edge, as stored in the label map. SETTLED is what lies more than
# 4 px from any edge: clean screen and the subject's opaque inside.
SETTLED, SOLID, FINE, SEMI = 0, 1, 2, 3
KIND_NAMES = {SOLID: "solid", FINE: "fine", SEMI: "semi"}

SKIMAGE_DATA = "/usr/lib/python3/dist-packages/skimage/data"
# Colour photographs that Debian's python3-skimage really contains; the
# tuning pictures take theirs from the second list, so no test picture's
# photograph was seen in tuning.
TEST_PHOTOS = ["astronaut.png", "coffee.png", "motorcycle_left.png", "retina.jpg"]
TUNING_PHOTOS = ["chelsea.png", "ihc.png", "rocket.jpg", "color.png"]
BACKGROUND_GLOB = "/usr/share/desktop-base/*-theme/grub/grub-4x3.png"

HAIR_COLOURS = [(58, 40, 30), (200, 168, 110), (140, 72, 40), (32, 28, 30), (170, 168, 162)]
VEIL_COLOURS = [(236, 228, 232), (230, 182, 190), (220, 214, 170), (250, 250, 248)]
# The veils and smoke of a set drawn in mid-tones (--semi-tones mid): a keyer
# may read light and mid-tone see-through regions differently, and light
# ones alone do not show it. Each mid-tone set makes the same draws as the
# light set of its number; only the colours differ.
MID_VEIL_COLOURS = [(128, 128, 128), (140, 112, 92), (104, 118, 136), (150, 96, 108)]
SEMI_TONES = ("light", "mid")
SCREEN_DOMINANT = {"green": 1, "blue": 2}


def picture_seeds(set_number):
    """The pictures of one set: (name, screen, seed). The tuning pictures have
    their own seeds, so nothing tuned on them has seen a test picture."""
    base = 1000 * set_number
    return [
        ("tune-green", "green", base + 11),
        ("tune-blue", "blue", base + 12),
        ("test-green-1", "green", base + 21),
        ("test-green-2", "green", base + 22),
        ("test-blue-1", "blue", base + 31),
        ("test-blue-2", "blue", base + 32),
    ]


def load_rgb(path, size):
    picture = Image.open(path).convert("RGB").resize(size, Image.BICUBIC)
    return np.asarray(picture, dtype=np.float32)


def smooth_field(rng, shape, scale):
    """Smooth noise in about -1..1 whose features are `scale` pixels wide;
    made at low resolution and enlarged so that wide features stay cheap."""
    small = (max(2, shape[0] // 8), max(2, shape[1] // 8))
    field = ndimage.gaussian_filter(rng.standard_normal(small), scale / 8, mode="wrap")
    field = ndimage.zoom(field, (shape[0] / small[0], shape[1] / small[1]), order=3)
    field = field[: shape[0], : shape[1]]
    return field / (3 * field.std() + 1e-9)


def blob_outline(rng, centre, radius, wobble, points=720):
    """A closed outline around `centre` whose radius wanders smoothly."""
    angles = np.linspace(0, 2 * np.pi, points, endpoint=False)
    r = np.ones_like(angles)
    for k in range(2, 7):
        r += rng.uniform(-wobble, wobble) / k * np.cos(k * angles + rng.uniform(0, 2 * np.pi))
    r *= radius
    return angles, r, np.stack([centre[0] + r * np.cos(angles), centre[1] + r * np.sin(angles)], 1)


def coverage(draw_fn):
    """Draws at SUPERSAMPLE times the size and averages down: the alpha of an
    anti-aliased drawing, exact to 1/(SUPERSAMPLE^2 * 255)."""
    canvas = Image.new("L", (WIDTH * SUPERSAMPLE, HEIGHT * SUPERSAMPLE), 0)
    draw_fn(ImageDraw.Draw(canvas), SUPERSAMPLE)
    big = np.asarray(canvas, dtype=np.float32) / 255
    return big.reshape(HEIGHT, SUPERSAMPLE, WIDTH, SUPERSAMPLE).mean(axis=(1, 3))


def strands(rng, roots, normals, count, length, width, spread, bend):
    """Polylines grown from `roots` outwards along `normals`: hair or fur."""
    lines = []
    for _ in range(count):
        i = rng.integers(len(roots))
        angle = np.arctan2(normals[i][1], normals[i][0]) + rng.uniform(-spread, spread)
        turn = rng.normal(0, bend)
        steps = max(2, int(rng.uniform(*length) / 2))
        x, y = roots[i] - normals[i] * rng.uniform(0, 4)
        points = [(x, y)]
        for _ in range(steps):
            # The turn rate wanders but is pulled back, so strands curve
            # and wave without curling into rings.
            turn = 0.9 * turn + rng.normal(0, bend / 2)
            angle += turn
            x, y = x + 2 * np.cos(angle), y + 2 * np.sin(angle)
            points.append((x, y))
        lines.append((points, rng.uniform(*width)))
    return lines


def draw_lines(lines):
    def draw(d, s):
        for points, w in lines:
            d.line([(x * s, y * s) for x, y in points], fill=255, width=max(1, round(w * s)),
                   joint="curve")
    return coverage(draw)


def blurred_layer(alpha, colour, kernel):
    """Blurs a layer as a lens or motion does: the premultiplied colour and
    the alpha go through the same kernel, then the colour is divided back."""
    a = signal.fftconvolve(alpha, kernel, mode="same")
    c = np.stack([signal.fftconvolve(alpha * colour[..., k], kernel, mode="same")
                  for k in range(3)], -1)
    a = np.clip(a, 0, 1)
    c = np.where(a[..., None] > 1e-6, c / np.maximum(a, 1e-6)[..., None], 0)
    a[a < 1e-4] = 0
    return a, np.clip(c, 0, 255)


def gaussian_kernel(sigma):
    r = int(4 * sigma)
    x = np.arange(-r, r + 1)
    g = np.exp(-x * x / (2 * sigma * sigma))
    k = np.outer(g, g)
    return k / k.sum()


def motion_kernel(length, angle):
    size = int(length) | 1
    canvas = Image.new("L", (size * 4, size * 4), 0)
    c = size * 2
    dx, dy = np.cos(angle) * length * 2, np.sin(angle) * length * 2
    ImageDraw.Draw(canvas).line([(c - dx, c - dy), (c + dx, c + dy)], fill=255, width=4)
    k = np.asarray(canvas, dtype=np.float64).reshape(size, 4, size, 4).mean(axis=(1, 3))
    return k / k.sum()


def make_subject(rng, photos, semi_tones):
    """The subject's layers, back to front: (alpha, colour, kind, name)."""
    H, W = HEIGHT, WIDTH
    photos = rng.permutation(photos)
    body_photo = load_rgb(os.path.join(SKIMAGE_DATA, photos[0]), (W, H))
    ball_photo = load_rgb(os.path.join(SKIMAGE_DATA, photos[1]), (W, H))
    mirror = rng.random() < 0.5
    jitter = lambda: rng.uniform(-25, 25)
    layers, places = [], {}

    # Smoke, top left: fractal noise clipped softly, at most 70 % opaque.
    cx, cy, radius = 170 + jitter(), 160 + jitter(), 120
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    noise = sum(smooth_field(rng, (H, W), s) * w for s, w in ((40, 0.6), (14, 0.3), (5, 0.15)))
    falloff = np.clip(1.5 * np.exp(-(((xx - cx) ** 2 + (yy - cy) ** 2) / (2 * (radius / 1.8) ** 2))),
                      0, 1)
    smoke = 0.7 * np.clip((noise * 1.5 + 0.6), 0, 1) * falloff
    smoke[smoke < 1 / 255] = 0
    grey = rng.uniform(190, 225)
    if semi_tones == "mid":
        grey = 100 + (grey - 190) * 50 / 35
    smoke_colour = np.clip(grey + 12 * smooth_field(rng, (H, W), 30)[..., None]
                           + np.array([0, 0, -4]), 0, 255) * np.ones(3)
    layers.append((smoke, smoke_colour, SEMI, "smoke"))
    places["smoke"] = (cx, cy)

    # The body: an anti-aliased silhouette in the middle.
    body_centre = (420 + jitter(), 440 + jitter())
    angles, radii, outline = blob_outline(rng, body_centre, rng.uniform(170, 200), 0.35)
    body = coverage(lambda d, s: d.polygon([(x * s, y * s) for x, y in outline], fill=255))
    layers.append((body, body_photo, SOLID, "body"))
    places["body edge"] = tuple(outline[np.argmin(np.abs(angles - np.pi))])
    normals = np.stack([np.cos(angles), np.sin(angles)], 1)

    # Fur on the body's right side: many short, slightly curved hairs.
    side = (angles > 2 * np.pi - 0.5) | (angles < 1.0)
    fur_lines = strands(rng, outline[side], normals[side], 2600, (6, 22), (0.5, 1.2), 0.6, 0.06)
    fur = draw_lines(fur_lines)
    layers.append((fur, body_photo * rng.uniform(0.8, 1.0), FINE, "fur"))
    places["fur"] = tuple(outline[np.argmin(np.abs(angles - 0.25))] + np.array([10, 0]))

    # Hair on the top: long, thin, curling strands.
    top = (angles > np.pi * 1.2) & (angles < np.pi * 1.8)
    hair_lines = strands(rng, outline[top], normals[top], 240, (40, 170), (0.4, 1.6), 0.45, 0.03)
    hair = draw_lines(hair_lines)
    base = np.array(HAIR_COLOURS[rng.integers(len(HAIR_COLOURS))], dtype=np.float32)
    hair_colour = np.clip(base + 18 * smooth_field(rng, (H, W), 20)[..., None]
                          + rng.normal(0, 6, (H, W, 1)), 0, 255)
    layers.append((hair, hair_colour, FINE, "hair"))
    places["hair"] = tuple(outline[np.argmin(np.abs(angles - 1.5 * np.pi))] + np.array([0, -60]))

    # A defocused ball, top right.
    ball_centre = (810 + jitter(), 170 + jitter())
    _, _, ball_outline = blob_outline(rng, ball_centre, rng.uniform(65, 85), 0.1)
    ball = coverage(lambda d, s: d.polygon([(x * s, y * s) for x, y in ball_outline], fill=255))
    ball, ball_colour = blurred_layer(ball, ball_photo, gaussian_kernel(rng.uniform(3.5, 6)))
    layers.append((ball, ball_colour, SOLID, "blurred"))
    places["blurred"] = (ball_centre[0] - 75, ball_centre[1])

    # A motion-blurred shape, right.
    moving_centre = (820 + jitter(), 470 + jitter())
    _, _, moving_outline = blob_outline(rng, moving_centre, rng.uniform(55, 70), 0.6)
    moving = coverage(lambda d, s: d.polygon([(x * s, y * s) for x, y in moving_outline], fill=255))
    kernel = motion_kernel(rng.uniform(20, 35), rng.uniform(0, np.pi))
    moving, moving_colour = blurred_layer(moving, ball_photo[::-1, ::-1], kernel)
    layers.append((moving, moving_colour, SOLID, "motion"))
    places["motion"] = (moving_centre[0] + 60, moving_centre[1])

    # A veil in front of the body's lower left: 30-70 % opaque, soft edged.
    veil_centre = (250 + jitter(), 600 + jitter())
    _, _, veil_outline = blob_outline(rng, veil_centre, rng.uniform(110, 130), 0.3)
    veil_shape = coverage(lambda d, s: d.polygon([(x * s, y * s) for x, y in veil_outline], fill=255))
    veil_shape = ndimage.gaussian_filter(veil_shape, 1.5)
    veil = veil_shape * np.clip(0.5 + 0.2 * 3 * smooth_field(rng, (H, W), 35), 0.3, 0.7)
    veil[veil < 1 / 255] = 0
    weave = 1 + 0.04 * np.sin(xx * 1.3) * np.sin(yy * 1.3)
    palette = MID_VEIL_COLOURS if semi_tones == "mid" else VEIL_COLOURS
    veil_colour = np.clip(np.array(palette[rng.integers(len(palette))],
                                   dtype=np.float32) * weave[..., None], 0, 255)
    layers.append((veil, veil_colour, SEMI, "veil"))
    places["veil"] = (veil_centre[0] - 80, veil_centre[1])

    if mirror:
        layers = [(a[:, ::-1].copy(), c[:, ::-1].copy(), k, n) for a, c, k, n in layers]
        places = {n: (W - 1 - x, y) for n, (x, y) in places.items()}
    return layers, places


def flatten(layers):
    """The over operator, back to front: the subject's alpha and its straight
    colour, and the label of the edge kind nearest each pixel."""
    H, W = HEIGHT, WIDTH
    alpha = np.zeros((H, W), np.float64)
    premultiplied = np.zeros((H, W, 3), np.float64)
    kind_alpha = {k: np.zeros((H, W), np.float32) for k in KIND_NAMES}
    for a, colour, kind, _ in layers:
        a = a.astype(np.float64)
        premultiplied = a[..., None] * colour + (1 - a[..., None]) * premultiplied
        alpha = a + (1 - a) * alpha
        kind_alpha[kind] = np.maximum(kind_alpha[kind], a)
    colour = np.where(alpha[..., None] > 0, premultiplied / np.maximum(alpha, 1e-12)[..., None], 0)
    # A pixel belongs to the kind that is strongest within 4 px of it, so the
    # screen showing between strands counts with the strands; where alpha is
    # 0 or 1 all around, there is no edge to measure.
    near = np.stack([ndimage.maximum_filter(kind_alpha[k], size=9) for k in KIND_NAMES])
    label = (np.argmax(near, axis=0) + 1).astype(np.uint8)
    settled = ((ndimage.maximum_filter(alpha, size=9) <= 0.5 / 255)
               | (ndimage.minimum_filter(alpha, size=9) >= 254.5 / 255))
    label[settled] = SETTLED
    return alpha.astype(np.float32), colour.astype(np.float32), label


def wardrobe(colour, dominant):
    """Subjects shot on a screen wear none of its colour: the screen's channel
    never exceeds the larger of the other two by more than 8 levels."""
    others = [k for k in range(3) if k != dominant]
    limit = np.maximum(colour[..., others[0]], colour[..., others[1]]) + 8
    colour = colour.copy()
    colour[..., dominant] = np.minimum(colour[..., dominant], limit)
    return colour


def make_screen(rng, screen):
    H, W = HEIGHT, WIDTH
    if screen == "green":
        base = np.array([rng.uniform(30, 70), rng.uniform(150, 185), rng.uniform(50, 90)])
    else:
        base = np.array([rng.uniform(20, 50), rng.uniform(50, 90), rng.uniform(170, 200)])
    dominant = SCREEN_DOMINANT[screen]
    amplitude = rng.uniform(8, 15)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    angle = rng.uniform(0, 2 * np.pi)
    ramp = (np.cos(angle) * (xx - W / 2) + np.sin(angle) * (yy - H / 2)) / (W / 2)
    field = 0.6 * ramp + 0.4 * 3 * smooth_field(rng, (H, W), 160)
    field = field / np.abs(field).max()
    # The light scales every channel alike, by `amplitude` levels of the
    # screen's own channel at most.
    light = 1 + amplitude * field / base[dominant]
    return (base[None, None, :] * light[..., None]).astype(np.float32), base, amplitude


def background_files():
    """The new backgrounds to choose from. active-theme is a link to
    whichever theme the system uses; leaving it out keeps the set the same
    on every machine."""
    backgrounds = sorted(p for p in glob.glob(BACKGROUND_GLOB) if "/active-theme/" not in p)
    return [p for p in backgrounds if os.path.getsize(p) > 20000] or backgrounds


def make_picture(name, screen, seed, semi_tones="light"):
    rng = np.random.default_rng(seed)
    layers, places = make_subject(rng, TUNING_PHOTOS if name.startswith("tune") else TEST_PHOTOS,
                                  semi_tones)
    alpha, colour, label = flatten(layers)
    dominant = SCREEN_DOMINANT[screen]
    colour = wardrobe(colour, dominant)
    screen_colour, base, amplitude = make_screen(rng, screen)

    # Spill: the screen's light on the subject, strongest at its edge and
    # gone `reach` pixels inside.
    strength, reach = rng.uniform(0.10, 0.25), rng.uniform(12, 30)
    depth = ndimage.distance_transform_edt(alpha > 0.02)
    spill = (strength * np.clip(1 - depth / reach, 0, 1)).astype(np.float32)[..., None]
    spilled = (1 - spill) * colour + spill * screen_colour

    a = alpha[..., None]
    sigma = rng.uniform(2, 3)
    observed = a * spilled + (1 - a) * screen_colour + rng.normal(0, sigma, colour.shape)
    observed = np.clip(np.rint(observed), 0, 255).astype(np.uint8)

    backgrounds = background_files()
    background = backgrounds[rng.integers(len(backgrounds))]
    meta = {
        "version": GENERATOR_VERSION, "name": name, "screen": screen, "seed": seed,
        "dominant": dominant, "semi_tones": semi_tones,
        "screen_colour": [round(float(v), 1) for v in base], "light_amplitude": round(amplitude, 2),
        "noise_sigma": round(sigma, 2), "spill_strength": round(strength, 3),
        "spill_reach": round(reach, 1), "jpeg_quality": 90, "background": background,
        "places": {k: [int(round(x)), int(round(y))] for k, (x, y) in places.items()},
    }
    return observed, alpha, colour, screen_colour, label, meta


def write_set(out_dir, set_number, semi_tones="light"):
    os.makedirs(out_dir, exist_ok=True)
    for name, screen, seed in picture_seeds(set_number):
        stamp = os.path.join(out_dir, name + ".json")
        if os.path.exists(stamp):
            with open(stamp) as f:
                if json.load(f).get("version") == GENERATOR_VERSION:
                    continue
        observed, alpha, colour, screen_colour, label, meta = make_picture(name, screen, seed,
                                                                          semi_tones)
        Image.fromarray(observed).save(os.path.join(out_dir, name + ".jpg"), quality=90,
                                       subsampling=2)
        background = load_rgb(meta["background"], (WIDTH, HEIGHT))
        np.savez_compressed(os.path.join(out_dir, name + ".npz"), alpha=alpha, colour=colour,
                            screen=screen_colour, label=label, background=background)
        with open(stamp, "w") as f:
            json.dump(meta, f, indent=1)
        print("made", name, file=sys.stderr)


def load_picture(out_dir, name):
    with open(os.path.join(out_dir, name + ".json")) as f:
        meta = json.load(f)
    truth = dict(np.load(os.path.join(out_dir, name + ".npz")))
    # Several truths may share one picture (a product's shadow kept or
    # removed).
    image = os.path.join(out_dir, meta.get("image", name) + ".jpg")
    truth["observed"] = np.asarray(Image.open(image).convert("RGB"), dtype=np.float32)
    truth["meta"] = meta
    truth["path"] = image
    truth["truth_path"] = os.path.join(out_dir, name + ".npz")
    return truth


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir")
    parser.add_argument("--set", type=int, default=1)
    parser.add_argument("--semi-tones", choices=SEMI_TONES, default="light")
    args = parser.parse_args()
    write_set(args.out_dir, args.set, args.semi_tones)
