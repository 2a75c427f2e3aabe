"""The examples run headless and produce their figures; the control example holds the solver to
its closed form."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

pytest.importorskip("matplotlib")

EXAMPLES = Path(os.environ.get("ZELK_EXAMPLES", Path(__file__).resolve().parents[2] / "examples"))


@pytest.mark.parametrize("script, arguments, printed", [
    ("suite_ec8.py", [], "scale"),
    ("damper_tuning.py", ["--storeys", "3", "--points", "4"], "best: kd ="),
    ("control_closed_form.py", [], "largest relative difference from the closed form"),
])
def test_example_runs_and_draws(tmp_path, script, arguments, printed):
    figure = tmp_path / "figure.png"
    done = subprocess.run([sys.executable, str(EXAMPLES / script), *arguments, "--out", str(figure)],
                          capture_output=True, text=True, env={**os.environ, "MPLBACKEND": "Agg"}, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert printed in done.stdout
    assert figure.stat().st_size > 1000
