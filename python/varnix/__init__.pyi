from typing import Callable, Dict, List, Optional, Union

import numpy
import numpy.typing

__version__: str
MAXIMUM_CLASSES: int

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
    parameters: Dict[str, Union[int, float, str]]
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
        parameters: Dict[str, Union[int, float, str]],
    ) -> None: ...

def segment(
    image: numpy.typing.ArrayLike,
    *,
    classes: int = 2,
    beta: float = 5.5,
    gamma: float = 0.1,
    em: int = 5,
    mpm: int = 5,
    threads: int = 0,
    initial_labels: Optional[numpy.typing.ArrayLike] = None,
    range: str = "auto",
    progress: Optional[Callable[[int, int], object]] = None,
) -> Segmentation:
    """Segments a gray image, or each page of a stack, into classes."""
