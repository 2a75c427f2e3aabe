"""Shared fixtures: the runners beside the package in the build tree, and small record files."""

import json
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

BIN = Path(os.environ.get("ZELK_BIN", Path(__file__).resolve().parents[2] / "build" / "bin"))


def runner_json(program, *words, stdin=None):
    """The JSON a runner prints for these words (one document, or a list of JSON lines)."""
    done = subprocess.run([str(BIN / program), *map(str, words)], input=stdin, capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    lines = [line for line in done.stdout.splitlines() if line.strip()]
    return json.loads(done.stdout) if len(lines) == 1 else [json.loads(line) for line in lines]


def as_array(values):
    """A JSON list (of lists) as the runner wrote it: null back to NaN."""
    return np.array(values, dtype=float)


def assert_bits(actual, expected, what=""):
    """Equal to the last bit, NaN where NaN."""
    actual, expected = np.asarray(actual, dtype=float), as_array(expected)
    assert actual.shape == expected.shape, what
    same = (actual == expected) | (np.isnan(actual) & np.isnan(expected))
    assert same.all(), f"{what}: first difference at {np.argwhere(~same)[0]}: {actual[~same][0]!r} != {expected[~same][0]!r}"


def ground_motion(seed, n, dt, peak=3.0):
    """A deterministic record-like history in m/s²: filtered noise under a rise-and-decay envelope."""
    rng = np.random.default_rng(seed)
    t = np.arange(n) * dt
    noise = np.convolve(rng.standard_normal(n), np.ones(5) / 5, mode="same")
    a = noise * (t / t[-1]) ** 0.5 * np.exp(-3 * t / t[-1])
    return peak * a / np.abs(a).max()


def write_at2(path, acc_g, dt):
    lines = ["PEER-STYLE TEST RECORD", "Test event, station 1, component 090", "ACCELERATION TIME SERIES IN UNITS OF G",
             f"NPTS=  {acc_g.size}, DT=   {dt:.4f} SEC"]
    values = [f"{x:15.7E}" for x in acc_g]
    lines += ["".join(values[i:i + 5]) for i in range(0, len(values), 5)]
    path.write_text("\n".join(lines) + "\n")


def write_columns(path, acc, dt):
    rows = [f"{k * dt:.5f}, {a:.9g}" for k, a in enumerate(acc)]
    path.write_text("time (s), acceleration (m/s2)\n" + "\n".join(rows) + "\n")


def write_one_column(path, acc):
    path.write_text("\n".join(f"{a:.9g}" for a in acc) + "\n")


@pytest.fixture(scope="session")
def record_files(tmp_path_factory):
    """Four records in three formats: two AT2 components of one station (g), a two-column CSV
    (m/s²) and a one-column file (gal, step given)."""
    folder = tmp_path_factory.mktemp("records")
    files = {}
    files["h1"] = folder / "station_h1.AT2"
    write_at2(files["h1"], ground_motion(1, 1500, 0.01, 0.3), 0.01)
    files["h2"] = folder / "station_h2.AT2"
    write_at2(files["h2"], ground_motion(2, 1400, 0.01, 0.25), 0.01)
    files["csv"] = folder / "columns.csv"
    write_columns(files["csv"], ground_motion(3, 900, 0.02, 2.0), 0.02)
    files["one"] = folder / "one_column.txt"
    write_one_column(files["one"], ground_motion(4, 700, 0.005, 150.0))
    return files
