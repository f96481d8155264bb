"""mask= and start_label=: a run on the image with the outside of the mask
set to 0, and labels that leave 0 for the background."""

import numpy
import pytest

import varnix
from conftest import phases

ARGUMENTS = {"classes": 3, "beta": 1.5, "em": 3, "mpm": 4}


def disk(shape):
    height, width = shape[-2:]
    y, x = numpy.mgrid[:height, :width]
    return (y - height / 2) ** 2 + (x - width / 2) ** 2 < (min(height, width) / 2.5) ** 2


def sixteen_bit_with_bright_corners():
    """Three phases in 16-bit counts, and far brighter pixels in the corners,
    outside the disk: left in, they would set the top of the auto range."""
    image = phases((48, 64), classes=3, noise=10.0).astype(numpy.uint16) * 40 + 1000
    image[~disk(image.shape)] = 60000
    return image


def stack():
    return numpy.stack([phases((40, 48), classes=3, noise=12.0, seed=s) for s in (1, 2)])


CASES = [
    ("8-bit image", lambda: phases((48, 64), classes=3, noise=12.0), False),
    ("16-bit image", sixteen_bit_with_bright_corners, False),
    ("stack, one mask per page", stack, False),
    ("stack, one mask for every page", stack, True),
]


@pytest.mark.parametrize("start_label", [0, 1])
@pytest.mark.parametrize("make, shared", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_a_mask_runs_the_image_with_its_outside_set_to_0(make, shared, start_label):
    image = make()
    mask = disk(image.shape) if shared or image.ndim == 2 else numpy.stack(
        [disk(image.shape), numpy.roll(disk(image.shape), 5, axis=1)])
    result = varnix.segment(image, mask=mask, start_label=start_label, **ARGUMENTS)
    reference = varnix.segment(numpy.where(mask, image, 0).astype(image.dtype), **ARGUMENTS)

    assert result.gray.tobytes() == reference.gray.tobytes()
    numpy.testing.assert_array_equal(
        result.labels, numpy.where(mask, reference.labels + start_label, 0))
    for name in ("means", "variances", "fractions", "raw_means", "pixels", "nonzero_fraction"):
        numpy.testing.assert_array_equal(getattr(result, name), getattr(reference, name))
    assert result.parameters == reference.parameters
    assert result.start_label == start_label
    numpy.testing.assert_array_equal(result.mask, mask)


def test_the_outside_of_the_mask_takes_no_part_in_the_range():
    image = sixteen_bit_with_bright_corners()
    assert varnix.segment(image, **ARGUMENTS).parameters["range_high"] == 60000
    masked = varnix.segment(image, mask=disk(image.shape), **ARGUMENTS)
    assert masked.parameters["range_high"] == image[disk(image.shape)].max()


def test_start_label_1_gives_regionprops_every_class():
    measure = pytest.importorskip("skimage.measure")
    image = phases((48, 60), classes=3, noise=8.0)
    zero = varnix.segment(image, **ARGUMENTS)
    one = varnix.segment(image, start_label=1, **ARGUMENTS)
    numpy.testing.assert_array_equal(one.labels, zero.labels + 1)
    assert one.gray.tobytes() == zero.gray.tobytes()
    assert [region.label for region in measure.regionprops(one.labels)] == [1, 2, 3]
    assert [region.label for region in measure.regionprops(zero.labels)] == [1, 2]


def test_the_mask_is_kept_as_it_was_given():
    image = phases((32, 32))
    mask = disk(image.shape)
    result = varnix.segment(image, mask=mask)
    mask[:] = False
    assert result.mask.any()


ERRORS = [
    ("a mask of uint8", TypeError, "mask: expected a NumPy array of bool, got uint8",
     {"mask": numpy.ones((8, 8), numpy.uint8)}),
    ("a list mask", TypeError, "got list", {"mask": [[True] * 8] * 8}),
    ("a mask of another shape", ValueError, r"mask: of shape \(8, 9\)",
     {"mask": numpy.ones((8, 9), bool)}),
    ("a stack's mask for an image", ValueError, "mask",
     {"mask": numpy.ones((2, 8, 8), bool)}),
    ("start_label 2", ValueError, "start_label: expected 0 or 1, got 2", {"start_label": 2}),
    ("text start_label", TypeError, "start_label", {"start_label": "1"}),
]


@pytest.mark.parametrize("expected, match, arguments", [e[1:] for e in ERRORS],
                         ids=[e[0] for e in ERRORS])
def test_bad_arguments_raise(expected, match, arguments):
    with pytest.raises(expected, match=match):
        varnix.segment(numpy.full((8, 8), 5, numpy.uint8), **arguments)
