"""Training of the fallback model (a one-input LSTM of 32 units, the tube at its default drive), and
the export of its document: the one document of the route that is trained rather than built.

Inputs are formed as the engine forms them: v = u / norm_factor (u = sample / refScale), and the
position as a second input for a two-input model. The target is the stage's output, or with
residual=True the residual the engine adds back: o = (y / k - u) / norm_factor, where k is the
factor the engine applies after the model.
"""
import math
import time
import zlib

import numpy as np
import torch

import docs
from models import LstmModel

# Loss: error-to-signal ratio of the residual over the whole batch (a small absolute floor per
# sample keeps an all-quiet batch bounded).
ABS_FLOOR = 1e-9


def _seed(name):
    return zlib.crc32(name.encode()) & 0x7FFFFFFF


def _arrays(data, split, norm, residual=True):
    u = data[split + "_u"].astype(np.float32)
    y = data[split + "_y"].astype(np.float32)
    pos = data[split + "_pos"].astype(np.float32)
    k = data[split + "_k"].astype(np.float32)
    if residual:
        target = (y / k[:, None] - u) / norm
    else:
        target = y / norm
    return u / norm, pos, target


def target_scale(data, norm, residual=True):
    """Trains on the target at unit RMS: Adam's steps do not know the target's scale, and the
    residual is often 30 to 50 dB below the signal. The export divides the output layer by it."""
    _, _, target = _arrays(data, "train", norm, residual)
    return float(1.0 / np.sqrt(np.mean(target.astype(np.float64) ** 2)))


def _loss(pred, target):
    err = ((pred - target) ** 2).sum()
    den = (target ** 2).sum() + ABS_FLOOR * target.numel()
    return err / den


def _unscaled(model, scale):
    sd = {k: p.detach().clone() for k, p in model.state_dict().items()}
    sd["linear.weight"] /= scale
    sd["linear.bias"] /= scale
    return sd


def _inputs(v, pos, two_inputs=True):
    v = torch.from_numpy(v)
    if not two_inputs:
        return v[..., None]
    c = torch.from_numpy(pos)[:, None].expand_as(v)
    return torch.stack([v, c], dim=-1)


# Forget-gate biases of the recurrent models start spread as log(uniform(1, T)) with the input
# gate biases their negatives, so some units begin as slow integrators of unit gain: the
# stages' low-frequency corners (coupling capacitor, magnetising inductance) have time constants
# of thousands of samples at 96 kHz, which truncated back-propagation alone does not find.
CHRONO_T_MAX = 8000.0


def _chrono_init(model, hidden, seed):
    rng = np.random.default_rng(seed)
    forget = torch.from_numpy(np.log(rng.uniform(1.0, CHRONO_T_MAX - 1.0, hidden))).float()
    lstm = model.lstm
    with torch.no_grad():
        lstm.bias_ih_l0[hidden:2 * hidden] = forget
        lstm.bias_hh_l0[hidden:2 * hidden] = 0.0
        lstm.bias_ih_l0[:hidden] = -forget
        lstm.bias_hh_l0[:hidden] = 0.0


def _lr(step, steps, lr0):
    return lr0 * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * step / max(steps, 1))))


def _val_loss(model, x_val, t_val):
    with torch.no_grad():
        out, _ = model(x_val)
        return float(_loss(out[..., 0], t_val))


def train_lstm(job, data, budget, log):
    hidden, two = job["hidden"], job.get("two_inputs", True)
    norm = job["norm"]
    torch.manual_seed(_seed(job["name"]))
    rng = np.random.default_rng(_seed(job["name"]))
    model = LstmModel(hidden, 2 if two else 1)
    _chrono_init(model, hidden, _seed(job["name"]) + 1)
    v, pos, tgt = _arrays(data, "train", norm, residual=two)
    vv, vpos, vtgt = _arrays(data, "val", norm, residual=two)
    scale = target_scale(data, norm, residual=two)
    tgt, vtgt = tgt * np.float32(scale), vtgt * np.float32(scale)
    x_val = _inputs(vv, vpos, two)
    t_val = torch.from_numpy(vtgt)
    lr0 = budget["lstm_lr"][hidden]
    opt = torch.optim.Adam(model.parameters(), lr=lr0)
    chunk, batch, steps = budget["lstm_chunk"], budget["lstm_batch"], budget["lstm_steps"][hidden]
    n_seq, t_len = v.shape
    best = (float("inf"), None, 0, lr0)
    step, epochs = 0, 0
    start = time.time()
    while step < steps:
        idx = rng.choice(n_seq, size=batch, replace=False)
        x = _inputs(v[idx], pos[idx], two)
        t = torch.from_numpy(tgt[idx])
        state = None
        for c0 in range(0, t_len - chunk + 1, chunk):
            if step >= steps:
                break
            for g in opt.param_groups:
                g["lr"] = _lr(step, steps, lr0)
            out, state = model(x[:, c0:c0 + chunk], state)
            state = tuple(s.detach() for s in state)
            loss = _loss(out[..., 0], t[:, c0:c0 + chunk])
            opt.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
            opt.step()
            step += 1
            if step % budget["lstm_eval_every"] == 0 or step == steps:
                vl = _val_loss(model, x_val, t_val)
                log("%s step %d loss %.4g val %.4g (%.0fs)" % (job["name"], step, float(loss), vl, time.time() - start))
                if vl < best[0]:
                    best = (vl, _unscaled(model, scale), step, opt.param_groups[0]["lr"])
        epochs += 1
    return best, epochs


def lstm_document(job, best):
    """The one-input document: its layout is all the engine reads of its metadata."""
    sd = {k: v.numpy().astype(np.float64) for k, v in best[1].items()}
    doc = {k: sd[k] for k in ("lstm.weight_ih_l0", "lstm.weight_hh_l0", "lstm.bias_ih_l0",
                              "lstm.bias_hh_l0", "linear.weight", "linear.bias")}
    doc["__metadata__"] = {"input_size": 1, "hidden_size": job["hidden"], "num_layers": 1, "architecture": "LSTM"}
    return doc


def run_job(job, data, budget, out_path, log):
    torch.set_num_threads(1)
    torch.use_deterministic_algorithms(True)
    t0 = time.time()
    best, _ = train_lstm(job, data, budget, log)
    docs.write(out_path, lstm_document(job, best))
    log("%s done: best val %.4g at step %d, %.0fs" % (job["name"], best[0], best[2], time.time() - t0))
    return job["name"], best[0], time.time() - t0
