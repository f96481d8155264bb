"""Varnix: EM/MPM segmentation of gray images into a few classes.

Each class is a Gaussian of gray values, the labels form a Markov random
field on the 8-neighbourhood, and MPM sampling alternates with EM
re-estimation of the class means and variances. This is the engine of the
Varnix window and of ``varnix-segment``, and it gives the same results bit
for bit::

    import numpy, varnix
    result = varnix.segment(image, classes=3, beta=7.5)
    result = varnix.segment(image, auto=True)   # values chosen from the image
    result.labels      # class indices 0 .. classes - 1
    result.gray        # the bytes varnix-segment writes
    print(result)      # the class table
    result.report()    # the rows of varnix-segment --report
    result.objects()   # the particles of each class: counts and sizes

    volume = varnix.segment(stack, volume=True)   # a 3-D field over the pages
    volume.report()              # one row per class for the volume
    volume.report(pages=True)    # and one per page and class

The run releases the GIL, so runs in several Python threads proceed at
once; Ctrl+C stops a run within a sweep, and the interpreter's exit stops
the runs of daemon threads.
"""

import inspect
import json
import numbers
import operator
import textwrap
import typing

import numpy

from . import _varnix

__all__ = ["segment", "Segmentation", "MAXIMUM_CLASSES", "PARAMETERS", "__version__"]

#: The version of Varnix this module belongs to.
__version__ = _varnix.__version__

#: The largest number of classes, as in the window and varnix-segment.
MAXIMUM_CLASSES = _varnix.MAXIMUM_CLASSES

# Pages shown in the repr of a stack before the rest is summed up.
_PAGES_SHOWN = 3

# The neighbours of a pixel on its own page: objects() on each page alone.
_PAGE_NEIGHBOURS = 8


class Segmentation:
    """The result of :func:`segment`.

    For an image of shape (height, width) the arrays ``labels`` and
    ``gray`` have that shape and ``means``, ``variances`` and ``fractions``
    the shape (classes,); for a stack of shape (pages, height, width) the
    first two have the stack's shape and the others (pages, classes), one
    row per page; for a volume run (``volume=True``) the others have the
    shape (classes,), one class model for the whole volume.

    Attributes:
        labels: uint8 class indices start_label .. start_label + classes -
            1; with a mask, 0 outside it. A pixel that no sweep labelled
            counts as the top class, as in ``gray``.
        gray: uint8, exactly the bytes ``varnix-segment`` writes: class l
            as l * 255 // (classes - 1), so two classes give 0 and 255,
            three 0, 127 and 255; with one class every pixel is 0. With a
            mask, the bytes it writes for the image with the pixels outside
            the mask set to 0.
        means: float64, each class's mean gray value after the last EM
            update; NaN for a class without pixels of non-zero input (an
            empty class, or every class of an all-zero page), whose model
            describes no pixel, where the report leaves its cells empty.
        variances: float64, each class's variance, likewise (NaN alike).
        fractions: float64, each class's share of the pixels (of each
            page), from 0 to 1.
        raw_means: float64, the means in the image's own values: for
            uint16 input mapped back through the range mapping (ignoring
            its rounding), for float input likewise in the 16-bit values
            round(x * 65535) it was taken as; for uint8 input the means
            themselves.
        raw_sigmas: float64, the classes' standard deviations, likewise
            (NaN where the means are).
        pixels: int64, each class's pixels (of each page), as the report's
            ``pixels``: every pixel counts, one outside the mask by the
            class the run gave it (its value in ``gray``).
        nonzero_fraction: float64, each class's share of the pixels that
            the class model is fitted to, those inside the mask whose value
            is not 0, as the report's ``nonzero_fraction``; NaN on a page
            without such pixels.
        seed: int, the generator's seed at the start of every page's run,
            as the report's ``seed``.
        warnings: list of str, what looks doubtful in the result (an empty
            or tiny class, two classes with close means, a class on one
            gray value, a class whose grays do not follow one Gaussian), by
            the rules of the window and the command line; for a stack each
            starts with "page k: " (but a volume's, which are the one
            run's).
        parameters: dict of the run's parameters: one per run parameter
            (see PARAMETERS), beta and gamma as the shortest decimals of
            the single-precision values the run used, threads as the
            number of threads the run took; range (the mode's text), and
            range_low and range_high: for uint16 (and float) input the raw
            values mapped to the ends of the gray scale, for uint8 input
            (never mapped) None.
        start_label: int, the label of class 0 in ``labels``: 0 or 1.
        mask: the mask the run was given (a bool array), or None.
        auto: None when every run parameter was given; else the evidence
            of the values chosen from the image: a dict with chosen (the
            names of the parameters chosen, in the table's order), classes,
            beta and em (the values the run used, also in ``parameters``:
            passing them as numbers gives the same result bit for bit),
            criterion (the chosen candidate's, smaller is better), reduced
            (the left, top, width and height of the part of the image the
            candidates ran on), candidates (one dict per candidate run, in
            the order they were listed: classes, beta, em, stage (1 or 2),
            criterion, classes_used (the classes holding pixels),
            classes_shown (those holding at least 1% of them), weight (the
            fitted smoothing weight of the criterion) and chosen) and table
            (the same as the text varnix-segment prints). See
            docs/auto.md.

    The shapes: ``means``, ``variances``, ``fractions``, ``raw_means``,
    ``raw_sigmas``, ``pixels`` and ``nonzero_fraction`` have the shape
    (classes,) for an image and a volume, (pages, classes) for a stack
    segmented page by page.
    """

    __slots__ = ("labels", "gray", "means", "variances", "fractions", "raw_means", "raw_sigmas",
                 "pixels", "nonzero_fraction", "seed", "warnings", "parameters", "start_label",
                 "mask", "auto", "_report", "_page_report")

    def __init__(self, labels, gray, means, variances, fractions, raw_means, raw_sigmas,
                 warnings, parameters, pixels=None, nonzero_fraction=None, seed=None,
                 report_json="[]", start_label=0, mask=None, auto=None, page_report_json=None):
        self.labels = labels
        self.gray = gray
        self.means = means
        self.variances = variances
        self.fractions = fractions
        self.raw_means = raw_means
        self.raw_sigmas = raw_sigmas
        self.pixels = pixels
        self.nonzero_fraction = nonzero_fraction
        self.seed = seed
        self.warnings = warnings
        self.parameters = parameters
        self.start_label = start_label
        self.mask = mask
        self.auto = auto
        self._report = report_json
        self._page_report = report_json if page_report_json is None else page_report_json

    def report(self, pages=False):
        """The class report's rows: a list of one dict per page and class,
        with the columns and values of ``varnix-segment --report`` (its
        JSON form), None where a field has no value. For a volume run
        (``volume=True``) one row per class for the whole volume, with page
        None and depth its number of pages; pages=True gives the rows of
        each of its pages instead, as ``--page-report`` writes them (for a
        run of pages one by one, the same rows either way).

        The keys: file ("" here), page (from 1), width, height, class,
        gray, pixels, fraction, nonzero_fraction, mean, variance, beta,
        gamma, em, mpm, classes, seed, range_low, range_high, raw_mean,
        raw_sigma, pixel_width, pixel_height, unit, area, area_unit,
        area_in_unit (no pixel size is known here, so these are None),
        warnings (a list of str), auto (the names of the parameters chosen
        from the image, a list), criterion (the chosen candidate's, None
        when nothing was chosen), depth, neighbourhood (8 for a run of
        pages one by one, else the volume's 6, 18 or 26), z_weight (the
        volume's out-of-plane weight, else None), pixel_depth and volume
        (None here).
        With a mask the rows are those of the image with the pixels outside
        it set to 0: see ``pixels`` and ``nonzero_fraction``.
        """
        return json.loads(self._page_report if pages else self._report)

    def objects(self, min_size=0, *, neighbours=None, spacing=None, unit=None):
        """The particles of each class: its connected regions, counted and
        measured, as the rows of the particle table: a list of one dict per
        page (or volume) and class.

        Two pixels of a class are in one region when a chain of neighbours
        of that class joins them: on a page the 8 that touch a pixel by an
        edge or a corner, as ``skimage.measure.label(labels == c,
        connectivity=2)``. A region touches the border when one of its
        pixels has a neighbour outside the image or outside the mask; such
        regions may be cut off, so they are counted apart and not measured.

        Args:
            min_size: regions of fewer pixels are not counted, but among
                the dropped.
            neighbours: None: as the run took the pages, each on its own
                or, for a volume run, with its neighbourhood; 8: each page
                on its own. For a stack, 6, 18 or 26 take its pages as one
                volume, in which a pixel also has
                neighbours on the pages right above and below: the one at
                its place (6), with the 4 beside that one (18), or the
                whole 3 x 3 block (26); the 8 on its own page count in all
                three. The first and last page are then a border too.
            spacing: None for sizes in pixels, or the size of a pixel in
                unit along each axis of ``labels``, as scikit-image takes
                it: (row, column) for an image, (page, row, column) for a
                stack (the page spacing counts only for a volume).
            unit: the unit of spacing, such as "µm"; given with spacing.

        Returns:
            A list of dicts with the keys file ("" here), page (from 1;
            None for a volume), width, height, depth (the volume's pages,
            else 1), neighbourhood (8 for a page), class, gray, min_size,
            regions (those of at least min_size pixels), border_regions
            (those of them that touch the border), dropped_regions (the
            smaller ones), pixel_width, pixel_height, pixel_depth and unit
            (None without spacing), and for the regions - border_regions
            measured regions the mean, p10, p25, median, p75 and p90 of
            their size (size_mean, ...: area in unit squared, or volume in
            unit cubed, or pixels) and of their equivalent diameter
            (diameter_mean, ...: of the circle of that area, sqrt(4 A /
            pi), or the sphere of that volume, cbrt(6 V / pi), as
            ``regionprops``' equivalent_diameter_area), None where no
            region is measured. The percentiles are numpy.percentile's
            (linear interpolation); the mean diameter adds the regions'
            diameters from the smallest region to the largest.
        """
        return json.loads(_varnix.objects(self.labels, **_objects_arguments(
            self, min_size, neighbours, spacing, unit)))

    @property
    def classes(self):
        """The number of classes."""
        return self.parameters["classes"]

    @property
    def pages(self):
        """The number of pages: 1 for an image, the first side of a stack."""
        return self.labels.shape[0] if self.labels.ndim == 3 else 1

    def __repr__(self):
        height, width = self.labels.shape[-2:]
        p = self.parameters
        size = f"{width} x {height} pixels"
        if self.labels.ndim == 3:
            size = f"{_counted(self.pages, 'page')} of {size}"
            if self.means.ndim == 1:
                size = f"a volume of {size}, {p.get('neighbours', 26)} neighbours"
        lines = [
            f"varnix.Segmentation: {size}, {_counted(p['classes'], 'class')} "
            f"(beta {p['beta']:g}, gamma {p['gamma']:g}, em {p['em']}, mpm {p['mpm']})"
        ]
        if self.auto is not None:
            lines.append(f"chosen from the image: "
                         + ", ".join(f"{name} {p[name]:g}" for name in self.auto["chosen"])
                         + f" (criterion {self.auto['criterion']:.1f})")
        if self._mapped:
            lines.append(f"range {p['range']}: {p['range_low']}..{p['range_high']} "
                         f"mapped to 0..255")
        if self.means.ndim == 1:
            lines += self._table(self.means, self.raw_means, self.raw_sigmas, self.fractions)
        else:
            for page in range(min(self.pages, _PAGES_SHOWN)):
                lines.append(f"page {page + 1}:")
                lines += self._table(self.means[page], self.raw_means[page],
                                     self.raw_sigmas[page], self.fractions[page])
            if self.pages > _PAGES_SHOWN:
                lines.append(f"... and {_counted(self.pages - _PAGES_SHOWN, 'more page')}")
        lines += [f"warning: {w}" for w in self.warnings]
        return "\n".join(lines)

    @property
    def _mapped(self):
        return self.parameters["range_low"] is not None

    def _table(self, means, raw_means, raw_sigmas, fractions):
        # Mean and sigma in the image's own values; for mapped input also
        # the gray mean the classes were fitted with.
        head = f"{'class':>7} {'gray':>5}"
        if self._mapped:
            head += f" {'gray mean':>10}"
        rows = [head + f" {'mean':>10} {'sigma':>10} {'fraction':>9}"]
        for l in range(self.classes):
            row = f"{l:>7} {_varnix.gray_of_class(l, self.classes):>5}"
            if self._mapped:
                row += f" {means[l]:>10.3f}"
            rows.append(row + f" {raw_means[l]:>10.3f} {raw_sigmas[l]:>10.3f} "
                        f"{fractions[l]:>9.2%}")
        return rows


def _objects_arguments(result, min_size, neighbours, spacing, unit):
    """The keywords of _varnix.objects for result.objects()."""
    min_size = _integer("min_size", min_size)
    if min_size < 0:
        raise ValueError(f"min_size: expected 0 or more pixels, got {min_size}")
    labels = result.labels
    if neighbours is None and result.parameters.get("volume") and labels.ndim == 3:
        neighbours = result.parameters["neighbours"]
    if neighbours is not None:
        neighbours = _integer("neighbours", neighbours)
        if neighbours == _PAGE_NEIGHBOURS:
            neighbours = None
        elif labels.ndim != 3:
            raise ValueError("neighbours: an image has no pages to join; leave it None")
        elif neighbours not in (6, 18, 26):
            raise ValueError(f"neighbours: expected None, 8, 6, 18 or 26, got {neighbours}")
    lengths = (0.0, 0.0, 0.0)
    if spacing is not None or unit is not None:
        if spacing is None or unit is None:
            raise ValueError("spacing and unit: give both, or neither for sizes in pixels")
        if not isinstance(unit, str) or not unit:
            raise TypeError(f"unit: expected a non-empty str, got {unit!r}")
        lengths = _spacing(spacing, labels.ndim)
    inside = None
    if result.mask is not None:
        whole = numpy.broadcast_to(result.mask, labels.shape)
        inside = numpy.ascontiguousarray(whole).view(numpy.uint8)
    return {"inside": inside, "classes": result.classes, "start_label": result.start_label,
            "min_size": min_size, "neighbourhood": 0 if neighbours is None else neighbours,
            "pixel_width": lengths[2], "pixel_height": lengths[1], "page_spacing": lengths[0],
            "unit": unit or ""}


def _spacing(spacing, dimensions):
    """(page, row, column) lengths of spacing, one per axis of an array of
    dimensions axes; the page's 0 for an image."""
    try:
        lengths = [float(length) for length in spacing]
    except (TypeError, ValueError):
        raise TypeError(f"spacing: expected {dimensions} numbers, got {spacing!r}") from None
    if len(lengths) != dimensions or not all(0 < x < float("inf") for x in lengths):
        raise ValueError(f"spacing: expected {dimensions} positive lengths, one per axis, "
                         f"got {spacing!r}")
    return tuple([0.0] * (3 - dimensions) + lengths)


def _counted(number, noun):
    """number and noun, in the plural unless number is 1: "1 page", "3 classes"."""
    if number == 1:
        return f"1 {noun}"
    return f"{number} {noun}{'es' if noun.endswith('s') else 's'}"


class _NoValue:
    """The default of segment()'s channel_axis: the shape decides."""

    def __repr__(self):
        return "<no value>"


_NO_VALUE = _NoValue()


#: The run parameters that segment() takes as keywords, each a dict with
#: its name, label, keyword, kind ("real", "integer" or "switch", a bool),
#: default, minimum, maximum, choices (the values an integer takes when
#: they are a few of its range, else None) and help, as the window and
#: varnix-segment declare them.
PARAMETERS = tuple(_varnix.PARAMETERS)


def _integer(keyword, value):
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{keyword}: expected an integer, got {type(value).__name__}") from None


def _real(keyword, value):
    if not isinstance(value, numbers.Real):
        raise TypeError(f"{keyword}: expected a number, got {type(value).__name__}")
    return float(value)


def _switch(keyword, value):
    if not isinstance(value, (bool, numpy.bool_)):
        raise TypeError(f"{keyword}: expected True or False, got {type(value).__name__}")
    return bool(value)


_CONVERSIONS = {"real": _real, "integer": _integer, "switch": _switch}
_ANNOTATIONS = {"real": float, "integer": int, "switch": bool}


def _parameter_values(given, auto):
    """The run parameters of given (keyword to value), the others at their
    defaults (or "auto", with auto, where that is taken), each of its kind
    or the text "auto"; the module checks the ranges and which parameters
    take "auto"."""
    keywords = [p["keyword"] for p in PARAMETERS]
    unknown = [k for k in given if k not in keywords]
    if unknown:
        raise TypeError(f"segment() got an unexpected keyword argument '{unknown[0]}'")
    if not isinstance(auto, bool):
        raise TypeError(f"auto: expected True or False, got {type(auto).__name__}")
    values = {}
    for p in PARAMETERS:
        default = "auto" if auto and p["auto"] else p["default"]
        value = given.get(p["keyword"], default)
        if isinstance(value, str) and value == "auto":
            values[p["keyword"]] = value
            continue
        values[p["keyword"]] = _CONVERSIONS[p["kind"]](p["keyword"], value)
    return values


def _range_text(range):
    """The range mode's text: range itself, or "LOW:HIGH" of a (low, high)
    pair of integers."""
    if isinstance(range, str):
        return range
    if isinstance(range, (tuple, list)) and len(range) == 2:
        low, high = (_integer("range", value) for value in range)
        return f"{low}:{high}"
    raise TypeError(f"range: expected a str or a (low, high) pair of integers, "
                    f"got {type(range).__name__}")


def _samples(image):
    """image, or for a float array in [0, 1] its 16-bit samples
    round(x * 65535), formed in double precision (halves to even)."""
    if not isinstance(image, numpy.ndarray) or image.dtype.kind != "f":
        return image
    if image.size:
        low, high = image.min(), image.max()
        if numpy.isnan(low) or numpy.isnan(high):
            raise ValueError("image: holds NaN; a float image must hold values from 0 to 1")
        if low < 0 or high > 1:
            raise ValueError(f"image: a float image must hold values from 0 to 1, as "
                             f"scikit-image's functions return, got values from {low:g} to "
                             f"{high:g}; rescale it, or pass uint8 or uint16 samples")
    samples = numpy.empty(image.shape, numpy.uint16)
    # A page at a time, so that no double copy of a whole stack is made.
    for part in (range(image.shape[0]) if image.ndim == 3 else [Ellipsis]):
        samples[part] = numpy.rint(numpy.multiply(image[part], 65535.0, dtype=numpy.float64))
    return samples


def _checked_mask(mask, image):
    """mask as a bool array of image's shape, or of a page of a stack."""
    if not isinstance(mask, numpy.ndarray) or mask.dtype != numpy.bool_:
        got = mask.dtype.name if isinstance(mask, numpy.ndarray) else type(mask).__name__
        raise TypeError(f"mask: expected a NumPy array of bool, got {got}")
    shape = image.shape
    if mask.shape != shape and not (len(shape) == 3 and mask.shape == shape[1:]):
        raise ValueError(f"mask: of shape {mask.shape}, the image of shape {shape}")
    return mask.copy()


def _start_label(start_label):
    start_label = _integer("start_label", start_label)
    if start_label not in (0, 1):
        raise ValueError(f"start_label: expected 0 or 1, got {start_label}")
    return start_label


def segment(image, *, auto=False, initial_labels=None, mask=None, start_label=0, range="auto",
            channel_axis=_NO_VALUE, progress=None, **parameters):
    range = _range_text(range)
    start_label = _start_label(start_label)
    if channel_axis is not _NO_VALUE and channel_axis is not None:
        raise ValueError(f"channel_axis: only None (the array has no colour axis) is taken, "
                         f"got {channel_axis!r}; convert a colour image to gray first, "
                         f"see help(varnix.segment)")
    image = _samples(image)
    if mask is not None and isinstance(image, numpy.ndarray):
        mask = _checked_mask(mask, image)
        image = numpy.where(mask, image, image.dtype.type(0))
    fields = _varnix.segment(
        image,
        parameters=_parameter_values(parameters, auto),
        initial_labels=initial_labels,
        range=range,
        colour_allowed=channel_axis is None,
        progress=progress,
    )
    labels = fields["labels"]
    if start_label:
        labels += numpy.uint8(start_label)
    if mask is not None:
        labels[..., ~mask] = 0
    return Segmentation(**fields, start_label=start_label, mask=mask)


def _signature():
    """segment()'s signature: the image, the run parameters with their
    defaults, then the other keywords."""
    keyword = inspect.Parameter.KEYWORD_ONLY
    listed = [inspect.Parameter("image", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    for p in PARAMETERS:
        annotation = _ANNOTATIONS[p["kind"]]
        if p["auto"]:
            annotation = typing.Union[annotation, typing.Literal["auto"]]
        listed.append(inspect.Parameter(p["keyword"], keyword, default=p["default"],
                                        annotation=annotation))
    for name, default in (("auto", False), ("initial_labels", None), ("mask", None), ("start_label", 0),
                          ("range", "auto"), ("channel_axis", _NO_VALUE), ("progress", None)):
        listed.append(inspect.Parameter(name, keyword, default=default))
    return inspect.Signature(listed)


def _parameter_help(indent):
    lines = []
    for p in PARAMETERS:
        lines += textwrap.wrap(f"{p['keyword']}: {p['help']}", width=76,
                               initial_indent=indent, subsequent_indent=indent + "    ")
    return "\n".join(lines)


segment.__signature__ = _signature()
segment.__doc__ = """Segments a gray image, or each page of a stack, into classes.

    Args:
        image: a 2-D array (height, width) of uint8, uint16 or floats, or a
            3-D array (pages, height, width) whose pages are segmented one by
            one, each by a run of its own, as ``varnix-segment`` segments a
            multi-page TIFF, or with volume=True as one volume, as
            ``varnix-segment --volume`` does. Any strides; the array is copied only where a
            page is not contiguous (or masked, or of floats). Zero pixels
            take no part in the class statistics. uint16 samples are mapped
            to 8-bit gray first, see range. A float array (any precision)
            must hold values from 0 to 1, as scikit-image's functions return
            them; it is taken as the 16-bit samples round(x * 65535) (halves
            to even, in double precision, which for float64 is what
            ``skimage.util.img_as_uint`` gives) and mapped as uint16 is: a
            value that rounds to 0 is left out of the class statistics too.
            NaN, infinities and values outside [0, 1] are refused. Colour
            images are refused, see channel_axis.
{parameters}
        auto: True to choose classes, beta and em from the image, each of
            them that is not given as a number (so auto=True, classes=3
            chooses beta and em for 3 classes); the same as giving each the
            text "auto". The candidates are fixed runs on the image (on its
            central 256 x 256 pixels when it is larger), ranked by a
            criterion that docs/auto.md states; the chosen values are then
            run on the whole image, and they are the run's ``parameters``:
            passing them as numbers repeats the result bit for bit, which
            is how a series is run with one choice. The evidence is in the
            result's ``auto``. gamma and mpm keep their values. A 2-D image
            only: for a stack, choose on one page and pass its numbers.
        initial_labels: None to start from a gray copy of the image, as
            after opening it; else a uint8 array of the image's shape, such
            as the ``labels`` or ``gray`` of an earlier run: its zero pixels
            start in class 0, every other pixel draws a label (page k seeds
            page k).
        mask: None, or a bool array of the image's shape (or, for a stack,
            of one page's, for every page) that is True where the image is
            to be segmented. A pixel outside the mask is set to 0 before the
            run, so it takes no part in the class means and variances (nor
            in the range's choice of low and high), as a 0 pixel never does.
            The sampler still draws a label for it, and that label still
            counts among its neighbours' (the sampler knows no mask); the
            result is then exactly that of the image with those pixels set
            to 0, with ``labels`` set to 0 outside the mask. ``objects``
            takes pixels outside the mask for a border.
        start_label: 0 (the default) for class indices 0 .. classes - 1 in
            ``labels``, 1 for 1 .. classes, so that no class is taken for
            the background by ``skimage.measure.regionprops`` or a napari
            labels layer; 0 is then left for the pixels outside the mask.
            ``gray`` is not changed by it.
        range: how uint16 input is mapped onto 8-bit gray, as with
            ``varnix-segment --range``: a raw 0 stays 0 (the mask), every
            other value v in the window [low, high] becomes
            1 + round((v - low) * 254 / (high - low)), clamped to 1..255.
            "auto": low and high are the least and greatest non-zero
            values; "percentile:P": the P-th and (100 - P)-th percentiles of
            the non-zero values, 0 <= P <= 50; "LOW:HIGH", or a tuple
            (LOW, HIGH) of integers: fixed raw values; "raw": v / 257,
            rounded. A stack gets one mapping over all its pages. uint8
            input is never mapped, but the range is checked all the same.
        channel_axis: left out, a 3-D array whose last side is 3 or 4
            long and whose other two are longer than 4 is taken for a
            colour image (height, width, RGB or RGBA) and refused with a
            ValueError, rather than segmented as a stack of narrow pages.
            None: the array has no colour axis, so that such an array is a
            stack (pages, height, width) all the same. Convert a colour
            image to gray first; varnix-segment reads an 8-bit RGB file as
            Qt's qGray, (11 R + 16 G + 5 B) // 32, which for an array rgb
            of shape (height, width, 3) is::

                gray = (rgb @ [11, 16, 5] // 32).astype(numpy.uint8)

        progress: None, or a callable called as progress(done, total) in
            the calling thread with the sweeps of the whole run done so
            far, once for each value from 0 to total (with values chosen
            from the image, whose sweeps are not known in advance, done and
            total count percent, total 100). An exception it raises cancels
            the run and propagates.

    The run parameters are those of the window and of ``varnix-segment``,
    with the same defaults and ranges; the real ones are used in single
    precision, as there. An array states no pixel size: z_spacing is in
    pixel widths, and the out-of-plane weight is 1 / z_spacing (1 when it
    is 0). A volume of one page (a 2-D array with volume=True) gives
    exactly the image's result.

    Returns:
        A :class:`Segmentation`.

    Raises:
        TypeError: image is not an array of uint8, uint16 or floats (but
            of bool, object, signed, ... values), initial_labels not one of
            uint8, mask not one of bool, a run parameter neither a number
            (an integer where it counts something) nor "auto", start_label
            not an integer, auto not a bool, range neither a str nor a pair
            of integers, or an unknown keyword.
        ValueError: image has not 2 or 3 dimensions, is empty, looks like
            a colour image (see channel_axis) or holds floats outside
            [0, 1] or NaN, a run parameter is outside its range or not
            finite (with the message the window and varnix-segment give),
            "auto" is given to a parameter that cannot be chosen or for a
            stack, initial_labels or mask has another shape than image,
            start_label is neither 0 nor 1, range is not a range mode, or
            channel_axis is not None.
        MemoryError: the run does not fit in memory.
        KeyboardInterrupt: Ctrl+C was pressed; the run stopped within a
            sweep.
        SystemExit: the interpreter exits while segment() runs in a
            daemon thread: the run is cancelled and its threads are joined
            before the interpreter goes on, and the thread ends silently.

    The run releases the GIL: other Python threads, and other runs, go on
    meanwhile. The generator is seeded afresh for every page, so equal
    arguments give equal results.
    """.format(parameters=_parameter_help(" " * 8))
