"""Segmentation.objects(): the particle figures against scikit-image's label
and regionprops (and, for the neighbourhoods that label has not, against
scipy.ndimage.label with the footprint), computed here independently."""

import csv
import json
import math
import os
import subprocess

import numpy
import pytest

import varnix
from conftest import labelled, phases, write_tiff

measure = pytest.importorskip("skimage.measure")

PERCENTILES = [10, 25, 50, 75, 90]
SUMMARY = ["mean", "p10", "p25", "median", "p75", "p90"]


def blobs(shape, classes, seed, noise=0.02):
    """Smooth random blobs of classes classes, a share noise of the pixels
    drawn at random."""
    rng = numpy.random.default_rng(seed)
    field = rng.normal(size=shape)
    for axis in range(field.ndim):
        for _ in range(3):
            field = (field + numpy.roll(field, 1, axis) + numpy.roll(field, -1, axis)) / 3
    edges = numpy.quantile(field, numpy.linspace(0, 1, classes + 1)[1:-1])
    labels = numpy.digitize(field, edges).astype(numpy.uint8)
    flips = rng.random(shape) < noise
    labels[flips] = rng.integers(0, classes, numpy.count_nonzero(flips))
    return labels


def footprint(dimensions, neighbours):
    """The neighbourhood as a boolean footprint: the 8 on a page, and on the
    pages above and below the centre (6), the centre and its 4 edge
    neighbours (18) or all nine (26)."""
    if dimensions == 2:
        return numpy.ones((3, 3), bool)
    across = {6: [[0, 0, 0], [0, 1, 0], [0, 0, 0]],
              18: [[0, 1, 0], [1, 1, 1], [0, 1, 0]],
              26: [[1, 1, 1], [1, 1, 1], [1, 1, 1]]}[neighbours]
    return numpy.array([across, numpy.ones((3, 3)), across], bool)


def touched(outside, foot):
    """The pixels that have a neighbour (by foot) where outside is True,
    or beyond the array's edge."""
    padded = numpy.pad(outside, 1, constant_values=True)
    near = numpy.zeros(outside.shape, bool)
    for offset in zip(*numpy.nonzero(foot)):
        near |= padded[tuple(slice(o, o + n) for o, n in zip(offset, outside.shape))]
    return near


def regions_of(selected, foot):
    """The regions of selected, numbered from 1, as label gives them."""
    if selected.ndim == 2 or foot.all():
        return measure.label(selected, connectivity=selected.ndim, background=0)
    ndimage = pytest.importorskip("scipy.ndimage")
    return ndimage.label(selected, structure=foot)[0]


def expected_rows(labels, classes, min_size=0, inside=None, neighbours=None, spacing=None):
    """The rows that objects() should give for one page or volume, from
    label and regionprops."""
    volume = labels.ndim == 3
    foot = footprint(labels.ndim, neighbours)
    inside = numpy.ones(labels.shape, bool) if inside is None else inside
    border = touched(~inside, foot)
    cell = math.prod(spacing) if spacing else 1.0
    rows = []
    for c in range(classes):
        numbered = regions_of((labels == c) & inside, foot)
        sizes, diameters, counts = [], [], {"regions": 0, "border_regions": 0,
                                            "dropped_regions": 0}
        for region in measure.regionprops(numbered):
            if region.area < min_size:
                counts["dropped_regions"] += 1
                continue
            counts["regions"] += 1
            if border[numbered == region.label].any():
                counts["border_regions"] += 1
                continue
            sizes.append(region.area * cell)
            diameters.append(region.equivalent_diameter_area if cell == 1.0 else
                             (2 * labels.ndim * region.area * cell / math.pi)
                             ** (1 / labels.ndim))
        row = dict(counts)
        for name, values in (("size", sizes), ("diameter", diameters)):
            summary = ([numpy.mean(values)] + list(numpy.percentile(values, PERCENTILES))
                       if values else [None] * 6)
            row.update({f"{name}_{s}": v for s, v in zip(SUMMARY, summary)})
        row["depth"] = labels.shape[0] if volume else 1
        rows.append(row)
    return rows


def assert_rows(found, expected):
    """Counts and sizes in pixels exact; diameters (formed with sqrt or
    cbrt here, ** there) and means of lengths to a few units in the last
    place."""
    assert len(found) == len(expected)
    for row, wanted in zip(found, expected):
        for key, value in wanted.items():
            if value is None or isinstance(value, int) or key.startswith("size_p") \
                    or key == "size_median":
                assert row[key] == value, (row["class"], key, row[key], value)
            else:
                assert row[key] == pytest.approx(value, rel=1e-13), (row["class"], key)


def one_pixels():
    labels = numpy.zeros((9, 11), numpy.uint8)
    labels[::3, ::4] = 1
    labels[4, 5] = 1
    return labels


IMAGES = [
    ("random blobs", lambda: blobs((70, 90), 3, seed=4), 3),
    ("blobs against the borders", lambda: blobs((31, 23), 2, seed=9), 2),
    ("one-pixel regions", one_pixels, 2),
    ("a class with no pixels", lambda: blobs((40, 40), 2, seed=2), 3),
    ("one class everywhere", lambda: numpy.ones((12, 17), numpy.uint8), 2),
]


@pytest.mark.parametrize("min_size", [0, 4])
@pytest.mark.parametrize("make, classes", [i[1:] for i in IMAGES], ids=[i[0] for i in IMAGES])
def test_the_figures_of_a_page_equal_scikit_images(make, classes, min_size):
    labels = make()
    found = labelled(labels, classes).objects(min_size=min_size)
    assert [(row["page"], row["class"], row["min_size"]) for row in found] == [
        (1, c, min_size) for c in range(classes)]
    assert all(row["neighbourhood"] == 8 and row["unit"] is None for row in found)
    assert_rows(found, expected_rows(labels, classes, min_size))


def test_a_mask_and_start_label_1_leave_its_outside_out_and_make_it_a_border():
    labels = blobs((60, 64), 3, seed=5)
    y, x = numpy.mgrid[:60, :64]
    inside = (y - 30) ** 2 + (x - 32) ** 2 < 26 ** 2
    shifted = numpy.where(inside, labels + 1, 0).astype(numpy.uint8)
    found = labelled(shifted, 3, start_label=1, mask=inside).objects()
    assert_rows(found, expected_rows(labels, 3, inside=inside))
    # Without the mask, 0 is no class when classes start at 1.
    assert labelled(shifted, 3, start_label=1).objects() == found


def test_sizes_in_the_unit_of_the_spacing():
    labels = blobs((50, 40), 2, seed=6)
    found = labelled(labels, 2).objects(spacing=(0.5, 0.25), unit="µm")
    assert [(r["pixel_width"], r["pixel_height"], r["unit"]) for r in found] == [
        (0.25, 0.5, "µm")] * 2
    assert_rows(found, expected_rows(labels, 2, spacing=(0.5, 0.25)))


@pytest.mark.parametrize("neighbours", [6, 18, 26])
def test_the_figures_of_a_volume_equal_scikit_images(neighbours):
    # Enough noise that the neighbourhoods find other regions.
    labels = blobs((9, 24, 20), 3, seed=neighbours, noise=0.3)
    found = labelled(labels, 3).objects(neighbours=neighbours, min_size=2)
    assert [(row["page"], row["depth"], row["neighbourhood"]) for row in found] == [
        (None, 9, neighbours)] * 3
    assert_rows(found, expected_rows(labels, 3, min_size=2, neighbours=neighbours))
    spaced = labelled(labels, 3).objects(neighbours=neighbours, spacing=(2.0, 0.5, 0.5),
                                         unit="nm")
    assert spaced[0]["pixel_depth"] == 2.0
    assert_rows(spaced, expected_rows(labels, 3, neighbours=neighbours,
                                      spacing=(2.0, 0.5, 0.5)))


def test_a_stack_gives_each_page_its_rows_unless_it_is_a_volume():
    stack = blobs((3, 30, 30), 2, seed=8)
    found = labelled(stack, 2).objects()
    assert [(row["page"], row["class"]) for row in found] == [
        (k + 1, c) for k in range(3) for c in range(2)]
    for k in range(3):
        assert_rows(found[2 * k:2 * k + 2], expected_rows(stack[k], 2))
    # One page as a volume is that page.
    single = labelled(stack[:1], 2).objects(neighbours=26)
    assert_rows(single, expected_rows(stack[0], 2))


def test_the_regions_of_a_segmentation_run():
    # No smoothing, much noise: many small regions.
    image = phases((48, 60), classes=2, noise=70.0, seed=3)
    result = varnix.segment(image, classes=2, beta=0.0, em=2, mpm=2, start_label=1)
    found = result.objects(min_size=2)
    assert_rows(found, expected_rows(result.labels - 1, 2, min_size=2))
    assert all(row["regions"] - row["border_regions"] > 20 for row in found)


def tool_objects(tmp_path, arguments, table):
    """The rows of varnix-segment's --objects table, numbers read as the
    JSON reader reads them (a missing value None)."""
    program = os.path.join(os.environ["VARNIX_BIN_DIR"], "varnix-segment")
    subprocess.run([program, "--quiet", "--objects", str(tmp_path / table)] + arguments,
                   check=True, capture_output=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    with open(tmp_path / table, newline="", encoding="utf-8") as text:
        if table.endswith(".json"):
            return json.load(text)
        rows = list(csv.DictReader(text))

    def value(key, text):
        if key in ("file", "unit"):
            return text or None
        return json.loads(text) if text else None

    return [{key: value(key, text) for key, text in row.items()} for row in rows]


# A pixel of 0.5 x 0.25 micrometres, as ImageJ states it: lengths that are
# exact in binary, so that both sides form the same areas.
CALIBRATED = {"resolution": (2.0, 4.0), "imagej": True, "metadata": {"unit": "um"}}


@pytest.mark.skipif(not os.environ.get("VARNIX_BIN_DIR"), reason="VARNIX_BIN_DIR not set")
@pytest.mark.parametrize("table", ["objects.csv", "objects.json"])
@pytest.mark.parametrize("calibrated", [False, True], ids=["pixels", "micrometres"])
def test_varnix_segment_writes_the_rows_of_objects_and_of_scikit_image(tmp_path, table,
                                                                         calibrated):
    tifffile = pytest.importorskip("tifffile")
    # No smoothing, much noise: many small regions on each page.
    pages = numpy.stack([phases((48, 60), classes=2, noise=70.0, seed=s) for s in (3, 4)])
    if calibrated:
        tifffile.imwrite(tmp_path / "stack.tif", pages, **CALIBRATED)
    else:
        write_tiff(tmp_path / "stack.tif", list(pages))
    arguments = {"classes": 2, "beta": 0.0, "em": 2, "mpm": 2}
    found = tool_objects(tmp_path, ["--classes", "2", "--beta", "0", "--em", "2", "--mpm", "2",
                                    "--min-size", "2", str(tmp_path / "stack.tif"),
                                    str(tmp_path / "out.tif")], table)

    result = varnix.segment(pages, **arguments)
    spacing = {"spacing": (1.0, 0.25, 0.5), "unit": "µm"} if calibrated else {}
    expected = result.objects(min_size=2, **spacing)
    for row in expected:
        row["file"] = str(tmp_path / "stack.tif")
    assert found == expected
    for k in range(len(pages)):
        assert_rows(found[2 * k:2 * k + 2], expected_rows(
            result.labels[k], 2, min_size=2, spacing=(0.25, 0.5) if calibrated else None))
    assert all(row["regions"] - row["border_regions"] > 20 for row in found)


ERRORS = [
    ("negative min_size", ValueError, "min_size", {"min_size": -1}),
    ("float min_size", TypeError, "min_size", {"min_size": 1.5}),
    ("neighbours of an image", ValueError, "no pages", {"neighbours": 26}),
    ("spacing without unit", ValueError, "both", {"spacing": (1.0, 1.0)}),
    ("unit without spacing", ValueError, "both", {"unit": "µm"}),
    ("spacing of three axes", ValueError, "2 positive", {"spacing": (1, 1, 1), "unit": "µm"}),
    ("a zero length", ValueError, "positive", {"spacing": (0, 1), "unit": "µm"}),
    ("text spacing", TypeError, "spacing", {"spacing": "1,1", "unit": "µm"}),
]


@pytest.mark.parametrize("expected, match, arguments", [e[1:] for e in ERRORS],
                         ids=[e[0] for e in ERRORS])
def test_bad_arguments_raise(expected, match, arguments):
    with pytest.raises(expected, match=match):
        labelled(one_pixels(), 2).objects(**arguments)


def test_a_stack_refuses_an_unknown_neighbourhood():
    with pytest.raises(ValueError, match="6, 18 or 26"):
        labelled(numpy.zeros((2, 4, 4), numpy.uint8), 2).objects(neighbours=4)
