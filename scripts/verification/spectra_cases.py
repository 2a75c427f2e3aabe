"""Verification cases of the spectra: tarskel_batch against textbook values, published
spectra, a brute-force RotD and the European code's table."""
import csv
import os

import numpy as np

import reference as ref
from report import Case, Check, number
from runners import vector

INCH = 0.0254

# Peak deformations of oscillators under the El Centro 1940 N-S record (the record of
# elcentro_chopra.csv) as A. K. Chopra, Dynamics of Structures, Figure 6.4.1 gives them, to
# three figures: (period s, damping, D in inches).
ELCENTRO_TEXTBOOK = [(0.5, 0.02, 2.67), (1.0, 0.02, 5.97), (2.0, 0.02, 7.47), (2.0, 0.0, 9.91), (2.0, 0.05, 5.37)]


def elcentro(ctx):
    case = Case("elcentro", "El Centro 1940 N-S: elastic spectra against the textbook")
    record = ctx.fixture("elcentro_chopra.csv")
    periods = sorted({T for T, _, _ in ELCENTRO_TEXTBOOK})
    dampings = sorted({z for _, z, _ in ELCENTRO_TEXTBOOK})
    out = ctx.runners.suite([record], periods=vector(periods), damping=vector(dampings))
    sd = out["records"][0]["SD"]
    for T, z, d_in in ELCENTRO_TEXTBOOK:
        got = sd[dampings.index(z)][periods.index(T)]
        # Three printed figures (the last one's half unit is at most 0.2 % of these values), and
        # the textbook's peaks are read at the record's samples while the program's are those of
        # the continuous response: a crest between samples lies above the larger sample around
        # it by at most 1 - cos(ωΔt/2) ≈ (ωΔt)²/8 of the peak.
        w_dt = 2 * np.pi / T * float(out["records"][0]["dt"])
        case.checks.append(Check(f"D at T = {T:g} s, ζ = {z:.0%}", "in", d_in, got / INCH, 5e-3 + w_dt ** 2 / 8))
    # The whole spectra for the figure.
    grid = np.geomspace(0.05, 5, 120)
    full = ctx.runners.suite([record], periods=vector(grid), damping=vector(dampings))
    fig, ax = ctx.figure()
    for i, z in enumerate(dampings):
        ax.plot(grid, np.array(full["records"][0]["SD"][i]) / INCH, label=f"program, ζ = {z:.0%}")
        pts = [(T, d) for T, zz, d in ELCENTRO_TEXTBOOK if zz == z]
        ax.plot([p[0] for p in pts], [p[1] for p in pts], "o", mfc="none", ms=9, color=f"C{i}",
                label=f"textbook, ζ = {z:.0%}")
    ax.set(xscale="log", xlabel="period T (s)", ylabel="peak deformation D (in)",
           title="El Centro 1940 N-S: deformation spectra")
    ax.legend()
    ctx.save(fig, case)
    case.facts["points"] = str(out["records"][0]["points"])
    case.facts["dt"] = number(out["records"][0]["dt"])
    return case


def read_published(path):
    rows = [line for line in open(path) if line.strip() and not line.startswith("#")]
    table = np.array([[float(x) for x in line.split(",")] for line in rows])
    return table  # damping, period, Sa (g), Sv (cm/s), Sd (cm), PSa (g), PSv (cm/s)


def rsn1044(ctx):
    case = Case("rsn1044", "RSN1044: elastic spectra against the published reference spectra")
    published = read_published(ctx.fixture("RSN1044_reference_spectra.csv"))
    dampings = sorted(set(published[:, 0]))
    periods = np.array(sorted(set(published[published[:, 1] > 0, 1])))
    out = ctx.runners.suite([ctx.fixture("RSN1044_DirRot2.AT2")], periods=vector(periods), damping=vector(dampings))
    r = out["records"][0]
    # The published pseudo-accelerations are the displacements times omega^2 over their own g:
    # taken from the tables themselves, so that PSA is compared in m/s^2.
    first = published[(published[:, 1] > 0)]
    g_published = float(np.median(first[:, 4] / 100 * (2 * np.pi / first[:, 1]) ** 2 / first[:, 5]))
    quantities = [("PSA", 5, "m/s²", g_published), ("SD", 4, "m", 0.01), ("SV", 3, "m/s", 0.01)]
    long = periods >= 0.5
    fig, axes = ctx.figure(ncols=2, width=11)
    differences = []
    for i, z in enumerate(dampings):
        rows = published[(published[:, 0] == z) & (published[:, 1] > 0)]
        rows = rows[np.argsort(rows[:, 1])]
        for name, column, unit, factor in quantities:
            program = np.array(r[name][i])
            expected = rows[:, column] * factor
            rel = (program - expected) / np.abs(expected)
            differences.append(np.abs(rel))
            j = int(np.flatnonzero(long)[np.argmax(np.abs(rel[long]))])
            case.checks.append(Check(f"{name}, ζ = {z:.0%}: largest difference from 0.5 s on (at {periods[j]:g} s)",
                                     unit, expected[j], program[j], 1e-2))
            m = int(np.argsort(np.abs(rel))[len(rel) // 2])
            case.checks.append(Check(f"{name}, ζ = {z:.0%}: median difference over all {len(periods)} periods "
                                     f"(at {periods[m]:g} s)", unit, expected[m], program[m], 5e-3))
            if name == "PSA":
                axes[1].plot(periods, 100 * rel, color=f"C{i}", label=f"PSA, ζ = {z:.0%}")
            if name == "SV":
                axes[1].plot(periods, 100 * rel, ":", color=f"C{i}", label=f"SV, ζ = {z:.0%}")
        axes[0].plot(periods, np.array(r["PSA"][i]), color=f"C{i}", label=f"program, ζ = {z:.0%}")
        axes[0].plot(rows[:, 1], rows[:, 5] * g_published, "o", ms=3.5, mfc="none", color=f"C{i}",
                     label=f"published, ζ = {z:.0%}")
    axes[0].set(xlabel="period T (s)", ylabel="PSA (m/s²)", title="RSN1044: pseudo-acceleration spectra")
    axes[1].set(xlabel="period T (s)", ylabel="program − published (% of published)", title="relative difference")
    axes[1].axvline(0.5, color="k", lw=0.8)
    axes[0].legend(fontsize=8)
    axes[1].legend(fontsize=8)
    ctx.save(fig, case)
    everything = np.concatenate(differences)
    case.facts["g_published"] = f"{g_published:.4f}"
    case.facts["periods"] = str(len(periods))
    case.facts["largest_short"] = f"{100 * everything.max():.1f} %"
    case.facts["dt"] = number(r["dt"])
    return case


def rotd(ctx):
    case = Case("rotd", "RotD50 and RotD100 against brute force")
    files = [ctx.fixture("sct190985_ns.csv"), ctx.fixture("sct190985_ew.csv")]
    periods = [0.2, 0.5, 1.0, 2.0, 3.0, 5.0]
    zeta = 0.05
    out = ctx.runners.suite(files, pairs=1, periods=vector(periods), damping=zeta)
    r = out["records"][0]
    a = [ref.G * np.loadtxt(f, delimiter=",", skiprows=1)[:, 1] for f in files]
    dt = r["dt"]
    rotd50, rotd100, turned_peaks = ref.rotd_brute_force(a[0], a[1], dt, periods, zeta)
    for j, T in enumerate(periods):
        case.checks.append(Check(f"RotD50 at T = {T:g} s", "m/s²", rotd50[j], r["RotD50"][0][j], 1e-9))
        case.checks.append(Check(f"RotD100 at T = {T:g} s", "m/s²", rotd100[j], r["RotD100"][0][j], 1e-9))
    # The figure: the peaks over the angle at one period, with the program's two values.
    T = 2.0
    j = periods.index(T)
    fig, ax = ctx.figure()
    ax.plot(np.arange(180), turned_peaks[j], label="brute force: peak PSA of the turned record")
    ax.axhline(r["RotD50"][0][j], color="C1", ls="--", label="program: RotD50")
    ax.axhline(r["RotD100"][0][j], color="C2", ls=":", label="program: RotD100")
    ax.set(xlabel="angle θ (degrees)", ylabel="PSA (m/s²)",
           title=f"SCT 1985, T = {T:g} s, ζ = {zeta:.0%}: peak over the angle of the pair")
    ax.legend()
    ctx.save(fig, case)
    case.facts["samples"] = str(r["points"])
    return case


EC8_PERIODS = [0.01, 0.03, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.8, 1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0]


def ec8(ctx):
    case = Case("ec8", "The European elastic spectrum against the code's table")
    ag = 3.0
    dampings = [0.05, 0.02]
    record = ctx.fixture("elcentro_chopra.csv")
    fig, axes = ctx.figure(ncols=2, width=11)
    for spectrum_type in (1, 2):
        for g_i, ground in enumerate("ABCDE"):
            out = ctx.runners.suite([record], periods=vector(EC8_PERIODS), damping=vector(dampings), target="ec8",
                                    ag=ag, ground=ground, spectrum_type=spectrum_type)
            for i, z in enumerate(dampings):
                program = np.array(out["target"][i])
                expected = ref.ec8_spectrum(EC8_PERIODS, ag, ground, spectrum_type, z)
                rel = np.abs(program - expected) / expected
                j = int(np.argmax(rel))
                case.checks.append(Check(f"type {spectrum_type}, ground {ground}, ζ = {z:.0%}: largest difference over "
                                         f"{len(EC8_PERIODS)} periods (at {EC8_PERIODS[j]:g} s)", "m/s²", expected[j],
                                         program[j], 1e-12))
            ax = axes[spectrum_type - 1]
            ax.plot(EC8_PERIODS, out["target"][0], color=f"C{g_i}", label=f"program, ground {ground}")
            fine = np.linspace(0.01, 4.0, 400)
            ax.plot(fine, ref.ec8_spectrum(fine, ag, ground, spectrum_type, 0.05), ":", color=f"C{g_i}", lw=1)
        axes[spectrum_type - 1].set(xlabel="period T (s)", ylabel="Se (m/s²)",
                                    title=f"type {spectrum_type}, ag = {ag:g} m/s², ζ = 5 % (dotted: the code)")
        axes[spectrum_type - 1].legend(fontsize=8)
    ctx.save(fig, case)
    case.facts["ag"] = f"{ag:g}"
    return case


CASES = [elcentro, rsn1044, rotd, ec8]
