#!/usr/bin/python3
"""The straightforward OpenCV compositor the benchmark compares against:
imread, inRange, copyTo, imwrite, on one thread, with the key rule of
tolerance 100 on pure blue (each channel strictly within 99 of the key).

Prints two lines: the whole run's seconds, and the mask-and-blend step's
rate (inRange plus copyTo) in millions of pixels per second of processor
time, the way quorlin's blend_rate measures its own loop on the same
pictures.
Usage: bench_opencv.py SCENE OUT_FOLDER SUBJECT...
"""
import os
import sys
import time

import cv2
import numpy as np


def main():
    cv2.setNumThreads(1)
    scene_path, out_folder, subjects = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(out_folder, exist_ok=True)
    lower = np.array([255 - 99, 0, 0], np.uint8)
    upper = np.array([255, 99, 99], np.uint8)
    start = time.perf_counter()
    scene = cv2.imread(scene_path)
    step = 0.0
    pixels = 0
    for path in subjects:
        subject = cv2.imread(path)
        began = time.process_time()
        backdrop = cv2.inRange(subject, lower, upper)
        result = cv2.copyTo(scene, backdrop, subject)
        step += time.process_time() - began
        pixels += subject.shape[0] * subject.shape[1]
        name = os.path.splitext(os.path.basename(path))[0]
        cv2.imwrite(os.path.join(out_folder, name + ".jpg"), result, [cv2.IMWRITE_JPEG_QUALITY, 92])
    print("%.3f" % (time.perf_counter() - start))
    print("%.0f" % (pixels / step / 1e6))


if __name__ == "__main__":
    main()
