#!/usr/bin/python3
"""Runs the verification cases with the built runners and writes, for each case, its table of
reference, program result and difference (reStructuredText), the numbers its page quotes and
its figure (PNG), plus a summary. Exits with status 1 when any result leaves its tolerance.

    scripts/verification/verify.py --bin build/bin --out build/docs/generated/verification [--case KEY ...]
"""
import argparse
import json
import os
import sys
import traceback

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import building_cases  # noqa: E402
import riccati_cases  # noqa: E402
import spectra_cases  # noqa: E402
from report import facts_rst, table_rst  # noqa: E402
from runners import Runners  # noqa: E402

ALL_CASES = building_cases.CASES + riccati_cases.CASES + spectra_cases.CASES
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "records")


class Context:
    def __init__(self, bin_dir, out_dir):
        self.bin_dir = bin_dir
        self.runners = Runners(bin_dir)
        self.out_dir = out_dir

    def fixture(self, name):
        return os.path.normpath(os.path.join(FIXTURES, name))

    def figure(self, ncols=1, width=7.0):
        fig, axes = plt.subplots(1, ncols, figsize=(width, 4.2), layout="constrained")
        for ax in (axes if ncols > 1 else [axes]):
            ax.grid(True, alpha=0.3)
        return fig, axes

    def save(self, fig, case):
        fig.savefig(os.path.join(self.out_dir, case.key + ".png"), dpi=110)
        plt.close(fig)


def summary_rst(results):
    lines = [".. list-table::", "   :header-rows: 1", "   :widths: 50 10 20 10", "",
             "   * - case", "     - checks", "     - largest difference over its tolerance", "     - holds"]
    for key, case in results:
        if case is None:
            lines += [f"   * - {key}", "     - —", "     - the case could not run", "     - **no**"]
            continue
        ratio = f"{max(abs(c.difference) / c.tolerance for c in case.checks):.2g}" if case.checks else "the test's verdict"
        lines += [f"   * - :doc:`{case.title} <{case.key}>`", f"     - {len(case.checks) or '—'}", f"     - {ratio}",
                  f"     - {'yes' if case.holds else '**no**'}"]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="the folder of the built runners")
    parser.add_argument("--out", required=True, help="where the tables and figures go")
    parser.add_argument("--case", action="append", help="run only this case (repeatable)")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    ctx = Context(os.path.abspath(args.bin), args.out)
    chosen = [c for c in ALL_CASES if not args.case or c.__name__ in args.case]
    if args.case and len(chosen) != len(args.case):
        parser.error(f"unknown case among {args.case}; the cases are {[c.__name__ for c in ALL_CASES]}")
    results, failed = [], False
    for run_case in chosen:
        try:
            case = run_case(ctx)
        except Exception:
            print(f"verification case {run_case.__name__} could not run:", file=sys.stderr)
            traceback.print_exc()
            results.append((run_case.__name__, None))
            failed = True
            continue
        results.append((run_case.__name__, case))
        with open(os.path.join(args.out, case.key + "_table.rst"), "w") as f:
            f.write(table_rst(case))
        with open(os.path.join(args.out, case.key + "_facts.rst"), "w") as f:
            f.write(facts_rst(case))
        for name, text in case.tables.items():
            with open(os.path.join(args.out, f"{case.key}_{name}.rst"), "w") as f:
                f.write(text)
        for c in case.checks:
            state = "holds" if c.holds else "LEAVES ITS TOLERANCE"
            print(f"{case.key}: {c.quantity}: reference {c.reference:.10g}, program {c.result:.10g}, "
                  f"difference {c.difference:.3g} (tolerance {c.tolerance:.0e}) {state}")
        if case.verdict is not None:
            print(f"{case.key}: {'holds' if case.holds else 'FAILS'} by the verdict of its test run")
        failed = failed or not case.holds
    with open(os.path.join(args.out, "summary.rst"), "w") as f:
        f.write(summary_rst(results))
    with open(os.path.join(args.out, "summary.json"), "w") as f:
        json.dump({key: None if case is None else {
            "holds": bool(case.holds),
            "checks": [{"quantity": c.quantity, "reference": c.reference, "result": c.result,
                        "difference": c.difference, "tolerance": c.tolerance, "holds": bool(c.holds)} for c in case.checks]}
            for key, case in results}, f, indent=1)
    print("verification: " + ("every result within its tolerance" if not failed else "a result left its tolerance"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
