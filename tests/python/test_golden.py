"""The reference segmentations through varnix.segment, byte for byte."""

import numpy
import pytest

import varnix
from conftest import golden_cases, gray_of_labels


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
    assert result.parameters == {"classes": 2, "beta": 5.5, "gamma": float(numpy.float32(0.1)),
                                 "em": 5, "mpm": 5, "threads": 0, "range": "auto",
                                 "range_low": None, "range_high": None}
    # 8-bit input is not mapped: its means are its own values.
    numpy.testing.assert_array_equal(result.raw_means, result.means)
    numpy.testing.assert_array_equal(result.raw_sigmas, numpy.sqrt(result.variances))
