"""Continuous and discrete algebraic Riccati equations.

The solvers the building run designs its control gains with. Arguments are two-dimensional
arrays of real numbers; absent matrices take their defaults (R the identity, S zeros, E the
identity).
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import Optional

import numpy as np

from ._core import riccati as _core

__all__ = ["Solution", "care", "dare", "solve_care", "solve_dare"]


@dataclass
class Solution:
    """The full answer of a Riccati solve.

    Attributes
    ----------
    X : numpy.ndarray
        The symmetric stabilising solution, shape (n, n).
    G : numpy.ndarray
        The gain, shape (m, n): R⁻¹(B'XE + S') (continuous) or (B'XB + R)⁻¹(B'XA + S')
        (discrete).
    eigenvalues : numpy.ndarray
        Closed-loop eigenvalues, complex, shape (n,); conjugate pairs exact, positive imaginary
        part first.
    method : str
        "hamiltonian", "pencil", "symplectic" or "doubling": the method whose answer was taken.
    residual : float
        Relative residual ||Res||_F / max(1, ||X||_F).
    error_estimate : float
        Estimated relative error of X from one Newton step (NaN where not estimated).
    warned : bool
        Whether the solver warned that X may be inaccurate.
    """

    X: np.ndarray
    G: np.ndarray
    eigenvalues: np.ndarray
    method: str
    residual: float
    error_estimate: float
    warned: bool


def _matrix(a):
    return None if a is None else np.atleast_2d(np.asarray(a))


def _solve(solver, A, B, Q, R, S, E) -> Solution:
    d = solver(_matrix(A), _matrix(B), _matrix(Q), _matrix(R), _matrix(S), _matrix(E))
    return Solution(X=d["X"], G=d["G"], eigenvalues=d["L"], method=d["method"], residual=d["residual"],
                    error_estimate=d["error_estimate"], warned=d["warned"])


def solve_care(A, B, Q, R=None, S=None, E=None) -> Solution:
    """Solve A'XE + E'XA - (E'XB + S) R⁻¹ (B'XE + S') + Q = 0 for the stabilising X.

    Parameters
    ----------
    A : array_like, shape (n, n)
    B : array_like, shape (n, m)
    Q : array_like, shape (n, n), symmetric
    R : array_like, shape (m, m), symmetric, optional (identity)
    S : array_like, shape (n, m), optional (zeros)
    E : array_like, shape (n, n), optional (identity)

    Returns
    -------
    Solution
        X, the gain, the closed-loop eigenvalues and the method taken.

    Raises
    ------
    ValueError
        Wrong shapes, non-finite values, asymmetric Q or R, singular E or R.
    ComputationError
        No stabilising solution could be found; ``failure`` names the step that failed.

    Warns
    -----
    ZelkarionWarning
        The solution may be inaccurate.
    """
    return _solve(_core.care, A, B, Q, R, S, E)


def solve_dare(A, B, Q, R=None, S=None, E=None) -> Solution:
    """Solve E'XE = A'XA - (A'XB + S)(B'XB + R)⁻¹(B'XA + S') + Q for the stabilising X.

    Parameters and failures as ``solve_care``.

    Returns
    -------
    Solution
    """
    return _solve(_core.dare, A, B, Q, R, S, E)


def care(A, B, Q, R=None, S=None, E=None) -> np.ndarray:
    """The stabilising solution X of the continuous-time equation (see ``solve_care``).

    Returns
    -------
    numpy.ndarray
        X, shape (n, n).
    """
    return solve_care(A, B, Q, R, S, E).X


def dare(A, B, Q, R=None, S=None, E=None) -> np.ndarray:
    """The stabilising solution X of the discrete-time equation (see ``solve_dare``).

    Returns
    -------
    numpy.ndarray
        X, shape (n, n).
    """
    return solve_dare(A, B, Q, R, S, E).X
