"""Independent references of the verification cases: closed forms, a code's table and a
brute-force computation. Nothing here calls the programs; everything here is derived from the
textbook formulas cited beside each function.
"""
import math

import numpy as np

G = 9.80665  # standard gravity, m/s^2, the unit g of the record files


def free_vibration(t, omega, zeta, u0):
    """Displacement of a viscously damped oscillator released from u0 at rest (zeta < 1)."""
    wd = omega * math.sqrt(1 - zeta**2)
    return u0 * np.exp(-zeta * omega * t) * (np.cos(wd * t) + zeta / math.sqrt(1 - zeta**2) * np.sin(wd * t))


def step_response(t, omega, zeta, static):
    """Displacement of an oscillator at rest under a force applied suddenly at t = 0 whose
    static displacement is `static`."""
    return static - free_vibration(t, omega, zeta, static)


def steady_state_amplitude(omega, zeta, forcing, static):
    """Amplitude of the steady-state displacement under static*k*sin(forcing*t) (Chopra eq. 3.2.10)."""
    r = forcing / omega
    return static / math.sqrt((1 - r**2) ** 2 + (2 * zeta * r) ** 2)


def harmonic_response(t, omega, zeta, forcing, static):
    """Displacement of an oscillator from rest under static*k*sin(forcing*t): the steady state
    plus the free vibration that makes the start at rest (Chopra eqs. 3.2.3 to 3.2.6)."""
    r = forcing / omega
    wd = omega * math.sqrt(1 - zeta**2)
    den = (1 - r**2) ** 2 + (2 * zeta * r) ** 2
    C = static * (1 - r**2) / den
    D = static * (-2 * zeta * r) / den
    A = -D
    B = (-forcing * C + zeta * omega * A) / wd
    transient = np.exp(-zeta * omega * t) * (A * np.cos(wd * t) + B * np.sin(wd * t))
    return transient + C * np.sin(forcing * t) + D * np.cos(forcing * t)


def shear_building_frequencies(n, k, m):
    """Natural circular frequencies of n equal storeys (mass m, storey stiffness k) fixed at the
    base: omega_j = 2 sqrt(k/m) sin((2j-1) pi / (2(2n+1)))."""
    j = np.arange(1, n + 1)
    return 2 * math.sqrt(k / m) * np.sin((2 * j - 1) * math.pi / (2 * (2 * n + 1)))


def den_hartog(mu):
    """Den Hartog's optimum damper for an undamped structure under a harmonic force: frequency
    ratio, damping ratio, and the height of the two equal peaks of the displacement over the
    static displacement."""
    return 1 / (1 + mu), math.sqrt(3 * mu / (8 * (1 + mu) ** 3)), math.sqrt(1 + 2 / mu)


def single_storey_lqr(m, c, k, q_u, q_v, r):
    """Stabilising solution X of A'X + XA - X B r^-1 B'X + diag(q_u, q_v) = 0 and gain
    G = r^-1 B'X for the state (u, u') of m u'' + c u' + k u = f, solved by hand: with
    a = -k/m, d = -c/m, b = 1/m, the (1,1) entry gives x12 = (r/b^2)(a + sqrt(a^2 + b^2 q_u/r)),
    the (2,2) entry x22 = (r/b^2)(d + sqrt(d^2 + b^2 (2 x12 + q_v)/r)), the (1,2) entry
    x11 = (b^2/r) x12 x22 - a x22 - d x12 (the positive roots give the stabilising solution)."""
    a, d, b = -k / m, -c / m, 1 / m
    x12 = r / b**2 * (a + math.sqrt(a**2 + b**2 * q_u / r))
    x22 = r / b**2 * (d + math.sqrt(d**2 + b**2 * (2 * x12 + q_v) / r))
    x11 = b**2 / r * x12 * x22 - a * x22 - d * x12
    X = np.array([[x11, x12], [x12, x22]])
    return X, b / r * np.array([[x12, x22]])


def oscillator_peaks(acceleration, dt, periods, zeta):
    """Peak displacement |u| of u'' + 2 zeta w u' + w^2 u = -a(t) from rest, for each column of
    `acceleration` (samples x motions), at every period: the recurrence that is exact for a
    load varying linearly between samples (Chopra, Dynamics of Structures, Table 5.2.1), over
    the record, one step back to zero and a free vibration of at least half a damped period of
    the longest period (a damped free vibration's later excursions are smaller, so a longer
    tail leaves the peak as it is). Returns an array periods x motions."""
    a = np.atleast_2d(np.asarray(acceleration, dtype=float).T).T
    w = 2 * math.pi / np.asarray(periods, dtype=float)[:, None]
    s = math.sqrt(1 - zeta**2)
    wd = w * s
    k = w * w
    e = np.exp(-zeta * w * dt)
    sn, cs = np.sin(wd * dt), np.cos(wd * dt)
    A = e * (zeta / s * sn + cs)
    B = e * sn / wd
    C = (2 * zeta / (w * dt) + e * (((1 - 2 * zeta**2) / (wd * dt) - zeta / s) * sn - (1 + 2 * zeta / (w * dt)) * cs)) / k
    D = (1 - 2 * zeta / (w * dt) + e * ((2 * zeta**2 - 1) / (wd * dt) * sn + 2 * zeta / (w * dt) * cs)) / k
    Ap = -e * w / s * sn
    Bp = e * (cs - zeta / s * sn)
    Cp = (-1 / dt + e * ((w / s + zeta / (dt * s)) * sn + cs / dt)) / k
    Dp = (1 - e * (zeta / s * sn + cs)) / (k * dt)
    tail = int(math.ceil(max(periods) / (2 * s) / dt)) + 2
    p = -np.vstack([a, np.zeros((tail, a.shape[1]))])
    u = np.zeros((len(periods), a.shape[1]))
    v = np.zeros_like(u)
    peak = np.zeros_like(u)
    for n in range(p.shape[0] - 1):
        u, v = A * u + B * v + C * p[n] + D * p[n + 1], Ap * u + Bp * v + Cp * p[n] + Dp * p[n + 1]
        np.maximum(peak, np.abs(u), out=peak)
    return peak


def rotd_brute_force(a1, a2, dt, periods, zeta):
    """RotD50 and RotD100 of pseudo-acceleration by brute force: the pair's ground motion is
    turned to each angle 0, 1, ..., 179 degrees, each turned record is run through the
    oscillator on its own, and the median and the largest of the 180 peaks are taken
    (Boore 2010). Returns RotD50 and RotD100 over the periods and the 180 peaks at each period
    (periods x angles), in m/s^2."""
    theta = np.radians(np.arange(180))
    turned = np.outer(a1, np.cos(theta)) + np.outer(a2, np.sin(theta))
    peaks = oscillator_peaks(turned, dt, periods, zeta)
    w2 = (2 * math.pi / np.asarray(periods)) ** 2
    psa = peaks * w2[:, None]
    return np.median(psa, axis=1), psa.max(axis=1), psa


# The elastic horizontal spectrum of the European seismic code (EN 1998-1, 3.2.2.2, Tables 3.2
# and 3.3): S, TB, TC, TD for each ground type and spectrum type.
EC8_TABLE = {
    1: {"A": (1.0, 0.15, 0.4, 2.0), "B": (1.2, 0.15, 0.5, 2.0), "C": (1.15, 0.20, 0.6, 2.0),
        "D": (1.35, 0.20, 0.8, 2.0), "E": (1.4, 0.15, 0.5, 2.0)},
    2: {"A": (1.0, 0.05, 0.25, 1.2), "B": (1.35, 0.05, 0.25, 1.2), "C": (1.5, 0.10, 0.25, 1.2),
        "D": (1.8, 0.10, 0.30, 1.2), "E": (1.6, 0.05, 0.25, 1.2)},
}


def ec8_spectrum(T, ag, ground, spectrum_type, zeta):
    """Se(T) of EN 1998-1 eqs. (3.2) to (3.5), eta = sqrt(10/(5 + 100 zeta)) >= 0.55."""
    S, TB, TC, TD = EC8_TABLE[spectrum_type][ground]
    eta = max(math.sqrt(10 / (5 + 100 * zeta)), 0.55)
    T = np.asarray(T, dtype=float)
    return np.where(T <= TB, ag * S * (1 + T / TB * (2.5 * eta - 1)),
           np.where(T <= TC, ag * S * 2.5 * eta,
           np.where(T <= TD, ag * S * 2.5 * eta * TC / T, ag * S * 2.5 * eta * TC * TD / T**2)))
