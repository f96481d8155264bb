from typing import Any, Callable, Dict, List, Literal, Optional, Sequence, Tuple, Union

import numpy
import numpy.typing

__version__: str
MAXIMUM_CLASSES: int
PARAMETERS: Tuple[Dict[str, Union[str, int, float, bool, List[int], None]], ...]

# What segment() takes as an image: an array of uint8 or uint16, or of
# floats from 0 to 1 (a list is refused).
_Image = numpy.typing.NDArray[Union[numpy.uint8, numpy.uint16, numpy.floating[Any]]]
# A row of the class report or of the particle table: column to value.
_Row = Dict[str, Union[str, int, float, List[str], None]]

class Segmentation:
    """The result of segment(): labels, gray, the class model and warnings."""

    labels: numpy.typing.NDArray[numpy.uint8]
    gray: numpy.typing.NDArray[numpy.uint8]
    means: numpy.typing.NDArray[numpy.float64]
    variances: numpy.typing.NDArray[numpy.float64]
    fractions: numpy.typing.NDArray[numpy.float64]
    raw_means: numpy.typing.NDArray[numpy.float64]
    raw_sigmas: numpy.typing.NDArray[numpy.float64]
    pixels: numpy.typing.NDArray[numpy.int64]
    nonzero_fraction: numpy.typing.NDArray[numpy.float64]
    seed: int
    warnings: List[str]
    parameters: Dict[str, Union[int, float, str, None]]
    start_label: int
    mask: Optional[numpy.typing.NDArray[numpy.bool_]]
    auto: Optional[Dict[str, Any]]
    @property
    def classes(self) -> int: ...
    @property
    def pages(self) -> int: ...
    def __init__(
        self,
        labels: numpy.typing.NDArray[numpy.uint8],
        gray: numpy.typing.NDArray[numpy.uint8],
        means: numpy.typing.NDArray[numpy.float64],
        variances: numpy.typing.NDArray[numpy.float64],
        fractions: numpy.typing.NDArray[numpy.float64],
        raw_means: numpy.typing.NDArray[numpy.float64],
        raw_sigmas: numpy.typing.NDArray[numpy.float64],
        warnings: List[str],
        parameters: Dict[str, Union[int, float, str, None]],
        pixels: Optional[numpy.typing.NDArray[numpy.int64]] = None,
        nonzero_fraction: Optional[numpy.typing.NDArray[numpy.float64]] = None,
        seed: Optional[int] = None,
        report_json: str = "[]",
        start_label: int = 0,
        mask: Optional[numpy.typing.NDArray[numpy.bool_]] = None,
        auto: Optional[Dict[str, Any]] = None,
        page_report_json: Optional[str] = None,
    ) -> None: ...
    def report(self, pages: bool = False) -> List[_Row]:
        """The class report's rows, as varnix-segment --report writes them."""
    def objects(
        self,
        min_size: int = 0,
        *,
        neighbours: Optional[int] = None,
        spacing: Optional[Sequence[float]] = None,
        unit: Optional[str] = None,
    ) -> List[_Row]:
        """The particle table: each class's connected regions, counted and measured."""

# The run parameters are those of PARAMETERS, in its order and with its
# defaults; tests/python/test_parameters.py holds the two together.
def segment(
    image: _Image,
    *,
    beta: Union[float, Literal["auto"]] = 5.5,
    gamma: float = 0.1,
    em: Union[int, Literal["auto"]] = 5,
    mpm: int = 5,
    classes: Union[int, Literal["auto"]] = 2,
    threads: int = 0,
    volume: bool = False,
    neighbours: int = 26,
    z_spacing: float = 0.0,
    auto: bool = False,
    initial_labels: Optional[numpy.typing.NDArray[numpy.uint8]] = None,
    mask: Optional[numpy.typing.NDArray[numpy.bool_]] = None,
    start_label: int = 0,
    range: Union[str, Tuple[int, int]] = "auto",
    channel_axis: None = ...,
    progress: Optional[Callable[[int, int], object]] = None,
) -> Segmentation:
    """Segments a gray image, or each page of a stack, into classes."""
