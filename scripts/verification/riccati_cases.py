"""Verification cases of the Riccati solver: the single-storey design against its closed form,
and the table of the benchmark collections from a run of the collection test."""
import json
import os
import re
import subprocess
import tempfile

import numpy as np

import reference as ref
from report import Case, Check, cell

# (name, m kg, c N s/m, k N/m, weight on u, weight on u', control weight r)
LQR_CASES = [
    ("a storey of the default building, light control", 1000.0, 1e4, 3.4e6, 3.4e6, 1000.0, 1e-4),
    ("the same storey, heavy control", 1000.0, 1e4, 3.4e6, 3.4e6, 1000.0, 1e-10),
    ("an undamped storey, displacement weighted only", 1000.0, 0.0, 3.4e6, 1.0, 0.0, 1e-6),
    ("unit mass and stiffness, unit weights", 1.0, 0.0, 1.0, 1.0, 1.0, 1.0),
]


# The equation's condition grows as the closed loop nears the stability boundary (a weakly
# controlled, undamped storey keeps a damping ratio of about 1e-4): nine digits are asked of
# every design, which the best-conditioned ones exceed by far.
LQR_TOLERANCE = 1e-9


def lqr(ctx):
    case = Case("lqr", "The LQR gain of a single-storey system against the closed-form Riccati solution")
    fig, ax = ctx.figure()
    least_damping = 1.0
    for i, (name, m, c, k, qu, qv, r) in enumerate(LQR_CASES):
        A = [[0.0, 1.0], [-k / m, -c / m]]
        B = [[0.0], [1.0 / m]]
        problem = json.dumps({"A": A, "B": B, "Q": [[qu, 0.0], [0.0, qv]], "R": [[r]]})
        out = json.loads(ctx.runners.program("care_solve", stdin=problem))
        X_exact, G_exact = ref.single_storey_lqr(m, c, k, qu, qv, r)
        X, G = np.array(out["X"]), np.array(out["G"])
        case.checks.append(Check(f"{name}: X, ‖X − X_exact‖/‖X_exact‖", "", 0.0,
                                 float(np.linalg.norm(X - X_exact) / np.linalg.norm(X_exact)), LQR_TOLERANCE, absolute=True))
        for j, label in enumerate(("displacement", "velocity")):
            case.checks.append(Check(f"{name}: gain on the {label}", "N/m" if j == 0 else "N s/m", G_exact[0, j],
                                     G[0, j], LQR_TOLERANCE))
        poles = np.array([complex(*p) for p in out["L"]])
        exact_poles = np.linalg.eigvals(np.array(A) - np.array(B) @ G_exact)
        least_damping = min(least_damping, float(np.min(-exact_poles.real / np.abs(exact_poles))))
        ax.plot(exact_poles.real, exact_poles.imag, "x", color=f"C{i}", ms=10)
        ax.plot(poles.real, poles.imag, "o", mfc="none", color=f"C{i}", ms=10, label=name)
    ax.set(xscale="symlog", xlabel="real part (1/s)", ylabel="imaginary part (1/s)",
           title="closed-loop poles: program (o), closed-form gain (x)")
    ax.legend(fontsize=7)
    ctx.save(fig, case)
    case.facts["least_damping"] = f"{least_damping:.1e}"
    return case


STANDARD_KEYS = {"name", "status", "result", "timestamp", "time", "classname", "failures", "file", "line"}


def collections(ctx):
    """The table of correct digits per problem as the collection test records it."""
    case = Case("collections", "The Riccati benchmark collections: correct digits per problem")
    test = os.path.join(ctx.bin_dir, "test_riccati")
    with tempfile.TemporaryDirectory() as scratch:
        report = os.path.join(scratch, "collections.json")
        done = subprocess.run([test, "--gtest_filter=Collections.DigitsNoFewerThanABalancedSchurSolverOrAWarning",
                               f"--gtest_output=json:{report}"], capture_output=True, text=True)
        data = json.load(open(report))
    rows = []
    for suite in data["testsuites"]:
        for t in suite["testsuite"]:
            for key, value in t.items():
                if key in STANDARD_KEYS:
                    continue
                found = re.match(r"([-\d.eE+]+) digits by (\w+), independent ([-\d.eE+]+)", str(value))
                if found:
                    rows.append((key, found.group(2), float(found.group(1)), float(found.group(3))))
    if not rows:
        raise RuntimeError("the collection test recorded no digits")
    # The collection test's own rule decides: no fewer digits than the best independent solver
    # less one, or the solver's warning (which the test sees and this table does not).
    case.verdict = done.returncode == 0
    case.facts["status"] = "passed" if done.returncode == 0 else "failed"
    case.facts["problems"] = str(len(rows))
    lines = [".. list-table::", "   :header-rows: 1", "   :widths: 50 16 12 12 10", "",
             "   * - problem", "     - method", "     - correct digits", "     - independent solver", "     - holds"]
    for name, method, digits, independent in rows:
        lines += [f"   * - {cell(name)}", f"     - {method}", f"     - {digits:.1f}", f"     - {independent:.1f}",
                  f"     - {'yes' if digits >= independent - 1 else 'warned'}"]
    case.tables["digits"] = "\n".join(lines) + "\n"
    fig, ax = ctx.figure(width=9)
    y = np.arange(len(rows))
    ax.barh(y, [r[2] for r in rows], label="care / dare")
    ax.plot([r[3] for r in rows], y, "k|", ms=12, mew=2, label="independent solver")
    ax.set_yticks(y, [r[0] for r in rows], fontsize=7)
    ax.invert_yaxis()
    ax.set(xlabel="correct digits against the refined reference", title="Riccati benchmark collections")
    ax.legend(fontsize=8, loc="upper center", bbox_to_anchor=(0.5, -0.13), ncol=2)
    ctx.save(fig, case)
    return case


CASES = [lqr, collections]
