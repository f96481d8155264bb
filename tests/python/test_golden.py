"""The reference segmentations through varnix.segment, byte for byte, and
the same bytes and class model as varnix-segment."""

import csv
import os
import subprocess

import numpy
import pytest

import varnix
from conftest import golden_cases, gray_of_labels, phases, read_pgm


@pytest.mark.parametrize("case", golden_cases(), ids=repr)
def test_golden_case_gives_the_expected_bytes(case):
    result = varnix.segment(case.input, initial_labels=case.seed, **case.arguments)

    assert result.gray.dtype == numpy.uint8
    assert result.gray.shape == case.input.shape
    assert result.gray.tobytes() == case.expected.tobytes()
    classes = case.arguments["classes"]
    assert result.labels.max() < classes
    numpy.testing.assert_array_equal(gray_of_labels(result.labels, classes), result.gray)


@pytest.mark.parametrize("threads", [1, 3])
def test_thread_count_does_not_change_the_result(two_phase, threads):
    result = varnix.segment(two_phase.input, threads=threads, **two_phase.arguments)
    assert result.gray.tobytes() == two_phase.expected.tobytes()
    # A small image's sweeps keep one thread busy per 128 columns, and the
    # run takes no thread it would not use.
    assert result.parameters["threads"] == 1


def test_class_table_fits_the_labels(two_phase):
    result = varnix.segment(two_phase.input, **two_phase.arguments)
    classes = two_phase.arguments["classes"]

    counts = numpy.bincount(result.labels.ravel(), minlength=classes)
    numpy.testing.assert_array_equal(result.fractions, counts / result.labels.size)
    assert result.means.shape == result.variances.shape == (classes,)
    # Two phases of the reference image, the dark one first.
    assert result.means[0] < result.means[1]
    assert numpy.all(result.variances > 0)
    assert result.warnings == []
    # The weights as the decimals the user gave, not the float's noise
    # (0.10000000149); threads 0 as the threads the run took: every core,
    # but on an image this small no more than its sweeps keep busy, one per
    # 128 columns.
    assert result.parameters == {"classes": 2, "beta": 5.5, "gamma": 0.1, "em": 5, "mpm": 5,
                                 "threads": 1,
                                 "volume": False, "neighbours": 26, "z_spacing": 0.0,
                                 "range": "auto", "range_low": None, "range_high": None}
    # 8-bit input is not mapped: its means are its own values.
    numpy.testing.assert_array_equal(result.raw_means, result.means)
    numpy.testing.assert_array_equal(result.raw_sigmas, numpy.sqrt(result.variances))


def write_pgm(path, image):
    height, width = image.shape
    path.write_bytes(b"P5\n%d %d\n255\n" % (width, height) + image.tobytes())


@pytest.mark.skipif(not os.environ.get("VARNIX_BIN_DIR"), reason="VARNIX_BIN_DIR not set")
def test_varnix_segment_writes_gray_and_reports_means(tmp_path):
    image = phases((50, 70), classes=3, noise=20.0)
    write_pgm(tmp_path / "in.pgm", image)
    command = [os.path.join(os.environ["VARNIX_BIN_DIR"], "varnix-segment"), "--quiet",
               "--classes", "3", "--beta", "2.5", "--gamma", "0.3", "--em", "4", "--mpm", "6",
               "--report", str(tmp_path / "report.csv"), str(tmp_path / "in.pgm"),
               str(tmp_path / "out.pgm")]
    subprocess.run(command, check=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))

    result = varnix.segment(image, classes=3, beta=2.5, gamma=0.3, em=4, mpm=6)
    assert result.gray.tobytes() == read_pgm(tmp_path / "out.pgm").tobytes()
    with open(tmp_path / "report.csv", newline="", encoding="utf-8") as report:
        rows = list(csv.DictReader(report))
    assert [float(row["mean"]) for row in rows] == list(result.means)
    assert [float(row["variance"]) for row in rows] == list(result.variances)
    assert [float(row["fraction"]) for row in rows] == list(result.fractions)
