from typing import Callable, Dict, List, Optional, Tuple, Union

import numpy
import numpy.typing

__version__: str
MAXIMUM_CLASSES: int
PARAMETERS: Tuple[Dict[str, Union[str, int, float]], ...]

# What segment() takes as an image: an array of uint8 or uint16 (a list is
# refused).
_Image = numpy.typing.NDArray[Union[numpy.uint8, numpy.uint16]]

class Segmentation:
    """The result of segment(): labels, gray, the class model and warnings."""

    labels: numpy.typing.NDArray[numpy.uint8]
    gray: numpy.typing.NDArray[numpy.uint8]
    means: numpy.typing.NDArray[numpy.float64]
    variances: numpy.typing.NDArray[numpy.float64]
    fractions: numpy.typing.NDArray[numpy.float64]
    raw_means: numpy.typing.NDArray[numpy.float64]
    raw_sigmas: numpy.typing.NDArray[numpy.float64]
    warnings: List[str]
    parameters: Dict[str, Union[int, float, str, None]]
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
    ) -> None: ...

# The run parameters are those of PARAMETERS, in its order and with its
# defaults; tests/python/test_parameters.py holds the two together.
def segment(
    image: _Image,
    *,
    beta: float = 5.5,
    gamma: float = 0.1,
    em: int = 5,
    mpm: int = 5,
    classes: int = 2,
    threads: int = 0,
    initial_labels: Optional[numpy.typing.NDArray[numpy.uint8]] = None,
    range: str = "auto",
    channel_axis: None = ...,
    progress: Optional[Callable[[int, int], object]] = None,
) -> Segmentation:
    """Segments a gray image, or each page of a stack, into classes."""
