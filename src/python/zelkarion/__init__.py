"""Earthquake-engineering computations on numpy arrays.

The shear-building runs, record import, response spectra of record suites and the algebraic
Riccati solvers of the zelk and tarskel programs, as functions that take and give numpy arrays
in SI units (m, s, m/s, m/s²). The computations are the programs' own and release the GIL.

Submodules
----------
records
    Read record files (AT2, text columns, one column, MAT-files).
spectra
    Response spectra of one record or a whole suite; code target spectra; matching.
building
    Runs and studies of the shear building, as ``zelk_batch`` makes them.
riccati
    Continuous and discrete algebraic Riccati equations.
"""

from . import _location
from ._core import building as _building_core
from ._errors import ComputationError, RecordError, ZelkarionError, ZelkarionWarning

_building_core.set_data_folder(_location.DATA_DIR)

from . import building, records, riccati, spectra  # noqa: E402

__all__ = ["records", "spectra", "building", "riccati", "ZelkarionError", "RecordError", "ComputationError",
           "ZelkarionWarning"]
