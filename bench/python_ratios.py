"""The Python package against the programs it wraps, as three ratios of wall-clock times:

1. a default building run called from Python against the same run in C++ in one process
   (bench_default_run);
2. a suite of 400 records passed as numpy arrays against tarskel_batch on the same records as
   files (the runner reads them and writes its JSON to /dev/null);
3. a study of 1,000 runs from Python against zelk_batch --runs on the same lines.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_ratios.py [--bin build/bin] [--repeat 3]

Each figure is the least of --repeat measurements, as wall-clock time and as processor time
(all threads; the runners' as child processes); the ratios are printed with the times. On a
machine whose cores other work shares, the processor times are the steadier comparison.
"""

import argparse
import json
import os
import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

from zelkarion import building, spectra


def least_time(action, repeat):
    """The least wall-clock and the least processor time (every thread of this process and of
    the processes it waited for) of `repeat` calls, in s."""
    wall = cpu = float("inf")
    for _ in range(repeat):
        children = resource.getrusage(resource.RUSAGE_CHILDREN)
        start, start_cpu = time.perf_counter(), time.process_time()
        action()
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        wall = min(wall, time.perf_counter() - start)
        cpu = min(cpu, time.process_time() - start_cpu + after.ru_utime + after.ru_stime - children.ru_utime - children.ru_stime)
    return wall, cpu


def process(command, stdin=None):
    def action():
        with open(os.devnull, "w") as sink:
            subprocess.run(command, stdin=stdin() if stdin else None, stdout=sink, check=True)
    return action


def single_run(bin_dir, repeat):
    done = subprocess.run([str(bin_dir / "bench_default_run"), "--benchmark_format=json"], capture_output=True,
                          text=True, check=True)
    figures = json.loads(done.stdout)["benchmarks"][0]
    cxx = (figures["real_time"] / 1e3, figures["cpu_time"] / 1e3)  # ms -> s
    building.run()
    count = 30
    wall, cpu = least_time(lambda: [building.run() for _ in range(count)], repeat)
    return (wall / count, cpu / count), cxx


def suite(bin_dir, repeat, folder):
    rng = np.random.default_rng(400)
    records = []
    for k in range(400):
        n, dt = 2000 + 10 * (k % 200), (0.005, 0.01, 0.02)[k % 3]
        t = np.arange(n) * dt
        acc = np.convolve(rng.standard_normal(n), np.ones(4) / 4, mode="same") * np.exp(-3 * t / t[-1])
        acc *= 3.0 / np.abs(acc).max()
        records.append((acc, dt))
        with open(folder / f"record_{k:03d}.csv", "w") as f:
            f.write("time (s), acceleration (m/s2)\n")
            f.writelines(f"{i * dt!r}, {a!r}\n" for i, a in enumerate(acc))
    runner = least_time(process([str(bin_dir / "tarskel_batch"), f"suite={folder}"]), repeat)
    python = least_time(lambda: spectra.suite(records), repeat)
    return python, runner


def study(bin_dir, repeat, folder):
    lines = [{"id": i, "tmdamp": 1, "md": [[800 + 10 * (i % 40)]], "kd": [[25000 + 500 * (i % 17)]],
              "control": i % 2, "wr": 1 + i % 5} for i in range(1000)]
    file = folder / "runs.jsonl"
    file.write_text("".join(json.dumps(line) + "\n" for line in lines))
    runner = least_time(process([str(bin_dir / "zelk_batch"), "--runs", str(file)]), repeat)
    python = least_time(lambda: building.study(lines), repeat)
    return python, runner


def main():
    parser = argparse.ArgumentParser(description="Python package against the runners")
    parser.add_argument("--bin", type=Path, default=Path(__file__).resolve().parents[1] / "build" / "bin")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        folder = Path(scratch)
        (folder / "suite").mkdir()
        figures = [("default building run, Python / C++ in one process", single_run(args.bin, args.repeat)),
                   ("400-record suite, numpy arrays / tarskel_batch on files", suite(args.bin, args.repeat, folder / "suite")),
                   ("1,000-run study, Python / zelk_batch --runs", study(args.bin, args.repeat, folder))]
    for what, (python, reference) in figures:
        print(f"{what}: wall {python[0] * 1e3:.1f} ms / {reference[0] * 1e3:.1f} ms = {python[0] / reference[0]:.3f}; "
              f"processor {python[1] * 1e3:.1f} ms / {reference[1] * 1e3:.1f} ms = {python[1] / reference[1]:.3f}")


if __name__ == "__main__":
    sys.exit(main())
