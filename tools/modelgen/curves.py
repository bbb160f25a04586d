"""Static transfer curves measured from the references, and the engine's curve arithmetic.

Tube: a steady sine of amplitude just above 1; once the stage has settled, the output
is read against the input on the rising and on the falling half of every cycle and the
two branches are averaged, which keeps the memoryless transfer and cancels the small
loop that the coupling and cathode capacitors draw.

Transformer: its distortion comes from the flux, the integral of the signal, so output
against input is a loop rather than a curve, and the distortion falls steeply with frequency.
Its curve, curve(x) = x G(|x|), distorts as the core does in the middle of the band, and its
small-signal gain is the core's at a low frequency where the core works.

Every curve is shifted through the origin and kept strictly rising.
"""
import numpy as np

import docs
from reference import RATE, make_stage

# measurement frequency per stage: the tube mid-band, the transformer's small-signal gain where its core works
MEASURE_HZ = {"tube_R": 201.3, "trans_A": 80.0, "trans_B": 80.0}
MEASURE_AMP = 1.01


def table_x(size=docs.TABLE_SIZE):
    return -1.0 + 2.0 * np.arange(size) / (size - 1)


def measure_curves(stage_name):
    spec = docs.STAGES[stage_name]
    gains = np.array(spec["curve_db"])
    pos = docs.gain_norm(stage_name, gains)
    measure = _measure_branches if stage_name == "tube_R" else _match_core
    return gains, pos, [_strictly_rising(c) for c in measure(stage_name, pos)]


def _measure_branches(stage_name, pos):
    """Memoryless stage (the triode): output read against the input on both half cycles."""
    f0 = MEASURE_HZ[stage_name]
    settle, cycles = 0.4, 8
    n = int((settle + cycles / f0) * RATE)
    t = np.arange(n) / RATE
    x = MEASURE_AMP * np.sin(2 * np.pi * f0 * t)
    y = make_stage(stage_name).run(np.tile(x, (len(pos), 1)), pos)
    start = int(settle * RATE)
    phase = np.mod(2 * np.pi * f0 * t[start:], 2 * np.pi)
    rising = (phase < 0.5 * np.pi) | (phase >= 1.5 * np.pi)
    xs = x[start:]
    grid = table_x()
    out = []
    for i in range(len(pos)):
        ys = y[i, start:]
        branches = []
        for mask in (rising, ~rising):
            order = np.argsort(xs[mask], kind="stable")
            branches.append(np.interp(grid, xs[mask][order], ys[mask][order]))
        c = 0.5 * (branches[0] + branches[1])
        out.append(c - np.interp(0.0, grid, c))
    return out


def _match_core(stage_name, pos):
    """Stage whose distortion lives in its memory (the core's flux): output against input is a loop,
    and its distortion falls steeply with frequency (at full scale and the top of the knob about
    -3 dB at 20 Hz, -73 dB at 1 kHz). A memoryless curve distorts alike at every frequency, so it
    cannot follow both ends; one that distorted as the core does in its lows would add up to 60 dB
    of distortion to the middle of the band that the core leaves clean. So the curve distorts as
    the core does at MATCH_HZ, the report's highest transformer frequency (where the core distorts
    least): curve(x) = x G(|x|), odd because the core is, with G fitted to the core's total
    harmonic distortion there (_fit_compression). Its small-signal gain is the core's in-phase
    fundamental gain of a settled MEASURE_HZ sine at the level of the engine's gain table, as
    before, so "transGainNorm" stays as it was."""
    anchor = _anchor_gains(stage_name, pos)
    target = _core_distortion(stage_name, pos)
    amps = 10.0 ** (MATCH_LEVELS_DB / 20.0)
    grid = table_x()
    out = []
    for i in range(len(pos)):
        b = _fit_compression(target[i], amps)
        g0 = anchor[i] / _compression(b, np.array([GAIN_ANCHOR]))[0]
        out.append(grid * g0 * _compression(b, np.abs(grid)))
    return out


GAIN_ANCHOR = 0.12589   # the level of the engine's small-signal gain table
MATCH_HZ = 1000.0
MATCH_LEVELS_DB = np.arange(-36.0, 1.5, 3.0)
# G(a) = 1 - sum b_j a^n_j with every b_j >= 0: each term compresses and their harmonics add in the
# same sense, so the distortion grows with the level (n = 1 is the core's own law below its knee:
# a third harmonic in proportion to the level).
COMPRESSION_POWERS = (1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0, 24.0, 32.0)
FIT_FLOOR_DB = -130.0   # below it the tables' single precision decides, not the fit
OVERSHOOT_DB = 2.0      # the fit may lie this far over the core; beyond it excess weighs ten times


def _anchor_gains(stage_name, pos):
    f0 = MEASURE_HZ[stage_name]
    settle, cycles = 0.2, 4
    period = int(round(RATE / f0))
    n = int(settle * RATE) + cycles * period
    carrier = np.cos(2 * np.pi * f0 * np.arange(n) / RATE)   # flux starts at its steady state
    y = make_stage(stage_name).run(GAIN_ANCHOR * np.tile(carrier, (len(pos), 1)), np.asarray(pos))
    tail = slice(n - cycles * period, n)
    return 2.0 * np.mean(y[:, tail] * carrier[None, tail], axis=1) / GAIN_ANCHOR


def _core_distortion(stage_name, pos):
    """The reference's total harmonic distortion (dB) at MATCH_HZ, [position, level], measured as
    the harmonic report measures it."""
    import harmonics
    pp, ll = np.meshgrid(np.asarray(pos, float), MATCH_LEVELS_DB, indexing="ij")
    f = np.full(pp.size, MATCH_HZ)
    y = make_stage(stage_name).run(harmonics.excitation(stage_name, f, ll.reshape(-1)), pp.reshape(-1))
    return harmonics.analyse(y, f)[0].reshape(pp.shape)


def _harmonic_basis(points=4096, harmonics=10):
    """Fourier cosine coefficients of cos(t) |cos(t)|^n, [power, harmonic]."""
    t = 2.0 * np.pi * np.arange(points) / points
    c = np.cos(t)
    return np.array([[2.0 * np.mean(c * np.abs(c) ** n * np.cos(k * t)) for k in range(harmonics + 1)]
                     for n in COMPRESSION_POWERS])


_BASIS = _harmonic_basis()


def _powers(a):
    """|x|^n_j of the amplitudes a, [amplitude, power]."""
    return np.asarray(a)[:, None] ** np.array(COMPRESSION_POWERS)[None, :]


def _compression(b, a):
    return 1.0 - _powers(a) @ b


def _curve_distortion(b, amps):
    """Total harmonic distortion (dB) of x (1 - sum b_j |x|^n_j) for cosines of the amplitudes."""
    h = (_powers(amps) * b[None, :]) @ _BASIS
    return 20.0 * np.log10(np.maximum(np.sqrt(np.sum(h[:, 2:] ** 2, axis=1)), 1e-30) / np.abs(1.0 - h[:, 1]))


def _fit_compression(target, amps):
    """b_j >= 0 (as logarithms) whose distortion follows target in dB, the levels where the core is
    audible (above -90 dB) counting most; lying over it counts ten times more than under it. Terms
    of either sign would follow the top of the knob more closely in total, but only by cancelling
    the third harmonic (7 to 21 dB under the core's there): the core's distortion is its third."""
    from scipy.optimize import least_squares
    use = target > FIT_FLOOR_DB
    weight = np.where(target > -90.0, 1.0, 0.3)[use]

    def residual(theta):
        d = (_curve_distortion(np.exp(theta), amps) - target)[use]
        return weight * np.where(d > OVERSHOOT_DB, OVERSHOOT_DB + 10.0 * (d - OVERSHOOT_DB), d)

    fits = [least_squares(residual, np.full(len(COMPRESSION_POWERS), start), max_nfev=4000)
            for start in (-12.0, -8.0, -4.0)]
    return np.exp(min(fits, key=lambda r: r.cost).x)


def _strictly_rising(c, min_slope=1e-3):
    """Keeps the measured curve but never lets its slope fall below min_slope."""
    step = min_slope * 2.0 / (len(c) - 1)
    d = np.maximum(np.diff(c), step)
    mid = len(c) // 2
    out = np.empty_like(c)
    out[mid] = c[mid]
    out[mid + 1:] = c[mid] + np.cumsum(d[mid:])
    out[:mid] = c[mid] - np.cumsum(d[:mid][::-1])[::-1]
    # re-centre on the origin (x = 0 lies between the two middle entries)
    return out - np.interp(0.0, table_x(len(c)), out)


def running_integral(curve):
    """Integral over the table coordinate (x + 1) / 2, trapezoids, starting at 0."""
    n = len(curve)
    f1 = np.zeros(n)
    f1[1:] = np.cumsum((curve[:-1] + curve[1:]) / (2.0 * (n - 1)))
    return f1


def rounded(a):
    return np.array([float(docs._num(v)) for v in a])


def curve_document(stage_name, gains, pos, curves):
    spec = docs.STAGES[stage_name]
    items = []
    for g, p, c in zip(gains, pos, curves):
        c = rounded(c)
        items.append({"gain_db": float(g), "gain_norm": float(p), "curve": c,
                      "curve_f1": running_integral(c)})
    return {"table_size": docs.TABLE_SIZE, "amp_min": -1.0, "amp_max": 1.0,
            "norm_factor": spec["norm_factor"], "gain_min_db": spec["gain_min_db"],
            "gain_max_db": spec["gain_max_db"], "curves": items}


# ---- the engine's lookups, in single precision, for level targets and checks ----
def curve_pair(g, pos):
    """The two neighbouring curves around a position and the blend between them, as the engine picks
    them: g holds each curve's "gain_norm" in single precision, in rising order."""
    f32 = np.float32
    n = len(g)
    for i in range(n - 1):
        if pos <= g[i + 1]:
            gap = g[i + 1] - g[i]
            return i, i + 1, (pos - g[i]) / gap if gap > 1e-6 else f32(0)
    return n - 1, n - 1, f32(0)


def curve_lookup(doc, x, pos):
    curves = doc["curves"]
    f32 = np.float32
    g = [f32(c["gain_norm"]) for c in curves]
    pos = f32(pos)
    lo, hi, frac = curve_pair(g, pos)
    size = doc["table_size"]
    p = (f32(x) + f32(1)) * f32(0.5) * f32(size - 1)
    p = min(max(p, f32(0)), f32(size - 1))
    i = int(p)
    f = p - f32(i)
    i1 = min(i + 1, size - 1)
    clo = np.asarray(curves[lo]["curve"], dtype=np.float32)
    chi = np.asarray(curves[hi]["curve"], dtype=np.float32)
    a = f * clo[i1] + (f32(1) - f) * clo[i]
    b = f * chi[i1] + (f32(1) - f) * chi[i]
    return float(a * (f32(1) - frac) + b * frac)


def curve_gain_table(doc):
    table = []
    for c in doc["curves"]:
        a = abs(curve_lookup(doc, 0.12589, c["gain_norm"]))
        b = abs(curve_lookup(doc, -0.12589, c["gain_norm"]))
        g = (a + b) * 0.5 / 0.12589
        table.append(1.0 / g if g > 1e-6 else 1.0)
    return table


def interpolate_curve_gain(doc, table, pos):
    g = [c["gain_norm"] for c in doc["curves"]]
    n = len(g)
    if n == 0 or not table:
        return 1.0
    if n == 1:
        return table[0]
    for i in range(n - 1):
        if pos <= g[i + 1]:
            gap = g[i + 1] - g[i]
            frac = (pos - g[i]) / gap if gap > 1e-6 else 0.0
            return (1 - frac) * table[i] + frac * table[i + 1]
    return table[n - 1]


def expansion_document():
    """The tube's expansion term over the table (v = x): 0.047 v - 0.014 v^2."""
    v = table_x()
    return {"table_size": docs.TABLE_SIZE, "amp_min": -1.0, "amp_max": 1.0,
            "norm_factor_R": docs.EXPANSION_NORM_R, "norm_factor_L": docs.EXPANSION_NORM_L,
            "diff_curve": 0.047 * v - 0.014 * v * v}
