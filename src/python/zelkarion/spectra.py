"""Response spectra of records and record suites, code target spectra and matching.

Every quantity is in SI units: periods and time steps in s, displacements in m, velocities in
m/s, accelerations in m/s²; damping ratios are fractions of critical (0.05 for 5 %).
"""

from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Iterable, Optional, Sequence, Tuple, Union

import numpy as np

from . import records as _records
from ._core import spectra as _core

__all__ = ["Spectra", "response", "log_periods", "EC8", "TwoPeriod", "Points", "SuiteResult", "suite"]

ArrayLike = Union[np.ndarray, Sequence[float]]


def _damping(damping: Union[float, ArrayLike]) -> np.ndarray:
    return np.atleast_1d(np.asarray(damping, dtype=float))


@dataclass
class Spectra:
    """Peak responses of a damped single-degree-of-freedom oscillator.

    Attributes
    ----------
    periods : numpy.ndarray
        Periods, s, shape (P,).
    damping : numpy.ndarray
        Damping ratios, shape (D,).
    SD : numpy.ndarray
        Peak relative displacement, m, shape (D, P).
    SV : numpy.ndarray
        Peak relative velocity, m/s, shape (D, P).
    PSV : numpy.ndarray
        Pseudo-spectral velocity omega*SD, m/s, shape (D, P).
    PSA : numpy.ndarray
        Pseudo-spectral acceleration omega²*SD, m/s², shape (D, P).
    """

    periods: np.ndarray
    damping: np.ndarray
    SD: np.ndarray
    SV: np.ndarray
    PSV: np.ndarray
    PSA: np.ndarray

    def __getitem__(self, name: str) -> np.ndarray:
        return getattr(self, name)


def log_periods(count: int = 100, first: float = 0.01, last: float = 10.0) -> np.ndarray:
    """Periods spaced evenly in log T, both ends included (the suite's default grid).

    Parameters
    ----------
    count : int
        Number of periods, at least 2.
    first, last : float
        First and last period, s, with 0 < first < last.

    Returns
    -------
    numpy.ndarray
        Shape (count,), s.
    """
    return _core.log_periods(count, first, last)


def response(acc: ArrayLike, dt: float, periods: ArrayLike, damping: Union[float, ArrayLike] = 0.05) -> Spectra:
    """Response spectra of one ground acceleration history.

    The oscillator u'' + 2 zeta omega u' + omega² u = -a(t) starts at rest; the acceleration
    varies linearly between samples and returns to zero one step after the last one; peaks
    are taken over the record and the free vibration after it until every oscillator has
    passed its largest excursion. The same computation as the suite runner's.

    Parameters
    ----------
    acc : array_like
        Ground acceleration, m/s², shape (n,), any real dtype and memory order.
    dt : float
        Time step, s (0.0001 s to 1 s).
    periods : array_like
        Oscillator periods, s, all positive, shape (P,).
    damping : float or array_like
        Damping ratios in [0, 1), shape (D,). Default 0.05.

    Returns
    -------
    Spectra
        SD (m), SV (m/s), PSV (m/s) and PSA (m/s²), each of shape (D, P).

    Raises
    ------
    ValueError
        A wrong shape, a value that is not finite, a bad time step, a period not positive or
        a damping ratio outside [0, 1).
    """
    d = _damping(damping)
    p = np.asarray(periods, dtype=float)
    s = _core.response(acc, float(dt), p, d)
    return Spectra(periods=p, damping=d, **s)


class EC8:
    """The elastic horizontal response spectrum of the European seismic design code.

    Parameters
    ----------
    ag : float
        Design ground acceleration on type A ground, m/s².
    ground : str
        Ground type, "A" to "E".
    spectrum_type : int
        1 for the larger, 2 for the smaller earthquakes.

    Calling it with periods (s) and damping ratios gives PSA in m/s², shape (D, P).
    """

    def __init__(self, ag: float, ground: str, spectrum_type: int = 1):
        self.ag, self.ground, self.spectrum_type = float(ag), str(ground).upper(), int(spectrum_type)

    def __call__(self, periods: ArrayLike, damping: Union[float, ArrayLike]) -> np.ndarray:
        return np.vstack([_core.eurocode(periods, self.ag, self.ground, self.spectrum_type, float(z))
                          for z in _damping(damping)])


class TwoPeriod:
    """The two-period design spectrum given by SDS and SD1 (in g, at 5 % damping) and TL (s).

    Calling it with periods (s) and damping ratios gives PSA in m/s², shape (D, P); the
    spectrum does not depend on the damping ratio.
    """

    def __init__(self, SDS: float, SD1: float, TL: float):
        self.SDS, self.SD1, self.TL = float(SDS), float(SD1), float(TL)

    def __call__(self, periods: ArrayLike, damping: Union[float, ArrayLike]) -> np.ndarray:
        row = _core.two_period(periods, self.SDS, self.SD1, self.TL)
        return np.tile(row, (_damping(damping).size, 1))


class Points:
    """A target spectrum given as points, interpolated linearly in log T and log PSA.

    Parameters
    ----------
    periods : array_like
        Periods of the points, s, increasing and positive.
    psa : array_like
        PSA at those periods, m/s², positive.

    Calling it gives PSA in m/s², shape (D, P), NaN outside the points' range.
    """

    def __init__(self, periods: ArrayLike, psa: ArrayLike):
        self.periods, self.psa = np.asarray(periods, dtype=float), np.asarray(psa, dtype=float)

    def __call__(self, periods: ArrayLike, damping: Union[float, ArrayLike]) -> np.ndarray:
        row = _core.points(self.periods, self.psa, periods)
        return np.tile(row, (_damping(damping).size, 1))


@dataclass
class SuiteResult:
    """Spectra and statistics of a record suite.

    Attributes
    ----------
    periods : numpy.ndarray
        Shape (P,), s.
    damping : numpy.ndarray
        Shape (D,).
    names : list of str
        The records' names, in the order given.
    dt : numpy.ndarray
        Time steps, s, shape (N,).
    PGA, PGV, PGD, Arias, D5_95, CAV : numpy.ndarray
        Intensity measures of each record, shape (N,): m/s², m/s, m, m/s, s, m/s.
    SD, SV, PSV, PSA : numpy.ndarray
        Spectra of each record, shape (N, D, P).
    RotD50, RotD100 : numpy.ndarray or None
        With pairs: orientation-independent PSA of each pair, m/s², shape (N/2, D, P).
    median, logstd : numpy.ndarray
        The suite's geometric mean and log standard deviation of PSA (RotD50 with pairs),
        shape (D, P).
    target : numpy.ndarray or None
        The target spectrum, m/s², shape (D, P).
    match : tuple of float or None
        The period range (Ta, Tb) of the matching, s.
    scale : numpy.ndarray or None
        Scale factor of each record (pair) matched to the target at the first damping ratio.
    scaled_median, scaled_logstd : numpy.ndarray or None
        Statistics of the scaled suite, shape (D, P).
    """

    periods: np.ndarray
    damping: np.ndarray
    names: list
    dt: np.ndarray
    PGA: np.ndarray
    PGV: np.ndarray
    PGD: np.ndarray
    Arias: np.ndarray
    D5_95: np.ndarray
    CAV: np.ndarray
    SD: np.ndarray
    SV: np.ndarray
    PSV: np.ndarray
    PSA: np.ndarray
    median: np.ndarray
    logstd: np.ndarray
    RotD50: Optional[np.ndarray] = None
    RotD100: Optional[np.ndarray] = None
    target: Optional[np.ndarray] = None
    match: Optional[Tuple[float, float]] = None
    scale: Optional[np.ndarray] = None
    scaled_median: Optional[np.ndarray] = None
    scaled_logstd: Optional[np.ndarray] = None

    def to_frame(self, table: str = "spectra"):
        """The results as a pandas DataFrame (pandas is needed for this method only).

        Parameters
        ----------
        table : {"spectra", "records", "suite"}
            "spectra": one row per record, damping ratio and period with SD, SV, PSV, PSA
            (and RotD50, RotD100 with pairs); "records": one row per record with its time step
            and intensity measures (and scale when matched); "suite": one row per damping
            ratio and period with median, logstd, target and the scaled statistics.

        Returns
        -------
        pandas.DataFrame
        """
        import pandas as pd

        N, D, P = self.SD.shape
        if table == "spectra":
            frame = {"record": np.repeat(self.names, D * P), "damping": np.tile(np.repeat(self.damping, P), N),
                     "period": np.tile(self.periods, N * D)}
            for name in ("SD", "SV", "PSV", "PSA"):
                frame[name] = getattr(self, name).reshape(-1)
            if self.RotD50 is not None:
                for name in ("RotD50", "RotD100"):
                    frame[name] = np.repeat(getattr(self, name), 2, axis=0).reshape(-1)
            return pd.DataFrame(frame)
        if table == "records":
            frame = {"record": self.names, "dt": self.dt}
            for name in ("PGA", "PGV", "PGD", "Arias", "D5_95", "CAV"):
                frame[name] = getattr(self, name)
            if self.scale is not None:
                frame["scale"] = np.repeat(self.scale, len(self.names) // self.scale.size)
            return pd.DataFrame(frame)
        if table == "suite":
            frame = {"damping": np.repeat(self.damping, P), "period": np.tile(self.periods, D),
                     "median": self.median.reshape(-1), "logstd": self.logstd.reshape(-1)}
            for name in ("target", "scaled_median", "scaled_logstd"):
                if getattr(self, name) is not None:
                    frame[name] = getattr(self, name).reshape(-1)
            return pd.DataFrame(frame)
        raise ValueError(f'table must be "spectra", "records" or "suite", not {table!r}.')


RecordLike = Union[_records.Record, Tuple[ArrayLike, float], str, os.PathLike]


def _as_record(item: RecordLike, index: int, unit: Optional[str], dt: Optional[float]) -> _records.Record:
    if isinstance(item, _records.Record):
        return item
    if isinstance(item, (str, os.PathLike)):
        return _records.read(item, unit=unit, dt=dt)
    if isinstance(item, tuple) and len(item) == 2:
        return _records.Record(acc=item[0], dt=float(item[1]), name=f"record {index + 1}")
    raise ValueError(f"record {index + 1} must be a Record, an (acc, dt) pair or a file path.")


def suite(records: Iterable[RecordLike], periods: Optional[ArrayLike] = None, damping: Union[float, ArrayLike] = 0.05,
          pairs: bool = False, target=None, match: Optional[Tuple[float, float]] = None, unit: Optional[str] = None,
          dt: Optional[float] = None, jobs: Optional[int] = None) -> SuiteResult:
    """Spectra, intensity measures and statistics of a record suite, on every core.

    The suite runner's computation: each record at its own time step and full length.

    Parameters
    ----------
    records : iterable
        Records: ``Record`` objects, ``(acc, dt)`` pairs (acc in m/s², dt in s) or file paths
        (read with ``records.read`` and the ``unit`` and ``dt`` given here).
    periods : array_like, optional
        Periods, s, positive. Default: 100 periods spaced evenly in log T from 0.01 s to 10 s.
    damping : float or array_like
        Damping ratios in [0, 1). Default 0.05.
    pairs : bool
        Take the records two by two as the horizontal components of one station (same time
        step) and add RotD50 and RotD100 of PSA; the statistics are then of RotD50.
    target : EC8, TwoPeriod, Points, array_like or None
        Target spectrum: an object called with (periods, damping), or PSA values in m/s² of
        shape (P,) or (D, P).
    match : (float, float), optional
        Period range (Ta, Tb), s, over which each record (pair) is scaled to the target by
        least squares in log PSA, at the first damping ratio. Needs a target.
    unit, dt : optional
        Unit and time step for the files among the records that do not state them.
    jobs : int, optional
        Threads; default every core. The results do not depend on it.

    Returns
    -------
    SuiteResult

    Raises
    ------
    ValueError
        Records of wrong shape, with non-finite values or a bad time step; pairs with an odd
        number of records or components of different time steps; a bad grid, damping, target
        or match range.
    RecordError
        A record file that cannot be read.
    KeyboardInterrupt
        Ctrl-C: the records under way finish, no others start.
    """
    if jobs is not None and int(jobs) < 1:
        raise ValueError(f"jobs must be a whole number from 1, not {jobs!r}.")
    items = [_as_record(r, i, unit, dt) for i, r in enumerate(records)]
    p = log_periods() if periods is None else np.asarray(periods, dtype=float)
    d = _damping(damping)
    rows = None
    if target is not None:
        rows = target(p, d) if callable(target) else np.asarray(target, dtype=float)
        if rows.ndim == 1:
            rows = np.tile(rows, (d.size, 1))
    m = None if match is None else (float(match[0]), float(match[1]))
    out = _core.suite([(r.acc, r.dt) for r in items], p, d, bool(pairs), rows, m, 0 if jobs is None else int(jobs))
    return SuiteResult(periods=p, damping=d, names=[r.name for r in items], dt=np.array([r.dt for r in items]),
                       target=rows, match=m, **out)
