#!/usr/bin/python3
"""The libvips compositor the benchmark compares against, in one process:
each subject keyed by a lookup table (each channel strictly within 99 of
pure blue, the key rule of tolerance 100), the scene put where the key
matched (ifthenelse), saved as JPEG at quality 92. The scene is opened
once. Debian 12 has no pyvips, so libvips's C interface is called through
ctypes; libvips runs its pipeline on as many threads as VIPS_CONCURRENCY
allows (the benchmark runs it with 1 and with the default).
Usage: bench_vips.py SCENE OUT_FOLDER SUBJECT...
"""
import ctypes
import os
import sys

vips = ctypes.CDLL("libvips.so.42")
vips.vips_image_new_from_file.restype = ctypes.c_void_p
vips.vips_image_new_from_memory_copy.restype = ctypes.c_void_p
vips.vips_error_buffer.restype = ctypes.c_char_p
NULL = ctypes.c_void_p(None)


def check(status):
    if status != 0:
        sys.exit("libvips: " + vips.vips_error_buffer().decode())


def image(pointer):
    if not pointer:
        sys.exit("libvips: " + vips.vips_error_buffer().decode())
    return ctypes.c_void_p(pointer)


def main():
    check(vips.vips_init(b"bench_vips"))
    scene_path, out_folder, subjects = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(out_folder, exist_ok=True)
    # A 256 x 1 table of three bands (red, green, blue): 255 where the
    # channel is within 99 of blue's value for it, else 0.
    table = bytes(v for i in range(256) for v in (255 if i <= 99 else 0, 255 if i <= 99 else 0, 255 if i >= 156 else 0))
    lut = image(vips.vips_image_new_from_memory_copy(table, len(table), 256, 1, 3, 0))  # 0: uchar
    scene = image(vips.vips_image_new_from_file(scene_path.encode(), NULL))
    for path in subjects:
        subject = image(vips.vips_image_new_from_file(path.encode(), b"access", 1, NULL))  # sequential
        keyed, backdrop, result = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
        check(vips.vips_maplut(subject, ctypes.byref(keyed), lut, NULL))
        check(vips.vips_bandbool(keyed, ctypes.byref(backdrop), 0, NULL))  # 0: and
        check(vips.vips_ifthenelse(backdrop, scene, subject, ctypes.byref(result), NULL))
        name = os.path.splitext(os.path.basename(path))[0] + ".jpg"
        check(vips.vips_jpegsave(result, os.path.join(out_folder, name).encode(), b"Q", 92, NULL))
        for done in (result, backdrop, keyed, subject):
            vips.g_object_unref(done)


if __name__ == "__main__":
    main()
