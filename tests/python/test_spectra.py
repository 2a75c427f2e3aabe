"""Records and spectra from Python equal the suite runner's JSON to the last bit."""

import warnings

import numpy as np
import pytest

from conftest import as_array, assert_bits, ground_motion, runner_json
from zelkarion import RecordError, records, spectra

PERIODS = [0.02, 0.1, 0.25, 0.5, 1.0, 2.0, 4.0]


def words(values):
    return "[" + " ".join(repr(float(v)) for v in values) + "]"


@pytest.mark.parametrize("name, options, damping", [
    ("h1", {}, [0.05]),
    ("csv", {}, [0.0, 0.02, 0.05]),
    ("one", {"unit": "gal", "dt": 0.005}, [0.1]),
])
def test_read_and_response_equal_the_suite_runner(record_files, name, options, damping):
    file = record_files[name]
    unit_words = [f"record_unit={options['unit']}", f"record_dt={options['dt']}"] if options else []
    expected = runner_json("tarskel_batch", f"suite=[{file}]", f"periods={words(PERIODS)}", f"damping={words(damping)}",
                           *unit_words)["records"][0]
    record = records.read(file, **options)
    assert record.dt == expected["dt"] and record.points == expected["points"] == record.acc.size
    s = spectra.response(record.acc, record.dt, PERIODS, damping)
    for quantity in ("SD", "SV", "PSV", "PSA"):
        assert s[quantity].shape == (len(damping), len(PERIODS))
        assert_bits(s[quantity], expected[quantity], quantity)


def test_any_float_dtype_and_memory_order_is_taken_as_given():
    acc = ground_motion(7, 801, 0.01)
    reference = spectra.response(acc[::2].copy(), 0.02, PERIODS, 0.05).PSA
    strided = spectra.response(acc[::2], 0.02, PERIODS, 0.05).PSA
    assert_bits(strided, reference)
    single = acc[::2].astype(np.float32)
    assert_bits(spectra.response(single, 0.02, PERIODS, 0.05).PSA,
                spectra.response(single.astype(np.float64), 0.02, PERIODS, 0.05).PSA)


@pytest.mark.parametrize("acc, dt, periods, damping, message", [
    (np.zeros((10, 2)), 0.01, PERIODS, 0.05, "one-dimensional"),
    (np.array([]), 0.01, PERIODS, 0.05, "empty"),
    (np.array([0.0, np.nan, 1.0]), 0.01, PERIODS, 0.05, "index 1"),
    (np.array([0.0, np.inf]), 0.01, PERIODS, 0.05, "not a finite number"),
    (np.ones(10), 0.0, PERIODS, 0.05, "dt"),
    (np.ones(10), float("nan"), PERIODS, 0.05, "dt"),
    (np.ones(10), 5.0, PERIODS, 0.05, "dt"),
    (np.ones(10), 0.01, [0.5, -1.0], 0.05, "period"),
    (np.ones(10), 0.01, PERIODS, 1.0, "damping"),
    (np.array(["a", "b"]), 0.01, PERIODS, 0.05, "real numbers"),
])
def test_bad_arrays_are_refused_by_name(acc, dt, periods, damping, message):
    with pytest.raises(ValueError, match=message):
        spectra.response(acc, dt, periods, damping)


@pytest.mark.parametrize("file, options, error, message", [
    ("missing.AT2", {}, RecordError, "missing.AT2: no such file"),
    ("garbage.txt", {}, RecordError, "garbage.txt"),
    ("one_column.txt", {}, RecordError, "one_column.txt"),
    ("columns.csv", {"unit": "furlongs"}, ValueError, "furlongs"),
])
def test_record_files_refused_with_the_importers_message(record_files, file, options, error, message):
    folder = record_files["h1"].parent
    (folder / "garbage.txt").write_text("time acc\n0 1\n0.01 x\n")
    with pytest.raises(error, match=message):
        records.read(folder / file, **options)


def suite_words(record_files, names):
    return "suite=[" + " ".join(str(record_files[n]) for n in names) + "]"


TARGETS = {
    "ec8": (["target=ec8", "ag=2.5", "ground=C", "spectrum_type=1"], spectra.EC8(2.5, "C", 1)),
    "two_period": (["target=two_period", "SDS=0.8", "SD1=0.4", "TL=6"], spectra.TwoPeriod(0.8, 0.4, 6.0)),
}


@pytest.mark.parametrize("names, pairs, target, match, damping", [
    (["h1", "h2", "csv"], False, None, None, [0.05]),
    (["h1", "h2"], True, "ec8", (0.1, 2.0), [0.05, 0.02]),
    (["h1", "h2", "csv", "csv"], True, "two_period", (0.25, 4.0), [0.05]),
    (["csv", "h1", "h2"], False, "ec8", (0.02, 1.0), [0.03]),
])
def test_suite_equals_the_suite_runner(record_files, names, pairs, target, match, damping):
    command = [suite_words(record_files, names), f"periods={words(PERIODS)}", f"damping={words(damping)}"]
    if pairs:
        command.append("pairs=1")
    if target:
        command += TARGETS[target][0]
    if match:
        command.append(f"match={words(match)}")
    expected = runner_json("tarskel_batch", *command)

    suite = spectra.suite([records.read(record_files[n]) for n in names], periods=PERIODS, damping=damping, pairs=pairs,
                          target=TARGETS[target][1] if target else None, match=match, jobs=2)
    for i, e in enumerate(expected["records"]):
        assert suite.dt[i] == e["dt"]
        for measure in ("PGA", "PGV", "PGD", "Arias", "D5_95", "CAV"):
            assert_bits(getattr(suite, measure)[i], e[measure], measure)
        for quantity in ("SD", "SV", "PSV", "PSA"):
            assert_bits(getattr(suite, quantity)[i], e[quantity], quantity)
        if pairs:
            for quantity in ("RotD50", "RotD100"):
                assert_bits(getattr(suite, quantity)[i // 2], e[quantity], quantity)
        if match:
            assert_bits(suite.scale[i // (2 if pairs else 1)], e["scale"], "scale")
    for statistic in ("median", "logstd", "target") + (("scaled_median", "scaled_logstd") if match else ()):
        assert_bits(getattr(suite, statistic), expected[statistic], statistic)


def test_suite_target_as_points_equals_a_target_file(record_files, tmp_path):
    T = np.array([0.01, 0.2, 0.6, 3.0, 10.0])
    psa = np.array([3.0, 7.5, 7.5, 1.2, 0.15])
    (tmp_path / "target.txt").write_text("period PSA\n" + "\n".join(f"{t!r} {p!r}" for t, p in zip(T, psa)) + "\n")
    expected = runner_json("tarskel_batch", suite_words(record_files, ["h1", "csv"]), f"periods={words(PERIODS)}",
                           f"target={tmp_path / 'target.txt'}", "match=[0.1 2]")
    suite = spectra.suite([record_files["h1"], record_files["csv"]], periods=PERIODS, target=spectra.Points(T, psa),
                          match=(0.1, 2))
    assert_bits(suite.target, expected["target"])
    assert_bits(suite.scale, [r["scale"] for r in expected["records"]])
    assert_bits(suite.scaled_median, expected["scaled_median"])


def test_suite_results_do_not_depend_on_the_threads(record_files):
    given = [records.read(record_files[n]) for n in ("h1", "h2", "csv", "one")[:3]]
    one = spectra.suite(given, periods=PERIODS, pairs=False, jobs=1)
    many = spectra.suite(given, periods=PERIODS, pairs=False, jobs=3)
    for name in ("SD", "PSA", "PGV", "median", "logstd"):
        assert_bits(getattr(many, name), getattr(one, name))


@pytest.mark.parametrize("given, options, message", [
    ([(np.ones(10), 0.01)] * 3, {"pairs": True}, "two by two"),
    ([(np.ones(10), 0.01), (np.ones(10), 0.02)], {"pairs": True}, "share one time step"),
    ([(np.ones(10), 0.01)], {"match": (0.1, 1.0)}, "needs a target"),
    ([(np.ones(10), 0.01)], {"target": spectra.EC8(2.5, "C"), "match": (20.0, 30.0)}, "no period"),
    ([(np.ones(10), 0.01)], {"target": spectra.EC8(2.5, "Q"), "periods": PERIODS}, "ground"),
    ([(np.ones(10), 0.01), (np.ones((3, 3)), 0.01)], {}, "record 2"),
    ([], {}, "no record"),
    ([(np.ones(10), 0.01)], {"jobs": 0}, "jobs"),
])
def test_suite_refuses_bad_requests_before_computing(given, options, message):
    with pytest.raises(ValueError, match=message):
        spectra.suite(given, **options)


def test_suite_tables_as_data_frames(record_files):
    pd = pytest.importorskip("pandas")
    suite = spectra.suite([record_files["h1"], record_files["h2"]], periods=PERIODS, damping=[0.02, 0.05], pairs=True,
                          target=spectra.EC8(2.5, "B"), match=(0.1, 1.0))
    table = suite.to_frame()
    assert len(table) == 2 * 2 * len(PERIODS)
    row = table[(table.record == "station_h2.AT2") & (table.damping == 0.05) & (table.period == 1.0)].iloc[0]
    assert row.PSA == suite.PSA[1, 1, PERIODS.index(1.0)] and row.RotD50 == suite.RotD50[0, 1, PERIODS.index(1.0)]
    measures = suite.to_frame("records")
    assert list(measures.record) == suite.names and (measures.scale == suite.scale[0]).all()
    statistics = suite.to_frame("suite")
    assert isinstance(statistics, pd.DataFrame)
    assert (statistics.scaled_median.to_numpy() == suite.scaled_median.reshape(-1)).all()
