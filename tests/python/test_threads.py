"""The computations release the GIL, and Ctrl-C stops a long study or suite between items."""

import os
import signal
import sys
import threading
import time

import numpy as np
import pytest

from conftest import ground_motion
from zelkarion import building, spectra

SUITE_CODE = spectra.suite.__code__
STUDY_CODE = building.study.__code__


def inside(frame, code):
    """Whether a thread whose innermost Python frame is `frame` is inside the compiled call that
    `code` makes: a thread blocked in the computation shows the wrapper's frame at that line."""
    return frame is not None and frame.f_code is code and "_core." in _line(frame)


def _line(frame):
    import linecache
    return linecache.getline(frame.f_code.co_filename, frame.f_lineno)


def wait_until(condition):
    while not condition():
        time.sleep(0.005)


def test_two_threads_are_inside_two_suites_at_once():
    records = [(ground_motion(seed, 3000, 0.01), 0.01) for seed in range(8)]
    periods = np.linspace(0.05, 5, 200)
    stop = threading.Event()

    def keep_computing():
        while not stop.is_set():
            spectra.suite(records * 4, periods=periods, jobs=1)

    other = threading.Thread(target=keep_computing)
    seen = []

    def look(signum, frame):
        # Runs in the main thread while it waits in its own computation, between items.
        seen.append((inside(frame, SUITE_CODE), inside(sys._current_frames().get(other.ident), SUITE_CODE)))

    previous = signal.signal(signal.SIGALRM, look)
    try:
        other.start()
        # The main thread runs Python while the other thread computes: it sees it inside.
        wait_until(lambda: inside(sys._current_frames().get(other.ident), SUITE_CODE))
        signal.setitimer(signal.ITIMER_REAL, 0.02, 0.02)
        for _ in range(20):
            spectra.suite(records * 4, periods=periods, jobs=1)
            if (True, True) in seen:
                break
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0, 0)
        signal.signal(signal.SIGALRM, previous)
        stop.set()
        other.join()
    assert (True, True) in seen, seen


def ctrl_c_inside(code, call):
    """Sends Ctrl-C once the main thread is inside the compiled call that `code` makes, and
    returns the traceback's last entry of the KeyboardInterrupt that `call` raises."""
    main = threading.main_thread()

    def interrupt():
        wait_until(lambda: inside(sys._current_frames().get(main.ident), code))
        os.kill(os.getpid(), signal.SIGINT)

    sender = threading.Thread(target=interrupt)
    sender.start()
    try:
        with pytest.raises(KeyboardInterrupt) as stopped:
            call()
    finally:
        sender.join()
    return stopped.traceback[-1]


def test_ctrl_c_stops_a_study_between_runs_and_the_next_study_runs():
    lines = [{"ndof": 3, "scale": 1 + k / 1e4} for k in range(5000)]
    last = ctrl_c_inside(STUDY_CODE, lambda: building.study(lines, jobs=1))
    # Raised from within the compiled call, not after it returned.
    assert last.frame.code.raw is STUDY_CODE and "_core.study" in str(last.statement)
    again = building.study(lines[:2], jobs=2)
    assert [r.status for r in again] == ["ok", "ok"]


def test_ctrl_c_stops_a_suite_between_records():
    records = [(ground_motion(seed, 4000, 0.01), 0.01) for seed in range(4)] * 100
    last = ctrl_c_inside(SUITE_CODE, lambda: spectra.suite(records, periods=np.linspace(0.05, 5, 300), jobs=1))
    assert last.frame.code.raw is SUITE_CODE and "_core.suite" in str(last.statement)
