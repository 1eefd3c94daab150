#!/usr/bin/python3
"""Makes the side-by-side benchmark's pictures: one scene and N subjects of
4000 x 3000 pixels, as JPEG files of a camera's quality (92).

Each subject is a textured shape in front of a pure blue backdrop with a
little sensor noise, so the key rule cuts through real-looking data and the
JPEG files are as large as photographs' are.
Usage: bench_pictures.py FOLDER COUNT
"""
import os
import sys

import cv2
import numpy as np

WIDTH, HEIGHT = 4000, 3000


def scene(rng):
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float32)
    b = 120 + 80 * np.sin(x / 310.0)
    g = 110 + 90 * np.cos(y / 270.0)
    r = 100 + 60 * np.sin((x + y) / 500.0)
    picture = np.dstack([b, g, r]) + rng.normal(0, 12, (HEIGHT, WIDTH, 3))
    return np.clip(picture, 0, 255).astype(np.uint8)


def subject(rng, index):
    picture = np.empty((HEIGHT, WIDTH, 3), np.float32)
    picture[:] = (255, 0, 0)  # blue, green, red: pure blue
    picture += rng.normal(0, 8, (HEIGHT, WIDTH, 3))
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float32)
    cx, cy = WIDTH / 2 + 200 * np.sin(index), HEIGHT / 2
    inside = ((x - cx) / 1300) ** 2 + ((y - cy) / 1100) ** 2 < 1
    texture = np.dstack([60 + 40 * np.sin(x / 23.0 + index), 120 + 60 * np.cos(y / 31.0), 170 + 50 * np.sin((x - y) / 47.0)])
    texture += rng.normal(0, 10, (HEIGHT, WIDTH, 3))
    picture[inside] = texture[inside]
    return np.clip(picture, 0, 255).astype(np.uint8)


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(2026)
    quality = [cv2.IMWRITE_JPEG_QUALITY, 92]
    cv2.imwrite(os.path.join(folder, "scene.jpg"), scene(rng), quality)
    for i in range(count):
        cv2.imwrite(os.path.join(folder, "subject%02d.jpg" % i), subject(rng, i), quality)


if __name__ == "__main__":
    main()
