"""Training of one model (one job), and the export of its document.

Inputs are formed as the engine forms them: v = u / norm_factor (u = sample / refScale)
and the position as the second input. The target is the residual the engine adds
back: o = (y / k - u) / norm_factor, where k is the factor the engine applies after
the model (the transformer's small-signal curve gain, 1 for the tube).
"""
import math
import time
import zlib

import numpy as np
import torch

import docs
from models import FilmNet, LstmModel, dilations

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


def _grow_from(model, hidden, doc, scale):
    """Puts a trained smaller model into the first units of this one: its gates, its recurrent
    weights among themselves, and its output. The new units get no path into the old ones and a
    zero output weight, so the larger model starts out computing exactly what the smaller one does
    and training only has to add to it."""
    small = len(doc["lstm.weight_hh_l0"][0])
    src = {k: torch.tensor(doc[k], dtype=torch.float32) for k in
           ("lstm.weight_ih_l0", "lstm.weight_hh_l0", "lstm.bias_ih_l0", "lstm.bias_hh_l0")}
    lstm = model.lstm
    with torch.no_grad():
        for gate in range(4):
            new = slice(gate * hidden, gate * hidden + small)
            old = slice(gate * small, (gate + 1) * small)
            lstm.weight_ih_l0[new] = src["lstm.weight_ih_l0"][old]
            lstm.weight_hh_l0[new, :small] = src["lstm.weight_hh_l0"][old]
            lstm.weight_hh_l0[new, small:] = 0.0
            lstm.bias_ih_l0[new] = src["lstm.bias_ih_l0"][old]
            lstm.bias_hh_l0[new] = src["lstm.bias_hh_l0"][old]
        model.linear.weight.zero_()
        model.linear.weight[0, :small] = torch.tensor(doc["linear.weight"][0], dtype=torch.float32) * scale
        model.linear.bias[0] = float(doc["linear.bias"][0]) * scale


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
    if job.get("grow_from"):
        _grow_from(model, hidden, job["grow_from"], scale)
        best = (_val_loss(model, x_val, t_val), _unscaled(model, scale), 0, lr0)
        log("%s starts from %d units: val %.4g" % (job["name"], len(job["grow_from"]["lstm.weight_hh_l0"][0]), best[0]))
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


def train_film(job, data, budget, log):
    layers, channels, norm = job["layers"], job["channels"], job["norm"]
    torch.manual_seed(_seed(job["name"]))
    rng = np.random.default_rng(_seed(job["name"]))
    model = FilmNet(layers, channels)
    v, pos, tgt = _arrays(data, "train", norm)
    vv, vpos, vtgt = _arrays(data, "val", norm)
    scale = target_scale(data, norm)
    tgt, vtgt = tgt * np.float32(scale), vtgt * np.float32(scale)
    x_val = _inputs(vv, vpos)
    t_val = torch.from_numpy(vtgt)
    lr0 = 1.5e-3
    opt = torch.optim.Adam(model.parameters(), lr=lr0)
    rf = model.receptive_field()
    win, batch, steps = budget["film_window"], budget["film_batch"], budget["film_steps"][job["size"]]
    n_seq, t_len = v.shape
    ctx = min(rf, t_len - win)
    best = (float("inf"), None, 0, lr0)
    start = time.time()
    for step in range(1, steps + 1):
        for g in opt.param_groups:
            g["lr"] = _lr(step, steps, lr0)
        idx = rng.integers(0, n_seq, size=batch)
        off = rng.integers(0, t_len - win - ctx + 1, size=batch) + ctx
        sl = [np.arange(o - ctx, o + win) for o in off]
        x = torch.stack([_inputs(v[i:i + 1, s], pos[i:i + 1])[0] for i, s in zip(idx, sl)])
        t = torch.stack([torch.from_numpy(tgt[i, s]) for i, s in zip(idx, sl)])
        out = model(x)[..., 0]
        loss = _loss(out[:, ctx:], t[:, ctx:])
        opt.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
        opt.step()
        if step % budget["eval_every"] == 0 or step == steps:
            with torch.no_grad():
                vl = float(_loss(model(x_val)[..., 0], t_val))
            log("%s step %d loss %.4g val %.4g (%.0fs)" % (job["name"], step, float(loss), vl, time.time() - start))
            if vl < best[0]:
                best = (vl, _unscaled(model, scale), step, opt.param_groups[0]["lr"])
    return best, steps


def _training_record(best, epochs, budget, kind):
    return {"best_loss": float("%.7g" % best[0]), "best_loss_mode": "val_residual_esr",
            "training_info": {"trained_at": "96000 Hz", "sample_rate": 96000,
                              "lr_at_best": float("%.7g" % best[3]), "epochs_trained": int(epochs),
                              "best_esr": float("%.7g" % best[0]), "best_step": int(best[2]),
                              "steps": int(budget["lstm_steps" if kind == "lstm" else "film_steps"][
                                  budget["_key"]]), "seed": _seed(budget["_name"])}}


def lstm_document(job, best, epochs, budget):
    sd = {k: v.numpy().astype(np.float64) for k, v in best[1].items()}
    doc = {k: sd[k] for k in ("lstm.weight_ih_l0", "lstm.weight_hh_l0", "lstm.bias_ih_l0",
                              "lstm.bias_hh_l0", "linear.weight", "linear.bias")}
    if not job.get("two_inputs", True):
        doc["__metadata__"] = {"input_size": 1, "hidden_size": 32, "num_layers": 1, "architecture": "LSTM"}
        return doc
    st = docs.STAGES[job["stage"]]
    meta = {"norm_factor": st["norm_factor"], "residual": True, "input_size": 2,
            "hidden_size": job["hidden"], "num_layers": 1, "architecture": "LSTM",
            "gain_min_db": st["gain_min_db"], "gain_max_db": st["gain_max_db"]}
    meta.update(_training_record(best, epochs, dict(budget, _key=job["hidden"], _name=job["name"]), "lstm"))
    if job.get("grow_file"):
        meta["training_info"]["initialised_from"] = job["grow_file"]
    doc["__metadata__"] = meta
    return doc


def film_document(job, best, epochs, budget):
    sd = {k: v.numpy().astype(np.float64) for k, v in best[1].items()}
    layers, channels = job["layers"], job["channels"]
    doc = {}
    for i in range(layers):
        doc["conv%d.weight" % i] = sd["conv%d.weight" % i]
        doc["conv%d.bias" % i] = sd["conv%d.bias" % i]
    for k in ("res_proj.weight", "res_proj.bias", "film.weight", "film.bias", "linear.weight", "linear.bias"):
        doc[k] = sd[k]
    st = docs.STAGES[job["stage"]]
    meta = {"architecture": "FiLMHybrid", "num_layers": layers, "norm_factor": st["norm_factor"],
            "input_size": 2, "conv_channels": channels, "kernel_size": 3, "dilations": dilations(layers),
            "gain_min_db": st["gain_min_db"], "gain_max_db": st["gain_max_db"], "residual": True}
    meta.update(_training_record(best, epochs, dict(budget, _key=job["size"], _name=job["name"]), "film"))
    doc["__metadata__"] = meta
    return doc


def run_job(job, data, budget, out_path, log):
    torch.set_num_threads(1)
    torch.use_deterministic_algorithms(True)
    t0 = time.time()
    if job["kind"] == "lstm":
        best, epochs = train_lstm(job, data, budget, log)
        doc = lstm_document(job, best, epochs, budget)
    else:
        best, epochs = train_film(job, data, budget, log)
        doc = film_document(job, best, epochs, budget)
    docs.write(out_path, doc)
    log("%s done: best val %.4g at step %d, %.0fs" % (job["name"], best[0], best[2], time.time() - t0))
    return job["name"], best[0], time.time() - t0
