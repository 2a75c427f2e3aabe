"""Riccati solvers from Python: closed forms, residuals, the closed loop, and failures by kind."""

import warnings

import numpy as np
import pytest

from zelkarion import ComputationError, ZelkarionWarning, riccati


@pytest.mark.parametrize("a, b, q, r", [(1.0, 1.0, 1.0, 1.0), (-2.0, 0.5, 3.0, 0.1), (0.0, 2.0, 1e-4, 10.0)])
def test_scalar_care_equals_its_closed_form(a, b, q, r):
    # 2aX - X²b²/r + q = 0, stabilising root: X = r (a + sqrt(a² + q b²/r)) / b².
    x = r * (a + np.sqrt(a * a + q * b * b / r)) / (b * b)
    s = riccati.solve_care([[a]], [[b]], [[q]], [[r]])
    assert s.X[0, 0] == pytest.approx(x, rel=1e-13)
    assert s.G[0, 0] == pytest.approx(b * x / r, rel=1e-13)
    assert s.eigenvalues[0] == pytest.approx(a - b * b * x / r, rel=1e-12)


@pytest.mark.parametrize("a, b, q, r", [(1.2, 1.0, 1.0, 1.0), (0.5, 2.0, 0.3, 0.7)])
def test_scalar_dare_equals_its_closed_form(a, b, q, r):
    # X = a²X - a²b²X²/(b²X + r) + q  ->  b²X² + (r - a²r - q b²)X - q r = 0, positive root.
    p = r - a * a * r - q * b * b
    x = (-p + np.sqrt(p * p + 4 * b * b * q * r)) / (2 * b * b)
    assert riccati.dare([[a]], [[b]], [[q]], [[r]])[0, 0] == pytest.approx(x, rel=1e-13)


def random_system(seed, n=5, m=2):
    rng = np.random.default_rng(seed)
    A = rng.standard_normal((n, n))
    B = rng.standard_normal((n, m))
    C = rng.standard_normal((n, n))
    return A, B, C @ C.T + np.eye(n), np.diag(rng.uniform(0.5, 2, m)), 0.1 * rng.standard_normal((n, m))


@pytest.mark.parametrize("seed", [1, 2])
def test_care_with_cross_term_and_descriptor_solves_its_equation(seed):
    A, B, Q, R, S = random_system(seed)
    E = np.eye(5) + 0.1 * np.diag(np.arange(5.0))
    s = riccati.solve_care(A, B, Q, R, S, E)
    X = s.X
    residual = A.T @ X @ E + E.T @ X @ A - (E.T @ X @ B + S) @ np.linalg.solve(R, B.T @ X @ E + S.T) + Q
    assert np.abs(residual).max() < 1e-10 * np.abs(X).max()
    assert np.allclose(s.G, np.linalg.solve(R, B.T @ X @ E + S.T), rtol=1e-12, atol=1e-12)
    closed = np.linalg.eigvals(np.linalg.solve(E, A - B @ s.G))
    assert (closed.real < 0).all()
    assert np.allclose(np.sort_complex(closed), np.sort_complex(s.eigenvalues), rtol=1e-9)
    assert s.method in ("hamiltonian", "pencil", "doubling")


def test_dare_closed_loop_is_inside_the_unit_circle():
    A, B, Q, R, _ = random_system(3)
    s = riccati.solve_dare(A, B, Q, R)
    X = s.X
    residual = A.T @ X @ A - X - A.T @ X @ B @ np.linalg.solve(B.T @ X @ B + R, B.T @ X @ A) + Q
    assert np.abs(residual).max() < 1e-9 * np.abs(X).max()
    assert (np.abs(np.linalg.eigvals(A - B @ s.G)) < 1).all()
    assert np.array_equal(riccati.dare(A, B, Q, R), X)


@pytest.mark.parametrize("args, message", [
    (([[1.0, 0], [0, 1]], [[1.0]], [[1.0, 0], [0, 1]]), ""),
    (([[1.0]], [[1.0]], [[1.0]], [[1.0, 2.0], [0.0, 1.0]]), ""),
    (([[np.nan]], [[1.0]], [[1.0]]), "finite"),
    ((np.ones((2, 2, 2)), [[1.0]], [[1.0]]), "two-dimensional"),
])
def test_argument_errors_are_value_errors(args, message):
    with pytest.raises(ValueError, match=message):
        riccati.care(*args)


def test_no_stabilising_solution_is_a_computation_error_naming_the_step():
    # An unstable mode that the input cannot reach: no stabilising solution.
    with pytest.raises(ComputationError) as failure:
        riccati.care([[1.0, 0.0], [0.0, -1.0]], [[0.0], [1.0]], [[1.0, 0.0], [0.0, 1.0]])
    assert failure.value.failure
    assert not isinstance(failure.value, ValueError)


def test_solver_warning_is_a_python_warning_and_the_answer_still_comes():
    # A mode of 100 rad/s with damping 1e-8 that the input does not reach, lightly weighted: its
    # Hamiltonian eigenvalues lie 1e-8 either side of the axis, and the solver warns.
    A = np.zeros((4, 4))
    A[0, 1], A[1, 0], A[1, 1] = 1, -4, -0.4
    A[2, 3], A[3, 2], A[3, 3] = 1, -1e4, -1e-8
    B = np.array([[0.0], [1.0], [0.0], [0.0]])
    with pytest.warns(ZelkarionWarning, match="may be inaccurate") as caught:
        s = riccati.solve_care(A, B, np.diag([1, 1, 1e-6, 1e-6]))
    assert len(caught) == 1 and s.warned
    assert (np.linalg.eigvals(A - B @ s.G).real < 0).all()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        riccati.care([[1.0]], [[1.0]], [[1.0]])
