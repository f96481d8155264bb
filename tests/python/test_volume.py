"""segment(volume=True): the pages of a 3-D array as one volume, one class
table for it, its pages' rows besides, and objects() in its neighbourhood."""

import csv
import os
import subprocess

import numpy
import pytest

import varnix
from conftest import golden_cases, gray_of_labels, write_tiff

TOOL_DIR = os.environ.get("VARNIX_BIN_DIR")


def blobs(depth=5, side=28, noise=30.0, seed=4):
    """Two phases in 3-D blobs that run across the pages, with noise."""
    rng = numpy.random.default_rng(seed)
    z, y, x = numpy.mgrid[0:depth, 0:side, 0:side]
    inside = numpy.sin(x / 4.0 + z / 3.0) + numpy.cos(y / 5.0 - z / 2.0) > 0.4
    image = 70.0 + 110.0 * inside + rng.normal(0.0, noise, inside.shape)
    return numpy.clip(numpy.rint(image), 1, 255).astype(numpy.uint8)


@pytest.mark.parametrize("case", golden_cases(), ids=repr)
def test_a_volume_of_one_page_is_the_images_run(case):
    expected = varnix.segment(case.input, initial_labels=case.seed, **case.arguments)
    assert expected.gray.tobytes() == case.expected.tobytes()
    seed = None if case.seed is None else case.seed[numpy.newaxis]
    for image, labels in ((case.input, case.seed), (case.input[numpy.newaxis], seed)):
        ran = varnix.segment(image, initial_labels=labels, volume=True, **case.arguments)
        assert ran.gray.tobytes() == case.expected.tobytes()
        numpy.testing.assert_array_equal(ran.means, expected.means)
        numpy.testing.assert_array_equal(ran.variances, expected.variances)
        assert ran.warnings == expected.warnings


@pytest.mark.skipif(not TOOL_DIR, reason="VARNIX_BIN_DIR not set")
@pytest.mark.parametrize("arguments, keywords", [
    ([], {}),
    (["--neighbours", "6", "--z-spacing", "2.5"], {"neighbours": 6, "z_spacing": 2.5}),
    (["--neighbours", "18", "--threads", "3"], {"neighbours": 18, "threads": 3}),
])
def test_the_volume_is_varnix_segments_volume(tmp_path, arguments, keywords):
    tifffile = pytest.importorskip("tifffile")
    image = blobs()
    write_tiff(tmp_path / "in.tif", list(image))
    command = [os.path.join(TOOL_DIR, "varnix-segment"), "--quiet", "--volume", "--classes",
               "2", *arguments, "--report", str(tmp_path / "volume.csv"), "--page-report",
               str(tmp_path / "pages.csv"), str(tmp_path / "in.tif"), str(tmp_path / "out.tif")]
    subprocess.run(command, check=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))

    ran = varnix.segment(image, classes=2, volume=True, **keywords)
    assert ran.gray.tobytes() == tifffile.imread(tmp_path / "out.tif").tobytes()
    for pages, name in ((False, "volume.csv"), (True, "pages.csv")):
        with open(tmp_path / name, newline="", encoding="utf-8") as report:
            written = list(csv.DictReader(report))
        rows = ran.report(pages=pages)
        assert [int(row["pixels"]) for row in written] == [row["pixels"] for row in rows]
        assert [float(row["mean"]) for row in written] == [row["mean"] for row in rows]
        assert [row["page"] for row in written] == [str(row["page"] or "") for row in rows]


def test_one_class_table_for_the_volume_and_the_pages_rows_besides():
    image = blobs()
    ran = varnix.segment(image, classes=2, volume=True, z_spacing=0.5)
    pages, classes = image.shape[0], 2
    assert ran.labels.shape == ran.gray.shape == image.shape
    for field in (ran.means, ran.variances, ran.fractions, ran.raw_means, ran.pixels,
                  ran.nonzero_fraction):
        assert field.shape == (classes,)
    counts = numpy.bincount(ran.labels.ravel(), minlength=classes)
    numpy.testing.assert_array_equal(ran.pixels, counts)
    numpy.testing.assert_array_equal(ran.fractions, counts / image.size)
    numpy.testing.assert_array_equal(ran.gray, gray_of_labels(ran.labels, classes))

    volume = ran.report()
    assert [(row["page"], row["depth"], row["class"]) for row in volume] == [
        (None, pages, c) for c in range(classes)]
    assert all(row["neighbourhood"] == 26 and row["z_weight"] == 2.0 for row in volume)
    assert all(row["area"] is None and row["volume"] is None for row in volume)
    assert [row["mean"] for row in volume] == list(ran.means)

    rows = ran.report(pages=True)
    assert [(row["page"], row["class"]) for row in rows] == [
        (k + 1, c) for k in range(pages) for c in range(classes)]
    for row in rows:
        page = ran.labels[row["page"] - 1]
        assert row["pixels"] == numpy.count_nonzero(page == row["class"])
        assert row["mean"] == ran.means[row["class"]]
        assert row["warnings"] == []
    # The run's warnings are the volume's: none begins with a page.
    assert not any(w.startswith("page ") for w in ran.warnings)


def test_pages_one_by_one_keep_their_rows_either_way():
    image = blobs(depth=3)
    ran = varnix.segment(image, classes=2)
    assert ran.means.shape == (3, 2)
    assert ran.report() == ran.report(pages=True)
    assert [row["neighbourhood"] for row in ran.report()] == [8] * 6


# The volume's run is one run: progress counts its sweeps once, not once per
# page, from 0 to the total.
def test_progress_counts_the_volumes_sweeps():
    calls = []
    varnix.segment(blobs(), em=3, mpm=2, volume=True,
                   progress=lambda done, total: calls.append((done, total)))
    assert calls == [(done, 6) for done in range(7)]


@pytest.mark.parametrize("neighbours", [6, 18, 26])
def test_objects_default_to_the_runs_neighbourhood(neighbours):
    ran = varnix.segment(blobs(), classes=2, volume=True, neighbours=neighbours)
    rows = ran.objects()
    assert {row["neighbourhood"] for row in rows} == {neighbours}
    assert rows == ran.objects(neighbours=neighbours)
    assert all(row["page"] is None for row in rows)
    # 8: each page on its own, as for a run of pages one by one.
    per_page = ran.objects(neighbours=8)
    assert {row["neighbourhood"] for row in per_page} == {8}
    assert per_page == varnix.Segmentation(
        ran.labels, ran.gray, ran.means, ran.variances, ran.fractions, ran.raw_means,
        ran.raw_sigmas, [], {"classes": 2}).objects()


def test_the_repr_is_the_volumes_class_table():
    ran = varnix.segment(blobs(depth=4), classes=2, volume=True, neighbours=18)
    lines = repr(ran).splitlines()
    assert lines[0].startswith("varnix.Segmentation: a volume of 4 pages of 28 x 28 pixels, "
                               "18 neighbours, 2 classes")
    assert lines[1].split() == ["class", "gray", "mean", "sigma", "fraction"]
    assert [line.split()[0] for line in lines[2:4]] == ["0", "1"]
    assert not any(line.startswith("page ") for line in lines)


@pytest.mark.parametrize("image", [blobs(depth=2), blobs(depth=2)[0]], ids=["3-D", "2-D"])
def test_a_volume_takes_given_parameters_only(image):
    with pytest.raises(ValueError, match="auto: a volume is segmented with the values given"):
        varnix.segment(image, volume=True, auto=True)
