#!/usr/bin/python3
"""Writes an 8-bit gray, uncompressed TIFF of three gray levels in tiles,
with noise, the same for the same seed: make-image.py FILE SEED."""
import struct
import sys

WIDTH = HEIGHT = 160
TILE = 20


def pixels(seed):
    state = seed
    data = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            level = (60, 128, 196)[(x // TILE * 7 + y // TILE * 3 + seed) % 3]
            data.append(level + (state >> 16) % 49 - 24)
    return bytes(data)


def tiff(data):
    # Header, then the strip, then the one directory.
    directory = 8 + len(data)
    entries = [
        (256, 3, WIDTH),  # ImageWidth
        (257, 3, HEIGHT),  # ImageLength
        (258, 3, 8),  # BitsPerSample
        (259, 3, 1),  # Compression: none
        (262, 3, 1),  # PhotometricInterpretation: black is zero
        (273, 4, 8),  # StripOffsets
        (277, 3, 1),  # SamplesPerPixel
        (278, 3, HEIGHT),  # RowsPerStrip
        (279, 4, len(data)),  # StripByteCounts
    ]
    out = struct.pack("<2sHI", b"II", 42, directory) + data
    out += struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        packed = struct.pack("<H", value) + b"\0\0" if kind == 3 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, 1) + packed
    return out + struct.pack("<I", 0)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(tiff(pixels(int(sys.argv[2]))))
