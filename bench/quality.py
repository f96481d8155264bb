#!/usr/bin/python3
"""The quality benchmark: how well each method finds the phases of synthetic
scenes whose truth is known, written to docs/quality.md.

    /usr/bin/python3 bench/quality.py                 the full run (a few minutes)
    /usr/bin/python3 bench/quality.py --quick --output FILE
                                                      three small scenes, for the tests
    /usr/bin/python3 bench/quality.py --cost          also the cost of an automatic run
                                                      on 2048 x 2048 (varnix-bench)

Options: --jobs N (processes, default 4; every run of varnix takes one thread,
so the results do not depend on N), --sets NAME,... (of SETS), --output FILE
(default docs/quality.md), --module DIR (the folder holding the varnix
package, default build/python), --bench FILE (varnix-bench, default
build/bin/varnix-bench). Needs Debian's numpy, scipy, scikit-image and
scikit-learn.

A score is the share of pixels in their true phase under the best one-to-one
matching of a result's classes to the phases (classes left unmatched count
as wrong). The methods (METHODS) are given the true number of phases, except
"auto", which chooses it too. To add a scene family, write a generator
(seed -> Scene) into FAMILIES and a set of seeds into SETS; to add a method,
add a Method to METHODS: the tables take both up.
"""

import argparse
import datetime
import os
import pathlib
import platform
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from multiprocessing import Pool
from typing import Callable, Dict, List, Optional

import numpy
from scipy import ndimage
from scipy.optimize import linear_sum_assignment

ROOT = pathlib.Path(__file__).resolve().parents[1]
COMMAND = "/usr/bin/python3 bench/quality.py"

# ---------------------------------------------------------------------------
# Scenes

#: The generator's version: a change of any scene is a new version.
SCENE_VERSION = 2


@dataclass
class Scene:
    image: numpy.ndarray  # uint8 or uint16, no pixel 0
    truth: numpy.ndarray  # uint8 phase of each pixel
    meta: Dict[str, object] = field(default_factory=dict)

    @property
    def phases(self):
        return int(self.meta["phases"])


def _fractions(rng, k):
    # Unequal shares, none under 5 %; in about a third of the scenes one phase
    # is a minor phase of 5 to 8 %.
    f = rng.dirichlet(numpy.full(k, 1.2))
    f = 0.05 + (1.0 - 0.05 * k) * f
    if k >= 3 and rng.random() < 0.35:
        j = rng.integers(k)
        minor = rng.uniform(0.05, 0.08)
        rest = numpy.delete(f, j)
        rest = rest / rest.sum() * (1.0 - minor)
        f = numpy.insert(rest, j, minor)
    return f / f.sum()


def _fields_argmax(rng, n, k, ell, target):
    # k smooth random fields; a pixel's phase is the field with the largest
    # value after an offset, the offsets tuned until the shares meet target.
    fields = numpy.stack([ndimage.gaussian_filter(rng.standard_normal((n, n)), ell, mode="wrap")
                          for _ in range(k)])
    fields /= fields.std(axis=(1, 2), keepdims=True)
    offsets = numpy.zeros(k)
    for _ in range(400):
        labels = numpy.argmax(fields + offsets[:, None, None], axis=0)
        shares = numpy.bincount(labels.ravel(), minlength=k) / labels.size
        if numpy.max(numpy.abs(shares - target)) < 0.004:
            break
        offsets += 0.3 * (numpy.log(target) - numpy.log(numpy.maximum(shares, 1e-4)))
    return labels.astype(numpy.uint8)


def _particles(rng, n, k, target):
    # The largest phase is a matrix; the others are discs of a few radii
    # dropped until their shares are met (later discs cover earlier ones).
    order = numpy.argsort(-target)
    labels = numpy.full((n, n), order[0], numpy.uint8)
    yy, xx = numpy.mgrid[0:n, 0:n]
    for p in order[1:]:
        r0 = rng.uniform(3.0, 9.0)
        for _ in range(20000):
            if (labels == p).mean() >= target[p]:
                break
            cy, cx = rng.integers(0, n, 2)
            r = r0 * rng.uniform(0.6, 1.4)
            y0, y1 = max(0, int(cy - r - 1)), min(n, int(cy + r + 2))
            x0, x1 = max(0, int(cx - r - 1)), min(n, int(cx + r + 2))
            disc = (yy[y0:y1, x0:x1] - cy) ** 2 + (xx[y0:y1, x0:x1] - cx) ** 2 <= r * r
            labels[y0:y1, x0:x1][disc] = p
    return labels


def _levels(rng, k, sigma, sep, span=(25.0, 235.0)):
    # The nearest two levels exactly sep sigma apart, the other gaps larger
    # by a random slack, the ladder placed at random in the span and the
    # levels not in the order of the shares.
    lo, hi = span
    room = hi - lo
    gap = sep * sigma
    slack = max(room - (k - 1) * gap, 0.0)
    extra = rng.dirichlet(numpy.ones(k + 1)) * slack * rng.uniform(0.3, 1.0)
    gaps = gap + extra[: k - 1]
    gaps[rng.integers(k - 1)] = gap
    start = lo + rng.uniform(0, max(room - gaps.sum(), 0.0))
    levels = start + numpy.concatenate([[0.0], numpy.cumsum(gaps)])
    return levels[rng.permutation(k)]


def phase_scene(seed, kind="standard", n=None):
    """2 to 5 phases, noise sigma 10 to 60, unequal shares and levels, coarse,
    fine or particle structure, Gaussian, Poisson-like, blurred or correlated
    noise, 8 or 16 bits, in a quarter of the scenes saturated pixels at the
    ends of the scale. kind "hard": in about 60 % of the scenes the nearest
    phases are only 0.8 to 1.5 sigma apart."""
    rng = numpy.random.default_rng(seed)
    k = int(rng.integers(2, 6))
    if kind == "hard" and rng.random() < 0.6:
        sep = rng.uniform(0.8, 1.5)
    else:
        sep = rng.uniform(1.5, 4.0)
    smax = min(60.0, 205.0 / ((k - 1) * sep))
    sigma = float(rng.uniform(10.0, max(smax, 10.0)))
    if (k - 1) * sep * sigma > 205:
        sep = 205.0 / ((k - 1) * sigma)
    if n is None:
        n = 512 if rng.random() < 0.15 else 256
    bits = 16 if rng.random() < 0.3 else 8
    r = rng.random()
    structure = "coarse" if r < 0.45 else ("fine" if r < 0.75 else "particles")
    target = _fractions(rng, k)
    if structure == "coarse":
        truth = _fields_argmax(rng, n, k, rng.uniform(7.0, 20.0), target)
    elif structure == "fine":
        truth = _fields_argmax(rng, n, k, rng.uniform(2.2, 4.5), target)
    else:
        truth = _particles(rng, n, k, target)
    levels = _levels(rng, k, sigma, sep)
    r = rng.random()
    noise = "gauss" if r < 0.55 else ("poisson" if r < 0.72 else ("blur" if r < 0.86 else "corr"))
    clean = levels[truth]
    if noise == "blur":
        clean = ndimage.gaussian_filter(clean, rng.uniform(0.5, 1.0))
    if noise == "poisson":
        # variance in proportion to the level, sigma at the middle level
        image = clean + sigma * numpy.sqrt(numpy.maximum(clean, 1.0) / numpy.median(levels)) \
            * rng.standard_normal(clean.shape)
    elif noise == "corr":
        smooth = ndimage.gaussian_filter(rng.standard_normal(clean.shape), 0.7)
        image = clean + sigma * smooth / smooth.std()
    else:
        image = clean + sigma * rng.standard_normal(clean.shape)
    spikes = float(rng.uniform(0.002, 0.01) if rng.random() < 0.25 else 0.0)
    if bits == 16:
        gain = rng.uniform(16.0, 250.0)
        offset = rng.uniform(0.0, 3000.0)
        image = numpy.clip(numpy.rint(image * gain + offset), 1, 65535)
        top = 65535
    else:
        image = numpy.clip(numpy.rint(image), 1, 255)
        top = 255
    if spikes > 0:
        hit = rng.random(image.shape) < spikes
        image[hit] = numpy.where(rng.random(hit.sum()) < 0.5, 1, top)
    image = image.astype(numpy.uint16 if bits == 16 else numpy.uint8)
    sorted_levels = numpy.sort(levels)
    meta = dict(seed=seed, phases=k, sigma=sigma,
                separation=float(numpy.min(numpy.diff(sorted_levels)) / sigma), size=n,
                bits=bits, structure=structure, noise=noise, spikes=spikes)
    return Scene(image, truth, meta)


#: Scene families: a generator of a scene from its seed.
FAMILIES: Dict[str, Callable[[int], Scene]] = {
    "standard": lambda seed: phase_scene(seed, "standard"),
    "hard": lambda seed: phase_scene(seed, "hard"),
    "small": lambda seed: phase_scene(seed, "standard", n=96),
}


@dataclass
class SceneSet:
    family: str
    seeds: List[int]
    about: str


#: dev designed the automatic choice; held was kept back until it was fixed;
#: hard has phases closer than 1.5 sigma in most scenes.
SETS: Dict[str, SceneSet] = {
    "held": SceneSet("standard", list(range(2000, 2020)),
                     "held back while the choice was designed, phases 1.5 to 4 sigma apart"),
    "dev": SceneSet("standard", list(range(1000, 1024)),
                    "the scenes the choice was designed on"),
    "hard": SceneSet("hard", list(range(3000, 3028)),
                     "the nearest phases 0.8 to 1.5 sigma apart in 18 of 28 scenes"),
    "quick": SceneSet("small", [2000, 2003, 2014], "three small scenes for the tests"),
}

# ---------------------------------------------------------------------------
# Methods


def to_gray(image):
    """The 8-bit gray varnix segments: uint8 as it is; uint16 by the range
    "auto" (0 stays 0, v becomes 1 + round(254 (v - low) / (high - low)),
    halves up, low and high the least and greatest non-zero values)."""
    if image.dtype == numpy.uint8:
        return image
    values = image.astype(numpy.int64)
    low, high = int(values[values > 0].min()), int(values.max())
    if high == low:
        return numpy.where(values > 0, 1, 0).astype(numpy.uint8)
    gray = 1 + (508 * (values - low) + (high - low)) // (2 * (high - low))
    return numpy.where(values > 0, numpy.clip(gray, 1, 255), 0).astype(numpy.uint8)


def score(labels, truth):
    classes = int(labels.max()) + 1
    phases = int(truth.max()) + 1
    table = numpy.zeros((classes, phases), numpy.int64)
    numpy.add.at(table, (labels.ravel().astype(numpy.int64), truth.ravel().astype(numpy.int64)),
                 1)
    rows, columns = linear_sum_assignment(-table)
    return table[rows, columns].sum() / labels.size


@dataclass
class Outcome:
    score: float
    classes: Optional[int] = None  # the classes holding at least 1 % of the pixels
    chosen: str = ""  # the values a method chose, as text


@dataclass
class Method:
    name: str
    about: str
    run: Callable[[Scene, "Context"], Outcome]


class Context:
    """What the methods of one scene share: the module and its fixed runs."""

    def __init__(self, varnix, scene):
        self.varnix = varnix
        self.scene = scene
        self.gray = to_gray(scene.image)
        self._runs = {}

    def fixed(self, classes, beta, em):
        key = (classes, beta, em)
        if key not in self._runs:
            result = self.varnix.segment(self.scene.image, classes=classes, beta=beta, em=em,
                                         threads=1)
            self._runs[key] = score(result.labels, self.scene.truth)
        return self._runs[key]


def shown(result):
    pixels = numpy.asarray(result.pixels)
    return int((pixels >= 0.01 * pixels.sum()).sum())


def multi_otsu(scene, context):
    from skimage.filters import threshold_multiotsu
    thresholds = threshold_multiotsu(context.gray, classes=scene.phases)
    return Outcome(score(numpy.digitize(context.gray, thresholds).astype(numpy.uint8),
                         scene.truth))


def mixture(scene, context):
    from sklearn.mixture import GaussianMixture
    values = context.gray.reshape(-1, 1).astype(float)
    model = GaussianMixture(n_components=scene.phases, random_state=0).fit(values)
    return Outcome(score(model.predict(values).reshape(context.gray.shape).astype(numpy.uint8),
                         scene.truth))


def defaults(scene, context):
    return Outcome(context.fixed(scene.phases, 5.5, 5))


GRID_BETAS = (0.03, 0.1, 0.3, 1.0, 2.0, 5.5, 10.0)
GRID_EMS = (5, 10, 20, 40)


def grid(scene, context):
    runs = {(b, e): context.fixed(scene.phases, b, e) for b in GRID_BETAS for e in GRID_EMS}
    best = max(runs, key=lambda key: runs[key])
    return Outcome(runs[best], chosen=f"{best[0]:g}/{best[1]}")


def chosen(scene, context, **given):
    result = context.varnix.segment(scene.image, auto=True, threads=1, **given)
    p = result.parameters
    return Outcome(score(result.labels, scene.truth), shown(result),
                   f"{p['classes']} {p['beta']:g}/{p['em']}")


METHODS: List[Method] = [
    Method("multi-Otsu", "scikit-image's threshold_multiotsu, the true number of phases",
           multi_otsu),
    Method("mixture", "scikit-learn's GaussianMixture of the grays (random_state 0), the true "
           "number of phases", mixture),
    Method("defaults", "varnix at Capillarity 5.5, 5 EM loops (Constitution 0.1, 5 MPM loops), "
           "the true number of phases", defaults),
    Method("grid", "the best of varnix over Capillarity {0.03, 0.1, 0.3, 1, 2, 5.5, 10} x EM "
           "loops {5, 10, 20, 40}, the true number of phases: the bar of hand tuning", grid),
    Method("auto", "varnix with auto=True: classes, Capillarity and EM loops chosen", chosen),
    Method("auto, true count", "varnix with auto=True and the true number of classes",
           lambda scene, context: chosen(scene, context, classes=scene.phases)),
]

# The methods the summary compares with the bar.
BAR = "grid"
FREE = "auto"
GIVEN = "auto, true count"

# ---------------------------------------------------------------------------
# Running


def _load_module(folder):
    sys.path.insert(0, str(folder))
    import varnix
    return varnix


_MODULE = None


def _start(folder):
    global _MODULE
    _MODULE = _load_module(folder)


def _measure(job):
    family, seed = job
    scene = FAMILIES[family](seed)
    context = Context(_MODULE, scene)
    outcomes = {}
    for method in METHODS:
        outcomes[method.name] = method.run(scene, context)
    return scene.meta, outcomes


def measure(set_names, jobs, module):
    rows = {}
    with Pool(jobs, initializer=_start, initargs=(module,)) as pool:
        for name in set_names:
            work = [(SETS[name].family, seed) for seed in SETS[name].seeds]
            rows[name] = pool.map(_measure, work, chunksize=1)
    return rows


# ---------------------------------------------------------------------------
# Tables


def _mean_worst(values):
    return f"{numpy.mean(values):.4f} / {numpy.min(values):.3f}"


def summary_table(rows):
    lines = ["| scenes | n | " + " | ".join(f"{m.name} mean / worst" for m in METHODS)
             + " | auto within 0.01 of grid | mean gap | worst gap | classes right"
             + " | true count: within 0.01 | mean gap |",
             "|" + "---|" * (len(METHODS) + 8)]
    groups = (("all", lambda m: True), ("phases under 1.5σ apart", lambda m: m["separation"] < 1.5),
              ("1.5σ or more apart", lambda m: m["separation"] >= 1.5))
    for label, keep in groups:
        chosen_rows = [(meta, out) for meta, out in rows if keep(meta)]
        if not chosen_rows:
            continue
        n = len(chosen_rows)
        cells = [_mean_worst([out[m.name].score for _, out in chosen_rows]) for m in METHODS]
        bar = numpy.array([out[BAR].score for _, out in chosen_rows])
        free = bar - numpy.array([out[FREE].score for _, out in chosen_rows])
        given = bar - numpy.array([out[GIVEN].score for _, out in chosen_rows])
        right = sum(out[FREE].classes == meta["phases"] for meta, out in chosen_rows)
        cells += [f"{(free <= 0.01).sum()}/{n}", f"{free.mean():+.4f}", f"{free.max():+.3f}",
                  f"{right}/{n}", f"{(given <= 0.01).sum()}/{n}", f"{given.mean():+.4f}"]
        lines.append(f"| {label} | {n} | " + " | ".join(cells) + " |")
    return lines


def scene_table(rows):
    head = ("| seed | phases | apart (σ) | σ | structure | noise | bits | spikes | "
            + " | ".join(m.name for m in METHODS) + " | grid at | auto chose | auto gap |")
    lines = [head, "|" + "---|" * (len(METHODS) + 11)]
    for meta, out in rows:
        cells = [f"{out[m.name].score:.3f}" for m in METHODS]
        free = out[FREE]
        lines.append(
            f"| {meta['seed']} | {meta['phases']} | {meta['separation']:.2f} | "
            f"{meta['sigma']:.0f} | {meta['structure']} | {meta['noise']} | {meta['bits']} | "
            f"{meta['spikes']:.3f} | " + " | ".join(cells)
            + f" | {out[BAR].chosen} | {free.chosen} ({free.classes} shown) | "
            f"{out[BAR].score - free.score:+.3f} |")
    return lines


def machine():
    model = ""
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return f"{platform.system()} {platform.release()}, {model or platform.machine()}, " \
        f"{os.cpu_count()} cores"


def document(rows, arguments, seconds, cost_lines, varnix):
    import scipy
    import skimage
    import sklearn
    out = ["# Quality of the segmentation on scenes of known truth", "",
           "Made by `bench/quality.py` (do not edit by hand): "
           f"`{COMMAND}{arguments}`, on {datetime.date.today().isoformat()}, {machine()}; "
           f"varnix {varnix.__version__}, numpy {numpy.__version__}, scipy {scipy.__version__}, "
           f"scikit-image {skimage.__version__}, scikit-learn {sklearn.__version__}; "
           f"{seconds / 60:.1f} minutes.", "",
           "Each scene is drawn by the script's own seeded generator (scene version "
           f"{SCENE_VERSION}): see `phase_scene`. A score is the share of pixels in their true "
           "phase under the best one-to-one matching of classes to phases. \"apart\" is the "
           "distance of the nearest two phase levels in noise σ. \"classes right\" counts the "
           "scenes where auto's result has as many classes holding at least 1 % of the pixels "
           "as the scene has phases. A gap is the grid's score less auto's (negative: auto is "
           "better). How auto chooses: [auto.md](auto.md).", "", "Methods:", ""]
    out += [f"- **{m.name}**: {m.about}." for m in METHODS]
    for name, set_rows in rows.items():
        out += ["", f"## {name}: {SETS[name].about}", ""]
        out += summary_table(set_rows)
        out += ["", f"### {name}: per scene", ""]
        out += scene_table(set_rows)
    if cost_lines:
        out += ["", "## Cost of an automatic run on 2048 x 2048", "",
                "`varnix-bench --rounds 5 --auto-cost FILE` on the scenes below (the 8-bit gray "
                "of each), every run on all cores, automatic and default runs in turn; the ratio "
                "is the median of the rounds' ratios.", ""]
        out += [f"- {line}" for line in cost_lines]
    return "\n".join(out) + "\n"


COST_SEEDS = (5000, 5004)


def cost(bench, rounds):
    lines = []
    with tempfile.TemporaryDirectory() as folder:
        for seed in COST_SEEDS:
            scene = phase_scene(seed, "standard", n=2048)
            gray = to_gray(scene.image)
            path = pathlib.Path(folder) / f"scene-{seed}.pgm"
            path.write_bytes(b"P5\n%d %d\n255\n" % (gray.shape[1], gray.shape[0]) + gray.tobytes())
            ran = subprocess.run([str(bench), "--rounds", str(rounds), "--auto-cost", str(path)],
                                 capture_output=True, text=True, check=True)
            m = scene.meta
            lines.append(f"scene {seed} ({m['phases']} phases, {m['structure']}, {m['noise']}, "
                         f"{m['bits']}-bit, {m['separation']:.2f}σ apart): "
                         + ran.stdout.strip().split(": ", 1)[1])
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--cost", action="store_true")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--sets", default=None)
    parser.add_argument("--output", default=str(ROOT / "docs" / "quality.md"))
    parser.add_argument("--module", default=str(ROOT / "build" / "python"))
    parser.add_argument("--bench", default=str(ROOT / "build" / "bin" / "varnix-bench"))
    arguments = parser.parse_args()
    names = ["quick"] if arguments.quick else ["held", "dev", "hard"]
    if arguments.sets:
        names = arguments.sets.split(",")
    unknown = [n for n in names if n not in SETS]
    if unknown:
        parser.error(f"no set called {unknown[0]}; the sets: {', '.join(SETS)}")
    started = time.perf_counter()
    rows = measure(names, max(1, arguments.jobs), arguments.module)
    cost_lines = cost(arguments.bench, 5) if arguments.cost else []
    shown = (" --quick" if arguments.quick else "") + (" --cost" if arguments.cost else "") \
        + (f" --sets {arguments.sets}" if arguments.sets else "")
    text = document(rows, shown, time.perf_counter() - started, cost_lines,
                    _load_module(arguments.module))
    # Written whole or not at all.
    output = pathlib.Path(arguments.output)
    temporary = output.with_name(f".{output.name}.{os.getpid()}.tmp")
    try:
        temporary.write_text(text, encoding="utf-8")
        os.replace(temporary, output)
    finally:
        temporary.unlink(missing_ok=True)
    for name, set_rows in rows.items():
        print(f"{name}:")
        print("\n".join(summary_table(set_rows)))


if __name__ == "__main__":
    main()
