"""An optimal state-feedback design for a one-storey building, checked against its closed form.

The storey (mass m, stiffness k, damping c) with a control force u at the floor,
    x' = A x + B u,  A = [0 1; -k/m -c/m],  B = [0; 1/m],
weighted by Q = diag(q1, q2) and R = r, has the Riccati solution in closed form: with
a = k/m, b = c/m and rho = r m²,
    x2 = -a rho + sqrt(a² rho² + q1 rho)
    x3 = -b rho + sqrt(b² rho² + rho (2 x2 + q2))
    x1 = b x2 + a x3 + x2 x3 / rho
and the gain G = [x2 x3] / (r m). The script compares the solver's X and gain with it over a
range of control weights and draws the closed-loop damping ratio they give.

    python3 control_closed_form.py [--out control_closed_form.png]
"""

import argparse

import matplotlib.pyplot as plt
import numpy as np

from zelkarion import riccati


def closed_form(m, k, c, q1, q2, r):
    a, b, rho = k / m, c / m, r * m * m
    x2 = -a * rho + np.sqrt(a * a * rho * rho + q1 * rho)
    x3 = -b * rho + np.sqrt(b * b * rho * rho + rho * (2 * x2 + q2))
    x1 = b * x2 + a * x3 + x2 * x3 / rho
    return np.array([[x1, x2], [x2, x3]])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default="control_closed_form.png")
    args = parser.parse_args()

    m, k, c = 2.0, 800.0, 1.6          # one storey: about 1 Hz, 2 % damping
    q1, q2 = 1e4, 10.0
    A = np.array([[0.0, 1.0], [-k / m, -c / m]])
    B = np.array([[0.0], [1.0 / m]])
    weights = np.logspace(-6, 0, 25)
    worst, ratios = 0.0, []
    for r in weights:
        s = riccati.solve_care(A, B, np.diag([q1, q2]), [[r]])
        X = closed_form(m, k, c, q1, q2, r)
        worst = max(worst, np.abs(s.X - X).max() / np.abs(X).max())
        worst = max(worst, np.abs(s.G - X[1:, :] / (r * m)).max() / np.abs(s.G).max())
        lam = s.eigenvalues[0]
        ratios.append(-lam.real / abs(lam))
    print(f"largest relative difference from the closed form: {worst:.2e}")
    if worst > 1e-10:
        raise SystemExit("the solver and the closed form disagree")

    fig, ax = plt.subplots(figsize=(6, 4))
    ax.semilogx(weights, ratios, "o-")
    ax.set_xlabel("control weight r")
    ax.set_ylabel("closed-loop damping ratio")
    ax.grid(True, which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(args.out, dpi=120)
    print(f"figure: {args.out}")


if __name__ == "__main__":
    main()
