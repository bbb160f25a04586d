"""The tube's FiLM networks built from its reference rather than trained, in their own format.

The same two parts as the recurrent models of construct.py, laid out over the network's layers:

- Non-linear channels (all layers of the first ten, current tap only, so memoryless). "Inner"
  channels of the first layer form fixed curves of the sample, tanh(w v + f); the others are
  chain channels, which read the layer below's channels and keep their sum through the residual
  path. While a chain channel stays in tanh's linear part, each layer multiplies what it carries
  by its FiLM gain, a linear function of the knob, so after ten layers the inner curves are
  weighted by polynomials of the knob: how the stage's harmonics grow with the drive. Where the
  drive is high the chain channels leave the linear part and saturate, as the stage does. Their
  parameters are fitted as construct.py fits its memoryless units (the reference's steady 1 kHz
  sines, each case relative to its own distortion, the output weights solved at every step),
  with a ridge on each channel's level at every tenth of the knob.
- Linear channels, the FIR part (every layer, all three taps, gains held at 1, the sample scaled
  by 1e-5 into them: at 1e-3 a channel's partial products reached tanh's bend on loud low notes): the stage's slow corners as a filter of the sample,
  and in the 20-layer network (whose second cycle of dilations holds a whole filter) a filter of
  what the non-linear channels add, which blocks its offset as the reference's coupling capacitor
  does. Each linear channel starts as a truncated exponential (a layer of dilation d passes
  1 + r^d z^-d) and is fitted, with the output weights solved by least squares, to the error the
  non-linear part leaves on the training data, in the frequency domain.

The receptive field limits the filters: 21 ms for the 10-layer networks, 43 ms for 20 layers, where
the coupling capacitor's time constant is 29 ms.

    /usr/bin/python3 tools/modelgen/modelgen.py --reuse-data --only tube_R_film
"""
import time

import numpy as np
import torch

import construct_common as common
from models import dilations
from reference import RATE

NL_LAYERS = 10
# per size: non-linear channels, of them inner ones, linear channels of the sample, of the added part
LAYOUT = {"10x8": (7, 2, 1, 0), "10x16": (12, 2, 4, 0), "20x24": (16, 4, 4, 4)}
NL_STEPS = 2000
NL_RATE = 0.01
NL_STARTS = 4           # the fit depends on its start: the best of four short fits goes on
NL_START_STEPS = 400
FIR_SCALE = 1e-5
FIR_STEPS = 1500
FIR_RATE = 3e-3
FIR_POLES_HZ = (5.47, 20.0, 60.0, 150.0)
SETTLE = 8192           # the training sequences' first 85 ms, where the reference's corners still settle
D = torch.float64


class MemorylessFilm:
    """The non-linear channels: the network's forward pass on its current taps alone (float64)."""

    def __init__(self, channels, inner, seed, norm):
        self.channels, self.norm = channels, norm
        g = torch.Generator().manual_seed(seed)
        r = lambda *s: torch.rand(*s, generator=g, dtype=D)   # noqa: E731
        c, n = channels, inner
        self.k = [torch.zeros(c, 2 if i == 0 else c, dtype=D) for i in range(NL_LAYERS)]
        self.bias = [torch.zeros(c, dtype=D) for _ in range(NL_LAYERS)]
        self.gain_slope = [torch.zeros(c, dtype=D) for _ in range(NL_LAYERS)]
        self.gain = [torch.ones(c, dtype=D) for _ in range(NL_LAYERS)]
        self.shift_slope = [torch.zeros(c, dtype=D) for _ in range(NL_LAYERS)]
        self.shift = [torch.zeros(c, dtype=D) for _ in range(NL_LAYERS)]
        self.k[0][:n, 0] = (0.3 + 2.0 * r(n)) * torch.sign(r(n) - 0.5)
        self.bias[0][:n] = r(n) - 0.5
        self.k[0][n:, 0] = 0.01 * torch.sign(r(c - n) - 0.5)
        for i in range(1, NL_LAYERS):
            self.k[i][n:, :] = 0.01 * torch.randn(c - n, c, generator=g, dtype=D)
            self.gain_slope[i][n:] = 1.0 + 2.0 * r(c - n)
            self.gain[i][n:] = 0.1 * r(c - n)
            self.gain[i][:n] = 0.0
        self.params = self.k + self.bias + self.gain_slope + self.gain + self.shift_slope + self.shift
        for t in self.params:
            t.requires_grad_()
        self.out = None

    def features(self, v, p):
        """The channels' skip sums for samples v at knob p (broadcast): [..., channels]."""
        v, p = torch.broadcast_tensors(v, p)
        h = torch.stack([v, p], -1)
        pe = p[..., None]
        skip = 0.0
        for i in range(NL_LAYERS):
            pre = h @ self.k[i].T + self.bias[i]
            act = torch.tanh(pre * (self.gain_slope[i] * pe + self.gain[i]) + self.shift_slope[i] * pe + self.shift[i])
            skip = skip + act
            h = act if i == 0 else h + act
        return skip

    def ridge_gate(self, knob):
        """Each channel's level (RMS of what a full-scale sine moves it by) at the knob values."""
        theta = torch.linspace(0, 2 * np.pi, 65, dtype=D)[:-1]
        f = self.features((torch.sin(theta) / self.norm)[None, :], knob[:, None])
        rest = self.features(torch.zeros(1, dtype=D), knob)
        return (f - rest[:, None, :]).pow(2).mean(1).sqrt()

    def added(self, u, pos, chunk=8):
        """What the non-linear channels add, in reference units (float64)."""
        out = []
        with torch.no_grad():
            for s in range(0, len(u), chunk):
                v = torch.tensor(u[s:s + chunk] / self.norm)
                p = torch.tensor(np.asarray(pos[s:s + chunk], np.float64))[:, None].expand_as(v)
                out.append((self.features(v, p) @ self.out[:-1] + self.out[-1]).numpy() * self.norm)
        return np.concatenate(out)


class LinearChannels:
    """Linear channels over layers [first, layers): the first layer reads one input with its taps."""

    def __init__(self, first, layers, count, seed):
        self.first, self.count = first, count
        self.dil = dilations(layers)[first:]
        g = torch.Generator().manual_seed(seed)
        poles = [np.exp(-2 * np.pi * fc / RATE) for fc in FIR_POLES_HZ]
        self.w = []
        for j, d in enumerate(self.dil):
            w = torch.zeros(count, 1 if j == 0 else count, 3, dtype=D)
            if j == 0:
                w[:, 0, 2] = 1.0
            elif j < 10:            # one cycle of dilations: 1 + r^d z^-d over it is r^n, n < 1024
                for c in range(count):
                    w[c, c, 1] = poles[c % len(poles)] ** d
            w += 1e-3 * torch.randn(w.shape, generator=g, dtype=D)
            self.w.append(w.requires_grad_())

    def responses(self, n):
        """Each channel's impulse response (its accumulated skip sum): [count, n]."""
        h = torch.zeros(1, 1, n, dtype=D)
        h[0, 0, 0] = 1.0
        for j, d in enumerate(self.dil):
            act = torch.nn.functional.conv1d(torch.nn.functional.pad(h, (2 * d, 0)), self.w[j], dilation=d)
            h = act if j == 0 else h + act
        return h[0]


class Spectra:
    """Sums over the training sequences of the inputs' cross-spectra and with the target residual,
    so that the squared error of any filters of the inputs is a sum over frequency. Each sequence
    counts relative to its own residual: the loud sequences at the top of the knob, whose error is
    mostly the blocked offset a 10-layer network cannot reach, would otherwise set the filter that
    the quiet ones need."""

    def __init__(self, inputs, residual, taps):
        r = residual[:, SETTLE:]
        scale = 1.0 / np.sqrt(np.maximum(np.sum(r ** 2, axis=1, keepdims=True), 1e-30))
        x = [s[:, SETTLE:] * scale for s in inputs]
        r = r * scale
        size = 1 << int(np.ceil(np.log2(r.shape[1] + taps)))
        spec = [np.fft.rfft(s, size, axis=1) for s in x]
        rs = np.fft.rfft(r, size, axis=1)
        weight = np.full(size // 2 + 1, 2.0 / size)
        weight[[0, -1]] = 1.0 / size
        self.size, self.taps = size, taps
        self.cross = torch.tensor(np.array([[np.sum(a * np.conj(b), 0) * weight for b in spec] for a in spec]))
        self.with_residual = torch.tensor(np.array([np.sum(a * np.conj(rs), 0) * weight for a in spec]))
        self.energy = float(np.sum(r ** 2))

    def solve(self, responses, inputs_of):
        """Least-squares output weights of the channels' responses and the relative error left."""
        h = torch.fft.rfft(responses, self.size, dim=1)
        k = len(inputs_of)
        gram = torch.stack([torch.stack([torch.sum(h[a] * torch.conj(h[b]) * self.cross[inputs_of[a], inputs_of[b]]).real
                                         for b in range(k)]) for a in range(k)])
        rhs = torch.stack([torch.sum(h[a] * self.with_residual[inputs_of[a]]).real for a in range(k)])
        w = torch.linalg.solve(gram + 1e-12 * torch.trace(gram) * torch.eye(k, dtype=D), rhs[:, None])[:, 0]
        loss = (w @ gram @ w - 2 * w @ rhs + self.energy) / self.energy
        return w, loss


def fit_linear(spectra, groups, log, label):
    """groups: (LinearChannels, input index); Adam on their taps, output weights solved."""
    params = [w for ch, _ in groups for w in ch.w]
    inputs_of = [i for ch, i in groups for _ in range(ch.count)]
    opt = torch.optim.Adam(params, lr=FIR_RATE)
    best = (np.inf, None, None)
    for step in range(FIR_STEPS + 1):
        resp = torch.cat([ch.responses(spectra.taps) for ch, _ in groups])
        w, loss = spectra.solve(resp, inputs_of)
        if loss.item() < best[0]:
            best = (loss.item(), [p.detach().clone() for p in params], w.detach().clone())
        if step % 250 == 0:
            log("construct %s linear step %d: %.5g of the residual left" % (label, step, loss.item()))
        if step == FIR_STEPS:
            break
        opt.zero_grad()
        loss.backward()
        opt.step()
    with torch.no_grad():
        for p, q in zip(params, best[1]):
            p.copy_(q)
    return best[2].numpy(), best[0]


def tensors(nl, linear, weights, layers, channels):
    """The document's tensors: non-linear channels first, then the linear ones in group order."""
    c_nl = nl.channels
    conv = [np.zeros((channels, 2 if i == 0 else channels, 3)) for i in range(layers)]
    bias = [np.zeros(channels) for _ in range(layers)]
    film = np.zeros((layers, 4, channels))           # gain slope, gain, shift slope, shift
    film[:, 1] = 1.0
    for i in range(NL_LAYERS):
        k = nl.k[i].detach().numpy()
        conv[i][:c_nl, :k.shape[1], 2] = k
        bias[i][:c_nl] = nl.bias[i].detach().numpy()
        for j, t in enumerate((nl.gain_slope, nl.gain, nl.shift_slope, nl.shift)):
            film[i, j, :c_nl] = t[i].detach().numpy()
    out = np.zeros(channels)
    nl_out = nl.out.numpy()
    out[:c_nl] = nl_out[:c_nl]
    c0, used = c_nl, 0
    for ch, source in linear:
        sl = slice(c0, c0 + ch.count)
        for j, w in enumerate(ch.w):
            w = w.detach().numpy()
            i = ch.first + j
            if j > 0:
                conv[i][sl, sl, :] = w
            elif source == 0:       # the sample
                conv[i][sl, 0, :] = w[:, 0, :] * FIR_SCALE
            else:                   # the non-linear part: its channels by their output weights, and its bias
                conv[i][sl, :c_nl, :] = w[:, 0, None, :] * nl_out[None, :c_nl, None] * FIR_SCALE
                bias[i][sl] = w[:, 0, :].sum(1) * nl_out[c_nl] * FIR_SCALE
        out[sl] = weights[used:used + ch.count] / FIR_SCALE
        c0, used = c0 + ch.count, used + ch.count
    return common.document_tensors(conv, bias, film, out, nl_out[c_nl])


def run_job(job, data, work, res_dir, out_path, log):
    """Builds the job's network and writes it."""
    torch.set_num_threads(common.THREADS)
    t0 = time.time()
    st, name, size = job["stage"], job["name"], job["size"]
    layers, channels = job["layers"], job["channels"]
    c_nl, inner, n_sample, n_added = LAYOUT[size]
    seed = common.job_seed(name)
    target = common.steady_sines(st, work)
    starts = [common.fit_model(MemorylessFilm(c_nl, inner, seed + k, job["norm"]), target, log,
                                  NL_START_STEPS, NL_RATE, "%s start %d" % (name, k)) for k in range(NL_STARTS)]
    start = min(range(NL_STARTS), key=lambda k: starts[k][1])
    nl, fit_loss, best_step = common.fit_model(starts[start][0], target, log, NL_STEPS, NL_RATE, name)
    added = nl.added(data["train_u"], data["train_pos"])
    taps = 1 + 2 * sum(dilations(layers))
    linear = [(LinearChannels(0, layers, n_sample, seed + NL_STARTS), 0)]
    if n_added:
        linear.append((LinearChannels(NL_LAYERS, layers, n_added, seed + NL_STARTS + 1), 1))
    spectra = Spectra([data["train_u"], added][:1 + bool(n_added)], data["train_y"] - data["train_u"] - added, taps)
    weights, left = fit_linear(spectra, linear, log, name)
    info = {"seed": seed + start, "start_steps": NL_START_STEPS, "steps": NL_STEPS, "best_step": best_step, "fit_loss": float(np.float32(fit_loss)),
            "nonlinear_channels": c_nl, "inner_channels": inner, "linear_channels_of_sample": n_sample,
            "linear_channels_of_added_part": n_added, "linear_steps": FIR_STEPS,
            "linear_residual_left": float(np.float32(left))}
    return common.write_built(job, tensors(nl, linear, weights, layers, channels), "film", info,
                                     data, work, res_dir, out_path, log, t0)
