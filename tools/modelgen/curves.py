"""Static transfer curves measured from the references, and the engine's curve arithmetic.

Tube: a steady sine of amplitude just above 1; once the stage has settled, the output
is read against the input on the rising and on the falling half of every cycle and the
two branches are averaged, which keeps the memoryless transfer and cancels the small
loop that the coupling and cathode capacitors draw.

Transformer: its distortion comes from the flux, the integral of the signal, so output
against input is a loop rather than a curve. Its curve is the in-phase fundamental gain
of steady sines over a range of amplitudes (a describing function) at a low frequency
where the core works: curve(x) = x G(|x|).

Every curve is shifted through the origin and kept strictly rising.
"""
import numpy as np

import docs
from reference import RATE, make_stage

# measurement frequency per stage: the tube mid-band, the transformer where its core works
MEASURE_HZ = {"tube_R": 201.3, "trans_A": 80.0, "trans_B": 80.0}
MEASURE_AMP = 1.01


def table_x(size=docs.TABLE_SIZE):
    return -1.0 + 2.0 * np.arange(size) / (size - 1)


def measure_curves(stage_name, quick=False):
    spec = docs.STAGES[stage_name]
    gains = np.array(spec["curve_db"])
    pos = docs.gain_norm(stage_name, gains)
    measure = _measure_branches if stage_name == "tube_R" else _measure_describing
    return gains, pos, [_strictly_rising(c) for c in measure(stage_name, pos, quick)]


def _measure_branches(stage_name, pos, quick):
    """Memoryless stage (the triode): output read against the input on both half cycles."""
    f0 = MEASURE_HZ[stage_name]
    settle = 0.08 if quick else 0.4
    cycles = 3 if quick else 8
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


def _measure_describing(stage_name, pos, quick):
    """Stage whose distortion lives in its memory (the core's flux): the curve is the
    in-phase fundamental gain of a steady sine at each amplitude, curve(x) = x G(|x|),
    odd because the core is."""
    f0 = MEASURE_HZ[stage_name]
    amps = np.logspace(-2.5, np.log10(MEASURE_AMP), 12 if quick else 40)
    settle = 0.05 if quick else 0.2
    cycles = 2 if quick else 4
    period = int(round(RATE / f0))
    n = int(settle * RATE) + cycles * period
    t = np.arange(n) / RATE
    carrier = np.cos(2 * np.pi * f0 * t)    # flux starts at its steady state: no offset to settle
    pp, aa = np.meshgrid(pos, amps, indexing="ij")
    x = aa.reshape(-1, 1) * carrier[None, :]
    y = make_stage(stage_name).run(x, pp.reshape(-1))
    tail = slice(n - cycles * period, n)
    gain = 2.0 * np.mean(y[:, tail] * carrier[None, tail], axis=1) / aa.reshape(-1)
    gain = gain.reshape(len(pos), len(amps))
    grid = table_x()
    out = []
    for i in range(len(pos)):
        g = np.interp(np.log(np.maximum(np.abs(grid), amps[0])), np.log(amps), _falling_gain(amps, gain[i]))
        out.append(grid * g)
    return out


GAIN_ANCHOR = 0.12589   # the level of the engine's small-signal gain table
COMPRESSION_POWERS = (1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0, 24.0, 32.0)


def _falling_gain(amps, gain):
    """The measured gain first falls (the loop's loss), rises where the permeability grows with the
    flux, and falls again where the core saturates. Read as a static curve x G(|x|), the rise works
    against the falls: where they meet, the curve's harmonics cancel, and a curve distorts less
    than the one below it where the reference's distortion grows steadily. So the curve keeps the
    size of every change of the gain (its total variation, counted from the level of the
    small-signal gain table) but lets each one lower it, and then follows that falling gain as
    g0 - sum b_j |x|^n_j with every b_j >= 0: each term compresses, their harmonics add in the same
    sense and grow with the level, and since a higher position reads the same core at a higher
    level, the curves' distortion grows with position as the reference's does. The value at the
    gain table's level is kept, so the engine's "transGainNorm" stays as it was."""
    from scipy.optimize import nnls
    step = np.abs(np.diff(gain))
    anchor = int(np.argmin(np.abs(amps - GAIN_ANCHOR)))
    falling = np.empty_like(gain)
    falling[anchor] = gain[anchor]
    falling[anchor + 1:] = falling[anchor] - np.cumsum(step[anchor:])
    falling[:anchor] = falling[anchor] + np.cumsum(step[:anchor][::-1])[::-1]
    basis = np.stack([amps ** n for n in COMPRESSION_POWERS], axis=1)
    top = falling[0]
    dev = top - falling
    w = 1.0 / np.maximum(dev, 1e-6)      # relative error: the quiet end counts as much as saturation
    coef, _ = nnls(basis * w[:, None], dev * w)
    fitted = lambda a: top - np.stack([a ** n for n in COMPRESSION_POWERS], axis=-1) @ coef   # noqa: E731
    shift = np.interp(GAIN_ANCHOR, amps, gain) - fitted(np.array([GAIN_ANCHOR]))[0]
    return fitted(amps) + shift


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
