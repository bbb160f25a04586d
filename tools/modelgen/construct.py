"""The tube's recurrent models built from its reference rather than trained on waveforms.

The triode is nearly memoryless at audio frequencies (its static curves follow its harmonics within
about a dB), and what it adds beyond that is a linear change of the lows (the coupling and cathode
corners). An LSTM can hold both exactly, in its own document format:

- Memoryless units (all but four): forget gates shut (bias -20), nothing from the state, so
  h = sigma(c p + d) tanh(sigma(a p + b) tanh(w v + e p + f)) of the sample v and the knob p. The
  input gate's lower tail is exponential, so it scales the level into the outer tanh by about
  e^(a p) as the drive scales the level into the grid, and a unit's k-th order term grows with the
  k-th power of that gate: the stage's harmonics rise with the knob because of how the unit is
  formed, not because a loss asked for it. The output gate takes the level back out.
- Their parameters are fitted to the reference's steady 1 kHz sines (15 levels from -42 to 0 dBFS,
  21 positions): the fundamental within 1 % (the compression) and harmonics 2 to 10 as complex
  values (the fundamental's small delay removed), each case relative to its own distortion, floored
  at -88 dB, so a quiet, low-drive case counts as much as a loud one. The output weights are solved
  exactly by weighted least squares at every step (variable projection) with silence in giving
  silence out at every position; Adam moves the gate and cell parameters. A memoryless function
  is fully known from its response to sines at every level, so this is cheap: no sequence is run.
- Their output weights stay small: a ridge on each unit's output (output gate times weight) at
  every tenth of the knob (a tenth as much at the top, where the stage adds most), so that no sum
  of large, cancelling units carries the engine's rounding and its approximated gates (relative
  errors of 1e-7 to 1e-5) into what is heard.
- Linear units (three): first-order low-passes of the sample at 5.47, 20 and 60 Hz (forget gate a,
  input gate 1 - a, a cell input of 0.001 v, so their cubic terms stay about 120 dB down): the
  coupling and cathode corners.
- A blocking unit (one): the same low-pass at 5.47 Hz of what the memoryless units add, taken from
  their previous outputs through the recurrent weights. The reference's coupling capacitor sits
  after the triode, so the offset that its asymmetric curve makes of a signal (the even orders'
  rectified part) is blocked there; a memoryless model would pass it.
- The four output weights of the linear and blocking units are the least-squares fit, on the
  training data, of what the memoryless units leave.

    /usr/bin/python3 tools/modelgen/modelgen.py --construct --reuse-data --only tube_R_lstm

The tube's networks are built the same way in construct_film.py, which shares this file's sines,
fit and writing rule; the transformer's models in construct_trans.py and construct_trans_film.py.
"""
import hashlib
import json
import os
import time

import numpy as np
import torch
from scipy.signal import lfilter

import docs
import finetune
import harmonics
import infer
from reference import RATE, make_stage

F0 = 1000.0
LEVELS_DB = tuple(np.arange(-42.0, 0.01, 3.0))
POSITIONS = tuple(round(0.05 * i, 2) for i in range(21))
HARM = 10
PHASES = 64                 # samples per period of the memoryless units' sines (harmonics to 10, alias-free to 31)
FUND_TOL = 1e-2
DIST_FLOOR_DB = -88.0
FORGET_SHUT = -20.0
LINEAR_HZ = (5.47, 20.0, 60.0)
BLOCK_HZ = 5.47
LINEAR_IN = 1e-3
LINEAR_OUT_GATE = 12.0
EXTRA_UNITS = len(LINEAR_HZ) + 1
STEPS = 4000
THREADS = 2             # per job: the fit's arithmetic, and so its result, is fixed for a given count
RATE_ADAM = 0.02
RIDGE = 1e-6
RIDGE_OUT = 0.3


def steady_sines(stage, work):
    """The reference's harmonics 0..10 for the grid's sines, in the frame of a sine that starts at
    phase 0 (an rfft of sin gives -i at the fundamental), with the fundamental's delay removed.
    Shape [positions, levels, 11]; kept in the work folder."""
    key = "construct-1 %s %g %s %s" % (stage, F0, LEVELS_DB, POSITIONS)
    path = os.path.join(work, "construct_sines_%s_%s.npy" % (stage, hashlib.sha256(key.encode()).hexdigest()[:12]))
    if os.path.exists(path):
        return np.load(path)
    n_set, n_meas = 24000, 4800      # 0.25 s: the cathode's bias settles; 50 whole periods
    pp, ll = np.meshgrid(POSITIONS, LEVELS_DB, indexing="ij")
    x = harmonics.excitation(stage, np.full(ll.size, F0), ll.reshape(-1), n_set + n_meas)
    y = make_stage(stage).run(x, pp.reshape(-1))
    b = int(round(F0 * n_meas / RATE))
    k = np.arange(HARM + 1)
    spec_y = np.fft.rfft(y[:, -n_meas:], axis=1)[:, b * k] / (n_meas / 2)
    x1 = np.fft.rfft(x[:, -n_meas:], axis=1)[:, b] / (n_meas / 2)
    q = x1 / np.abs(x1)
    delay = np.angle(spec_y[:, 1] / x1)
    out = (spec_y / q[:, None] ** k * np.exp(-1j * k * delay[:, None]) * (-1j) ** k).reshape(pp.shape + (HARM + 1,))
    os.makedirs(work, exist_ok=True)
    np.save(path, out)
    return out


class Memoryless:
    """The memoryless units and their least-squares output weights (float64)."""

    def __init__(self, units, seed, norm):
        self.norm = norm
        g = torch.Generator().manual_seed(seed)
        r = lambda: torch.rand(units, generator=g, dtype=torch.float64)   # noqa: E731
        span = np.log(10.0) * 44.0 / 20.0        # the drive's 44 dB as a natural exponent
        self.a = torch.full((units,), span, dtype=torch.float64)
        self.b = -span - 0.5 - 2.5 * r()
        self.c = -span * (0.5 + 0.5 * r())
        self.d = -1.0 - r()
        self.w = (0.3 + 2.0 * r()) * torch.sign(r() - 0.5)
        self.e = torch.zeros(units, dtype=torch.float64)
        self.f = r() - 0.5
        self.params = [self.a, self.b, self.c, self.d, self.w, self.e, self.f]
        for p in self.params:
            p.requires_grad_()
        self.out = None

    def features(self, v, p):
        ig = torch.sigmoid(self.a * p[..., None] + self.b)
        og = torch.sigmoid(self.c * p[..., None] + self.d)
        return og * torch.tanh(ig * torch.tanh(self.w * v[..., None] + self.e * p[..., None] + self.f))

    def ridge_gate(self, knob):
        """How loud each unit is at the given knob values (its output gate): what the ridge weighs."""
        return torch.sigmoid(self.c * knob[:, None] + self.d)


def _system(model, target):
    """Weighted rows (real and imaginary parts) whose least-squares solution is the output weights
    of the model's features (any memoryless model with `features`, `ridge_gate` and `norm`)."""
    amp = 10.0 ** (np.array(LEVELS_DB) / 20.0)
    theta = 2 * np.pi * np.arange(PHASES) / PHASES
    u = amp[:, None] * np.sin(theta)[None, :]
    n_pos = len(POSITIONS)
    v = torch.tensor(u / model.norm)[None].expand(n_pos, -1, -1)
    p = torch.tensor(POSITIONS, dtype=torch.float64)[:, None, None].expand(-1, len(amp), PHASES)
    spec = torch.fft.rfft(model.features(v, p), dim=2)[:, :, :HARM + 1] / (PHASES / 2)
    units = spec.shape[-1]
    cols = torch.cat([model.norm * spec, torch.zeros_like(spec[..., :1])], dim=-1)   # last: the output bias
    t = torch.tensor(target)
    rhs = t.clone()
    rhs[:, :, 1] += 1j * torch.tensor(amp)[None, :]           # minus the input's own fundamental (-i A)
    h1 = t[:, :, 1].abs()
    dist = t[:, :, 2:].abs().pow(2).sum(-1).sqrt()
    w1 = 1.0 / (h1 * FUND_TOL)
    wd = 1.0 / torch.maximum(dist, h1 * 10.0 ** (DIST_FLOOR_DB / 20.0))
    rows = torch.cat([(cols[:, :, 1] * w1[..., None]).reshape(-1, units + 1),
                      (cols[:, :, 2:] * wd[..., None, None]).reshape(-1, units + 1)])
    y = torch.cat([(rhs[:, :, 1] * w1).reshape(-1), (rhs[:, :, 2:] * wd[..., None]).reshape(-1)])
    # silence in, silence out, at every position
    p0 = torch.linspace(0.0, 1.0, 41, dtype=torch.float64)
    quiet = torch.cat([model.features(torch.zeros(41, dtype=torch.float64), p0),
                       torch.ones(41, 1, dtype=torch.float64)], 1) * model.norm * 1e5
    knob = torch.linspace(0.0, 1.0, 11, dtype=torch.float64)
    gate = model.ridge_gate(knob)
    tilt = RIDGE_OUT * 10.0 ** -knob          # a tenth as much at the top, where the stage adds most
    small = (torch.diag_embed(gate) * tilt[:, None, None]).reshape(-1, units)
    small = torch.cat([small, torch.zeros(small.shape[0], 1, dtype=torch.float64)], 1)
    a = torch.cat([rows.real, rows.imag, quiet, small])
    return a, torch.cat([y.real, y.imag, torch.zeros(41 + small.shape[0], dtype=torch.float64)])


def _solve(model, target):
    a, y = _system(model, target)
    gram = a.T @ a + RIDGE * torch.eye(a.shape[1], dtype=torch.float64)
    out = torch.linalg.solve(gram, a.T @ y)
    return out, torch.mean((a @ out - y) ** 2)


def fit_memoryless(units, target, seed, norm, log, steps=None):
    model = Memoryless(units, seed, norm)
    return fit_model(model, target, log, steps or STEPS, RATE_ADAM, "%d units" % units)


def fit_model(model, target, log, steps, rate, label):
    """Adam on the model's parameters, its output weights solved at every step; keeps the best."""
    opt = torch.optim.Adam(model.params, lr=rate)
    best = (np.inf, None, None, 0)
    for step in range(steps + 1):
        out, loss = _solve(model, target)
        if loss.item() < best[0]:
            best = (loss.item(), [p.detach().clone() for p in model.params], out.detach().clone(), step)
        if step % 250 == 0:
            log("construct %s step %d loss %.4g" % (label, step, loss.item()))
        if step == steps:
            break
        opt.zero_grad()
        loss.backward()
        opt.step()
        for group in opt.param_groups:      # cosine decay to 5 %
            group["lr"] = rate * (0.05 + 0.475 * (1.0 + np.cos(np.pi * (step + 1) / steps)))
    with torch.no_grad():
        for p, q in zip(model.params, best[1]):
            p.copy_(q)
    model.out = best[2]
    return model, best[0], best[3]


def memoryless_part(model, u, pos):
    """What the memoryless units add to the sample, in reference units (float64)."""
    with torch.no_grad():
        v = torch.tensor(u / model.norm)
        p = torch.tensor(np.asarray(pos, np.float64))[:, None].expand_as(v)
        o = model.features(v, p) @ model.out[:-1] + model.out[-1]
    return model.norm * o.numpy()


def _low_pass(x, fc):
    pole = np.exp(-2 * np.pi * fc / RATE)
    return lfilter([1.0 - pole], [1.0, -pole], x, axis=1)


def slow_parts(u, added):
    """The linear units' low-passes of the sample and the blocking unit's low-pass of the added part,
    which reaches it one step late (through the recurrent weights)."""
    late = np.concatenate([np.zeros_like(added[:, :1]), added[:, :-1]], axis=1)
    return np.stack([_low_pass(u, fc) for fc in LINEAR_HZ] + [_low_pass(late, BLOCK_HZ)], -1)


def fit_slow(model, data, skip=8192):
    """Output weights of the linear and blocking units, on what the memoryless units leave of the
    training data (after the first 85 ms, where the reference's corners are still settling)."""
    u = data["train_u"]
    added = memoryless_part(model, u, data["train_pos"])
    x = slow_parts(u, added)[:, skip:].reshape(-1, EXTRA_UNITS)
    coef, *_ = np.linalg.lstsq(x, (data["train_y"] - u - added)[:, skip:].reshape(-1), rcond=None)
    return coef


def tensors(model, coef):
    """The document's tensors (PyTorch gate order i, f, g, o)."""
    n = len(model.a)
    k = n + EXTRA_UNITS
    wih = np.zeros((4 * k, 2))
    whh = np.zeros((4 * k, k))
    bias = np.zeros(4 * k)
    wout = np.zeros(k)
    a, b, c, d, w, e, f = [p.detach().numpy() for p in model.params]
    wih[0:n, 1], bias[0:n] = a, b
    bias[k:k + n] = FORGET_SHUT
    wih[2 * k:2 * k + n, 0], wih[2 * k:2 * k + n, 1], bias[2 * k:2 * k + n] = w, e, f
    wih[3 * k:3 * k + n, 1], bias[3 * k:3 * k + n] = c, d
    out = model.out.numpy()
    wout[:n] = out[:n]
    gate_out = 1.0 / (1.0 + np.exp(-LINEAR_OUT_GATE))
    for j, fc in enumerate(LINEAR_HZ + (BLOCK_HZ,)):
        pole = np.exp(-2 * np.pi * fc / RATE)
        u = n + j
        bias[u] = np.log((1.0 - pole) / pole)           # input gate 1 - pole
        bias[k + u] = np.log(pole / (1.0 - pole))       # forget gate: the pole
        bias[3 * k + u] = LINEAR_OUT_GATE
        wout[u] = coef[j] / (gate_out * LINEAR_IN)
        if j < len(LINEAR_HZ):
            wih[2 * k + u, 0] = LINEAR_IN
        else:   # the memoryless units' added part (in units of v), with its bias: silence stays silent
            whh[2 * k + u, :n] = LINEAR_IN * out[:n]
            bias[2 * k + u] = LINEAR_IN * out[n]
    f32 = np.float32
    return {"lstm.weight_ih_l0": wih.astype(f32), "lstm.weight_hh_l0": whh.astype(f32),
            "lstm.bias_ih_l0": bias.astype(f32), "lstm.bias_hh_l0": np.zeros(4 * k, f32),
            "linear.weight": wout[None].astype(f32), "linear.bias": np.array([out[n]], f32)}


def job_seed(name):
    return int(hashlib.sha256(("construct " + name).encode()).hexdigest()[:8], 16) % (2 ** 31)


def run_job(job, data, work, res_dir, out_path, log):
    """Builds the job's model; writes it only if it beats the document it replaces."""
    if job["stage"] != "tube_R":
        if job["kind"] == "film":
            import construct_trans_film
            return construct_trans_film.run_job(job, data, work, res_dir, out_path, log)
        import construct_trans
        return construct_trans.run_job(job, data, work, res_dir, out_path, log)
    if job["kind"] == "film":
        import construct_film
        return construct_film.run_job(job, data, work, res_dir, out_path, log)
    torch.set_num_threads(THREADS)
    t0 = time.time()
    st, name, hidden = job["stage"], job["name"], job["hidden"]
    seed = job_seed(name)
    model, fit_loss, best_step = fit_memoryless(hidden - EXTRA_UNITS, steady_sines(st, work), seed,
                                                job["norm"], log)
    coef = fit_slow(model, data)
    info = {"seed": seed, "steps": STEPS, "best_step": best_step, "memoryless_units": hidden - EXTRA_UNITS,
            "linear_corners_hz": list(LINEAR_HZ), "blocking_corner_hz": BLOCK_HZ,
            "fit_loss": float(np.float32(fit_loss))}
    return write_if_better(job, tensors(model, coef), "lstm", info, data, work, res_dir, out_path, log, t0)


# A document that breaks the floor in fewer cases may cost this much more validation error (B's
# transformer 10 x 16 network keeps the floor only at 11 % more; every other such trade cost less).
FLOOR_VALIDATION_SLACK = 1.15


def floor_breaks(summary):
    """Cases more than 6 dB over the reference and steps that fall where it rises."""
    return summary["over_6db"] + summary["falls_where_ref_rises"]


def better(new_sum, old_sum, new_val, old_val):
    """The floor first, whatever else: fewer breaks of it win at a slightly larger validation
    error; otherwise a better report score at a validation error no worse."""
    if floor_breaks(new_sum) != floor_breaks(old_sum):
        return floor_breaks(new_sum) < floor_breaks(old_sum) and new_val <= FLOOR_VALIDATION_SLACK * old_val
    return harmonics.score(new_sum) < harmonics.score(old_sum) and new_val <= old_val


def write_if_better(job, new_tensors, kind, info, data, work, res_dir, out_path, log, t0):
    """Writes the built tensors into the job's document only if they are better (see better()) than
    the document they replace."""
    st, name = job["stage"], job["name"]
    with open(out_path, "rb") as fh:
        raw = fh.read()
    old = json.loads(raw)
    doc = dict(old)
    doc.update(new_tensors)
    report = finetune.Scorer(st, work, res_dir, "report")
    new_sum, old_sum = (report(kind, d)[1] for d in (doc, old))
    k = harmonics.engine_factor(st, report.curve_doc, data["val_pos"])
    val = [infer.esr(infer.engine_output(d, kind, data["val_u"], data["val_pos"], job["norm"], k),
                     data["val_y"], data["val_u"]) for d in (doc, old)]
    score = harmonics.score(new_sum)
    log("construct %s: report score %.2f (mean %.2f dB, excess %+.1f dB, falls %d), validation %.4f; "
        "replaced document %.2f, %.4f" % (name, score, new_sum["mean_abs_db"], new_sum["max_excess_db"],
                                          new_sum["falls_where_ref_rises"], val[0], harmonics.score(old_sum), val[1]))
    if not better(new_sum, old_sum, val[0], val[1]):
        log("construct %s: not better than the document it would replace, not written" % name)
        return name, score, time.time() - t0
    meta = dict(old["__metadata__"])
    meta["best_loss"] = round(score, 5)
    meta["best_loss_mode"] = "report_harmonic_score"
    constructed = {"from_sha256": hashlib.sha256(raw).hexdigest()}
    constructed.update(info)
    constructed.update({"harmonic_mean_abs_db": round(new_sum["mean_abs_db"], 3),
                        "harmonic_max_excess_db": round(new_sum["max_excess_db"], 3)})
    meta["training_info"] = {
        "trained_at": "%d Hz" % int(RATE), "sample_rate": int(RATE), "lr_at_best": 0.0, "epochs_trained": 0,
        "best_esr": float(np.float32(val[0])), "constructed": constructed}
    doc["__metadata__"] = meta
    docs.write(out_path, doc)
    return name, score, time.time() - t0
