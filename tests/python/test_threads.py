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
from zelkarion._core import building as core_building
from zelkarion._core import spectra as core_spectra

SUITE_CODE = spectra.suite.__code__
STUDY_CODE = building.study.__code__


def inside(frame, code):
    """Whether a thread whose innermost Python frame is `frame` stands at the compiled call that
    `code` makes (inside it, or about to enter or leave it)."""
    return frame is not None and frame.f_code is code and "_core." in _line(frame)


def _line(frame):
    import linecache
    return linecache.getline(frame.f_code.co_filename, frame.f_lineno)


def wait_until(condition):
    # A guard, not a measure: a computation that keeps the GIL would otherwise hang the test.
    deadline = time.monotonic() + 120
    while not condition():
        assert time.monotonic() < deadline, "the other thread was never seen inside its computation"
        time.sleep(0.005)


class CompiledCalls:
    """A profile function that follows one compiled function in the thread it profiles: `inside`
    from its call until it returns, and the events it ended with. The flag is set and cleared
    by plain stores, so a thread that holds it set is in the compiled code or waiting in the
    profile function, never between the two."""

    def __init__(self, function):
        self.function, self.inside, self.ends = function, False, []

    def __call__(self, frame, event, arg):
        if arg is self.function:
            self.inside = event == "c_call"
            if event != "c_call":
                self.ends.append(event)


def test_two_threads_are_inside_two_suites_at_once():
    records = [(ground_motion(seed, 3000, 0.01), 0.01) for seed in range(8)]
    periods = np.linspace(0.05, 5, 200)
    stop = threading.Event()
    calls = CompiledCalls(core_spectra.suite)

    def keep_computing():
        sys.setprofile(calls)
        while not stop.is_set():
            spectra.suite(records * 4, periods=periods, jobs=1)

    other = threading.Thread(target=keep_computing)

    def other_inside():
        return calls.inside and inside(sys._current_frames().get(other.ident), SUITE_CODE)

    seen = []

    def look(signum, frame):
        # Runs in the main thread while it waits in its own computation, between items.
        seen.append((inside(frame, SUITE_CODE), other_inside()))

    previous = signal.signal(signal.SIGALRM, look)
    try:
        other.start()
        # The main thread runs Python while the other thread computes: it sees it inside.
        wait_until(other_inside)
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


def ctrl_c_inside(code, function, call):
    """Sends Ctrl-C once the main thread stands at the compiled call that `code` makes, and
    returns how the compiled `function` ended: "c_exception" when the KeyboardInterrupt came
    from within it, "c_return" when it ran to its end first."""
    main = threading.main_thread()
    calls = CompiledCalls(function)

    def interrupt():
        wait_until(lambda: calls.inside and inside(sys._current_frames().get(main.ident), code))
        os.kill(os.getpid(), signal.SIGINT)

    sender = threading.Thread(target=interrupt)
    sender.start()
    sys.setprofile(calls)
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
    finally:
        sys.setprofile(None)
        sender.join()
    return calls.ends


def test_ctrl_c_stops_a_study_between_runs_and_the_next_study_runs():
    lines = [{"ndof": 3, "scale": 1 + k / 1e4} for k in range(5000)]
    assert ctrl_c_inside(STUDY_CODE, core_building.study, lambda: building.study(lines, jobs=1)) == ["c_exception"]
    again = building.study(lines[:2], jobs=2)
    assert [r.status for r in again] == ["ok", "ok"]


def test_ctrl_c_stops_a_suite_between_records():
    records = [(ground_motion(seed, 4000, 0.01), 0.01) for seed in range(4)] * 100
    ends = ctrl_c_inside(SUITE_CODE, core_spectra.suite,
                         lambda: spectra.suite(records, periods=np.linspace(0.05, 5, 300), jobs=1))
    assert ends == ["c_exception"]
