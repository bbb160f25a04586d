"""Runs written documents the way the engine reads them (numpy, single precision),
so the reported errors belong to the embedded documents, not to the training code."""
import numpy as np


def _sig(x):
    with np.errstate(over="ignore"):     # exp of a large negative gate: the sigmoid is 0, as it should be
        return 1.0 / (1.0 + np.exp(-x))


def lstm_run(doc, v, c=None):
    """v: [B, T] model input 0, c: [B] conditioning (None for the one-input model)."""
    f = np.float32
    wih = np.asarray(doc["lstm.weight_ih_l0"], f)
    whh = np.asarray(doc["lstm.weight_hh_l0"], f)
    b = np.asarray(doc["lstm.bias_ih_l0"], f) + np.asarray(doc["lstm.bias_hh_l0"], f)
    wo = np.asarray(doc["linear.weight"], f)[0]
    bo = f(doc["linear.bias"][0])
    hsz = whh.shape[1]
    nb, t = v.shape
    h = np.zeros((nb, hsz), f)
    cs = np.zeros((nb, hsz), f)
    # the engine's warm-up: 512 steps of input (0, 0)
    zero_gates = b.copy()
    for _ in range(512):
        g = zero_gates + h @ whh.T
        i, fg, gg, o = np.split(g, 4, axis=1)
        cs = _sig(fg) * cs + _sig(i) * np.tanh(gg)
        h = _sig(o) * np.tanh(cs)
    cond = 0.0 if c is None else np.asarray(c, f)[:, None] * wih[:, 1][None, :]
    out = np.empty((nb, t), f)
    v = v.astype(f)
    for n in range(t):
        g = v[:, n:n + 1] * wih[:, 0][None, :] + cond + b + h @ whh.T
        i, fg, gg, o = np.split(g, 4, axis=1)
        cs = _sig(fg) * cs + _sig(i) * np.tanh(gg)
        h = _sig(o) * np.tanh(cs)
        out[:, n] = h @ wo + bo
    return out


def film_run(doc, v, c):
    """Whole sequences after a reset: every layer starts from 2d zero frames."""
    f = np.float32
    layers = int(doc["__metadata__"].get("num_layers", 20))
    fw = np.asarray(doc["film.weight"], f)[:, 0]
    fb = np.asarray(doc["film.bias"], f)
    rw = np.asarray(doc["res_proj.weight"], f)[:, :, 0]      # [W][2]
    rb = np.asarray(doc["res_proj.bias"], f)
    lw = np.asarray(doc["linear.weight"], f)[0]
    lb = f(doc["linear.bias"][0])
    w = rb.shape[0]
    nb, t = v.shape
    out = np.empty((nb, t), f)
    for s in range(nb):
        params = f(c[s]) * fw + fb
        inp = np.stack([v[s].astype(f), np.full(t, c[s], f)], axis=1)   # [T, 2]
        h = inp
        skip = np.zeros((t, w), f)
        for i in range(layers):
            d = 2 ** (i % 10)
            k = np.asarray(doc["conv%d.weight" % i], f)                 # [W][Win][3]
            bias = np.asarray(doc["conv%d.bias" % i], f)
            pad = np.concatenate([np.zeros((2 * d, h.shape[1]), f), h], axis=0)
            pre = pad[2 * d:] @ k[:, :, 2].T + pad[d:d + t] @ k[:, :, 1].T + pad[:t] @ k[:, :, 0].T + bias
            gamma = params[2 * w * i: 2 * w * i + w]
            beta = params[2 * w * i + w: 2 * w * (i + 1)]
            act = np.tanh(pre * gamma + beta)
            skip += act
            h = act + (inp @ rw.T + rb if i == 0 else h)
        out[s] = skip @ lw + lb
    return out


def engine_output(doc, kind, u, pos, norm, k):
    """Stage output in reference units as the engine forms it (refScale 1)."""
    v = u / norm
    if kind == "default":
        return lstm_run(doc, u).astype(np.float64)
    o = lstm_run(doc, v, pos) if kind == "lstm" else film_run(doc, v, pos)
    return k[:, None] * (u + norm * o.astype(np.float64))


def esr(pred, ref, u):
    """Error-to-signal ratio on the part the stage adds (output minus input)."""
    return float(np.sum((pred - ref) ** 2) / max(np.sum((ref - u) ** 2), 1e-30))
