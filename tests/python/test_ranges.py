"""uint16 input: the range modes, shared by a stack's pages, and warnings."""

import csv
import os
import subprocess

import numpy
import pytest

import varnix
from conftest import phases, read_pgm, write_tiff


def window_map(samples, low, high):
    """The window mapping, computed directly: 0 stays 0, the rest 1..255."""
    v = samples.astype(numpy.int64)
    if high == low:
        mapped = numpy.ones_like(v)
    else:
        d = numpy.clip(v - low, 0, high - low)
        mapped = 1 + (508 * d + (high - low)) // (2 * (high - low))
    return numpy.where(v == 0, 0, mapped).astype(numpy.uint8)


def percentile_window(samples, p):
    values = numpy.sort(samples[samples != 0])
    rank = int((values.size - 1) * p / 100.0)
    return int(values[rank]), int(values[values.size - 1 - rank])


def twelve_bit(seed=1, offset=400):
    """Three phases in 12-bit counts, some zero (masked) pixels."""
    image = phases((48, 64), classes=3, noise=10.0, seed=seed).astype(numpy.uint16) * 14 + offset
    image[:4, :4] = 0
    return image


def sixteen_bit():
    image = twelve_bit().astype(numpy.uint32) * 15
    return numpy.clip(image, 0, 65535).astype(numpy.uint16)


ARGUMENTS = {"classes": 3, "beta": 1.5, "em": 3, "mpm": 4}


def expected_window(image, mode):
    nonzero = image[image != 0]
    if mode == "auto":
        return int(nonzero.min()), int(nonzero.max())
    if mode.startswith("percentile:"):
        return percentile_window(image, float(mode.split(":")[1]))
    low, high = mode.split(":")
    return int(low), int(high)


@pytest.mark.parametrize("make", [twelve_bit, sixteen_bit], ids=["12 in 16 bits", "16 bits"])
@pytest.mark.parametrize("mode", ["auto", "percentile:1", "percentile:0", "500:3000", "raw"])
def test_uint16_segments_as_its_mapped_bytes(make, mode):
    image = make()
    result = varnix.segment(image, range=mode, **ARGUMENTS)

    if mode == "raw":
        mapped = ((2 * image.astype(numpy.int64) + 257) // 514).astype(numpy.uint8)
        low, high = 0, 65535
    else:
        low, high = expected_window(image, mode)
        mapped = window_map(image, low, high)
    assert (result.parameters["range_low"], result.parameters["range_high"]) == (low, high)
    assert result.parameters["range"] == mode
    reference = varnix.segment(mapped, **ARGUMENTS)
    assert result.gray.tobytes() == reference.gray.tobytes()
    numpy.testing.assert_array_equal(result.means, reference.means)


def test_a_stack_shares_one_mapping_over_its_pages():
    pages = [twelve_bit(seed=1, offset=300), twelve_bit(seed=2, offset=900)]
    stack = numpy.stack(pages)
    result = varnix.segment(stack, **ARGUMENTS)

    low, high = expected_window(stack, "auto")
    assert (result.parameters["range_low"], result.parameters["range_high"]) == (low, high)
    for k, page in enumerate(pages):
        shared = varnix.segment(window_map(page, low, high), **ARGUMENTS)
        numpy.testing.assert_array_equal(result.gray[k], shared.gray)
        numpy.testing.assert_array_equal(result.means[k], shared.means)
    # Each page alone would have had a window of its own.
    alone = varnix.segment(pages[1], **ARGUMENTS)
    assert alone.parameters["range_low"] > low


def test_a_range_pair_is_its_text():
    image = twelve_bit()
    pair = varnix.segment(image, range=(500, numpy.uint16(3000)), **ARGUMENTS)
    text = varnix.segment(image, range="500:3000", **ARGUMENTS)
    assert pair.gray.tobytes() == text.gray.tobytes()
    assert pair.parameters == text.parameters


@pytest.mark.parametrize("bad, expected, match", [
    ((500.0, 3000), TypeError, "range: expected an integer, got float"),
    ((500, 3000, 4000), TypeError, "range: expected a str or a"),
    ((3000, 500), ValueError, "range"),
    ((-1, 500), ValueError, "range"),
], ids=["floats", "three values", "backward", "negative"])
def test_a_bad_range_pair_is_refused(bad, expected, match):
    with pytest.raises(expected, match=match):
        varnix.segment(twelve_bit(), range=bad)


def float_image(dtype):
    """A 12-bit image as the floats in [0, 1] that scikit-image makes of it."""
    return (twelve_bit().astype(numpy.float64) / 65535).astype(dtype)


@pytest.mark.parametrize("dtype", [numpy.float64, numpy.float32, numpy.float16])
@pytest.mark.parametrize("shape", ["image", "stack"])
def test_floats_segment_as_their_16_bit_samples(dtype, shape):
    image = float_image(dtype)
    if shape == "stack":
        image = numpy.stack([image, image[::-1]])
    samples = numpy.rint(image.astype(numpy.float64) * 65535).astype(numpy.uint16)
    result = varnix.segment(image, **ARGUMENTS)
    reference = varnix.segment(samples, **ARGUMENTS)
    assert result.gray.tobytes() == reference.gray.tobytes()
    assert result.parameters == reference.parameters
    numpy.testing.assert_array_equal(result.raw_means, reference.raw_means)


def test_float64_segments_as_scikit_images_img_as_uint():
    util = pytest.importorskip("skimage.util")
    image = float_image(numpy.float64)
    image[5, 5:9] = [0.25 / 65535, 0.5 / 65535, 1.5 / 65535, 1.0]
    assert varnix.segment(image).gray.tobytes() == varnix.segment(
        util.img_as_uint(image)).gray.tobytes()


@pytest.mark.parametrize("value, match", [
    (numpy.nan, "holds NaN"),
    (numpy.inf, "from 0 to 1, as scikit-image's functions return, got values from 0 to inf"),
    (1.5, "got values from 0 to 1.5"),
    (-0.25, "got values from -0.25 to"),
], ids=["NaN", "infinity", "above 1", "below 0"])
def test_floats_outside_0_to_1_are_refused(value, match):
    image = float_image(numpy.float32)
    image[0, 0] = 0
    image[3, 7] = value
    with pytest.raises(ValueError, match=match):
        varnix.segment(image)


def test_raw_means_are_in_the_images_own_values():
    image = twelve_bit()
    result = varnix.segment(image, range="500:3000", **ARGUMENTS)
    numpy.testing.assert_allclose(result.raw_means, 500 + (result.means - 1) * 2500 / 254)
    numpy.testing.assert_allclose(result.raw_sigmas, numpy.sqrt(result.variances) * 2500 / 254)
    # The class means fall where the phases are, in counts.
    assert 400 < result.raw_means.min() < result.raw_means.max() < 400 + 255 * 14

    lines = repr(result).splitlines()
    assert lines[1] == "range 500:3000: 500..3000 mapped to 0..255"
    assert lines[2].split() == ["class", "gray", "gray", "mean", "mean", "sigma", "fraction"]
    assert float(lines[3].split()[3]) == pytest.approx(result.raw_means[0], abs=5e-4)


def test_byte_order_and_strides_do_not_matter():
    image = twelve_bit()
    reference = varnix.segment(image, **ARGUMENTS)
    swapped = image.astype(image.dtype.newbyteorder(">"))
    wide = numpy.zeros((image.shape[0], 2 * image.shape[1]), numpy.uint16)
    wide[:, ::2] = image
    for variant in (swapped, wide[:, ::2]):
        assert varnix.segment(variant, **ARGUMENTS).gray.tobytes() == reference.gray.tobytes()


def test_range_leaves_uint8_as_it_is():
    image = phases((32, 32))
    plain = varnix.segment(image)
    fixed = varnix.segment(image, range="100:200")
    assert fixed.gray.tobytes() == plain.gray.tobytes()
    assert (fixed.parameters["range_low"], fixed.parameters["range_high"]) == (None, None)
    assert "range" not in repr(fixed).splitlines()[1]


def test_warnings_name_a_doubtful_class_page_by_page():
    # Three classes on a two-phase image: two of them share one phase.
    merged = phases((64, 64), classes=2, noise=6.0)
    clean = phases((64, 64), classes=3, noise=6.0)
    assert varnix.segment(clean, classes=3, beta=1.0).warnings == []
    one = varnix.segment(merged, classes=3, beta=1.0)
    assert one.warnings and all(w.startswith("Class") for w in one.warnings)
    assert "warning: " + one.warnings[0] in repr(one)

    stack = varnix.segment(numpy.stack([clean, merged]), classes=3, beta=1.0)
    assert stack.warnings == ["page 2: " + w for w in one.warnings]


@pytest.mark.skipif(not os.environ.get("VARNIX_BIN_DIR"), reason="VARNIX_BIN_DIR not set")
@pytest.mark.parametrize("mode", ["auto", "percentile:2", "raw"])
def test_varnix_segment_maps_a_16_bit_stack_alike(tmp_path, mode):
    pages = [twelve_bit(seed=1, offset=300), twelve_bit(seed=2, offset=900)]
    write_tiff(tmp_path / "stack.tif", pages)
    result = varnix.segment(numpy.stack(pages), range=mode, **ARGUMENTS)

    program = os.path.join(os.environ["VARNIX_BIN_DIR"], "varnix-segment")
    for k in range(len(pages)):
        # One page at a time into a PGM; the mapping is still the file's.
        out, report = tmp_path / f"page{k}.pgm", tmp_path / f"page{k}.csv"
        subprocess.run([program, "--quiet", "--range", mode, "--pages", str(k + 1),
                        "--classes", "3", "--beta", "1.5", "--em", "3", "--mpm", "4",
                        "--report", str(report), str(tmp_path / "stack.tif"), str(out)],
                       check=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        assert read_pgm(out).tobytes() == result.gray[k].tobytes()
        with open(report, newline="", encoding="utf-8") as table:
            rows = list(csv.DictReader(table))
        assert [float(row["mean"]) for row in rows] == list(result.means[k])
        assert [float(row["raw_mean"]) for row in rows] == list(result.raw_means[k])
        assert [float(row["raw_sigma"]) for row in rows] == list(result.raw_sigmas[k])
        assert {(int(row["range_low"]), int(row["range_high"])) for row in rows} == {
            (result.parameters["range_low"], result.parameters["range_high"])}
