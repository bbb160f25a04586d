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

    /usr/bin/python3 tools/modelgen/modelgen.py --reuse-data --only tube_R_lstm

The tube's networks are built the same way in construct_film.py; both take the sines and the fit
from construct_common.py.
"""
import time

import numpy as np
import torch
from scipy.signal import lfilter

import construct_common as common
from construct_common import LINEAR_IN
from reference import RATE

FORGET_SHUT = -20.0
LINEAR_HZ = (5.47, 20.0, 60.0)
BLOCK_HZ = 5.47
LINEAR_OUT_GATE = 12.0
EXTRA_UNITS = len(LINEAR_HZ) + 1
STEPS = 4000
RATE_ADAM = 0.02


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


def fit_memoryless(units, target, seed, norm, log, steps=None):
    model = Memoryless(units, seed, norm)
    return common.fit_model(model, target, log, steps or STEPS, RATE_ADAM, "%d units" % units)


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


def run_job(job, data, work, res_dir, out_path, log):
    """Builds the job's model and writes it."""
    torch.set_num_threads(common.THREADS)
    t0 = time.time()
    st, name, hidden = job["stage"], job["name"], job["hidden"]
    seed = common.job_seed(name)
    model, fit_loss, best_step = fit_memoryless(hidden - EXTRA_UNITS, common.steady_sines(st, work), seed,
                                                job["norm"], log)
    coef = fit_slow(model, data)
    info = {"seed": seed, "steps": STEPS, "best_step": best_step, "memoryless_units": hidden - EXTRA_UNITS,
            "linear_corners_hz": list(LINEAR_HZ), "blocking_corner_hz": BLOCK_HZ,
            "fit_loss": float(np.float32(fit_loss))}
    return common.write_built(job, tensors(model, coef), "lstm", info, data, work, res_dir, out_path, log, t0)
