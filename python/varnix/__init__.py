"""Varnix: EM/MPM segmentation of gray images into a few classes.

Each class is a Gaussian of gray values, the labels form a Markov random
field on the 8-neighbourhood, and MPM sampling alternates with EM
re-estimation of the class means and variances. This is the engine of the
Varnix window and of ``varnix-segment``, and it gives the same results bit
for bit::

    import numpy, varnix
    result = varnix.segment(image, classes=3, beta=7.5)
    result.labels      # class indices 0 .. classes - 1
    result.gray        # the bytes varnix-segment writes
    print(result)      # the class table

The run releases the GIL, so runs in several Python threads proceed at
once; Ctrl+C stops a run within a sweep, and the interpreter's exit stops
the runs of daemon threads.
"""

import inspect
import numbers
import operator
import textwrap

from . import _varnix

__all__ = ["segment", "Segmentation", "MAXIMUM_CLASSES", "PARAMETERS", "__version__"]

#: The version of Varnix this module belongs to.
__version__ = _varnix.__version__

#: The largest number of classes, as in the window and varnix-segment.
MAXIMUM_CLASSES = _varnix.MAXIMUM_CLASSES

# Pages shown in the repr of a stack before the rest is summed up.
_PAGES_SHOWN = 3


class Segmentation:
    """The result of :func:`segment`.

    For an image of shape (height, width) the arrays ``labels`` and
    ``gray`` have that shape and ``means``, ``variances`` and ``fractions``
    the shape (classes,); for a stack of shape (pages, height, width) the
    first two have the stack's shape and the others (pages, classes), one
    row per page.

    Attributes:
        labels: uint8 class indices 0 .. classes - 1. A pixel that no sweep
            labelled counts as the top class, as in ``gray``.
        gray: uint8, exactly the bytes ``varnix-segment`` writes: class l
            as l * 255 // (classes - 1), so two classes give 0 and 255,
            three 0, 127 and 255; with one class every pixel is 0.
        means: float64, each class's mean gray value after the last EM
            update.
        variances: float64, each class's variance, likewise.
        fractions: float64, each class's share of the pixels (of each
            page), from 0 to 1.
        raw_means: float64, the means in the image's own values: for
            uint16 input mapped back through the range mapping (ignoring
            its rounding); for uint8 input the means themselves.
        raw_sigmas: float64, the classes' standard deviations, likewise.
        warnings: list of str, what looks doubtful in the result (an empty
            or tiny class, two classes with close means, a class on one
            gray value), by the rules of the window and the command line;
            for a stack each starts with "page k: ".
        parameters: dict of the run's parameters: one per run parameter
            (see PARAMETERS), beta and gamma as the shortest decimals of
            the single-precision values the run used, threads as the
            number of threads the run took; range (the mode's text), and
            range_low and range_high: for uint16 input the raw values
            mapped to the ends of the gray scale, for uint8 input (never
            mapped) None.
    """

    __slots__ = ("labels", "gray", "means", "variances", "fractions", "raw_means", "raw_sigmas",
                 "warnings", "parameters")

    def __init__(self, labels, gray, means, variances, fractions, raw_means, raw_sigmas,
                 warnings, parameters):
        self.labels = labels
        self.gray = gray
        self.means = means
        self.variances = variances
        self.fractions = fractions
        self.raw_means = raw_means
        self.raw_sigmas = raw_sigmas
        self.warnings = warnings
        self.parameters = parameters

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
        lines = [
            f"varnix.Segmentation: {size}, {_counted(p['classes'], 'class')} "
            f"(beta {p['beta']:g}, gamma {p['gamma']:g}, em {p['em']}, mpm {p['mpm']})"
        ]
        if self._mapped:
            lines.append(f"range {p['range']}: {p['range_low']}..{p['range_high']} "
                         f"mapped to 0..255")
        if self.labels.ndim == 2:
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
#: its name, label, keyword, kind ("real" or "integer"), default, minimum,
#: maximum and help, as the window and varnix-segment declare them.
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


def _parameter_values(given):
    """The run parameters of given (keyword to value), the others at their
    defaults, each of its kind; the module checks the ranges."""
    keywords = [p["keyword"] for p in PARAMETERS]
    unknown = [k for k in given if k not in keywords]
    if unknown:
        raise TypeError(f"segment() got an unexpected keyword argument '{unknown[0]}'")
    values = {}
    for p in PARAMETERS:
        value = given.get(p["keyword"], p["default"])
        convert = _real if p["kind"] == "real" else _integer
        values[p["keyword"]] = convert(p["keyword"], value)
    return values


def segment(image, *, initial_labels=None, range="auto", channel_axis=_NO_VALUE, progress=None,
            **parameters):
    if not isinstance(range, str):
        raise TypeError(f"range: expected a str, got {type(range).__name__}")
    if channel_axis is not _NO_VALUE and channel_axis is not None:
        raise ValueError(f"channel_axis: only None (the array has no colour axis) is taken, "
                         f"got {channel_axis!r}; convert a colour image to gray first, "
                         f"see help(varnix.segment)")
    fields = _varnix.segment(
        image,
        parameters=_parameter_values(parameters),
        initial_labels=initial_labels,
        range=range,
        colour_allowed=channel_axis is None,
        progress=progress,
    )
    return Segmentation(**fields)


def _signature():
    """segment()'s signature: the image, the run parameters with their
    defaults, then the other keywords."""
    keyword = inspect.Parameter.KEYWORD_ONLY
    listed = [inspect.Parameter("image", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    for p in PARAMETERS:
        annotation = float if p["kind"] == "real" else int
        listed.append(inspect.Parameter(p["keyword"], keyword, default=p["default"],
                                        annotation=annotation))
    for name, default in (("initial_labels", None), ("range", "auto"),
                          ("channel_axis", _NO_VALUE), ("progress", None)):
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
        image: a 2-D array (height, width) of uint8 or uint16, or a 3-D
            array (pages, height, width) whose pages are segmented one by
            one, each by a run of its own, as ``varnix-segment`` segments a
            multi-page TIFF. Any strides; the array is copied only where a
            page is not contiguous. Zero pixels are a mask: they take no
            part in the class statistics. uint16 samples are mapped to
            8-bit gray first, see range. Colour images are refused, see
            channel_axis.
{parameters}
        initial_labels: None to start from a gray copy of the image, as
            after opening it; else a uint8 array of the image's shape, such
            as the ``labels`` or ``gray`` of an earlier run: its zero pixels
            start in class 0, every other pixel draws a label (page k seeds
            page k).
        range: how uint16 input is mapped onto 8-bit gray, as with
            ``varnix-segment --range``: a raw 0 stays 0 (the mask), every
            other value v in the window [low, high] becomes
            1 + round((v - low) * 254 / (high - low)), clamped to 1..255.
            "auto": low and high are the least and greatest non-zero
            values; "percentile:P": the P-th and (100 - P)-th percentiles of
            the non-zero values, 0 <= P <= 50; "LOW:HIGH": fixed raw
            values; "raw": v / 257, rounded. A stack gets one mapping over
            all its pages. uint8 input is never mapped, but the text is
            checked all the same.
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
            far, once for each value from 0 to total. An exception it
            raises cancels the run and propagates.

    The run parameters are those of the window and of ``varnix-segment``,
    with the same defaults and ranges; the real ones are used in single
    precision, as there.

    Returns:
        A :class:`Segmentation`.

    Raises:
        TypeError: image is not an array of uint8 or uint16 (but of float,
            bool, object, signed, ... values), initial_labels not one of
            uint8, a run parameter not a number (an integer where it counts
            something), or an unknown keyword.
        ValueError: image has not 2 or 3 dimensions, is empty or looks
            like a colour image (see channel_axis), a run parameter is
            outside its range or not finite (with the message the window
            and varnix-segment give), initial_labels has another shape than
            image, range is not a range mode, or channel_axis is not None.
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
