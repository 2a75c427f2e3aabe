"""Verification cases of the building model: zelk_batch against closed forms."""
import math

import numpy as np

import reference as ref
from report import Case, Check, number
from runners import figure_by_title

# The program takes 6.28 for 2*pi where it turns frequencies into periods and back: its harmonic
# load is pmax*sin((6.28/Tf)*t + phase), and it reports a mode's period as 6.28/omega_d.
CIRCLE = 6.28

DISPLACEMENT = "Time history of the max. nodal relative displacement"
PERIODS = "Modal damping ratio without feedback"
DAMPER = "Time history of the nodal and damper displacements"


def single_storey(m, omega, zeta):
    """The parameters of a one-storey building of mass m, circular frequency omega and damping
    ratio zeta, analysed in time only (no iteration of the stiffness, no dampers, no control)."""
    return dict(ndof=1, prop=1, conmass=m, constiff=m * omega**2, condamp=2 * zeta * m * omega, tmdamp=0,
                control=0, it=0, typ1=1, typ2=1, nummode=1, quake=0, periodic=0, freevib=0)


def history(figures, title):
    f = figure_by_title(figures, title)
    return np.array(f["series"][0]["x"]), np.array(f["series"][0]["y"])


def steady_amplitude(t, u, forcing, periods=10):
    """Amplitude of the component of u at the forcing frequency over the last whole periods,
    by least squares on sin and cos."""
    keep = t >= t[-1] - periods * 2 * math.pi / forcing
    basis = np.column_stack([np.sin(forcing * t[keep]), np.cos(forcing * t[keep])])
    coefficients = np.linalg.lstsq(basis, u[keep], rcond=None)[0]
    return math.hypot(*coefficients)


def oscillator(ctx):
    case = Case("oscillator", "A single-storey oscillator: free vibration, harmonic load and step")
    m, T, zeta = 1000.0, 0.5, 0.05
    omega = 2 * math.pi / T
    k = m * omega**2
    dt, steps = 0.005, 4000
    base = dict(single_storey(m, omega, zeta), dtime=dt, numsteps=steps)
    fig, axes = ctx.figure(ncols=3, width=13)

    # Free vibration from a unit displacement of the storey at rest, both formulations.
    for modal, name in ((1, "modal"), (0, "full state")):
        t, u = history(ctx.runners.zelk(**dict(base, freevib=1, modal=modal)), DISPLACEMENT)
        expected = ref.free_vibration(t, omega, zeta, 1.0)
        case.checks.append(Check(f"free vibration ({name} formulation): largest |u − u_exact| over the history",
                                 "m", 0.0, float(np.max(np.abs(u - expected))), 1e-10, absolute=True))
        if modal:
            axes[0].plot(t, u, label="program")
            axes[0].plot(t, expected, ":", color="k", label="closed form")

    # A force applied suddenly and held: the harmonic load at a period far beyond the run
    # (1e12 s) with a phase of a quarter turn is constant to sixteen digits from t = 0 on.
    P = 1000.0
    step = dict(base, periodic=1, numfreq=1, Tf=1e12, pmax=P, phase=math.pi / 2, lddistr=3, nod_con=1)
    t, u = history(ctx.runners.zelk(**step), DISPLACEMENT)
    static = P / k
    expected = ref.step_response(t, omega, zeta, static)
    case.checks.append(Check("step: largest |u − u_exact| over the history, over the static displacement", "",
                             0.0, float(np.max(np.abs(u - expected)) / static), 1e-9, absolute=True))
    case.checks.append(Check("step: peak displacement (closed form 1 + exp(−ζπ/√(1−ζ²)) times static)", "m",
                             static * (1 + math.exp(-zeta * math.pi / math.sqrt(1 - zeta**2))),
                             float(np.max(u)), 1e-4))
    axes[1].plot(t, u / static, label="program")
    axes[1].plot(t, expected / static, ":", color="k", label="closed form")

    # A harmonic force at 0.8 times the natural frequency, from rest.
    ratio = 0.8
    forcing = ratio * omega
    Tf = CIRCLE / forcing
    t, u = history(ctx.runners.zelk(**dict(base, periodic=1, numfreq=1, Tf=Tf, pmax=P, phase=0, lddistr=3,
                                           nod_con=1)), DISPLACEMENT)
    amplitude = ref.steady_state_amplitude(omega, zeta, forcing, static)
    case.checks.append(Check(f"harmonic at Ω/ω = {ratio:g}: steady-state amplitude", "m", amplitude,
                             steady_amplitude(t, u, forcing), 2e-4))
    # The load is held over each step from the value at its start: a sine so held acts as the
    # sine half a step later, which is what the closed form is compared with.
    expected = ref.harmonic_response(t - dt / 2, omega, zeta, forcing, static)
    case.checks.append(Check("harmonic: largest |u − u_exact(t − Δt/2)| over the history, over the amplitude", "",
                             0.0, float(np.max(np.abs(u - expected)) / amplitude), 2e-3, absolute=True))
    axes[2].plot(t, u / static, label="program")
    axes[2].plot(t, ref.harmonic_response(t, omega, zeta, forcing, static) / static, ":", color="k",
                 label="closed form")
    for ax, title in zip(axes, ("free vibration, u(0) = 1 m", "step force", f"harmonic force, Ω/ω = {ratio:g}")):
        ax.set(xlabel="time (s)", title=title, xlim=(0, 4))
        ax.legend(fontsize=8)
    axes[0].set_ylabel("u (m)")
    axes[1].set_ylabel("u / static displacement")
    axes[2].set_ylabel("u / static displacement")
    ctx.save(fig, case)
    case.facts.update(m=number(m), k=number(k), c=number(2 * zeta * m * omega), T=number(T), zeta=number(zeta),
                      dt=number(dt), steps=str(steps), Tf=number(Tf, 10), P=number(P))
    return case


def frequencies(ctx):
    case = Case("frequencies", "Natural frequencies of a uniform shear building")
    m, k = 1000.0, 3.4e6
    fig, ax = ctx.figure()
    for n, modes in ((10, 10), (200, 12)):
        figures = ctx.runners.zelk(ndof=n, prop=1, conmass=m, constiff=k, condamp=0, tmdamp=0, control=0, it=0,
                                   typ1=1, typ2=0, modal=1, nummode=modes)
        periods = np.array(figure_by_title(figures, PERIODS)["series"][0]["x"])
        omega = np.sort(CIRCLE / periods)
        exact = ref.shear_building_frequencies(n, k, m)[:modes]
        rel = np.abs(omega - exact) / exact
        j = int(np.argmax(rel))
        case.checks.append(Check(f"{n} storeys, {modes} modes: largest difference (mode {j + 1})", "rad/s",
                                 exact[j], omega[j], 1e-10))
        case.checks.append(Check(f"{n} storeys: first mode", "rad/s", exact[0], omega[0], 1e-10))
        ax.plot(np.arange(1, modes + 1), omega, "o", mfc="none", ms=8, label=f"program, {n} storeys")
        ax.plot(np.arange(1, modes + 1), exact, "x", color="k", label=f"closed form, {n} storeys" if n == 10 else None)
    ax.set(xlabel="mode j", ylabel="ω_j (rad/s)", title="uniform shear building: natural frequencies")
    ax.legend()
    ctx.save(fig, case)
    case.facts.update(m=number(m), k=number(k))
    return case


def tuned_mass_damper(ctx):
    case = Case("tmd", "A tuned mass damper at Den Hartog's optimum")
    m, T, mu = 1000.0, 1.0, 0.05
    omega = 2 * math.pi / T
    k = m * omega**2
    f_opt, zeta_opt, peak = ref.den_hartog(mu)
    md = mu * m
    wd = f_opt * omega
    dt, steps = 0.02, 3000
    P = 1000.0
    static = P / k
    building = dict(single_storey(m, omega, 0.0), tmdamp=1, numtmd=1, nodloc=1, md=md, kd=md * wd**2,
                    cd=2 * zeta_opt * md * wd, nummode=2, modal=0, periodic=1, numfreq=1, pmax=P, phase=0, lddistr=3,
                    nod_con=1, dtime=dt, numsteps=steps)

    def response(ratios):
        runs = [{"Tf": CIRCLE / (r * omega)} for r in ratios]
        amplitudes = []
        for r, line in zip(ratios, ctx.runners.zelk_study(runs, *[f"{k}={v}" for k, v in building.items()])):
            if line["status"] != "ok":
                raise RuntimeError(f"the run at Ω/ω = {r} was {line['status']}: {line.get('message')}")
            figures = {f["number"]: f for f in line["figures"]}
            t, u = history(figures, DAMPER)
            amplitudes.append(steady_amplitude(t, u, r * omega) / static)
        return np.array(amplitudes)

    coarse = np.linspace(0.8, 1.2, 41)
    H = response(coarse)
    # The closed-form response of an undamped structure with a damper (Den Hartog 1956, eq. 3.23).
    def exact(r):
        num = (f_opt**2 - r**2) ** 2 + (2 * zeta_opt * r * f_opt) ** 2
        den = ((f_opt**2 - r**2) * (1 - r**2) - mu * r**2 * f_opt**2) ** 2 + \
              (2 * zeta_opt * r * f_opt) ** 2 * (1 - r**2 - mu * r**2) ** 2
        return np.sqrt(num / den)
    rel = np.abs(H - exact(coarse)) / exact(coarse)
    j = int(np.argmax(rel))
    case.checks.append(Check(f"response over 41 frequencies: largest difference (Ω/ω = {coarse[j]:.2f})", "",
                             exact(coarse)[j], H[j], 2e-3))
    # Each peak found by runs 0.002 apart around the coarse one and a parabola through the top three.
    peaks = []
    for side in (coarse < 1, coarse > 1):
        centre = coarse[side][int(np.argmax(H[side]))]
        fine = centre + 0.002 * np.arange(-6, 7)
        Hf = response(fine)
        i = int(np.clip(np.argmax(Hf), 1, len(fine) - 2))
        a, b, c = np.polyfit(fine[i - 1:i + 2], Hf[i - 1:i + 2], 2)
        peaks.append((-b / (2 * a), c - b * b / (4 * a)))
    case.checks.append(Check("lower peak over the static displacement (fixed-point height √(1 + 2/μ))", "", peak,
                             peaks[0][1], 1e-2))
    case.checks.append(Check("upper peak over the static displacement (fixed-point height √(1 + 2/μ))", "", peak,
                             peaks[1][1], 1e-2))
    case.checks.append(Check("upper peak over the lower peak", "", 1.0, peaks[1][1] / peaks[0][1], 1e-2))
    fig, ax = ctx.figure()
    r = np.linspace(0.75, 1.25, 1000)
    ax.plot(r, exact(r), color="k", lw=1, label="closed form")
    ax.plot(coarse, H, "o", mfc="none", label="program: steady state of a run")
    ax.plot([p[0] for p in peaks], [p[1] for p in peaks], "v", color="C3", label="program: peaks")
    ax.axhline(peak, ls=":", color="C2", label="√(1 + 2/μ)")
    ax.set(xlabel="forcing over structure frequency Ω/ω", ylabel="storey amplitude / static displacement",
           title=f"damper at Den Hartog's optimum, μ = {mu:g}")
    ax.legend()
    ctx.save(fig, case)
    case.facts.update(m=number(m), T=number(T), mu=number(mu), f_opt=number(f_opt), zeta_opt=number(zeta_opt), md=number(md),
                      kd=number(md * wd**2), cd=number(2 * zeta_opt * md * wd), dt=number(dt), steps=str(steps),
                      lower=number(peaks[0][0], 4), upper=number(peaks[1][0], 4))
    return case


CASES = [oscillator, frequencies, tuned_mass_damper]
