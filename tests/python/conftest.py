"""Shared pieces of the tests of the Python module varnix.

CTest runs them with PYTHONPATH set to the build's python folder; by hand:
PYTHONPATH=build/python /usr/bin/python3 -m pytest tests/python
"""

import csv
import os
import pathlib
import struct
import time

import numpy
import pytest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
GOLDEN_DIR = SOURCE_DIR / "tests" / "data" / "golden"


def read_pgm(path):
    """The pixels of a binary 8-bit PGM (P5) as a (height, width) uint8 array."""
    data = pathlib.Path(path).read_bytes()
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        start = position
        while not data[position:position + 1].isspace():
            position += 1
        fields.append(data[start:position])
    assert fields[0] == b"P5" and fields[3] == b"255", path
    width, height = int(fields[1]), int(fields[2])
    raster = data[position + 1:position + 1 + width * height]
    return numpy.frombuffer(raster, numpy.uint8).reshape(height, width).copy()


def write_tiff(path, pages):
    """A little-endian, uncompressed gray TIFF of 8 or 16 bits (by the pages'
    dtype), one strip per page."""
    bits = 8 * pages[0].dtype.itemsize
    out = bytearray(b"II*\x00\x00\x00\x00\x00")
    strips = []
    for page in pages:
        strips.append(len(out))
        out += page.astype("<u%d" % (bits // 8)).tobytes()
    link = 4
    for page, strip in zip(pages, strips):
        height, width = page.shape
        entries = [(256, 4, width), (257, 4, height), (258, 3, bits), (259, 3, 1), (262, 3, 1),
                   (273, 4, strip), (277, 3, 1), (278, 4, height),
                   (279, 4, bits // 8 * width * height)]
        struct.pack_into("<I", out, link, len(out))
        out += struct.pack("<H", len(entries))
        for tag, kind, value in entries:
            out += struct.pack("<HHI", tag, kind, 1)
            out += struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
        link = len(out)
        out += b"\x00\x00\x00\x00"
    pathlib.Path(path).write_bytes(bytes(out))


class GoldenCase:
    """One row of tests/data/golden/cases.tsv, its files read."""

    def __init__(self, row):
        self.name = row["case"]
        self.input = read_pgm(GOLDEN_DIR / row["input"])
        self.seed = None if row["seed"] == "-" else read_pgm(GOLDEN_DIR / row["seed"])
        self.expected = read_pgm(GOLDEN_DIR / row["expected"])
        self.arguments = {
            "beta": float(row["beta"]),
            "gamma": float(row["gamma"]),
            "em": int(row["em"]),
            "mpm": int(row["mpm"]),
            "classes": int(row["classes"]),
        }

    def __repr__(self):
        return self.name


def golden_cases():
    with open(GOLDEN_DIR / "cases.tsv", newline="", encoding="utf-8") as table:
        return [GoldenCase(row) for row in csv.DictReader(table, delimiter="\t")]


def gray_of_labels(labels, classes):
    """Labels to gray values by the kernel's final mapping."""
    if classes == 1:
        return numpy.zeros_like(labels)
    return (labels.astype(numpy.int32) * 255 // (classes - 1)).astype(numpy.uint8)


def thread_count():
    """The threads of this process, the kernel's workers included."""
    return len(os.listdir("/proc/self/task"))


def wait_for_thread_count(expected, seconds=5.0):
    """The thread count once it is expected, or after seconds. A joined
    thread may stay listed for a moment while the system reaps it."""
    until = time.monotonic() + seconds
    while thread_count() != expected and time.monotonic() < until:
        time.sleep(0.01)
    return thread_count()


def phases(shape, classes=2, noise=12.0, seed=1):
    """A synthetic image of vertical phase bands with Gaussian noise."""
    rng = numpy.random.default_rng(seed)
    height, width = shape
    band = (numpy.arange(width) * classes // width).astype(numpy.float64)
    clean = 40.0 + band * (170.0 / max(classes - 1, 1))
    image = clean[numpy.newaxis, :] + rng.normal(0.0, noise, (height, width))
    return numpy.clip(numpy.rint(image), 1, 255).astype(numpy.uint8)


def labelled(labels, classes, start_label=0, mask=None):
    """A varnix.Segmentation that holds labels, for its objects() alone."""
    import varnix

    rows = numpy.zeros(labels.shape[:-2] + (classes,))
    return varnix.Segmentation(labels, labels, rows, rows, rows, rows, rows, [],
                               {"classes": classes}, start_label=start_label, mask=mask)


@pytest.fixture(scope="session")
def two_phase():
    return next(case for case in golden_cases() if case.name == "two_phase")
