"""Tuning a mass damper on the roof: the peak storey drift over a grid of damper stiffness and
damping, run as one study on every core, drawn as a contour plot.

    python3 damper_tuning.py [--storeys 5] [--points 9] [--out damper_tuning.png]
"""

import argparse

import matplotlib.pyplot as plt
import numpy as np

from zelkarion import building


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--storeys", type=int, default=5)
    parser.add_argument("--points", type=int, default=9)
    parser.add_argument("--out", default="damper_tuning.png")
    args = parser.parse_args()

    n = args.storeys
    # The building without a damper, for its drift and first period.
    bare = building.run(ndof=n)
    bare_drift = bare.peaks["d_el"].max()

    stiffness = np.linspace(2e3, 4e4, args.points)
    damping = np.linspace(200.0, 8000.0, args.points)
    common = {"ndof": n, "tmdamp": 1, "numtmd": 1, "nodloc": [n], "md": [500.0]}
    lines = [{"kd": [kd], "cd": [cd]} for cd in damping for kd in stiffness]
    runs = building.study(lines, **common)
    failed = [r.message for r in runs if not r.ok]
    if failed:
        raise SystemExit(f"{len(failed)} runs did not finish: {failed[0]}")
    drift = np.array([r.peaks["d_el"].max() for r in runs]).reshape(damping.size, stiffness.size)

    fig, ax = plt.subplots(figsize=(6, 4.5))
    levels = ax.contourf(stiffness, damping, drift / bare_drift, 15, cmap="viridis")
    fig.colorbar(levels, label="peak drift / peak drift without damper")
    best = np.unravel_index(np.argmin(drift), drift.shape)
    ax.plot(stiffness[best[1]], damping[best[0]], "r*", ms=12, label="least peak drift")
    ax.set_xlabel("damper stiffness kd")
    ax.set_ylabel("damper damping cd")
    ax.legend()
    fig.tight_layout()
    fig.savefig(args.out, dpi=120)
    print(f"without damper: peak drift {bare_drift:.4g}")
    print(f"best: kd = {stiffness[best[1]]:.3g}, cd = {damping[best[0]]:.3g}, peak drift {drift[best]:.4g}")
    print(f"figure: {args.out}")


if __name__ == "__main__":
    main()
