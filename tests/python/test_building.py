"""Building runs and studies from Python equal zelk_batch's JSON to the last bit."""

import json

import numpy as np
import pytest

from conftest import assert_bits, runner_json, write_at2, ground_motion
from zelkarion import ComputationError, RecordError, building


def assert_same_run(run, expected):
    assert run.console == expected["console"]
    assert [f.number for f in run.figures] == [f["number"] for f in expected["figures"]]
    for f, e in zip(run.figures, expected["figures"]):
        assert (f.title, f.xlabel, f.ylabel, f.name) == (e["title"], e["xlabel"], e["ylabel"], e["name"])
        assert len(f.series) == len(e["series"])
        for k, (s, es) in enumerate(zip(f.series, e["series"])):
            assert s.style == es["style"]
            assert_bits(s.x, es["x"], f"figure {f.number} series {k} x")
            assert_bits(s.y, es["y"], f"figure {f.number} series {k} y")
        if e["xtick"] is not None:
            assert_bits(f.xtick, e["xtick"], "xtick")


@pytest.fixture(scope="module")
def record_g(tmp_path_factory):
    file = tmp_path_factory.mktemp("run_record") / "quake.AT2"
    write_at2(file, ground_motion(11, 1000, 0.01, 0.35), 0.01)
    return file


RUNS = {
    "defaults": {},
    "dampers": {"ndof": 6, "tmdamp": 1, "numtmd": 2, "nodloc": [6, 5], "md": [0.5, 0.25], "kd": [2.0, 1.5],
                "cd": [0.1, 0.05]},
    "control": {"ndof": 4, "control": 1, "wr": 3, "Earthquake": 4, "k": np.array([20.0, 19, 18, 17])},
    "fractions": {"ndof": 3, "scale": 0.731, "dtime": 0.01, "c": [0.1, 0.2 / 3, 1e-3]},
}


@pytest.mark.parametrize("name", sorted(RUNS))
def test_run_equals_the_runner(name):
    params = RUNS[name]
    words = [f"{k}={building._parameter_text(k, v)}" for k, v in params.items()]
    assert_same_run(building.run(params), runner_json("zelk_batch", *words))


def test_run_with_a_record_file_equals_the_runner(record_g):
    run = building.run(ndof=3, record=record_g, record_unit="g")
    assert_same_run(run, runner_json("zelk_batch", "ndof=3", f"record={record_g}", "record_unit=g"))
    assert run.peaks["x_max"].shape == (3,) and run.peaks["xt_max"].shape == (3,)
    assert (run.peaks["x_max"] > 0).all()


def test_parameters_as_keywords_dict_and_text_are_one_run():
    by_keywords = building.run(ndof=2, k=[12.5, 7.0])
    by_dict = building.run({"ndof": 2, "k": "[12.5 7]"})
    by_array = building.run({"ndof": 2}, k=np.array([[12.5, 7.0]], dtype=np.float32))
    for other in (by_dict, by_array):
        assert_bits(other.figures[0].series[0].y, by_keywords.figures[0].series[0].y)


@pytest.mark.parametrize("params, error, message", [
    ({"colour": 3}, ValueError, 'unknown parameter "colour"'),
    ({"ndof": "abc"}, ValueError, "ndof=abc"),
    ({"numsteps": 501}, ValueError, "even whole number"),
    ({"ndof": float("nan")}, ValueError, "finite"),
    ({"k": np.zeros((2, 2, 2))}, ValueError, "3 dimensions"),
    ({"scale": 1e12}, ComputationError, "as scaled reaches"),
    ({"record": "/nonexistent/quake.AT2"}, RecordError, "quake.AT2"),
])
def test_run_errors_map_to_python_exceptions(params, error, message):
    with pytest.raises(error, match=message):
        building.run(params)


STUDY = [
    {"id": "a", "ndof": 3},
    {"id": [1, "b"], "ndof": 4, "control": 1, "wr": 3, "Earthquake": 4},
    {"id": "refused", "colour": 3},
    {"id": "failed", "scale": 1e12},
    {"id": "c", "ndof": 2, "scale": 0.5},
]


def test_study_equals_the_runner_in_input_order():
    expected = runner_json("zelk_batch", "--runs", "-", "--figures", "--jobs", "2",
                           stdin="\n".join(json.dumps(line) for line in STUDY) + "\n")
    results = building.study(iter(STUDY), jobs=2, figures=True)
    assert [r.id for r in results] == [line["id"] for line in STUDY]
    assert [r.status for r in results] == [e["status"] for e in expected] == ["ok", "ok", "refused", "failed", "ok"]
    for r, e in zip(results, expected):
        if r.ok:
            assert_same_run(r, {"console": r.console, "figures": e["figures"]})
        else:
            assert r.message == e["message"]


def test_study_runs_equal_single_runs_whatever_the_jobs():
    lines = [{"ndof": n, "scale": s} for n in (2, 3) for s in (0.5, 1.0)]
    one = building.study(lines, jobs=1, figures=True)
    many = building.study(lines, jobs=3, figures=True)
    for line, a, b in zip(lines, one, many):
        single = building.run(line)
        for x, y in ((a, single), (b, single)):
            for fx, fy in zip(x.figures, y.figures):
                for sx, sy in zip(fx.series, fy.series):
                    assert_bits(sx.y, sy.y)
            for key in single.peaks:
                assert_bits(x.peaks[key], single.peaks[key], key)


def test_study_without_figures_keeps_the_peaks_and_console():
    lean, full = (building.study([{"ndof": 3, "control": 1}], figures=f)[0] for f in (False, True))
    assert lean.figures == [] and full.figures and lean.console == full.console
    for key in full.peaks:
        assert_bits(lean.peaks[key], full.peaks[key], key)


def test_study_common_parameters_come_before_each_line():
    results = building.study([{"ndof": 2}, {"ndof": 3, "scale": 1.0}], scale=0.25, figures=True)
    assert_same_run(results[0], runner_json("zelk_batch", "scale=0.25", "ndof=2"))
    assert_same_run(results[1], runner_json("zelk_batch", "ndof=3", "scale=1.0"))
