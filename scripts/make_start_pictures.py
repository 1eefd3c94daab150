#!/usr/bin/python3
"""Draws the two start pictures and the program icon into core/form/resources.

The scene (180 x 138) is the base picture the window starts with; the subject
(548 x 485) is a handbag photographed, as it were, in front of pure blue
(0, 0, 255), the colour picker's starting key colour, so the first composite
works without any dropped file. Everything is drawn at four times the size
and scaled down, which gives smooth edges.

The subject is coded by libjpeg-turbo's cjpeg with its three components kept
as red, green and blue (an Adobe marker with transform 0) instead of YCbCr:
pure blue does not survive the round trip through YCbCr, and a backdrop that
decodes to (0, 0, 254) is missed by the tolerance "1", which keys only the
exact key colour.

Run with Debian's python3, python3-pil and libjpeg-turbo-progs:
    /usr/bin/python3 scripts/make_start_pictures.py
"""
import math
import os
import subprocess
import tempfile

from PIL import Image, ImageDraw, ImageFilter

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "core", "form", "resources")
SS = 4  # supersampling factor


def vertical_gradient(size, top, bottom):
    w, h = size
    img = Image.new("RGB", size)
    px = img.load()
    for y in range(h):
        t = y / max(1, h - 1)
        c = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
        for x in range(w):
            px[x, y] = c
    return img


def save_jpeg(img, name):
    # Baseline, full chroma resolution, high quality.
    img.save(os.path.join(OUT, name), "JPEG", quality=95, subsampling=0, optimize=True, progressive=False)


def save_rgb_jpeg(img, name):
    # Baseline with the components coded as red, green and blue: a flat block
    # of (0, 0, 255) keeps only its DC terms, which quality 95 stores exactly,
    # so the backdrop decodes to exactly pure blue.
    with tempfile.TemporaryDirectory() as folder:
        ppm = os.path.join(folder, "subject.ppm")
        img.save(ppm, "PPM")
        subprocess.run(["cjpeg", "-rgb", "-quality", "95", "-baseline", "-optimize",
                        "-outfile", os.path.join(OUT, name), ppm], check=True)


def scene():
    w, h = 180 * SS, 138 * SS
    img = vertical_gradient((w, h), (96, 160, 228), (214, 236, 250))
    d = ImageDraw.Draw(img)
    # Sun with a soft glow.
    glow = Image.new("L", (w, h), 0)
    ImageDraw.Draw(glow).ellipse((66 * SS, 0 * SS, 114 * SS, 44 * SS), fill=150)
    glow = glow.filter(ImageFilter.GaussianBlur(8 * SS))
    img.paste((255, 244, 200), (0, 0), glow)
    d.ellipse((78 * SS, 10 * SS, 100 * SS, 32 * SS), fill=(255, 226, 120))
    # Clouds.
    for cx, cy, s in ((30, 20, 1.0), (140, 16, 0.8)):
        for dx, dy, r in ((-10, 2, 8), (0, -3, 10), (11, 1, 8), (4, 5, 8)):
            x, y, rr = (cx + dx * s) * SS, (cy + dy * s) * SS, r * s * SS
            d.ellipse((x - rr, y - rr, x + rr, y + rr), fill=(250, 252, 255))
    # Far hills, near hills, meadow.
    d.ellipse((-60 * SS, 62 * SS, 110 * SS, 150 * SS), fill=(120, 178, 104))
    d.ellipse((70 * SS, 56 * SS, 250 * SS, 150 * SS), fill=(104, 164, 92))
    meadow = vertical_gradient((w, h - 80 * SS), (126, 196, 92), (84, 150, 60))
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).ellipse((-120 * SS, 88 * SS, 300 * SS, 240 * SS), fill=255)
    img.paste(meadow, (0, 80 * SS), mask.crop((0, 80 * SS, w, h)))
    # A path winding to the front.
    d.polygon([(60 * SS, 92 * SS), (68 * SS, 92 * SS), (96 * SS, 138 * SS), (40 * SS, 138 * SS)],
              fill=(222, 196, 150))
    # Flowers.
    for i, (x, y) in enumerate(((20, 112), (34, 124), (140, 114), (158, 126), (48, 106), (166, 104),
                                (10, 128), (132, 130))):
        colour = ((250, 236, 90), (255, 255, 255), (244, 120, 150))[i % 3]
        d.ellipse(((x - 2) * SS, (y - 2) * SS, (x + 2) * SS, (y + 2) * SS), fill=colour)
    # A tree.
    for x, y, r in ((22, 58, 17), (150, 62, 14)):
        d.rectangle(((x - 3) * SS, y * SS, (x + 2) * SS, (y + r + 22) * SS), fill=(110, 76, 50))
        d.ellipse(((x - r) * SS, (y - r) * SS, (x + r) * SS, (y + r) * SS), fill=(62, 128, 58))
        d.ellipse(((x - r + 5) * SS, (y - r + 5) * SS, (x + 4) * SS, (y + 2) * SS), fill=(82, 150, 70))
    save_jpeg(img.resize((180, 138), Image.LANCZOS), "start_scene.jpg")


def subject():
    w, h = 548 * SS, 485 * SS
    blue = (0, 0, 255)
    img = Image.new("RGB", (w, h), blue)
    d = ImageDraw.Draw(img)

    def s(*values):
        return [v * SS for v in values]

    # Handle: a thick brown arc behind the body.
    d.arc(s(160, 36, 388, 254), 180, 360, fill=(120, 62, 34), width=32 * SS)
    d.arc(s(172, 48, 376, 242), 195, 345, fill=(160, 92, 52), width=6 * SS)
    # Body: a rounded trapezoid in coral red, lit from the top left.
    body = Image.new("L", (w, h), 0)
    bd = ImageDraw.Draw(body)
    bd.polygon(s(120, 170, 428, 170, 470, 420, 78, 420), fill=255)
    bd.rounded_rectangle(s(78, 330, 470, 440), radius=40 * SS, fill=255)
    body = body.filter(ImageFilter.GaussianBlur(2 * SS)).point(lambda v: 255 if v > 127 else 0)
    shade = vertical_gradient((w, h), (236, 96, 70), (176, 48, 36))
    img.paste(shade, (0, 0), body)
    # Flap with a rounded lower edge, a touch darker.
    flap = Image.new("L", (w, h), 0)
    fd = ImageDraw.Draw(flap)
    fd.polygon(s(120, 170, 428, 170, 442, 250, 106, 250), fill=255)
    fd.ellipse(s(106, 200, 442, 320), fill=255)
    flap = Image.composite(flap, Image.new("L", (w, h), 0), body)
    img.paste(vertical_gradient((w, h), (214, 72, 52), (150, 36, 28)), (0, 0), flap)
    # Stitching along the flap's edge.
    for a in range(200, 341, 8):
        t0, t1 = math.radians(a), math.radians(a + 4)
        cx, cy, rx, ry = 274, 260, 160, 52
        d.line(s(cx + rx * math.cos(t0), cy - ry * math.sin(t0), cx + rx * math.cos(t1), cy - ry * math.sin(t1)),
               fill=(252, 214, 190), width=3 * SS)
    # Gold clasp.
    d.rounded_rectangle(s(246, 290, 302, 332), radius=10 * SS, fill=(222, 172, 44))
    d.rounded_rectangle(s(256, 298, 292, 324), radius=6 * SS, fill=(252, 212, 96))
    save_rgb_jpeg(img.resize((548, 485), Image.LANCZOS), "start_subject.jpg")


def icon():
    size = 128 * SS
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    # A blue key-colour card with a warm disc standing in front of it.
    d.rounded_rectangle((8 * SS, 8 * SS, 120 * SS, 120 * SS), radius=24 * SS, fill=(24, 64, 232, 255))
    d.rounded_rectangle((8 * SS, 8 * SS, 120 * SS, 64 * SS), radius=24 * SS, fill=(52, 96, 244, 255))
    d.rectangle((8 * SS, 40 * SS, 120 * SS, 64 * SS), fill=(52, 96, 244, 255))
    d.ellipse((30 * SS, 30 * SS, 98 * SS, 98 * SS), fill=(250, 150, 48, 255))
    d.ellipse((42 * SS, 40 * SS, 70 * SS, 62 * SS), fill=(255, 206, 120, 255))
    d.line((80 * SS, 82 * SS, 104 * SS, 106 * SS), fill=(255, 255, 255, 255), width=10 * SS)
    img.resize((128, 128), Image.LANCZOS).save(os.path.join(OUT, "quorlin_icon.png"), "PNG")


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    scene()
    subject()
    icon()
