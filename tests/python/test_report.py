"""The class report of a stack: the same through the module and varnix-segment."""

import csv
import json
import math
import os
import subprocess

import numpy
import pytest

import varnix
from conftest import phases, write_tiff

# Three classes on pages of two phases: one class is left over on every
# page, and warns.
ARGUMENTS = {"classes": 3, "beta": 1.0, "em": 3, "mpm": 4}


def stack_pages():
    return [phases((40, 48), classes=2, noise=6.0, seed=seed) for seed in (1, 2, 3)]


@pytest.mark.parametrize("shape", ["2-D", "1 page", "3 pages"])
def test_warnings_lead_with_their_page_when_the_array_has_several(shape):
    pages = stack_pages()
    if shape == "2-D":
        image, pages = pages[1], pages[1:2]
    else:
        pages = pages[:1] if shape == "1 page" else pages
        image = numpy.stack(pages)
    several = image.ndim == 3 and image.shape[0] > 1

    expected = []
    for k, page in enumerate(pages):
        alone = varnix.segment(page, **ARGUMENTS).warnings
        assert alone and all(text.startswith("Class") for text in alone)
        expected += [(f"page {k + 1}: " if several else "") + text for text in alone]
    assert varnix.segment(image, **ARGUMENTS).warnings == expected


def run_tool(tmp_path, arguments, report="report.csv"):
    """The report's rows (a value that is missing is empty in CSV, null in
    JSON) and standard error."""
    program = os.path.join(os.environ["VARNIX_BIN_DIR"], "varnix-segment")
    command = [program, "--classes", "3", "--beta", "1", "--em", "3", "--mpm", "4",
               "--report", str(tmp_path / report)] + arguments
    done = subprocess.run(command, check=True, capture_output=True, text=True,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    with open(tmp_path / report, newline="", encoding="utf-8") as text:
        rows = json.load(text) if report.endswith(".json") else list(csv.DictReader(text))
    return rows, done.stderr


def same(text, value):
    """Whether the report's number text is value, bit for bit (nan as nan)."""
    number = float(text)
    return math.isnan(value) if math.isnan(number) else number == value


@pytest.mark.skipif(not os.environ.get("VARNIX_BIN_DIR"), reason="VARNIX_BIN_DIR not set")
@pytest.mark.parametrize("taken", [None, [2]], ids=["every page", "--pages 2"])
def test_varnix_segment_and_the_module_give_the_same_rows(tmp_path, taken):
    pages = stack_pages()
    write_tiff(tmp_path / "stack.tif", pages)
    pages_option = ["--pages", ",".join(map(str, taken))] if taken else []
    rows, errors = run_tool(tmp_path, pages_option + [str(tmp_path / "stack.tif"),
                                                      str(tmp_path / "out.tif")])
    result = varnix.segment(numpy.stack(pages), **ARGUMENTS)

    numbers = [k - 1 for k in taken] if taken else list(range(len(pages)))
    assert [(int(row["page"]), int(row["class"])) for row in rows] == [
        (k + 1, c) for k in numbers for c in range(3)]
    for row in rows:
        k, c = int(row["page"]) - 1, int(row["class"])
        assert int(row["pixels"]) == numpy.count_nonzero(result.labels[k] == c)
        # The report leaves the model of a class without non-zero pixels
        # empty: it describes no pixel.
        modelled = numpy.count_nonzero((result.labels[k] == c) & (pages[k] != 0)) > 0
        for column, values in [("fraction", result.fractions), ("mean", result.means),
                               ("variance", result.variances), ("raw_mean", result.raw_means),
                               ("raw_sigma", result.raw_sigmas)]:
            if column != "fraction" and not modelled:
                assert row[column] == "", (column, row[column])
                continue
            assert same(row[column], values[k, c]), (column, row[column], values[k, c])
    # The file has three pages, the array three: the same "page k: " rule.
    lead = f"varnix-segment: warning: {tmp_path / 'stack.tif'}: "
    said = [line[len(lead):] for line in errors.splitlines() if line.startswith(lead)]
    assert said == [text for text in result.warnings
                    if int(text.split(":")[0].split()[1]) - 1 in numbers]
    assert said


@pytest.mark.skipif(not os.environ.get("VARNIX_BIN_DIR"), reason="VARNIX_BIN_DIR not set")
def test_the_report_method_gives_the_rows_of_varnix_segment(tmp_path):
    pages = stack_pages()
    # An all-zero page has no share of non-zero pixels: null, NaN.
    pages[2][:] = 0
    write_tiff(tmp_path / "stack.tif", pages)
    rows, _ = run_tool(tmp_path, [str(tmp_path / "stack.tif"), str(tmp_path / "out.tif")],
                       report="report.json")
    result = varnix.segment(numpy.stack(pages), **ARGUMENTS)
    for row in rows:
        row["file"] = ""
    assert result.report() == rows
    assert result.report() is not result.report()

    assert result.pixels.dtype == numpy.int64
    for row in rows:
        k, c = row["page"] - 1, row["class"]
        assert result.pixels[k, c] == row["pixels"]
        fraction = result.nonzero_fraction[k, c]
        assert (row["nonzero_fraction"] is None) if math.isnan(fraction) else (
            row["nonzero_fraction"] == fraction)
        assert result.seed == row["seed"] == 6157
