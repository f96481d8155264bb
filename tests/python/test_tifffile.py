"""Files that tifffile writes and reads, as the README uses it beside the
module: a stack result written page by page, and the gray value of an RGB
file as varnix-segment takes it."""

import os
import subprocess

import numpy
import pytest

import varnix
from conftest import phases

tifffile = pytest.importorskip("tifffile")


@pytest.mark.parametrize("pages", [1, 3, 4])
def test_a_stack_result_written_as_minisblack_reads_back_page_by_page(tmp_path, pages):
    # 3 and 4 pages are what tifffile would otherwise write as one RGB or
    # RGBA page.
    stack = numpy.stack([phases((24, 32), seed=k) for k in range(pages)])
    result = varnix.segment(stack, em=1, mpm=2)
    tifffile.imwrite(tmp_path / "segmented.tif", result.gray, photometric="minisblack")

    with tifffile.TiffFile(tmp_path / "segmented.tif") as tif:
        assert len(tif.pages) == pages
        assert all(page.photometric == tifffile.PHOTOMETRIC.MINISBLACK for page in tif.pages)
        numpy.testing.assert_array_equal(tif.asarray().reshape(stack.shape), result.gray)


def rgb_phases():
    """Three phases whose colours differ in each channel, with noise."""
    rng = numpy.random.default_rng(5)
    labels = (numpy.arange(56) * 3 // 56)[numpy.newaxis, :].repeat(40, axis=0)
    colours = numpy.array([[200, 40, 30], [60, 180, 90], [20, 60, 230]])
    rgb = colours[labels] + rng.normal(0.0, 14.0, (40, 56, 3))
    return numpy.clip(numpy.rint(rgb), 1, 255).astype(numpy.uint8)


@pytest.mark.skipif(not os.environ.get("VARNIX_BIN_DIR"), reason="VARNIX_BIN_DIR not set")
def test_the_documented_gray_of_an_rgb_array_is_what_varnix_segment_reads(tmp_path):
    rgb = rgb_phases()
    tifffile.imwrite(tmp_path / "colour.tif", rgb, photometric="rgb")
    program = os.path.join(os.environ["VARNIX_BIN_DIR"], "varnix-segment")
    subprocess.run([program, "--quiet", "--classes", "3", str(tmp_path / "colour.tif"),
                    str(tmp_path / "segmented.tif")],
                   check=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))

    with pytest.raises(ValueError, match="colour image"):
        varnix.segment(rgb, classes=3)
    gray = (rgb @ [11, 16, 5] // 32).astype(numpy.uint8)
    result = varnix.segment(gray, classes=3)
    assert len(numpy.unique(result.labels)) == 3
    numpy.testing.assert_array_equal(tifffile.imread(tmp_path / "segmented.tif"), result.gray)
