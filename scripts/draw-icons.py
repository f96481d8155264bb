#!/usr/bin/env python3
"""Draws the three zoom tool icons of the main window as 32 x 32 RGBA PNGs.

    scripts/draw-icons.py [OUTPUT_DIR]      (default: src/views)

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


def render(sign):
    """Rows of RGBA bytes; colours averaged with premultiplied alpha."""
    rows = []
    step = 1.0 / SAMPLES
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = sample(x + (sx + 0.5) * step, y + (sy + 0.5) * step, sign)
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
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "views")
    for name, sign in (("zoomIn.png", "plus"), ("zoomOut.png", "minus"), ("fitToWindow.png", None)):
        path = os.path.join(out_dir, name)
        with open(path, "wb") as f:
            f.write(encode_png(render(sign)))
        print(path)


if __name__ == "__main__":
    main()
