#!/usr/bin/python3
"""Makes product photos for the main-picture benchmark: N pictures of
4000 x 3000 pixels, as JPEG files of a camera's quality (92).

Each is a product (a box, a bottle, a round tin or a bag-like shape, in
colours of its own, with a highlight and texture) in front of a green
screen lit unevenly, with sensor noise, a haze of light spilling over part
of the screen, and specks of dust: what the keyer meets in a seller's
photos, and what the product's bounds must not be widened by.
Usage: bench_products.py FOLDER COUNT
"""
import os
import sys

import cv2
import numpy as np

WIDTH, HEIGHT = 4000, 3000


def product_mask(rng, index):
    """The product's silhouette, its outline anti-aliased."""
    big = np.zeros((HEIGHT, WIDTH), np.uint8)
    cx = WIDTH // 2 + int(rng.integers(-300, 300))
    cy = HEIGHT // 2 + int(rng.integers(-200, 200))
    kind = index % 4
    shift = 4  # cv2's fixed-point drawing: coordinates in 1/16 px
    f = 1 << shift
    if kind == 0:  # a box, seen a little from above
        w, h = int(rng.integers(1400, 2200)), int(rng.integers(1200, 2000))
        pts = np.array([[cx - w // 2, cy - h // 2 + 120], [cx + w // 2, cy - h // 2], [cx + w // 2, cy + h // 2],
                        [cx - w // 2, cy + h // 2 + 80]], np.int32)
        cv2.fillPoly(big, [pts * f], 255, cv2.LINE_AA, shift)
    elif kind == 1:  # a bottle: body, shoulder and neck
        w, h = int(rng.integers(700, 1000)), int(rng.integers(1800, 2400))
        cv2.rectangle(big, (cx - w // 2, cy - h // 2 + h // 3), (cx + w // 2, cy + h // 2), 255, -1, cv2.LINE_AA)
        cv2.ellipse(big, (cx * f, (cy - h // 2 + h // 3) * f), (w // 2 * f, h // 8 * f), 0, 180, 360, 255, -1,
                    cv2.LINE_AA, shift)
        cv2.rectangle(big, (cx - w // 8, cy - h // 2), (cx + w // 8, cy - h // 2 + h // 4), 255, -1, cv2.LINE_AA)
    elif kind == 2:  # a round tin
        r = int(rng.integers(900, 1300))
        cv2.ellipse(big, (cx * f, cy * f), (r * f, int(r * 0.8) * f), 0, 0, 360, 255, -1, cv2.LINE_AA, shift)
    else:  # a bag with a handle
        w, h = int(rng.integers(1600, 2200)), int(rng.integers(1100, 1500))
        pts = np.array([[cx - w // 2 + 150, cy - h // 2], [cx + w // 2 - 150, cy - h // 2], [cx + w // 2, cy + h // 2],
                        [cx - w // 2, cy + h // 2]], np.int32)
        cv2.fillPoly(big, [pts * f], 255, cv2.LINE_AA, shift)
        cv2.ellipse(big, (cx * f, (cy - h // 2) * f), (w // 4 * f, h // 3 * f), 0, 180, 360, 255, 90, cv2.LINE_AA,
                    shift)
    return big.astype(np.float32) / 255.0


def photo(rng, index):
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float32)
    dx, dy = (x - WIDTH / 2) / WIDTH, (y - HEIGHT / 2) / HEIGHT
    light = 1.0 - 0.5 * (dx * dx + dy * dy)
    # A haze of light over one side of the screen.
    light += 0.08 * np.exp(-(((x - WIDTH * 0.8) / 700) ** 2 + ((y - HEIGHT * 0.2) / 500) ** 2))
    screen = np.dstack([45 * light, 185 * light, 60 * light])
    # Products of any colour but the screen's own (blue, green, red).
    colours = [(40, 60, 180), (160, 80, 40), (40, 150, 220), (205, 200, 210), (45, 45, 50), (140, 40, 120),
               (60, 190, 235), (90, 110, 130)]
    colour = np.array(colours[index % len(colours)], np.float32)
    texture = 18 * np.sin(x / (9.0 + index) + y / 23.0)[..., None]
    own = colour[None, None, :] + texture
    highlight = np.exp(-(((x - WIDTH * 0.45) / 200) ** 2 + ((y - HEIGHT * 0.4) / 300) ** 2))[..., None]
    own = own * (1 - 0.7 * highlight) + 245 * 0.7 * highlight
    a = product_mask(rng, index)[..., None]
    picture = a * own + (1 - a) * screen
    # Dust: dark specks of one to four pixels across on the screen.
    for _ in range(60):
        px, py, r = int(rng.integers(0, WIDTH)), int(rng.integers(0, HEIGHT)), int(rng.integers(1, 3))
        picture[max(0, py - r):py + r, max(0, px - r):px + r] = 70
    picture += rng.normal(0, 3, picture.shape).astype(np.float32)
    return np.clip(picture, 0, 255).astype(np.uint8)


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(1600)
    for i in range(count):
        cv2.imwrite(os.path.join(folder, "product%02d.jpg" % i), photo(rng, i), [cv2.IMWRITE_JPEG_QUALITY, 92])


if __name__ == "__main__":
    main()
