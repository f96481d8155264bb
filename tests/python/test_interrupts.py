"""Stopping a run: Ctrl+C, exceptions from the progress callable, memory."""

import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import numpy
import pytest

import varnix
from conftest import labelled, phases, thread_count, wait_for_thread_count

# A run of many seconds that is stopped long before its end: 1000 sweeps of
# a 1024 x 1024 image on one thread.
LONG_RUN = {"classes": 2, "em": 2, "mpm": 500, "threads": 1}


@pytest.fixture(scope="module")
def large_image():
    return phases((1024, 1024))


class Recorder:
    """A progress callable that keeps every call and acts at one of them."""

    def __init__(self, at=None, action=None):
        self.calls = []
        self.times = []
        self.at = at
        self.action = action

    def __call__(self, done, total):
        self.calls.append((done, total))
        self.times.append(time.perf_counter())
        if done == self.at:
            self.action()

    def assert_stopped_soon(self):
        """That the run ended at once after the last call, not sweeps later.

        The margin is wide: a hundred sweeps, as long as the calls before
        took, where the whole run has a thousand."""
        sweep = (self.times[-1] - self.times[1]) / (len(self.times) - 2)
        assert time.perf_counter() - self.times[-1] < 100 * sweep + 0.5


def test_progress_counts_every_sweep_once_in_order():
    recorder = Recorder()
    varnix.segment(numpy.stack([phases((20, 30))] * 2), em=3, mpm=4, progress=recorder)
    assert recorder.calls == [(done, 24) for done in range(25)]


def test_keyboard_interrupt_from_progress_ends_the_run_and_the_next_is_correct(
        large_image, two_phase):
    threads_before = thread_count()

    def interrupt():
        raise KeyboardInterrupt

    recorder = Recorder(at=3, action=interrupt)
    with pytest.raises(KeyboardInterrupt):
        varnix.segment(large_image, progress=recorder, **LONG_RUN)
    recorder.assert_stopped_soon()
    assert recorder.calls[-1][0] == 3
    assert wait_for_thread_count(threads_before) == threads_before

    again = varnix.segment(two_phase.input, **two_phase.arguments)
    assert again.gray.tobytes() == two_phase.expected.tobytes()


def test_ctrl_c_cancels_within_a_sweep(large_image, two_phase):
    # The signal comes from another thread while the run's thread waits
    # with the GIL released, as when Ctrl+C is pressed in a terminal. The
    # progress callable is a builtin, which runs no Python code in which
    # the interpreter would raise KeyboardInterrupt itself.
    assert threading.current_thread() is threading.main_thread()
    seen = {}

    def press_ctrl_c():
        while 1 not in seen:
            time.sleep(0.001)
        os.kill(os.getpid(), signal.SIGINT)

    presser = threading.Thread(target=press_ctrl_c)
    presser.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            varnix.segment(large_image, progress=seen.__setitem__, **LONG_RUN)
    finally:
        presser.join()
    # Stopped a handful of sweeps after the signal at most, not at the end.
    assert max(seen) < 50 < seen[0]

    again = varnix.segment(two_phase.input, **two_phase.arguments)
    assert again.gray.tobytes() == two_phase.expected.tobytes()


def test_ctrl_c_stops_a_particle_census():
    # Noise in a volume of 32 million voxels: seconds of work.
    labels = numpy.random.default_rng(1).integers(0, 3, (128, 512, 512), dtype=numpy.uint8)
    pressed = []

    def press_ctrl_c():
        time.sleep(0.05)
        pressed.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)

    presser = threading.Thread(target=press_ctrl_c)
    presser.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            labelled(labels, 3).objects(neighbours=26)
    finally:
        presser.join()
    assert time.perf_counter() - pressed[0] < 0.5


def test_an_exception_from_progress_cancels_and_propagates(large_image):
    threads_before = thread_count()
    image_references = sys.getrefcount(large_image)

    class Stop(Exception):
        pass

    def stop():
        raise Stop("enough")

    recorder = Recorder(at=3, action=stop)
    with pytest.raises(Stop, match="enough"):
        varnix.segment(large_image, progress=recorder, **LONG_RUN)
    recorder.assert_stopped_soon()
    assert recorder.calls[-1][0] == 3
    assert wait_for_thread_count(threads_before) == threads_before
    assert sys.getrefcount(large_image) == image_references


def test_a_run_too_large_for_the_memory_raises_memory_error():
    # In a process of its own, below an address-space limit that leaves
    # room for the image and the result but not for 99 classes' tables.
    code = textwrap.dedent("""
        import resource, numpy, varnix
        image = numpy.full((4096, 4096), 7, numpy.uint8)
        with open("/proc/self/status") as status:
            size = next(int(line.split()[1]) * 1024 for line in status
                        if line.startswith("VmSize:"))
        limit = size + 512 * 2**20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        try:
            varnix.segment(image, classes=99, em=1, mpm=1, threads=1)
        except MemoryError as error:
            print("MemoryError:", error)
        small = varnix.segment(image[:64, :64], em=1, mpm=1)
        print("then", small.gray.shape)
    """)
    output = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True,
                            text=True).stdout
    assert output.splitlines() == ["MemoryError: Not enough memory to segment this image",
                                   "then (64, 64)"]
