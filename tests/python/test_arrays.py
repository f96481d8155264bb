"""Arrays as they come: strides, stacks, bad input, the result's shape."""

import pathlib
import re
import subprocess
import sys

import numpy
import pytest

import varnix
from conftest import SOURCE_DIR, phases


def assert_same_result(result, reference):
    numpy.testing.assert_array_equal(result.gray, reference.gray)
    numpy.testing.assert_array_equal(result.labels, reference.labels)
    numpy.testing.assert_array_equal(result.means, reference.means)
    numpy.testing.assert_array_equal(result.variances, reference.variances)
    numpy.testing.assert_array_equal(result.fractions, reference.fractions)


def every_other_column(image):
    wide = numpy.full((image.shape[0], 2 * image.shape[1]), 99, numpy.uint8)
    wide[:, ::2] = image
    return wide[:, ::2]


def turned_around(image):
    return numpy.ascontiguousarray(image[::-1, ::-1])[::-1, ::-1]


@pytest.mark.parametrize("view", [every_other_column, turned_around, numpy.asfortranarray],
                         ids=["every other column", "negative strides", "column-major"])
def test_a_strided_view_equals_its_contiguous_copy(two_phase, view):
    image = view(two_phase.input)
    assert not image.flags.c_contiguous
    numpy.testing.assert_array_equal(image, two_phase.input)

    result = varnix.segment(image, **two_phase.arguments)
    assert result.gray.tobytes() == two_phase.expected.tobytes()


def stack_of_pages():
    base = phases((40, 56), classes=3)
    return [base, base[::-1].copy(), numpy.roll(base, 9, axis=1), phases((40, 56), 3, seed=7)]


@pytest.mark.parametrize("contiguous", [True, False], ids=["contiguous", "strided"])
def test_a_stack_equals_its_pages_run_one_by_one(contiguous):
    pages = stack_of_pages()
    stack = numpy.stack(pages)
    if not contiguous:
        stack = numpy.stack(pages, axis=2).transpose(2, 0, 1)
        assert not stack.flags.c_contiguous
    seeds = numpy.stack([numpy.where(page > 120, 1, 0).astype(numpy.uint8) for page in pages])
    arguments = {"classes": 3, "beta": 2.0, "em": 3, "mpm": 4}

    for initial in (None, seeds):
        result = varnix.segment(stack, initial_labels=initial, **arguments)
        assert result.gray.shape == result.labels.shape == stack.shape
        assert result.means.shape == result.fractions.shape == (len(pages), 3)
        assert result.pages == len(pages)
        for k, page in enumerate(pages):
            alone = varnix.segment(page, initial_labels=None if initial is None else initial[k],
                                   **arguments)
            numpy.testing.assert_array_equal(result.gray[k], alone.gray)
            numpy.testing.assert_array_equal(result.labels[k], alone.labels)
            numpy.testing.assert_array_equal(result.means[k], alone.means)
            numpy.testing.assert_array_equal(result.variances[k], alone.variances)
            numpy.testing.assert_array_equal(result.fractions[k], alone.fractions)


def test_the_arguments_are_left_unchanged(two_phase):
    image = two_phase.input.copy()
    seed = two_phase.expected.copy()
    result = varnix.segment(image, initial_labels=seed, **two_phase.arguments)
    numpy.testing.assert_array_equal(image, two_phase.input)
    numpy.testing.assert_array_equal(seed, two_phase.expected)
    assert not numpy.shares_memory(result.gray, image)
    assert not numpy.shares_memory(result.gray, seed)


def test_labels_or_gray_of_a_run_seed_the_next_alike(two_phase):
    first = varnix.segment(two_phase.input, **two_phase.arguments)
    from_gray = varnix.segment(two_phase.input, initial_labels=first.gray, **two_phase.arguments)
    from_labels = varnix.segment(two_phase.input, initial_labels=first.labels,
                                 **two_phase.arguments)
    assert_same_result(from_labels, from_gray)


ERRORS = [
    ("float image above 1", ValueError, "from 0 to 1", {"image": numpy.full((4, 4), 2.0)}),
    ("complex image", TypeError, "complex128", {"image": numpy.zeros((4, 4), complex)}),
    ("bool image", TypeError, "bool", {"image": numpy.zeros((4, 4), bool)}),
    ("object image", TypeError, "object", {"image": numpy.full((4, 4), 3, object)}),
    ("signed image", TypeError, "int16", {"image": numpy.zeros((4, 4), numpy.int16)}),
    ("list of ints", TypeError, "int64", {"image": [[1, 2], [3, 4]]}),
    ("not an array", TypeError, "str", {"image": "cells.tif"}),
    ("1-D image", ValueError, "got 1", {"image": numpy.ones(16, numpy.uint8)}),
    ("4-D image", ValueError, "got 4", {"image": numpy.ones((1, 1, 4, 4), numpy.uint8)}),
    ("0-D image", ValueError, "got 0", {"image": numpy.uint8(3)}),
    ("empty image", ValueError, "empty", {"image": numpy.ones((0, 5), numpy.uint8)}),
    ("empty stack", ValueError, "empty", {"image": numpy.ones((0, 4, 4), numpy.uint8)}),
    ("no classes", ValueError, "classes", {"classes": 0}),
    ("100 classes", ValueError, "classes", {"classes": 100}),
    ("negative classes", ValueError, "classes", {"classes": -2}),
    ("huge classes", ValueError, "classes", {"classes": 2**40}),
    ("negative em", ValueError, "em", {"em": -1}),
    ("negative mpm", ValueError, "mpm", {"mpm": -5}),
    ("huge em", ValueError, "em", {"em": 2**20}),
    ("unknown keyword", TypeError, "unexpected keyword argument 'betta'", {"betta": 2.0}),
    ("negative threads", ValueError, "threads", {"threads": -1}),
    ("labels of another shape", ValueError, "initial_labels",
     {"initial_labels": numpy.zeros((4, 5), numpy.uint8)}),
    ("labels of a stack's page", ValueError, "initial_labels",
     {"image": numpy.ones((2, 4, 4), numpy.uint8),
      "initial_labels": numpy.zeros((4, 4), numpy.uint8)}),
    ("float labels", TypeError, "initial_labels", {"initial_labels": numpy.zeros((4, 4))}),
    ("float classes", TypeError, "integer", {"classes": 2.5}),
    ("text beta", TypeError, "beta", {"beta": "5.5"}),
    ("text range", TypeError, "range", {"range": 3}),
    ("unknown range", ValueError, "not a range mode", {"range": "full"}),
    ("backward range", ValueError, "range", {"range": "300:200"}),
    ("percentile above 50", ValueError, "from 0 to 50", {"range": "percentile:60"}),
    ("uint32 image", TypeError, "uint32", {"image": numpy.zeros((4, 4), numpy.uint32)}),
    ("progress not callable", TypeError, "progress", {"progress": 5}),
    ("a colour axis", ValueError, "channel_axis: only None",
     {"image": numpy.ones((8, 8, 3), numpy.uint8), "channel_axis": -1}),
]


@pytest.mark.parametrize("expected, match, arguments", [e[1:] for e in ERRORS],
                         ids=[e[0] for e in ERRORS])
def test_bad_arguments_raise(expected, match, arguments):
    arguments = dict(arguments)
    image = arguments.pop("image", numpy.full((4, 4), 5, numpy.uint8))
    with pytest.raises(expected, match=match):
        varnix.segment(image, **arguments)


# (shape, whether it is taken for a colour image when channel_axis is left
# out). A colour image has a last side of 3 or 4 and two longer than 4.
COLOUR_SHAPES = [
    ((32, 48, 3), True),
    ((32, 48, 4), True),
    ((5, 5, 3), True),
    ((4, 48, 3), False),
    ((32, 4, 4), False),
    ((3, 3, 3), False),
    ((32, 48, 5), False),
]


@pytest.mark.parametrize("dtype", [numpy.uint8, numpy.uint16])
@pytest.mark.parametrize("shape, colour", COLOUR_SHAPES, ids=[str(s) for s, _ in COLOUR_SHAPES])
def test_a_colour_image_is_refused_unless_channel_axis_says_it_is_a_stack(shape, colour, dtype):
    array = numpy.random.default_rng(3).integers(1, 200, shape).astype(dtype)
    pages, height, width = shape
    if colour:
        with pytest.raises(ValueError, match=re.escape(
                f"image: of shape {shape}, which looks like a colour image (height, width, "
                f"channels)") + ".*" + re.escape(
                f"pass channel_axis=None if it is a stack of {pages} pages of {width} x "
                f"{height} pixels")):
            varnix.segment(array, em=1, mpm=1)
    results = [varnix.segment(array, em=1, mpm=1, channel_axis=None)]
    if not colour:
        results.append(varnix.segment(array, em=1, mpm=1))
    for result in results:
        assert result.pages == pages and result.labels.shape == shape


def test_one_loop_and_one_class_run():
    image = phases((16, 16))
    assert varnix.segment(image, em=1, mpm=1).fractions.sum() == pytest.approx(1.0)
    one = varnix.segment(image, classes=1)
    assert not one.gray.any() and not one.labels.any()
    numpy.testing.assert_array_equal(one.fractions, [1.0])


def test_repr_is_a_readable_class_table():
    text = repr(varnix.segment(numpy.zeros((64, 64), numpy.uint8) + 7))
    lines = text.splitlines()
    assert lines[0] == ("varnix.Segmentation: 64 x 64 pixels, 2 classes "
                        "(beta 5.5, gamma 0.1, em 5, mpm 5)")
    assert lines[1].split() == ["class", "gray", "mean", "sigma", "fraction"]
    assert lines[2].split()[:3] == ["0", "0", "7.000"]
    assert lines[3].split()[:2] == ["1", "255"]


# (pages, or None for a 2-D image; classes; the first line's size and
# classes; the last line when pages are left out).
REPR_COUNTS = [
    (None, 1, "56 x 40 pixels, 1 class ", None),
    (1, 2, "1 page of 56 x 40 pixels, 2 classes ", None),
    (4, 3, "4 pages of 56 x 40 pixels, 3 classes ", "... and 1 more page"),
    (5, 2, "5 pages of 56 x 40 pixels, 2 classes ", "... and 2 more pages"),
]


@pytest.mark.parametrize("pages, classes, size, rest", REPR_COUNTS)
def test_repr_counts_pages_and_classes_in_words(pages, classes, size, rest):
    base = stack_of_pages()
    image = base[0] if pages is None else numpy.stack((base * 2)[:pages])
    lines = repr(varnix.segment(image, classes=classes, em=1, mpm=1)).splitlines()
    assert lines[0].startswith(f"varnix.Segmentation: {size}(")
    shown = [line for line in lines if line.startswith("page ")]
    assert shown == [f"page {k}:" for k in range(1, min(pages or 0, 3) + 1)]
    assert [line for line in lines if line.startswith("... and")] == ([rest] if rest else [])


def test_version_is_the_projects():
    cmake = (SOURCE_DIR / "CMakeLists.txt").read_text(encoding="utf-8")
    assert varnix.__version__ == re.search(r"project\(Varnix VERSION ([0-9.]+)", cmake).group(1)


def test_import_loads_no_qt():
    # A fresh interpreter: what the import and one run map into memory.
    code = ("import numpy, varnix\n"
            "varnix.segment(numpy.full((8, 8), 9, numpy.uint8))\n"
            "print(open('/proc/self/maps').read())\n")
    maps = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True,
                          text=True).stdout
    libraries = {pathlib.Path(line.split()[-1]).name for line in maps.splitlines()
                 if ".so" in line}
    assert any(name.startswith("_varnix") for name in libraries)
    assert not [name for name in libraries if "Qt" in name or "qt" in name]


def test_docstrings_everywhere():
    for item in (varnix, varnix.segment, varnix.Segmentation, varnix.Segmentation.classes,
                 varnix.Segmentation.pages):
        assert item.__doc__ and len(item.__doc__) > 20
    stub = pathlib.Path(varnix.__file__).with_name("__init__.pyi")
    assert "def segment(" in stub.read_text(encoding="utf-8")
