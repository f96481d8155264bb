"""The interpreter's exit while a daemon thread is inside segment()."""

import signal
import subprocess
import sys
import textwrap
import time

import pytest

# A daemon thread starts a run of many seconds (1000 sweeps of a 1024 x 1024
# image on a team of four) and the main thread goes on once the run has
# reported its first sweep. A hook registered before varnix is imported runs
# after varnix's own: it segments once more from the exiting thread and
# counts the threads that are left.
SCRIPT = """
import atexit, os, signal, sys, threading, time
import numpy

def after_varnix():
    runner.join(1)
    late = varnix.segment(numpy.full((8, 8), 9, numpy.uint8), em=1, mpm=1)
    threads = len(os.listdir("/proc/self/task"))
    until = time.monotonic() + 2
    while threads > {threads_left} and time.monotonic() < until:
        time.sleep(0.01)
        threads = len(os.listdir("/proc/self/task"))
    print("late run", late.gray.shape, "threads", threads, flush=True)

atexit.register(after_varnix)
import varnix

image = numpy.random.default_rng(1).integers(1, 255, (1024, 1024), dtype=numpy.uint8)
started = threading.Event()

def progress(done, total):
    if done > 0:
        started.set()
        {progress}

def segment_again_and_again():
    small = numpy.full((16, 16), 5, numpy.uint8)
    while True:
        varnix.segment(small, em=1, mpm=1)

runner = threading.Thread(daemon=True, target=lambda: varnix.segment(
    image, em=2, mpm=500, threads=4, progress=progress))
runner.start()
started.wait()
{main}
"""

# (name, the progress callable's body from the first sweep on, the main
# thread's end, exit code, standard error's end, threads left at exit).
ENDINGS = [
    ("main returns", "pass", "pass", 0, "", 1),
    ("sys.exit", "pass", "sys.exit(3)", 3, "", 1),
    ("exception in main", "pass", "raise RuntimeError('main failed')", 1,
     "RuntimeError: main failed\n", 1),
    ("Ctrl+C", "pass", "os.kill(os.getpid(), signal.SIGINT)\ntime.sleep(30)", -signal.SIGINT,
     "KeyboardInterrupt\n", 1),
    # Runs that start while the exit waits for the first are refused.
    ("another thread starts runs", "pass",
     "threading.Thread(target=segment_again_and_again, daemon=True).start()\ntime.sleep(0.2)",
     0, "", 1),
    # The exit stops the run's workers, waits a moment for the thread and
    # then goes on without it.
    ("progress never returns", "while True: time.sleep(0.01)", "pass", 0, "", 2),
]


@pytest.mark.parametrize("progress, main, code, error_end, threads_left",
                         [e[1:] for e in ENDINGS], ids=[e[0] for e in ENDINGS])
def test_exit_during_a_daemon_threads_run_stops_it_cleanly(progress, main, code, error_end,
                                                            threads_left):
    script = SCRIPT.format(progress=progress, main=main, threads_left=threads_left)
    started = time.monotonic()
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(script)], capture_output=True,
                          text=True, timeout=60)
    assert time.monotonic() - started < 15
    assert done.returncode == code, done.stderr
    assert "terminate" not in done.stderr
    assert done.stderr.endswith(error_end) and (error_end or not done.stderr), done.stderr
    assert done.stdout == f"late run (8, 8) threads {threads_left}\n"
