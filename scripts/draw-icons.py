#!/usr/bin/env python3
"""Draws the three zoom tool icons of the main window as 32 x 32 RGBA PNGs,
and the application's icon for the desktop at 32 x 32 and 256 x 256.

    scripts/draw-icons.py              zoom icons to src/views, the application
                                       icon to data/icons/hicolor/<N>x<N>/apps
    scripts/draw-icons.py OUTPUT_DIR   all of them into OUTPUT_DIR, the
                                       application icon as varnix-<N>.png

Only the standard library is used: the pictures are rasterised here with
4 x 4 supersampling for smooth edges, then written as 8-bit RGBA,
non-interlaced PNG files with zlib and struct. The output is deterministic,
so running the script again reproduces the committed files byte for byte.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 32
SAMPLES = 4  # per axis, so 16 samples per pixel

LENS_CENTRE = (12.5, 12.5)
LENS_RADIUS = 8.6      # centre line of the rim
RIM_HALF_WIDTH = 1.6
HANDLE_FROM = (18.6, 18.6)
HANDLE_TO = (28.0, 28.0)
HANDLE_HALF_WIDTH = 2.6
SIGN_HALF_LENGTH = 4.4
SIGN_HALF_WIDTH = 1.2

RIM = (40, 48, 64)
GLASS = (196, 224, 248)
GLASS_ALPHA = 150
HANDLE = (110, 66, 30)
SIGN = (20, 90, 170)


def distance_to_segment(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def sample(px, py, sign):
    """Colour (r, g, b, a) of the picture at one sample point, back to front."""
    cx, cy = LENS_CENTRE
    r = math.hypot(px - cx, py - cy)
    colour = None
    if distance_to_segment(px, py, HANDLE_FROM, HANDLE_TO) <= HANDLE_HALF_WIDTH:
        colour = HANDLE + (255,)
    if r < LENS_RADIUS - RIM_HALF_WIDTH:
        colour = GLASS + (GLASS_ALPHA,)
        ux, uy = px - cx, py - cy
        horizontal = abs(uy) <= SIGN_HALF_WIDTH and abs(ux) <= SIGN_HALF_LENGTH
        vertical = abs(ux) <= SIGN_HALF_WIDTH and abs(uy) <= SIGN_HALF_LENGTH
        if (sign in ("plus", "minus") and horizontal) or (sign == "plus" and vertical):
            colour = SIGN + (255,)
    if abs(r - LENS_RADIUS) <= RIM_HALF_WIDTH:
        colour = RIM + (255,)
    return colour


# The application icon, in coordinates of the unit square so that every size
# is the same picture: a rounded tile whose left half is a gray micrograph of
# a few grains and whose right half is the same field segmented into three
# classes.
TILE_INSET = 0.03
TILE_CORNER = 0.17
TILE_BORDER = 0.035
DIVIDER_HALF_WIDTH = 0.012
GRAINS = (  # centre x, centre y, radius
    (0.50, 0.30, 0.17),
    (0.40, 0.71, 0.15),
    (0.76, 0.64, 0.11),
    (0.20, 0.40, 0.09),
)
FIELD_BACKGROUND = 0.12
CLASS_LIMITS = (0.38, 0.68)
CLASS_COLOURS = ((30, 42, 88), (34, 150, 160), (245, 188, 58))
BORDER = (36, 40, 52)
DIVIDER = (250, 250, 250)


def field(u, v):
    """The micrograph's gray level at (u, v), 0 to 1."""
    f = FIELD_BACKGROUND
    for cx, cy, r in GRAINS:
        d2 = ((u - cx) ** 2 + (v - cy) ** 2) / (r * r)
        f += 1.0 / (1.0 + d2 * d2)
    return min(1.0, f)


def distance_outside_tile(u, v):
    """Signed distance from the tile's rounded edge, negative inside."""
    half = 0.5 - TILE_INSET - TILE_CORNER
    dx = max(abs(u - 0.5) - half, 0.0)
    dy = max(abs(v - 0.5) - half, 0.0)
    if dx > 0.0 or dy > 0.0:
        return math.hypot(dx, dy) - TILE_CORNER
    return max(abs(u - 0.5), abs(v - 0.5)) - (0.5 - TILE_INSET)


def app_sample(u, v):
    """Colour (r, g, b, a) of the application icon at (u, v)."""
    edge = distance_outside_tile(u, v)
    if edge > 0.0:
        return None
    if edge > -TILE_BORDER:
        return BORDER + (255,)
    if abs(u - 0.5) <= DIVIDER_HALF_WIDTH:
        return DIVIDER + (255,)
    f = field(u, v)
    if u < 0.5:
        g = int(round(24 + 216 * f))
        return (g, g, g, 255)
    label = sum(1 for limit in CLASS_LIMITS if f >= limit)
    return CLASS_COLOURS[label] + (255,)


def render(sample_at, size=SIZE):
    """Rows of RGBA bytes of sample_at(x, y) over size x size pixels;
    colours averaged with premultiplied alpha."""
    rows = []
    step = 1.0 / SAMPLES
    for y in range(size):
        row = bytearray()
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = sample_at(x + (sx + 0.5) * step, y + (sy + 0.5) * step)
                    if c is None:
                        continue
                    a = c[3] / 255.0
                    acc[0] += c[0] * a
                    acc[1] += c[1] * a
                    acc[2] += c[2] * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0.0:
                rgb = [int(round(v / acc[3])) for v in acc[:3]]
            else:
                rgb = [0, 0, 0]
            row.extend(rgb + [int(round(alpha * 255))])
        rows.append(bytes(row))
    return rows


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(rows):
    # IHDR: width, height, bit depth 8, colour type 6 (RGBA), deflate,
    # adaptive filtering, no interlace.
    size = len(rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


APP_ICON_SIZES = (32, 256)


def write_png(path, rows):
    with open(path, "wb") as f:
        f.write(encode_png(rows))
    print(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.join(here, "..")
    out_dir = sys.argv[1] if len(sys.argv) > 1 else None
    zoom_dir = out_dir or os.path.join(root, "src", "views")
    for name, sign in (("zoomIn.png", "plus"), ("zoomOut.png", "minus"), ("fitToWindow.png", None)):
        write_png(os.path.join(zoom_dir, name),
                  render(lambda x, y, sign=sign: sample(x, y, sign)))
    for size in APP_ICON_SIZES:
        if out_dir:
            path = os.path.join(out_dir, "varnix-%d.png" % size)
        else:
            folder = os.path.join(root, "data", "icons", "hicolor", "%dx%d" % (size, size), "apps")
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, "varnix.png")
        write_png(path, render(lambda x, y, size=size: app_sample(x / size, y / size), size))


if __name__ == "__main__":
    main()
