"""Runs and studies of the shear building.

Parameters are the names and values ``zelk_batch`` takes (``ndof``, ``k``, ``m``, ``c``,
``tmdamp``, ``control``, ``Earthquake``, ``scale``, ``dtime``, ...), given as keyword arguments
or a dict, applied over the defaults and an optional parameter file. Values may be numbers,
booleans (1 or 0), texts as the command line spells them ("[20 19; 19 18]"), lists or numpy
arrays of one or two dimensions. ``record=FILE`` (with ``record_unit`` and ``record_dt``) runs
a record file instead of the catalogue's. Times are in s and records in m/s²; the building's
numbers are in the units its parameters are given in, as in the program.
"""

from __future__ import annotations

import numbers
import os
from dataclasses import dataclass, field
from typing import Any, Dict, Iterable, List, Mapping, Optional, Union

import numpy as np

from ._core import building as _core

__all__ = ["Series", "Figure", "Run", "run", "study"]


@dataclass
class Series:
    """One line of a figure: ``x`` and ``y`` as numpy arrays, and its line style text."""

    x: np.ndarray
    y: np.ndarray
    style: str = ""


@dataclass
class Figure:
    """A result figure as the run describes it (the runner's JSON figure)."""

    number: int
    title: str
    series: List[Series]
    name: Optional[str] = None
    xlabel: str = ""
    ylabel: str = ""
    xscale: str = "linear"
    yscale: str = "linear"
    xtick: Optional[np.ndarray] = None
    ytick: Optional[np.ndarray] = None
    legend: Optional[Dict[str, Any]] = None


@dataclass
class Run:
    """The result of one run.

    Attributes
    ----------
    figures : list of Figure
        Every result figure in production order, numbered from 2.
    console : list of str
        The run's console lines.
    peaks : dict of str to numpy.ndarray
        The run's response peaks by their names in the program: per storey ``x_max``
        (relative displacement), ``v_max`` (velocity), ``a_max`` (acceleration), ``xt_max``
        (total displacement, earthquake only), ``d_el`` (storey drift), ``dv_el`` (drift
        velocity), ``F_el`` (elastic storey force), ``F_vis`` (viscous storey force); per
        damper ``d_tmd``, ``dv_tmd``, ``F_tmd``, ``Fv_tmd``; per control force ``u_max``.
        Empty arrays where the run has no such quantity.
    status : str
        "ok"; in a study also "refused" (the parameters were refused) or "failed" (the run
        could not finish).
    message : str
        Why a run of a study was refused or failed.
    id : object
        The "id" of the study's parameter dict, handed back.
    """

    figures: List[Figure] = field(default_factory=list)
    console: List[str] = field(default_factory=list)
    peaks: Dict[str, np.ndarray] = field(default_factory=dict)
    status: str = "ok"
    message: str = ""
    id: Any = None

    @property
    def ok(self) -> bool:
        return self.status == "ok"

    def figure(self, number: int) -> Figure:
        """The figure with this number; KeyError when the run has none."""
        for f in self.figures:
            if f.number == number:
                return f
        raise KeyError(number)


def _number_text(x) -> str:
    if isinstance(x, (bool, np.bool_)):
        return "1" if x else "0"
    if isinstance(x, numbers.Integral):
        return str(int(x))
    value = float(x)
    if not np.isfinite(value):
        raise ValueError(f"a parameter value must be a finite number, not {value!r}.")
    return repr(value)


def _parameter_text(name: str, value) -> str:
    """A value as the runner's command line spells it; numbers keep every bit."""
    if isinstance(value, (str, os.PathLike)):
        return os.fspath(value)
    if isinstance(value, (numbers.Number, np.bool_)):
        return _number_text(value)
    a = np.asarray(value)
    if a.dtype.kind not in "biuf":
        raise ValueError(f"{name}: give a number, a text, or a list or array of numbers.")
    if a.ndim == 0:
        return _number_text(a.item())
    if a.ndim == 1:
        return "[" + " ".join(_number_text(x) for x in a.tolist()) + "]"
    if a.ndim == 2:
        return "[" + "; ".join(" ".join(_number_text(x) for x in row) for row in a.tolist()) + "]"
    raise ValueError(f"{name}: an array of {a.ndim} dimensions cannot be a parameter.")


def _words(parameter_file, *given: Mapping[str, Any]) -> List[str]:
    words = [] if parameter_file is None else [os.fspath(parameter_file)]
    for name, value in (item for params in given for item in params.items()):
        if not isinstance(name, str) or not name or not (name[0].isalpha() or name[0] == "_"):
            raise ValueError(f"{name!r} is not a parameter name.")
        words.append(f"{name}={_parameter_text(name, value)}")
    return words


def _run_of(d: dict, id=None) -> Run:
    figures = [Figure(number=f["number"], title=f["title"], name=f["name"], xlabel=f["xlabel"], ylabel=f["ylabel"],
                      xscale=f["xscale"], yscale=f["yscale"], xtick=f["xtick"], ytick=f["ytick"], legend=f["legend"],
                      series=[Series(**s) for s in f["series"]]) for f in d["figures"]]
    return Run(figures=figures, console=d["console"], peaks=d["peaks"], status=d["status"], message=d["message"], id=id)


def run(params: Optional[Mapping[str, Any]] = None, /, parameter_file: Optional[Union[str, os.PathLike]] = None,
        **kwargs) -> Run:
    """One run of the shear building, as ``zelk_batch`` makes it.

    Parameters
    ----------
    params : dict, optional
        Parameter names and values; applied before ``kwargs``.
    parameter_file : str or os.PathLike, optional
        A parameter file (.mat) applied over the defaults before the parameters given here.
    **kwargs
        More parameters by name.

    Returns
    -------
    Run
        Figures, console lines and response peaks.

    Raises
    ------
    ValueError
        An unknown name, a malformed value, a value the program's input windows refuse, a
        parameter file that cannot be read, or a run too large for the memory.
    RecordError
        A record file that cannot be read.
    ComputationError
        A run that could not finish (a catalogue record that cannot be read, a solver failure).

    Warns
    -----
    ZelkarionWarning
        The warnings the run printed (they are also among the console lines).
    """
    return _run_of(_core.run(_words(parameter_file, params or {}, kwargs)))


def study(lines: Iterable[Mapping[str, Any]], jobs: Optional[int] = None, figures: bool = False,
          parameter_file: Optional[Union[str, os.PathLike]] = None, **common) -> List[Run]:
    """Many runs side by side on every core, as ``zelk_batch --runs`` makes them.

    Parameters
    ----------
    lines : iterable of dict
        One dict of parameter names and values per run, applied over the defaults, the
        parameter file and ``common``; an "id" entry is handed back as the result's ``id``.
    jobs : int, optional
        Runs at once; default every core. The results do not depend on it.
    figures : bool
        Keep every run's figures (as ``zelk_batch --runs --figures``). By default a run of a
        study keeps its peaks and console lines only, and ``figures`` is empty: the figures of
        a default run hold over a megabyte.
    parameter_file : str or os.PathLike, optional
        A parameter file (.mat) every run starts from.
    **common
        Parameters every run takes before its own.

    Returns
    -------
    list of Run
        In input order. A run whose parameters are refused has status "refused", one that
        could not finish "failed", each with its message; the others are not affected.

    Raises
    ------
    KeyboardInterrupt
        Ctrl-C: the runs under way finish, no others start.
    ValueError
        A value that cannot be spelt as a parameter, or a bad ``jobs``.
    """
    if jobs is not None and int(jobs) < 1:
        raise ValueError(f"jobs must be a whole number from 1, not {jobs!r}.")
    ids, runs = [], []
    for line in lines:
        line = dict(line)
        ids.append(line.pop("id", None))
        runs.append(_words(parameter_file, common, line))
    results = _core.study(runs, 0 if jobs is None else int(jobs), bool(figures))
    return [_run_of(d, id) for d, id in zip(results, ids)]
