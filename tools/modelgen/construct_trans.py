"""The transformer's recurrent models built from its reference rather than trained on waveforms.

The reference core is a loop: the flux B integrates what the winding passes on, d B / d t =
FLUX_RATE (s x - r H), and the output is x - r H / s, with s the tolerance's gain and H the field
that the core's hysteretic curve asks for that flux. An LSTM holds that loop in its own document
format, with the knob's gain in its gates:

- The tolerance's gain s spans 48 dB. A sigmoid's lower tail is exponential, sigma(z) ~ e^z, but the
  engine's sigmoid (1/2 + tanh(z/2)/2 in single precision) is relatively exact only above about
  z = -9.5, and the tail departs from e^z by e^z: so no gate spans more than half of it, 24 dB.
  A pre-unit P gates the sample by rise(p) = sigma(HALF p + GATE_LOW) ~ sqrt(s); three
  integrators (forget gates open) take P's output and the fed-back field, small enough for tanh to
  stay linear; I1's input gate is rise(p) too, so its cell is lambda B, while I2 and I3 have a
  fixed input gate and hold B / rise(p).
- The field is mu_i B + N(B): the linear part fed back from I2, and N from pairs of readout units
  of I1, h = sigma(+-gamma B + delta) tanh(tanh(eps B)), summed by a unit Z whose falling output
  gate divides by rise(p). Every readout term is proportional to B, so single precision keeps its
  relative accuracy from the quietest sine to full saturation (readouts that saturate at small B,
  such as tanh(K B) with large K, left a floor of rounding near -75 dB).
- The output takes I3 and a unit Z2 reading Z, both with the falling gate rise(p) / (s k), k the
  engine's "transGainNorm" factor, and two units for x (1 / k - 1). Single gates spanning the whole
  48 dB put the engine's figures on the held-out clips up to 20 % from the generator's.
- N is a static odd curve: hysteresis itself (a loop) is not formed. Below saturation the core's
  distortion is that of its loop (Rayleigh's law: the third harmonic grows with the flux, about a
  fifth of it as the fifth), and a static curve with the same magnitudes has N ~ -eta B |B|; so N
  is fitted to the magnitudes of the field's 1st, 3rd and 5th harmonics against the flux, measured
  on the reference's own steady sines (60 and 140 Hz, not the report's frequencies), and above
  saturation to the anhysteretic curve. It is a log-log spline, the difference of a compressive
  and an expansive part.

    /usr/bin/python3 tools/modelgen/modelgen.py --reuse-data --only trans_A_lstm

The delays of the units' chain (the sample reaches the flux a sample late, the fed-back N three
samples late, at 96 kHz) are far inside the core's corners.
"""
import hashlib
import json
import os
import time

import numpy as np
import torch

import construct_common as common
import docs
import harmonics
from reference import TRANS_GAIN_DB, TransformerStage, position_to_db

FREQS = (60.0, 140.0)
LEVELS_DB = tuple(np.arange(-36.0, 0.01, 3.0))
POSITIONS = tuple(round(0.1 * i, 1) for i in range(11))
KNOTS = np.linspace(np.log(1e-6), np.log(25.0), 29)
CURVE_STEPS = 6000
PHASES = 512                 # samples of a half period: harmonics to 5 exact
SINUSOIDAL_DB = -30.0        # flux cases whose third harmonic is below this count as sine-driven
SATURATED_B = (2.0, 20.0)    # where the anhysteretic curve is the target
ALPHA = (TRANS_GAIN_DB[1] - TRANS_GAIN_DB[0]) * np.log(10.0) / 20.0
OPEN, SHUT = 20.0, -20.0
HALF = ALPHA / 2             # each knob-driven gate spans half the tolerance's range, 24 dB
GATE_LOW = -9.2              # its lower end: the engine's sigmoid is relatively exact above about -9.5,
                             # and at the upper end (-6.4) sigma departs from e^z by 0.16 %
GATE_CONST = -7.0            # the fixed input gate of the integrators that carry B / sqrt(s)
FALLING_TOP = -4.4           # the falling gates' value at p = 0: at p = 1 (about -7.2) the engine's
                             # sigmoid, 1/2 + tanh(x/2)/2 in single precision, is within 4e-5 of it
LAMBDA = 3e-4                # cell per unit of flux: the cell input stays within 0.01
EPS_READ, EPS_SUM, EPS_LIN, EPS_IN = 5e-4, 5e-4, 1e-3, 1e-3
I1, I2, I3, Z, Z2, L1, L2, RL, P = range(9)
READ0 = 9
LOW_DELTA, KNEE_DELTA = -3.0, -6.0
LOW_SHARE = 7 / 12            # of the readout pairs, those below the knee
LOW_SPAN, KNEE_SPAN = (3e-5, 0.15), (0.3, 6.0)
DELTA_RANGE = (-9.0, -1.0)    # of the tuned readout pairs' sharpness
TUNED_READOUTS = (32,)        # sizes whose readout pairs are moved to the core's curve (tuned_readouts)


def _sig(x):
    return 0.5 + 0.5 * np.tanh(0.5 * x)


def _harmonics(z, f):
    seg = z[:, -harmonics.N_MEAS:]
    seg = seg - seg.mean(1, keepdims=True)
    sp = np.fft.rfft(seg, axis=1) * 2 / harmonics.N_MEAS
    bins = np.rint(f * harmonics.N_MEAS / harmonics.RATE).astype(int)
    return np.stack([np.abs(sp[np.arange(len(f)), bins * k]) for k in (1, 3, 5)], 1)


def flux_harmonics(stage, work):
    """The reference's flux amplitude and its field's 1st, 3rd and 5th harmonics, on the cases
    where the flux is still a sine (sorted by flux)."""
    f, a, p, _ = harmonics.grid(stage, FREQS, LEVELS_DB, POSITIONS)
    u, y = harmonics.reference(stage, f, a, p, work)
    core = TransformerStage(stage[-1])
    s = 10.0 ** (position_to_db(p, TRANS_GAIN_DB) / 20.0)[:, None]
    field = (u - y) * s / core.r
    flux = np.cumsum(core.kdt * y * s, axis=1)
    hb, hh = _harmonics(flux, f), _harmonics(field, f)
    sine = 20 * np.log10(hb[:, 1] / hb[:, 0]) < SINUSOIDAL_DB
    order = np.argsort(hb[sine, 0])
    return hb[sine, 0][order], hh[sine][order]


def anhysteretic(stage):
    """H of B on the anhysteretic curve (a table of B and H)."""
    core = TransformerStage(stage[-1])
    c = core.p
    h = np.linspace(0.0, 60.0, 300001)
    m = np.zeros_like(h)
    for _ in range(300):
        m = 0.5 * m + 0.5 * c.ms * core._langevin((h + c.alpha * m) / c.a)[0]
    return h + m, h


def _spline(b, th):
    """exp of the piecewise-linear spline of log b over KNOTS (torch; cubic below the first knot)."""
    kn = torch.tensor(KNOTS)
    lb = torch.log(torch.clamp(b, min=1e-12))
    idx = torch.clamp(torch.searchsorted(kn, lb) - 1, 0, len(KNOTS) - 2)
    slope = (th[idx + 1] - th[idx]) / (kn[idx + 1] - kn[idx])
    slope = torch.where(lb < kn[0], torch.full_like(slope, 3.0), slope)
    return torch.exp(th[idx] + slope * (lb - kn[idx]))


def _odd(b, th):
    """The expansive part minus the compressive one, odd in b (torch)."""
    return torch.sign(b) * (_spline(b.abs(), th[0]) - _spline(b.abs(), th[1]))


class CoreCurve:
    """N(B): the field beyond mu_i B."""

    def __init__(self, th, mu_i):
        self.th, self.mu_i = torch.tensor(np.asarray(th, float)), float(mu_i)

    def __call__(self, b):
        return _odd(torch.tensor(b), self.th).numpy()

    def envelope(self, b):
        ab = torch.tensor(np.abs(b))
        return (_spline(ab, self.th[0]) + _spline(ab, self.th[1])).numpy()


def fit_core_curve(stage, work, log):
    """The spline's knots fitted by Adam: log magnitudes of the field's harmonics against the
    flux (sine-driven cases), relative error to the anhysteretic curve above saturation. Kept in
    the work folder: the three sizes of a pattern share it."""
    key = "construct-trans-1 %s %s %s %s %d %d %g %s %d" % (stage, FREQS, LEVELS_DB, POSITIONS, CURVE_STEPS, PHASES,
                                                          SINUSOIDAL_DB, SATURATED_B, len(KNOTS))
    path = os.path.join(work, "construct_core_%s_%s.npz" % (stage, hashlib.sha256(key.encode()).hexdigest()[:12]))
    if os.path.exists(path):
        z = np.load(path)
        return CoreCurve(z["th"], float(z["mu_i"])), float(z["loss"])
    curve, loss = _fit_core_curve(stage, work, log)
    docs.save_array(path, th=curve.th.numpy(), mu_i=curve.mu_i, loss=loss)
    return curve, loss


def _fit_core_curve(stage, work, log):
    amp, hh = flux_harmonics(stage, work)
    mu_i = float(np.median((hh[:, 0] / amp)[amp < 1e-3]))
    bs, hs = anhysteretic(stage)
    han = lambda b: np.interp(b, bs, hs)                                   # noqa: E731
    bp = np.exp(np.linspace(np.log(SATURATED_B[0]), np.log(SATURATED_B[1]), 80))
    tp = torch.tensor(han(bp) - bp * mu_i)
    knots_b = np.exp(KNOTS)
    th0 = np.stack([np.log(np.maximum(han(knots_b) - knots_b * mu_i, 0) + 5e-4 * knots_b ** 2),
                    np.log(0.03 * knots_b ** 2 / (1 + knots_b / 0.3) ** 2)])
    th = torch.tensor(th0, requires_grad=True)
    phase = (torch.arange(PHASES, dtype=torch.float64) + 0.5) / PHASES * np.pi
    at, bpt = torch.tensor(amp), torch.tensor(bp)
    t1, t3, t5 = (torch.tensor(hh[:, i]) for i in range(3))
    opt = torch.optim.Adam([th], lr=0.02)
    for _ in range(CURVE_STEPS):
        v = _odd(at[:, None] * torch.cos(phase)[None, :], th)
        a1, a3, a5 = (2 * torch.mean(v * torch.cos(k * phase)[None, :], 1) for k in (1, 3, 5))
        h1 = at * mu_i + a1
        loss = (0.3 * torch.mean(torch.log(h1 / t1) ** 2) + torch.mean(torch.log(a3.abs() / t3) ** 2)
                + 0.2 * torch.mean(torch.log(a5.abs() / t5) ** 2)
                + torch.mean(((_odd(bpt, th) - tp) / (tp.abs() + 0.01)) ** 2)
                + 1e-3 * torch.sum(torch.diff(th, 2, dim=1) ** 2))
        opt.zero_grad()
        loss.backward()
        opt.step()
    log("construct %s core curve: 1/mu_i %.5f, %d sine cases, loss %.4f" % (stage, mu_i, len(amp), float(loss)))
    return CoreCurve(th.detach().numpy(), mu_i), float(loss)


def readouts(hidden):
    """(gamma, delta) of each readout pair: steps in |B| spread over the Rayleigh range and denser,
    sharper ones over the knee of saturation."""
    pairs = (hidden - READ0) // 2
    low = int(pairs * LOW_SHARE)
    bj = np.concatenate([np.geomspace(*LOW_SPAN, low), np.geomspace(*KNEE_SPAN, pairs - low)])
    dj = np.concatenate([np.full(low, LOW_DELTA), np.full(pairs - low, KNEE_DELTA)])
    return -dj / bj, dj


def _readout_columns(gam, dj, b):
    hi = np.tanh(LAMBDA * b) / LAMBDA
    lin = np.tanh(np.tanh(EPS_READ * hi))
    cols = [np.tanh(np.tanh(common.LINEAR_IN * hi))]
    cols += [(_sig(g * hi + d) + _sig(-g * hi + d)) * lin for g, d in zip(gam, dj)]
    return np.stack(cols, 1)


READOUT_B = np.geomspace(2e-5, 25.0, 1500)   # where N's readout is fitted


def _readout_fit(cols, target, envelope):
    """Least-squares weights of the readout columns for target, relative to its envelope, and the
    relative error (rows over READOUT_B)."""
    phi = cols / envelope[:, None]
    norm = np.linalg.norm(phi, axis=0)
    w, *_ = np.linalg.lstsq(phi / norm, target / envelope, rcond=None)
    w = w / norm
    return w, (cols @ w - target) / envelope


def readout_weights(curve, gam, dj):
    """Least-squares weights of the linear readout and the pairs for N, relative to its envelope."""
    w, err = _readout_fit(_readout_columns(gam, dj, READOUT_B), curve(READOUT_B), curve.envelope(READOUT_B))
    return w, float(np.sqrt(np.mean(err ** 2)))


def tuned_readouts(curve, hidden):
    """readouts(hidden) with each pair's step (where in |B| it turns) and sharpness moved to the
    least relative error of N, the weights solved at every step. With 11 pairs (32 units) the fixed
    steps leave N 8 % off, a wiggle at the knee that the harmonics show as dips against the
    tolerance; moved, about 2 %. The sharpness stays within the range where the engine's sigmoid is
    relatively exact (above about -9.5)."""
    from scipy.optimize import least_squares
    gam, dj = readouts(hidden)
    n = len(gam)
    target, envelope = curve(READOUT_B), curve.envelope(READOUT_B)

    def residual(theta):
        return _readout_fit(_readout_columns(-theta[n:] / np.exp(theta[:n]), theta[n:], READOUT_B), target, envelope)[1]

    start = np.concatenate([np.log(-dj / gam), dj])
    bounds = (np.concatenate([np.full(n, np.log(1e-5)), np.full(n, DELTA_RANGE[0])]),
              np.concatenate([np.full(n, np.log(25.0)), np.full(n, DELTA_RANGE[1])]))
    theta = least_squares(residual, start, bounds=bounds, max_nfev=3000).x
    return -theta[n:] / np.exp(theta[:n]), theta[n:]


def falling_gate(target, pos):
    """Slope of sigma(c p + FALLING_TOP) proportional to target(p) (least largest log error), the
    proportion, and that error."""
    best = None
    for c in np.linspace(-1.3 * HALF, -0.7 * HALF, 2001):
        lg = np.log(_sig(c * pos + FALLING_TOP))
        offset = np.mean(lg - np.log(target))
        e = np.max(np.abs(lg - offset - np.log(target)))
        if best is None or e < best[2]:
            best = (c, np.exp(offset), e)
    return best


def gain_units(k, pos):
    """Two sigmoid-gated units of the sample giving 1 / k - 1: (slope, bias, weight) each."""
    target, p = torch.tensor(1.0 / k - 1.0), torch.tensor(pos)
    q = torch.tensor([3.0, -3.0, -3.0, 0.0, -0.01, -0.01], dtype=torch.float64, requires_grad=True)
    opt = torch.optim.Adam([q], lr=0.02)
    for _ in range(4000):
        fit = q[4] * torch.sigmoid(q[0] * p + q[1]) + q[5] * torch.sigmoid(q[2] * p + q[3])
        loss = torch.mean((fit - target) ** 2)
        opt.zero_grad()
        loss.backward()
        opt.step()
    q = q.detach().numpy()
    return [(q[0], q[1], q[4]), (q[2], q[3], q[5])]


def tensors(stage, hidden, curve, k, norm, readout):
    """The document's tensors (PyTorch gate order i, f, g, o); k: the engine factor on 101 knob
    values 0..1. The rising gate rise(p) = sigma(HALF p + GATE_LOW) ~ C sqrt(s) is I1's input gate
    and the pre-unit P's output gate, so P carries rise x and I1's cell, lambda B, takes
    lambda Delta B / rise as input; I2 and I3, with a fixed input gate, hold B / rise, and Z's
    falling gate gives N / rise: the fed-back field. The heard units I3 and Z2 take the gate
    rise / (s k) (falling too), so the output holds B / (s k) and N / (s k). readout: the pairs'
    (gamma, delta)."""
    core = TransformerStage(stage[-1])
    kdt, r = core.kdt, core.r
    pos = np.linspace(0.0, 1.0, len(k))
    c = np.exp(GATE_LOW + HALF / 2)
    c_i = _sig(GATE_CONST)
    rise = _sig(HALF * pos + GATE_LOW)
    c_z, scale_z, _ = falling_gate(1.0 / rise, pos)
    c_out, scale_out, _ = falling_gate(rise / (np.exp(ALPHA * (pos - 0.5)) * k), pos)
    eps_heard = 1e-2 / (_sig(FALLING_TOP) * EPS_SUM * 20.0)
    gam, dj = readout
    w, _ = readout_weights(curve, gam, dj)
    n = hidden
    wih, whh, bias, wout = np.zeros((4 * n, 2)), np.zeros((4 * n, n)), np.zeros(4 * n), np.zeros(n)
    ig, fg, gg, og = 0, n, 2 * n, 3 * n
    bias[ig:ig + n], bias[fg:fg + n], bias[og:og + n] = OPEN, SHUT, OPEN
    wih[og + P, 1], bias[og + P] = HALF, GATE_LOW
    wih[gg + P, 0] = EPS_IN * norm
    for u in (I1, I2, I3):
        bias[fg + u] = OPEN
        whh[gg + u, P] = LAMBDA * kdt / (c * c * EPS_IN)
        whh[gg + u, I2] = -kdt * r * curve.mu_i / c_i
        whh[gg + u, Z] = -LAMBDA * kdt * r / (scale_z * EPS_SUM)
    wih[ig + I1, 1], bias[ig + I1] = HALF, GATE_LOW
    bias[ig + I2] = bias[ig + I3] = GATE_CONST
    wih[og + Z, 1], bias[og + Z] = c_z, FALLING_TOP
    for u in (I3, Z2):
        wih[og + u, 1], bias[og + u] = c_out, FALLING_TOP
    whh[gg + Z2, Z] = eps_heard
    whh[gg + RL, I1] = common.LINEAR_IN / LAMBDA
    for j, (g, d) in enumerate(zip(gam, dj)):
        for q, sign in enumerate((1.0, -1.0)):
            u = READ0 + 2 * j + q
            whh[gg + u, I1] = EPS_READ / LAMBDA
            whh[og + u, I1], bias[og + u] = sign * g / LAMBDA, d
    whh[gg + Z, RL] = EPS_SUM * w[0]
    whh[gg + Z, READ0:READ0 + 2 * len(gam)] = EPS_SUM * np.repeat(w[1:], 2)
    wout[I3] = -r * curve.mu_i / (scale_out * LAMBDA * c_i * norm)
    wout[Z2] = -r / (scale_out * eps_heard * scale_z * EPS_SUM * norm)
    for u, (cg, dg, weight) in zip((L1, L2), gain_units(k, pos)):
        wih[gg + u, 0], wih[og + u, 1], bias[og + u], wout[u] = EPS_LIN, cg, dg, weight / EPS_LIN
    f32 = np.float32
    return {"lstm.weight_ih_l0": wih.astype(f32), "lstm.weight_hh_l0": whh.astype(f32),
            "lstm.bias_ih_l0": bias.astype(f32), "lstm.bias_hh_l0": np.zeros(4 * n, f32),
            "linear.weight": wout[None].astype(f32), "linear.bias": np.zeros(1, f32)}


def run_job(job, data, work, res_dir, out_path, log):
    """Builds the job's model and writes it."""
    torch.set_num_threads(common.THREADS)
    t0 = time.time()
    st, hidden = job["stage"], job["hidden"]
    curve, loss = fit_core_curve(st, work, log)
    with open(os.path.join(res_dir, "static_curves_%s.json" % st)) as fh:
        k = harmonics.engine_factor(st, json.load(fh), np.linspace(0.0, 1.0, 101))
    gam, dj = tuned_readouts(curve, hidden) if hidden in TUNED_READOUTS else readouts(hidden)
    _, read_err = readout_weights(curve, gam, dj)
    info = {"tuned_readouts": hidden in TUNED_READOUTS, "core_curve_loss": float(np.float32(loss)), "one_over_mu_i": float(np.float32(curve.mu_i)),
            "readout_pairs": len(gam), "readout_rms_error": float(np.float32(read_err)),
            "fit_frequencies_hz": list(FREQS)}
    return common.write_built(job, tensors(st, hidden, curve, k, job["norm"], (gam, dj)), "lstm", info,
                                     data, work, res_dir, out_path, log, t0)
