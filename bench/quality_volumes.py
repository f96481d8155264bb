#!/usr/bin/python3
"""The quality of a volume run against page-by-page runs, on synthetic
volumes whose phases are known (docs/quality-volume.md).

    PYTHONPATH=build/python /usr/bin/python3 bench/quality_volumes.py [--write docs/quality-volume.md]

Each scene is a volume of 3-D blobs with Gaussian noise on top: spheres of
one or two phases at random places in a matrix, or a smooth random field
(white noise blurred by a Gaussian, the same along every axis or stretched
along the pages, as columns of serial sections) cut at its median into two
phases. Every scene is segmented with the default parameters (beta 5.5,
gamma 0.1, 5 EM and 5 MPM iterations) and as many classes as it has phases,
once page by page (segment()) and once as one volume with each neighbourhood
(segment(volume=True, neighbours=N)). The accuracy is the share of voxels
whose class is their phase, under the best matching of classes to phases.
Every scene is made from a fixed seed, so the table is the same on every
run.
"""

import argparse
import itertools
import pathlib
import sys

import numpy
from scipy import ndimage

import varnix

SHAPE = (32, 96, 96)
NEIGHBOURHOODS = (6, 18, 26)
# The targets: where page by page reaches at most PAGE_LIMIT, a volume run
# should reach at least VOLUME_TARGET.
PAGE_LIMIT = 0.95
VOLUME_TARGET = 0.98


def spheres(rng, phases, count, radii):
    """count spheres of radii from radii[0] to radii[1], phase 1, 2, ... in
    turn, in a matrix of phase 0."""
    truth = numpy.zeros(SHAPE, numpy.uint8)
    z, y, x = numpy.ogrid[0:SHAPE[0], 0:SHAPE[1], 0:SHAPE[2]]
    for i in range(count):
        centre = [rng.uniform(0, side) for side in SHAPE]
        radius = rng.uniform(*radii)
        inside = (z - centre[0]) ** 2 + (y - centre[1]) ** 2 + (x - centre[2]) ** 2
        truth[inside <= radius * radius] = 1 + i % (phases - 1)
    return truth


def field(rng, scale):
    """A random field blurred by scale (pages, rows, columns), cut at its
    median."""
    blurred = ndimage.gaussian_filter(rng.normal(size=SHAPE), scale, mode="wrap")
    return (blurred > numpy.median(blurred)).astype(numpy.uint8)


TWO = (80, 170)
THREE = (60, 128, 196)
# (name, phases, their gray means, noise sigma, the phases from a generator)
SCENES = [
    ("spheres r 4-9", 2, TWO, 40.0, lambda rng: spheres(rng, 2, 60, (4, 9))),
    ("spheres r 4-9", 2, TWO, 60.0, lambda rng: spheres(rng, 2, 60, (4, 9))),
    ("spheres r 8-14", 2, TWO, 60.0, lambda rng: spheres(rng, 2, 14, (8, 14))),
    ("spheres r 8-14", 2, TWO, 80.0, lambda rng: spheres(rng, 2, 14, (8, 14))),
    ("blobs, scale 6", 2, TWO, 45.0, lambda rng: field(rng, 6.0)),
    ("blobs, scale 6", 2, TWO, 60.0, lambda rng: field(rng, 6.0)),
    ("columns along the pages", 2, TWO, 60.0, lambda rng: field(rng, (24.0, 6.0, 6.0))),
    ("columns along the pages", 2, TWO, 80.0, lambda rng: field(rng, (24.0, 6.0, 6.0))),
    ("spheres of 2 phases r 8-14", 3, THREE, 30.0, lambda rng: spheres(rng, 3, 20, (8, 14))),
    ("spheres of 2 phases r 8-14", 3, THREE, 40.0, lambda rng: spheres(rng, 3, 20, (8, 14))),
]


def scene(index):
    """The volume (uint8) of scene index and the phase of each voxel."""
    _, phases, means, sigma, make = SCENES[index]
    rng = numpy.random.default_rng(1000 + index)
    truth = make(rng)
    image = numpy.asarray(means, float)[truth] + rng.normal(0.0, sigma, SHAPE)
    return numpy.clip(numpy.rint(image), 1, 255).astype(numpy.uint8), truth


def accuracy(labels, truth, phases):
    """The share of voxels whose label is their phase, under the best
    matching of labels to phases."""
    best = 0
    for order in itertools.permutations(range(phases)):
        best = max(best, int(numpy.count_nonzero(numpy.asarray(order)[labels] == truth)))
    return best / truth.size


def table():
    """The rows of the table: the scene, its noise, then each method's
    accuracy."""
    rows = []
    for index, (name, phases, _, sigma, _) in enumerate(SCENES):
        image, truth = scene(index)
        row = [name, phases, sigma,
               accuracy(varnix.segment(image, classes=phases).labels, truth, phases)]
        for neighbours in NEIGHBOURHOODS:
            ran = varnix.segment(image, classes=phases, volume=True, neighbours=neighbours)
            row.append(accuracy(ran.labels, truth, phases))
        rows.append(row)
        print(f"{name}, sigma {sigma:g}: " + ", ".join(f"{value:.4f}" for value in row[3:]),
              file=sys.stderr)
    return rows


def markdown(rows):
    depth, height, width = SHAPE
    lines = [
        "# Quality of the 3-D field against page-by-page runs",
        "",
        "Made by `bench/quality_volumes.py` (run as",
        "`PYTHONPATH=build/python /usr/bin/python3 bench/quality_volumes.py --write "
        "docs/quality-volume.md`);",
        f"do not edit by hand. Each scene is a synthetic volume of {width} x {height} x "
        f"{depth} voxels",
        "with the phases' gray means 80 and 170 (2 phases) or 60, 128 and 196 (3 phases) and",
        "Gaussian noise of the sigma shown, clipped to 1..255: spheres of the radii shown at",
        "random places in a matrix, or a blurred random field cut at its median (blobs, or",
        "columns 4 times longer along the pages than across). Every run takes the default",
        "parameters (beta 5.5, gamma 0.1, 5 EM and 5 MPM iterations) and one class per",
        "phase; the out-of-plane weight is 1 (cubic voxels). The accuracy is the share of",
        "voxels whose class is their phase, under the best matching of classes to phases.",
        "",
        "| Scene | phases | sigma | page by page | volume, 6 | volume, 18 | volume, 26 |",
        "|---|---:|---:|---:|---:|---:|---:|",
    ]
    for name, phases, sigma, *values in rows:
        lines.append(f"| {name} | {phases} | {sigma:g} | "
                     + " | ".join(f"{value:.4f}" for value in values) + " |")
    hard = [row for row in rows if row[3] <= PAGE_LIMIT]
    lines += [""]
    for column, neighbours in enumerate(NEIGHBOURHOODS, start=4):
        met = [row for row in hard if row[column] >= VOLUME_TARGET]
        better = [row for row in rows if row[column] > row[3]]
        lines.append(f"- volume, {neighbours}: better than page by page in {len(better)} of "
                     f"{len(rows)} scenes; {VOLUME_TARGET} or more in {len(met)} of the "
                     f"{len(hard)} where page by page reaches at most {PAGE_LIMIT}.")
    lines += [""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--write", type=pathlib.Path, help="write the table to this file")
    arguments = parser.parse_args()
    text = markdown(table())
    if arguments.write:
        arguments.write.write_text(text, encoding="utf-8")
    else:
        print(text)


if __name__ == "__main__":
    main()
