"""A record suite against the European code spectrum: spectra, matching, and a figure.

    python3 suite_ec8.py [RECORD_FILE ...] [--out suite_ec8.png]

Without record files, a suite of synthetic ground motions stands in for them.
"""

import argparse

import matplotlib.pyplot as plt
import numpy as np

from zelkarion import records, spectra


def synthetic_suite(count=7, dt=0.01, seconds=20.0):
    """Filtered noise under a rise-and-decay envelope, as (acc in m/s², dt) pairs."""
    rng = np.random.default_rng(2024)
    t = np.arange(0, seconds, dt)
    suite = []
    for _ in range(count):
        noise = np.convolve(rng.standard_normal(t.size), np.ones(4) / 4, mode="same")
        acc = noise * (t / 2) ** 2 * np.exp(-t / 2)
        suite.append((2.5 * acc / np.abs(acc).max(), dt))
    return suite


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*")
    parser.add_argument("--out", default="suite_ec8.png")
    args = parser.parse_args()

    given = [records.read(f) for f in args.files] or synthetic_suite()
    target = spectra.EC8(ag=2.5, ground="C", spectrum_type=1)
    result = spectra.suite(given, target=target, match=(0.2, 2.0))

    T = result.periods
    fig, ax = plt.subplots(figsize=(7, 4.5))
    for k in range(result.PSA.shape[0]):
        ax.loglog(T, result.scale[k] * result.PSA[k, 0], color="0.7", lw=0.8)
    ax.loglog(T, result.scaled_median[0], "b", lw=2, label="scaled suite median")
    ax.loglog(T, result.median[0], "b--", lw=1, label="suite median as read")
    ax.loglog(T, result.target[0], "k", lw=2, label="EC8 type 1, ground C, ag = 2.5 m/s²")
    ax.axvspan(0.2, 2.0, color="y", alpha=0.15, label="matching range")
    ax.set_xlabel("period (s)")
    ax.set_ylabel("PSA (m/s²), 5 % damping")
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(args.out, dpi=120)
    for name, s in zip(result.names or [f"record {k + 1}" for k in range(len(result.scale))], result.scale):
        print(f"{name}: scale {s:.3f}")
    print(f"figure: {args.out}")


if __name__ == "__main__":
    main()
