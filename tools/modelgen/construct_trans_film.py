"""The transformer's FiLM networks built from its reference core rather than trained.

A network has no path from its output back into its input, so it cannot hold the core's loop as the
recurrent models do (construct_trans.py). What it can hold is the loop's result for steady signals:
the core's field is a function of its flux, and for a sine the pair (flux, sample) fixes where in the
cycle the core is, so the stage's output is close to a function of that pair and of the knob. The
network is laid out for that:

- Channel 0, linear (its values within 1e-3, where tanh is linear to about -130 dB): a leaky
  integral of the sample, the flux without the core's current, as a product of the layers' dilated
  taps (each layer passes (1 + x2) + x1 z^-d + x0 z^-2d of it), completed by the last layer's three
  taps. Its taps are fitted to the integral's response from 12 Hz to 20 kHz; the receptive field
  (21 ms for 10 layers, 43 ms for 20) bounds how well it holds the lowest notes' flux.
- Channel 1, linear: the sample itself, carried from the first layer.
- The other channels: units of the last layer, tanh(gamma(p) (a flux + b sample) +- beta(p)), in
  pairs of opposite shift so that each pair is odd as the core is (unpaired, the units matched the
  distortion's total with a second harmonic where the core has a third), and a few without shift
  (odd by themselves); their FiLM gain and shift linear in the knob. The units' own parameters are
  fitted by Adam, the best of four short starts going on, with the output weights solved by least
  squares at every step, to the reference's steady sines at frequencies, levels and positions off
  the harmonic report's grid: harmonics 0 to 10 as complex values, each case relative to its own
  distortion, the fundamental within a tenth of what the core adds to it (the units' linear
  leakage across the knob would otherwise swamp the low corner), the distortion's dB error where
  the reference's is audible, its excess over the reference's beyond 3 dB, and its falls where the
  reference's rises with the knob.

What a network cannot hold this way is deep saturation: at the top of the knob on the lowest notes
the core's output nearly stops while it is saturated, a product of the sample and the flux's
state that bounded units of their sum reach only in part (with the exact flux instead of the
layers' window as well).

    /usr/bin/python3 tools/modelgen/modelgen.py --reuse-data --only trans_A_film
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
from models import dilations
from reference import RATE, TransformerStage, make_stage

FREQS = (20.0, 40.0, 60.0, 80.0, 140.0, 220.0, 400.0, 700.0, 1200.0)
LEVELS_DB = (-33.0, -27.0, -21.0, -15.0, -9.0, -4.0, 0.0, 2.0)
POSITIONS = (0.0, 0.05, 0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.75, 0.85, 0.95, 1.0)
HARM = 10
PHASES = 64                 # samples of a period: the units are memoryless in (flux, sample)
FIR_SCALE = 1e-3            # channel 0 holds this times the flux (at most about 1e-3)
SAMPLE_SCALE = 1e-3
FIR_HZ = (12.0, 20000.0)
FIR_START_HZ = 30.0
FIR_STEPS = 3000
FIR_RATE = 3e-3
FIR_PHASE_WEIGHT = 0.05
UNIT_STEPS = 3000
STARTS = 4
# units without shift (odd by themselves) among the unit channels, per network: chosen on A and B
# fits against all pairs (10 x 8: mean 7.2 -> 5.6 dB for A; 20 x 24: 3.2 -> 2.8 for B)
SINGLES = {"10x8": 2, "10x16": 0, "20x24": 6}
START_STEPS = 500
UNIT_RATE = 0.02
FUND_TOL = 0.1              # of what the core adds to the fundamental (its low corner)
FUND_FLOOR = 3e-4           # of the fundamental
DIST_FLOOR_DB = -100.0
AUDIBLE_DB = -80.0
DB_WEIGHT = 0.3
FALL_WEIGHT = 1.0           # per squared dB of a fall where the reference rises (the start fits)
# Falls are judged from one step of the knob to the next, and the fitting cases' positions are a
# tenth apart: between them a network could still dip. So a step may also press on falls over a
# ladder of the lows, where the networks dip (at the knee of saturation): positions every 0.05,
# levels every 3 dB from -15 to 0 dBFS, 20 and 40 Hz. It asks nothing of the ladder's distortion
# but that it rise where the reference's rises.
LADDER = ((20.0, 40.0), (-15.0, -12.0, -9.0, -6.0, -3.0, 0.0), tuple(round(0.05 * i, 2) for i in range(21)))
# Each network's fixed steps: a build (the best of STARTS short fits, then UNIT_STEPS), then polishes
# (the units refitted from the document as written, POLISH_STEPS at POLISH_RATE), each with its
# weights per squared dB: "excess" of the distortion over the reference's beyond 3 dB (both clamped
# at AUDIBLE_DB, as the report's floor measures it), "falls" where the reference's rises, "ladder"
# the falls over LADDER. The excess term at 3 took A's 10 x 8 from 13 cases over 6 dB to none; at 10
# A's 10 x 16 and B's 20 x 24 from 5 (1 and 3 lost on validation); B's 10 x 8 at 3 lost on validation
# and builds at 1. Polishing with falls at 10, then 30, then over the ladder pressed the falls to none
# while what the build did well stayed; B's 10 x 16 kept a fall or went over 6 dB in every polish
# tried, so its build presses the falls itself.
STEPS = {
    "trans_A_film10x8": [("build", {"excess": 3.0, "falls": FALL_WEIGHT}),
                         ("polish", {"excess": 3.0, "falls": 10.0}),
                         ("polish", {"excess": 3.0, "falls": 30.0})],
    "trans_A_film10x16": [("build", {"excess": 10.0, "falls": FALL_WEIGHT}),
                          ("polish", {"excess": 10.0, "falls": 30.0, "ladder": 300.0})],
    "trans_A_film20x24": [("build", {"excess": 0.0, "falls": FALL_WEIGHT}),
                          ("polish", {"excess": 3.0, "falls": 10.0}),
                          ("polish", {"excess": 3.0, "falls": 30.0}),
                          ("polish", {"excess": 3.0, "falls": 30.0, "ladder": 30.0})],
    "trans_B_film10x8": [("build", {"excess": 1.0, "falls": FALL_WEIGHT}),
                         ("polish", {"excess": 10.0, "falls": 10.0}),
                         ("polish", {"excess": 10.0, "falls": 30.0}),
                         ("polish", {"excess": 3.0, "falls": 30.0}),
                         ("polish", {"excess": 3.0, "falls": 30.0, "ladder": 30.0})],
    "trans_B_film10x16": [("build", {"excess": 3.0, "falls": 10.0, "ladder": 100.0})],
    "trans_B_film20x24": [("build", {"excess": 10.0, "falls": FALL_WEIGHT}),
                          ("polish", {"excess": 10.0, "falls": 30.0})],
}
POLISH_STEPS = 1500
POLISH_RATE = 0.002
RIDGE = 1e-9
D = torch.float64


def steady_sines(stage, work, axes=(FREQS, LEVELS_DB, POSITIONS)):
    """The reference's harmonics 0..10 per case, in the frame of a cosine of phase 0: [cases, 11]."""
    key = "construct-trans-film-1 %s %s %s %s" % ((stage,) + tuple(axes))
    path = os.path.join(work, "construct_tfilm_%s_%s.npy" % (stage, hashlib.sha256(key.encode()).hexdigest()[:12]))
    if os.path.exists(path):
        return np.load(path)
    f, lv, p, _ = harmonics.grid(stage, *axes)
    x = harmonics.excitation(stage, f, lv)
    y = make_stage(stage).run(x, p)
    n = harmonics.N_MEAS
    b = np.rint(f * n / RATE).astype(int)
    rows = np.arange(len(f))
    spec = np.fft.rfft(y[:, -n:], axis=1) / (n / 2)
    x1 = np.fft.rfft(x[:, -n:], axis=1)[rows, b]
    q = x1 / np.abs(x1)
    out = np.stack([spec[rows, b * k] / q ** k for k in range(HARM + 1)], 1)
    out[:, 0] /= 2.0
    docs.save_array(path, out)
    return out


def flux_target(stage, w):
    """The flux per unit sample of a leaky integral at the core's linear corner (per sample at RATE)."""
    core = TransformerStage(stage[-1])
    pole = np.exp(-2 * np.pi * core.p.fc / RATE)
    return core.FLUX_RATE / RATE / (1.0 - pole * np.exp(-1j * w))


class FluxChain:
    """Channel 0's taps: the first layer's on the sample, the middle layers' additive ones, the
    last layer's combination. response(w) is the flux channel per unit sample (over FIR_SCALE)."""

    def __init__(self, layers, fc_start):
        self.dil = dilations(layers)
        r = np.exp(-2 * np.pi * fc_start / RATE)
        self.first = torch.tensor([0.0, r, 1.0], dtype=D) * (TransformerStage.FLUX_RATE / RATE)
        self.mid = [torch.tensor([0.0, r ** d, 0.0], dtype=D) for d in self.dil[1:-1]]
        d = self.dil[-1]
        self.last = torch.tensor([r ** (2 * d), r ** d, 1.0], dtype=D)
        self.params = [self.first] + self.mid + [self.last]
        for t in self.params:
            t.requires_grad_()

    @staticmethod
    def _poly(taps, w, d):
        z = torch.exp(-1j * w * d)
        return taps[2] + taps[1] * z + taps[0] * z * z

    def response(self, w):
        w = torch.as_tensor(w, dtype=D)
        h = self._poly(self.first, w, 1)
        for taps, d in zip(self.mid, self.dil[1:-1]):
            h = h * (1.0 + self._poly(taps, w, d))
        return h * self._poly(self.last, w, self.dil[-1])


def fit_flux(stage, layers, log, label):
    """Channel 0's taps fitted to the leaky integral's response over FIR_HZ, on the log of their
    ratio: the magnitude, which sets the units' level, counts fully, the phase (which a window of
    21 ms cannot hold at the lowest notes) a twentieth as much."""
    w = 2 * np.pi * np.geomspace(FIR_HZ[0], FIR_HZ[1], 400) / RATE
    target = torch.tensor(flux_target(stage, w))
    chain = FluxChain(layers, FIR_START_HZ)
    opt = torch.optim.Adam(chain.params, lr=FIR_RATE)
    best = (np.inf, None)
    for step in range(FIR_STEPS + 1):
        q = torch.log(chain.response(w) / target)
        loss = torch.mean(q.real ** 2 + FIR_PHASE_WEIGHT * q.imag ** 2)
        if loss.item() < best[0]:
            best = (loss.item(), [p.detach().clone() for p in chain.params])
        if step % 1000 == 0:
            log("construct %s flux step %d: log error %.4g" % (label, step, np.sqrt(loss.item())))
        if step == FIR_STEPS:
            break
        opt.zero_grad()
        loss.backward()
        opt.step()
    with torch.no_grad():
        for p, q in zip(chain.params, best[1]):
            p.copy_(q)
    return chain, np.sqrt(best[0])


class Units:
    """The last layer's units over (flux, sample), in pairs of opposite shift so that each pair is
    odd, as the core is (no even harmonics, no offset), and their least-squares output weights.
    A channel left over is a unit without shift (odd by itself)."""

    def __init__(self, channels, seed, singles=None):
        self.single = channels % 2 if singles is None else singles
        self.pairs = (channels - self.single) // 2
        count = self.pairs + self.single
        g = torch.Generator().manual_seed(seed)
        rn = lambda: torch.randn(count, generator=g, dtype=D)   # noqa: E731
        self.a = 0.5 * torch.exp(1.5 * rn()) * torch.sign(rn())
        self.b = 0.1 * rn()
        self.g0 = torch.full((count,), 0.1, dtype=D)
        self.g1 = torch.full((count,), 2.0, dtype=D)
        self.b0 = 2.0 * rn().abs()
        self.b1 = 0.5 * rn()
        self.params = [self.a, self.b, self.g0, self.g1, self.b0, self.b1]
        for t in self.params:
            t.requires_grad_()
        self.out = None

    def shift(self, p):
        bet = self.b0 + self.b1 * p[..., None]
        return bet * (torch.arange(len(self.a)) < self.pairs)

    def features(self, flux, sample, p):
        gam = self.g0 + self.g1 * p[..., None]
        pre = gam * (self.a * flux[..., None] + self.b * sample[..., None])
        bet = self.shift(p)
        return torch.tanh(pre + bet) + torch.tanh(pre - bet)


class SineCases:
    """The training sines as the network sees them: per case a period of flux and sample."""

    def __init__(self, stage, chain, target, k, norm, axes=(FREQS, LEVELS_DB, POSITIONS)):
        f, lv, p, self.shape = harmonics.grid(stage, *axes)
        theta = 2 * np.pi * np.arange(PHASES) / PHASES
        amp = 10.0 ** (lv / 20.0)
        with torch.no_grad():
            g = chain.response(2 * np.pi * f / RATE).numpy()
        self.sample = torch.tensor(amp[:, None] * np.cos(theta)[None])
        self.flux = torch.tensor(np.real((g * amp)[:, None] * np.exp(1j * theta)[None]))
        self.p = torch.tensor(p)
        self.k, self.norm = torch.tensor(k), norm
        self.target = torch.tensor(target)
        self.ref_thd = torch.tensor(_thd_db(target))

    def spectrum(self, cols):
        """[cases, PHASES, c] -> harmonics 0..10, [cases, 11, c], in the engine's output units."""
        s = torch.fft.fft(cols, dim=1)[:, :HARM + 1] / (PHASES / 2)
        s[:, 0] /= 2.0
        return s * (self.k * self.norm)[:, None, None]


def _thd_db(h):
    h = np.asarray(h) if not torch.is_tensor(h) else h
    lib = torch if torch.is_tensor(h) else np
    return 10 * lib.log10((abs(h[:, 2:]) ** 2).sum(1) / abs(h[:, 1]) ** 2 + 1e-10)


def _spectra(units, cases):
    """Harmonics of [units, flux, sample, 1] and of the input k u, on the cases."""
    feats = units.features(cases.flux, cases.sample, cases.p[:, None])
    cols = torch.cat([feats, cases.flux[..., None], cases.sample[..., None], torch.ones_like(cases.flux)[..., None]], -1)
    return cases.spectrum(cols), cases.spectrum(cases.sample[..., None])[..., 0] / cases.norm


def _solve(units, cases):
    """Output weights of [units, flux, sample, 1] and the model's harmonics."""
    s, inp = _spectra(units, cases)
    t = cases.target
    h1 = t[:, 1].abs()
    dist = t[:, 2:].abs().pow(2).sum(1).sqrt()
    floor = h1 * 10.0 ** (DIST_FLOOR_DB / 20.0)
    added = (t[:, 1] - inp[:, 1]).abs()
    wt = torch.cat([(1.0 / torch.maximum(dist, floor))[:, None], (1.0 / (FUND_TOL * added + FUND_FLOOR * h1))[:, None],
                    (1.0 / torch.maximum(dist, floor))[:, None].expand(-1, HARM - 1)], 1)
    a = (s * wt[..., None]).reshape(-1, s.shape[-1])
    y = ((t - inp) * wt).reshape(-1)
    ar, yr = torch.cat([a.real, a.imag]), torch.cat([y.real, y.imag])
    gram = ar.T @ ar
    gram = gram + RIDGE * torch.trace(gram) / gram.shape[0] * torch.eye(gram.shape[0], dtype=D)
    out = torch.linalg.solve(gram, ar.T @ yr)
    model = inp + s @ out.to(s.dtype)
    return out, torch.mean((ar @ out - yr) ** 2), model


def _harmonics_with(units, cases, out):
    """The model's harmonics on other cases with the output weights solved on the fitting cases."""
    s, inp = _spectra(units, cases)
    return inp + s @ out.to(s.dtype)


def _falls(thd, cases):
    """Where the reference's distortion rises from one position to the next (and is audible), the
    model's square fall in dB, per step of position."""
    m = torch.clamp(thd, min=AUDIBLE_DB).reshape(cases.shape)
    r = torch.clamp(cases.ref_thd, min=AUDIBLE_DB).reshape(cases.shape)
    rises = (torch.diff(r, dim=2) > 0.5).to(D)
    return torch.sum(torch.relu(-torch.diff(m, dim=2)).pow(2) * rises) / torch.sum(rises)


def fit_units(units, cases, steps, excess_weight, log, label, rate=UNIT_RATE, fall_weight=FALL_WEIGHT,
              ladder=None, ladder_weight=0.0):
    """Adam on the units' parameters, their output weights solved at every step; keeps the best.
    ladder: further cases (SineCases) on which only the falls count, with ladder_weight."""
    opt = torch.optim.Adam(units.params, lr=rate)
    audible = cases.ref_thd > AUDIBLE_DB
    best = (np.inf, None, None)
    for step in range(steps + 1):
        out, ls, model = _solve(units, cases)
        thd = _thd_db(model)
        diff = thd - cases.ref_thd
        excess = torch.clamp(thd, min=AUDIBLE_DB) - torch.clamp(cases.ref_thd, min=AUDIBLE_DB)
        loss = ls + DB_WEIGHT * diff[audible].pow(2).mean() / 9.0 + excess_weight * torch.relu(excess - 3.0).pow(2).mean()
        loss = loss + fall_weight * _falls(thd, cases)
        if ladder is not None:
            loss = loss + ladder_weight * _falls(_thd_db(_harmonics_with(units, ladder, out)), ladder)
        if loss.item() < best[0]:
            best = (loss.item(), [p.detach().clone() for p in units.params], out.detach().clone())
        if step % 500 == 0:
            log("construct %s units step %d: loss %.4g, mean %.2f dB" % (label, step, loss.item(),
                                                                         diff[audible].abs().mean().item()))
        if step == steps:
            break
        opt.zero_grad()
        loss.backward()
        opt.step()
        for group in opt.param_groups:
            group["lr"] = rate * (0.05 + 0.475 * (1.0 + np.cos(np.pi * (step + 1) / steps)))
    with torch.no_grad():
        for p, q in zip(units.params, best[1]):
            p.copy_(q)
    units.out = best[2]
    return units, best[0]


def build_units(channels, singles, cases, seed, excess_weight, log, label, fall_weight=FALL_WEIGHT, ladder=None,
                ladder_weight=0.0):
    """The fit depends on its start: the best of a few short fits goes on (fall_weight and the ladder
    only in its final fit). Returns the units, their loss and the start's seed."""
    starts = [fit_units(Units(channels, seed + k, singles), cases, START_STEPS, excess_weight, log,
                        "%s start %d" % (label, k))
              for k in range(STARTS)]
    k = min(range(STARTS), key=lambda i: starts[i][1])
    units, loss = fit_units(starts[k][0], cases, UNIT_STEPS, excess_weight, log, label, UNIT_RATE, fall_weight,
                            ladder, ladder_weight)
    return units, loss, seed + k


def units_from_document(doc, chain, layers, channels, singles, norm):
    """The units of a document that tensors() wrote with this flux chain: the inverse of tensors()
    for the units' own parameters (their output weights are solved again at every step)."""
    units = Units(channels - 2, 0, singles)
    conv = np.asarray(doc["conv%d.weight" % (layers - 1)], dtype=np.float64)
    # the last layer's FiLM rows: [gain, shift] of the slopes on the knob and of the constants
    slope, const = (np.asarray(doc[k], dtype=np.float64).reshape(layers, 2, channels)[-1]
                    for k in ("film.weight", "film.bias"))
    last = chain.last.detach().numpy()
    tap = int(np.argmax(np.abs(last)))
    # a pair's first channel (its shift is +beta), then the units without shift
    cols = 2 + np.concatenate([2 * np.arange(units.pairs), 2 * units.pairs + np.arange(units.single)])
    values = (conv[cols, 0, tap] * FIR_SCALE / last[tap], conv[cols, 1, 2] * SAMPLE_SCALE / norm,
              const[0, cols], slope[0, cols], const[1, cols], slope[1, cols])
    with torch.no_grad():
        for p, v in zip(units.params, values):
            p.copy_(torch.tensor(v, dtype=D))
    return units


def tensors(chain, units, layers, channels, norm):
    """The document's tensors: channel 0 the flux, 1 the sample, then the units (last layer)."""
    conv = [np.zeros((channels, 2 if i == 0 else channels, 3)) for i in range(layers)]
    bias = [np.zeros(channels) for _ in range(layers)]
    film = np.zeros((layers, 4, channels))           # gain slope, gain, shift slope, shift
    film[:, 1] = 1.0
    t = lambda x: x.detach().numpy()                 # noqa: E731
    conv[0][0, 0, :] = t(chain.first) * norm * FIR_SCALE
    conv[0][1, 0, 2] = SAMPLE_SCALE
    for i, taps in enumerate(chain.mid, start=1):
        conv[i][0, 0, :] = t(taps)
    last = t(chain.last)
    conv[-1][0, 0, :] = last - np.array([0.0, 0.0, 1.0])
    a, b, g0, g1, b0, b1 = (t(x) for x in units.params)
    out = units.out.numpy()
    n = len(a)
    lin = np.zeros(channels)
    c = 2
    for j in range(n):
        signs = (1.0, -1.0) if j < units.pairs else (1.0,)
        for sign in signs:
            conv[-1][c, 0, :] = a[j] / FIR_SCALE * last
            conv[-1][c, 1, 2] = b[j] * norm / SAMPLE_SCALE
            film[-1, 0, c], film[-1, 1, c] = g1[j], g0[j]
            if j < units.pairs:
                film[-1, 2, c], film[-1, 3, c] = sign * b1[j], sign * b0[j]
            lin[c] = out[j] * (1.0 if j < units.pairs else 2.0)   # a single unit stands for a pair
            c += 1
    lin[0] = out[n] / FIR_SCALE
    lin[1] = out[n + 1] * norm / SAMPLE_SCALE
    return common.document_tensors(conv, bias, film, lin, out[n + 2])


def ladder_cases(stage, chain, work, curve_doc, norm):
    k = harmonics.engine_factor(stage, curve_doc, harmonics.grid(stage, *LADDER)[2])
    return SineCases(stage, chain, steady_sines(stage, work, LADDER), k, norm, LADDER)


def run_job(job, data, work, res_dir, out_path, log):
    """Builds the job's network by its fixed steps and writes it."""
    torch.set_num_threads(common.THREADS)
    t0 = time.time()
    st, name, layers, channels = job["stage"], job["name"], job["layers"], job["channels"]
    singles = SINGLES[job["size"]]
    chain, flux_err = fit_flux(st, layers, log, name)
    curve_doc = docs.read(os.path.join(res_dir, "static_curves_%s.json" % st))
    k = harmonics.engine_factor(st, curve_doc, harmonics.grid(st, FREQS, LEVELS_DB, POSITIONS)[2])
    cases = SineCases(st, chain, steady_sines(st, work), k, job["norm"])
    ladder = None
    info = doc = None
    for i, (kind, w) in enumerate(STEPS[name]):
        if w.get("ladder") and ladder is None:
            ladder = ladder_cases(st, chain, work, curve_doc, job["norm"])
        args = (w["excess"], log, "%s step %d" % (name, i))
        more = dict(fall_weight=w["falls"], ladder=ladder if w.get("ladder") else None, ladder_weight=w.get("ladder", 0.0))
        if kind == "build":
            units, loss, seed = build_units(channels - 2, singles, cases, common.job_seed(name), *args, **more)
            steps = {"seed": seed, "starts": STARTS, "start_steps": START_STEPS, "unit_steps": UNIT_STEPS}
        else:   # from the document as written (7 significant digits), as the engine reads it
            units = units_from_document(json.loads(docs.dumps(doc)), chain, layers, channels, singles, job["norm"])
            units, loss = fit_units(units, cases, POLISH_STEPS, *args, rate=POLISH_RATE, **more)
            steps = {"polish_steps": POLISH_STEPS, "polish_rate": POLISH_RATE, "polished_from": info}
        info = {"step": i, "unshifted_units": units.single, "flux_relative_error": float(np.float32(flux_err)),
                "units": channels - 2, "excess_weight": w["excess"], "fall_weight": w["falls"],
                "ladder_weight": w.get("ladder", 0.0), "fit_loss": float(np.float32(loss)),
                "fit_frequencies_hz": list(FREQS)}
        info.update(steps)
        doc, _ = common.built_document(job, tensors(chain, units, layers, channels, job["norm"]), "film", info,
                                       data, work, curve_doc, log)
        info = doc["__metadata__"]["training_info"]["constructed"]
    docs.write(out_path, doc)
    return name, doc["__metadata__"]["best_loss"], time.time() - t0
