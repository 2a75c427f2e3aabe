"""Record files as numpy arrays.

A record's acceleration is in m/s², at the file's own time step, whatever the unit the file
holds it in.
"""

from __future__ import annotations

import os
from dataclasses import dataclass, field
from typing import Optional, Union

import numpy as np

from ._core import records as _core

__all__ = ["Record", "read"]


@dataclass
class Record:
    """One earthquake record.

    Attributes
    ----------
    acc : numpy.ndarray
        Ground acceleration, m/s², shape (n,); sample k at time k*dt.
    dt : float
        Time step, s.
    name : str
        The file name, or what the caller named the record.
    unit : str
        The unit of the file's values (the samples are converted to m/s²).
    format : str
        "AT2", "two-column text", "one-column text" or "MAT-file"; empty for arrays given
        directly.
    description : str
        The event and component, when the file names them.
    points : int
        Number of samples in the file.
    peak : float
        Largest absolute acceleration of the file, m/s².
    """

    acc: np.ndarray
    dt: float
    name: str = ""
    unit: str = "m/s2"
    format: str = ""
    description: str = ""
    points: int = field(default=0)
    peak: float = field(default=0.0)

    @property
    def time(self) -> np.ndarray:
        """Times of the samples, s: ``k*dt`` for k = 0..n-1."""
        return np.arange(self.acc.size) * self.dt


def read(path: Union[str, os.PathLike], unit: Optional[str] = None, dt: Optional[float] = None) -> Record:
    """Read a record file with the record importer's rules.

    Parameters
    ----------
    path : str or os.PathLike
        An AT2 file, time and acceleration in two text columns (blanks, tabs, commas or
        semicolons between them, header lines allowed), acceleration in one text column, or a
        MAT-file holding time (s) and acceleration (m/s²) columns. Told apart by content.
    unit : str, optional
        Unit of the file's values when the file does not state it: "g", "m/s2", "gal" (cm/s²)
        or "mm/s2".
    dt : float, optional
        Time step in s, for a one-column file.

    Returns
    -------
    Record
        The samples in m/s² at the file's time step.

    Raises
    ------
    RecordError
        The file cannot be read as a record; the message names the file and the line.
    ValueError
        An unknown unit or a time step outside 0.0001 s to 1 s.
    """
    r = _core.read(os.fspath(path), unit, dt)
    return Record(acc=r["acc"], dt=r["dt"], name=os.path.basename(os.fspath(path)), unit=r["unit"], format=r["format"],
                  description=r["description"], points=r["points"], peak=r["peak"])
