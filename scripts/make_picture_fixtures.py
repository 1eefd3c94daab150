#!/usr/bin/python3
"""Makes the picture decoder's test fixtures and their reference pixels.

Every fixture is written by a standard tool (Pillow or ImageMagick), or
assembled byte by byte here where no tool writes that variant, and its
reference pixels come from Pillow's own decoding of the written file. The
tests compare the decoder's output with those references pixel for pixel.

Reference files (<fixture>.ref) hold one text line "<form> <width> <height>"
and then the pixels, rows top first:
  opaque24  blue, green, red
  indexed8  blue, green, red of each pixel's palette colour
  mono1     one byte, 0 or 1
  alpha32   blue, green, red, alpha
  icon      blue, green, red, alpha

Usage: scripts/make_picture_fixtures.py [OUTPUT_DIR]  (default tests/data/picture)
Also writes bench/data/photo_548x485.jpg for the decoder benchmark.
"""

import io
import os
import struct
import subprocess
import sys

from PIL import Image, IcoImagePlugin

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "tests", "data", "picture")


def scene(width=20, height=15):
    """A small RGB picture with gradients and hard edges in every channel."""
    im = Image.new("RGB", (width, height))
    px = im.load()
    for y in range(height):
        for x in range(width):
            px[x, y] = ((x * 255) // (width - 1), (y * 255) // (height - 1), ((x + y) * 37) % 256)
    for y in range(3, 7):
        for x in range(4, 9):
            px[x, y] = (255, 255, 255)
    return im


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def save(im, name, **options):
    buffer = io.BytesIO()
    im.save(buffer, format=options.pop("format"), **options)
    write(name, buffer.getvalue())


def reference(name, form, im):
    """Writes <name>.ref from a decoded Pillow image."""
    width, height = im.size
    if form == "mono1":
        body = bytes(1 if v else 0 for v in im.convert("L").getdata())
    elif form in ("opaque24", "indexed8"):
        body = b"".join(bytes((b, g, r)) for r, g, b in im.convert("RGB").getdata())
    else:
        body = b"".join(bytes((b, g, r, a)) for r, g, b, a in im.convert("RGBA").getdata())
    write(name + ".ref", f"{form} {width} {height}\n".encode() + body)


def decoded(name):
    im = Image.open(os.path.join(OUT, name))
    im.load()
    return im


# --- Bitmaps written by hand: the variants no tool here writes ------------

def dib(width, height, bit_count, rows, palette=(), colours_used=0, mask=None, header_height=None):
    """A BITMAPINFOHEADER, colour table and bottom-up rows (plus an optional
    AND mask) for `rows`, top row first, each a list of pixel values:
    indexes for 1/4/8 bits, (r, g, b) or (r, g, b, a) tuples otherwise."""
    def pack_row(row, depth):
        if depth >= 24:
            out = b"".join(bytes((p[2], p[1], p[0]) + ((p[3],) if depth == 32 else ())) for p in row)
        else:
            bits = "".join(format(v, f"0{depth}b") for v in row)
            bits += "0" * (-len(bits) % 8)
            out = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
        return out + b"\0" * (-len(out) % 4)

    header = struct.pack("<IiiHHIIiiII", 40, width, header_height if header_height is not None else height,
                         1, bit_count, 0, 0, 2835, 2835, colours_used, 0)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    body = b"".join(pack_row(row, bit_count) for row in reversed(rows))
    if mask is not None:
        body += b"".join(pack_row(row, 1) for row in reversed(mask))
    return header + table + body


def bmp(info, table_bytes):
    offset = 14 + 40 + table_bytes
    return b"BM" + struct.pack("<IHHI", 14 + len(info), 0, 0, offset) + info


def make_bmps():
    base = scene()
    save(base, "bmp_24.bmp", format="BMP")
    reference("bmp_24.bmp", "opaque24", decoded("bmp_24.bmp"))

    rgba = base.convert("RGBA")
    rgba.putalpha(77)
    save(rgba, "bmp_32.bmp", format="BMP")  # fourth byte of each pixel is ignored
    reference("bmp_32.bmp", "opaque24", decoded("bmp_32.bmp").convert("RGB"))

    save(base.quantize(colors=200), "bmp_8.bmp", format="BMP")
    reference("bmp_8.bmp", "opaque24", decoded("bmp_8.bmp"))

    save(base.convert("1"), "bmp_1.bmp", format="BMP")
    reference("bmp_1.bmp", "opaque24", decoded("bmp_1.bmp"))

    # ImageMagick writes a 124-byte (V5) info header: the colour table comes
    # after it, not after the first 54 bytes.
    subprocess.run(["convert", os.path.join(OUT, "bmp_24.bmp"), "-colors", "2", "-type", "Palette",
                    "BMP:" + os.path.join(OUT, "bmp_v5_palette.bmp")], check=True)
    reference("bmp_v5_palette.bmp", "opaque24", decoded("bmp_v5_palette.bmp"))

    # 4 bits with a colours-used field of 0: the table has 16 entries.
    palette = [(i * 16, 255 - i * 16, (i * 97) % 256) for i in range(16)]
    rows = [[(x + y) % 16 for x in range(13)] for y in range(9)]
    write("bmp_4_colours_used_0.bmp", bmp(dib(13, 9, 4, rows, palette), 16 * 4))
    reference("bmp_4_colours_used_0.bmp", "opaque24", decoded("bmp_4_colours_used_0.bmp"))

    # Negative height marks rows stored top first; this decoder reads them
    # bottom first all the same, so the picture comes out upside down.
    rows = [[base.getpixel((x, y)) for x in range(20)] for y in range(15)]
    info = dib(20, 15, 24, list(reversed(rows)), header_height=-15)
    write("bmp_negative_height.bmp", bmp(info, 0))
    reference("bmp_negative_height.bmp", "opaque24",
              decoded("bmp_negative_height.bmp").transpose(Image.FLIP_TOP_BOTTOM))


# --- JPEG -----------------------------------------------------------------

def make_jpegs():
    base = scene(24, 16)
    save(base, "jpeg_colour.jpg", format="JPEG", quality=90)
    reference("jpeg_colour.jpg", "opaque24", decoded("jpeg_colour.jpg"))
    save(base.convert("L"), "jpeg_grey.jpg", format="JPEG", quality=90)
    reference("jpeg_grey.jpg", "opaque24", decoded("jpeg_grey.jpg"))
    save(base, "jpeg_progressive.jpg", format="JPEG", quality=80, progressive=True)
    reference("jpeg_progressive.jpg", "opaque24", decoded("jpeg_progressive.jpg"))
    # Adobe-style inverted CMYK, as print-work tools write it.
    subprocess.run(["convert", os.path.join(OUT, "bmp_24.bmp"), "-colorspace", "CMYK", "-quality", "90",
                    os.path.join(OUT, "jpeg_cmyk.jpg")], check=True)
    reference("jpeg_cmyk.jpg", "opaque24", decoded("jpeg_cmyk.jpg").convert("RGB"))

    # The benchmark's photo-like picture: smooth fractal clouds with detail.
    os.makedirs(os.path.join(ROOT, "bench", "data"), exist_ok=True)
    subprocess.run(["convert", "-seed", "7", "-size", "548x485", "plasma:fractal", "-blur", "0x1",
                    "-quality", "75", "-sampling-factor", "2x2", "-interlace", "none", "-strip",
                    os.path.join(ROOT, "bench", "data", "photo_548x485.jpg")], check=True)


# --- PNG ------------------------------------------------------------------

def make_pngs():
    base = scene()
    rgba = base.convert("RGBA")
    rgba.putdata([(r, g, b, (x * 13) % 256) for (r, g, b, _), x in zip(rgba.getdata(), range(20 * 15))])
    save(rgba, "png_rgba.png", format="PNG")
    reference("png_rgba.png", "alpha32", decoded("png_rgba.png"))
    save(base, "png_rgb.png", format="PNG")
    reference("png_rgb.png", "alpha32", decoded("png_rgb.png"))
    save(base.convert("L"), "png_grey.png", format="PNG")
    reference("png_grey.png", "alpha32", decoded("png_grey.png"))
    palette = base.quantize(colors=16)
    save(palette, "png_palette_transparent.png", format="PNG", transparency=3)
    reference("png_palette_transparent.png", "alpha32", decoded("png_palette_transparent.png"))


# --- ICO and CUR ----------------------------------------------------------

def icon_file(entries, kind=1):
    """entries: (width byte, height byte, colour count, bit count, image bytes)."""
    out = struct.pack("<HHH", 0, kind, len(entries))
    offset = 6 + 16 * len(entries)
    images = b""
    for width, height, colours, bit_count, image in entries:
        out += struct.pack("<BBBBHHII", width, height, colours, 0, 1, bit_count, len(image), offset + len(images))
        images += image
    return out + images


def icon_dib(size, bit_count, colour_count):
    """A bitmap icon image of `size` pixels with a ring-shaped AND mask."""
    base = scene(size, size)
    mask = [[1 if (x - size / 2) ** 2 + (y - size / 2) ** 2 > (size / 2) ** 2 else 0 for x in range(size)]
            for y in range(size)]
    if bit_count <= 8:
        quantized = base.quantize(colors=colour_count)
        palette = quantized.getpalette()[: colour_count * 3]
        palette = [tuple(palette[i:i + 3]) for i in range(0, len(palette), 3)]
        palette += [(0, 0, 0)] * (colour_count - len(palette))
        rows = [[quantized.getpixel((x, y)) for x in range(size)] for y in range(size)]
        return dib(size, size, bit_count, rows, palette, mask=mask, header_height=size * 2)
    if bit_count == 24:
        rows = [[base.getpixel((x, y)) for x in range(size)] for y in range(size)]
    else:
        rows = [[base.getpixel((x, y)) + ((x * 17 + y * 5) % 256,) for x in range(size)] for y in range(size)]
    return dib(size, size, bit_count, rows, mask=mask, header_height=size * 2)


def icon_reference(name, frame_index):
    """Pillow's decoding of one directory entry, with its transparency."""
    with open(os.path.join(OUT, name), "rb") as f:
        ico = IcoImagePlugin.IcoFile(f)
        reference(name, "icon", ico.frame(frame_index).convert("RGBA"))


def make_icons():
    # 16, 32 and 48 pixels; only the 32-pixel entry has 16 or more colours.
    write("ico_pick_32.ico", icon_file([
        (16, 16, 0, 8, icon_dib(16, 8, 256)),
        (32, 32, 16, 4, icon_dib(32, 4, 16)),
        (48, 48, 2, 1, icon_dib(48, 1, 2)),
    ]))
    icon_reference("ico_pick_32.ico", 1)
    # No 32-pixel entry with 16 colours: the last entry is shown.
    write("ico_last_entry.ico", icon_file([
        (32, 32, 2, 1, icon_dib(32, 1, 2)),
        (16, 16, 0, 8, icon_dib(16, 8, 256)),
    ]))
    icon_reference("ico_last_entry.ico", 1)
    write("ico_24.ico", icon_file([(16, 16, 0, 24, icon_dib(16, 24, 0))]))
    icon_reference("ico_24.ico", 0)
    write("ico_32_alpha.ico", icon_file([(16, 16, 0, 32, icon_dib(16, 32, 0))]))
    icon_reference("ico_32_alpha.ico", 0)
    # Modern icons keep large images as PNG files (Pillow writes them so).
    rgba = scene(24, 24).convert("RGBA")
    rgba.putalpha(Image.linear_gradient("L").resize((24, 24)))
    save(rgba, "ico_png.ico", format="ICO", sizes=[(24, 24)])
    icon_reference("ico_png.ico", 0)
    # A cursor: the same layout with type 2 and hot spots in the entry.
    write("cur_4.cur", icon_file([(16, 16, 16, 4, icon_dib(16, 4, 16))], kind=2))
    # Pillow reads cursors only as icons: the same bytes with type 1.
    with open(os.path.join(OUT, "cur_4.cur"), "rb") as f:
        cursor = f.read()
    as_icon = io.BytesIO(cursor[:2] + b"\x01\x00" + cursor[4:])
    reference("cur_4.cur", "icon", IcoImagePlugin.IcoFile(as_icon).frame(0).convert("RGBA"))


# --- GIF ------------------------------------------------------------------

def make_gifs():
    base = scene(20, 16).quantize(colors=64)
    save(base, "gif_global.gif", format="GIF", interlace=False)
    reference("gif_global.gif", "indexed8", decoded("gif_global.gif"))
    save(base, "gif_interlaced.gif", format="GIF", interlace=True)
    reference("gif_interlaced.gif", "indexed8", decoded("gif_interlaced.gif"))
    # GIF89a with a transparent index: shown in its palette colour.
    save(base, "gif_transparent.gif", format="GIF", transparency=5, interlace=False)
    reference("gif_transparent.gif", "indexed8", decoded("gif_transparent.gif").convert("RGB"))

    # An 8 x 6 image with its own colour table at (5, 3) on a 20 x 15 screen
    # whose background is global colour 1 (green). The image goes to the
    # top-left corner; the rest takes the background colour.
    small = os.path.join(OUT, "gif_small_frame.gif")
    subprocess.run(["convert", "-size", "8x6", "gradient:red-yellow", "-colors", "8",
                    "-repage", "20x15+5+3", small], check=True)
    data = bytearray(open(small, "rb").read())
    # Give the screen a two-colour global table (black, green) with background
    # 1, and move ImageMagick's global table into the image as a local one.
    flags = data[10]
    global_size = 3 * (2 << (flags & 7)) if flags & 0x80 else 0
    old_table = bytes(data[13:13 + global_size])
    rest = bytes(data[13 + global_size:])
    position = 0
    while rest[position] == 0x21:  # skip extensions up to the image
        position += 2
        while rest[position]:
            position += rest[position] + 1
        position += 1
    assert rest[position] == 0x2C
    descriptor = bytearray(rest[position:position + 10])
    if not descriptor[9] & 0x80:
        descriptor[9] |= 0x80 | (flags & 7)
        image = bytes(descriptor) + old_table + rest[position + 10:]
    else:
        image = rest[position:]
    new = bytes(data[:10]) + bytes((0x80, 1, 0)) + bytes((0, 0, 0, 0, 255, 0)) + rest[:position] + image
    write("gif_small_frame.gif", new)
    frame = decoded("gif_small_frame.gif").convert("RGB")
    expected = Image.new("RGB", (20, 15), (0, 255, 0))
    expected.paste(frame.crop((5, 3, 13, 9)), (0, 0))
    reference("gif_small_frame.gif", "indexed8", expected)


# --- PCX ------------------------------------------------------------------

def make_pcx():
    base = scene(21, 13)  # odd width: rows are padded to an even byte count
    save(base.quantize(colors=100), "pcx_8.pcx", format="PCX")
    reference("pcx_8.pcx", "indexed8", decoded("pcx_8.pcx"))
    save(base.convert("1"), "pcx_1.pcx", format="PCX")
    reference("pcx_1.pcx", "mono1", decoded("pcx_1.pcx"))


def main():
    os.makedirs(OUT, exist_ok=True)
    make_bmps()
    make_jpegs()
    make_pngs()
    make_icons()
    make_gifs()
    make_pcx()


if __name__ == "__main__":
    main()
