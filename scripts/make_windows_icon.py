#!/usr/bin/env python3
"""Makes the Windows program's icon file from the form's 128 x 128 PNG icon.

The .ico holds the picture itself at 128 x 128 and box-filtered copies at
64, 32 and 16 pixels (each a whole fraction of 128, so every small pixel
averages an exact square), all as 32-bit bitmaps with alpha, which every
Windows version and Wine read. Only the standard library: the build needs
nothing beyond Python.

Usage: make_windows_icon.py ICON.png OUTPUT.ico
"""
import struct
import sys
import zlib

SIZES = (128, 64, 32, 16)


def read_png_rgba(data):
    """Decodes an 8-bit RGBA, non-interlaced PNG into rows of (r, g, b, a)."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        sys.exit('not a PNG file')
    at, idat, header = 8, b'', None
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        sys.exit('the icon must be an 8-bit RGBA PNG without interlacing')
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up = previous[x]
            up_left = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
                line[x] = (line[x] + predictor) & 0xFF
        rows.append([tuple(line[x:x + 4]) for x in range(0, stride, 4)])
        previous = line
    return width, height, rows


def shrink(rows, factor):
    """Averages factor x factor squares, colours weighted by their alpha."""
    out = []
    for y in range(0, len(rows), factor):
        line = []
        for x in range(0, len(rows[0]), factor):
            block = [rows[y + j][x + i] for j in range(factor) for i in range(factor)]
            alpha = sum(p[3] for p in block)
            if alpha == 0:
                line.append((0, 0, 0, 0))
                continue
            line.append(tuple((sum(p[c] * p[3] for p in block) + alpha // 2) // alpha for c in range(3))
                        + ((alpha + len(block) // 2) // len(block),))
        out.append(line)
    return out


def icon_bitmap(rows):
    """One icon image: a bitmap header of twice the height (colour plus mask),
    blue, green, red, alpha rows bottom first, then an all-clear AND mask."""
    size = len(rows)
    pixels = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(pixels), 0, 0, 0, 0)
    return header + pixels + bytes(mask_stride * size)


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: make_windows_icon.py ICON.png OUTPUT.ico')
    width, height, rows = read_png_rgba(open(sys.argv[1], 'rb').read())
    if width != height or width != SIZES[0]:
        sys.exit(f'the icon must be {SIZES[0]} x {SIZES[0]}, not {width} x {height}')
    images = [icon_bitmap(rows if size == width else shrink(rows, width // size)) for size in SIZES]
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        directory += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    open(sys.argv[2], 'wb').write(directory + b''.join(images))


if __name__ == '__main__':
    main()
