"""Runs in several Python threads at once: the GIL is released."""

import threading
import time

import numpy

import varnix
from conftest import phases


def test_two_threads_run_at_once_and_both_are_correct():
    # Each run long enough to report many sweeps, on one core each.
    images = [phases((768, 768), seed=1), phases((768, 768), seed=2)]
    arguments = {"classes": 2, "em": 3, "mpm": 20, "threads": 1}
    expected = [varnix.segment(image, **arguments) for image in images]
    total = 60

    events = []
    lock = threading.Lock()
    results = [None, None]
    start = threading.Barrier(2)

    def run(k):
        def progress(done, total):
            with lock:
                events.append((k, done))

        start.wait()
        results[k] = varnix.segment(images[k], progress=progress, **arguments)

    workers = [threading.Thread(target=run, args=(k,)) for k in range(2)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()

    for result, reference in zip(results, expected):
        numpy.testing.assert_array_equal(result.gray, reference.gray)
        numpy.testing.assert_array_equal(result.means, reference.means)

    # While one run was between its first and its last sweep, the other
    # reported progress of its own between sweeps, and the other way round.
    def midway(k):
        return [i for i, (run_index, done) in enumerate(events)
                if run_index == k and 0 < done < total]

    for k in range(2):
        mine, others = midway(k), midway(1 - k)
        assert any(mine[0] < i < mine[-1] for i in others), events


def test_python_runs_on_while_a_run_computes(two_phase):
    # A long run in a thread of its own, whose progress callable is a
    # builtin: it runs no Python code, so while the run lasts another
    # thread gets the GIL only if the run has released it.
    image = phases((1024, 1024))
    arguments = {"classes": 2, "em": 3, "mpm": 100, "threads": 1}
    long_seen = {}
    long_run = threading.Thread(
        target=lambda: varnix.segment(image, progress=long_seen.__setitem__, **arguments))
    long_run.start()
    while 1 not in long_seen and long_run.is_alive():
        time.sleep(0.001)

    short = varnix.segment(two_phase.input, **two_phase.arguments)
    long_done_meanwhile = max(long_seen)
    long_run.join()

    assert short.gray.tobytes() == two_phase.expected.tobytes()
    assert 0 < long_done_meanwhile < 300 == max(long_seen)
