"""What the construct scripts share: the tube's steady sines and the fit of memoryless models to
them (construct.py, construct_film.py), the network documents' tensor layout (construct_film.py,
construct_trans_film.py), seeds, the thread count, and the writing of a built document with its
record.

Every built document is written as the route builds it: the harmonic report's figures and the
validation error go into its record, not into a choice between it and the document it replaces.
"""
import hashlib
import os
import time

import numpy as np
import torch

import docs
import harmonics
import infer
from models import dilations
from reference import RATE, make_stage

THREADS = 2             # per job: the fits' arithmetic, and so their result, is fixed for a given count
LINEAR_IN = 1e-3        # a linear unit's cell input per unit of sample: its cubic terms stay about 120 dB down

# the tube's memoryless fit: steady sines at 1 kHz over levels and positions
F0 = 1000.0
LEVELS_DB = tuple(np.arange(-42.0, 0.01, 3.0))
POSITIONS = tuple(round(0.05 * i, 2) for i in range(21))
HARM = 10
PHASES = 64                 # samples per period of the memoryless units' sines (harmonics to 10, alias-free to 31)
FUND_TOL = 1e-2
DIST_FLOOR_DB = -88.0
RIDGE = 1e-6
RIDGE_OUT = 0.3


def job_seed(name):
    return int(hashlib.sha256(("construct " + name).encode()).hexdigest()[:8], 16) % (2 ** 31)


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
    docs.save_array(path, out)
    return out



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




# ------------------------------------------------------------------ network documents
def document_tensors(conv, bias, film, out, out_bias):
    """A network document's tensors from its layers' convolutions and biases, their FiLM rows [layer,
    (gain slope, gain, shift slope, shift), channel] and the output weights (no residual projection)."""
    f32 = np.float32
    layers, channels = len(conv), len(out)
    t = {}
    for i in range(layers):
        t["conv%d.weight" % i] = conv[i].astype(f32)
        t["conv%d.bias" % i] = bias[i].astype(f32)
    t["res_proj.weight"] = np.zeros((channels, 2, 1), f32)
    t["res_proj.bias"] = np.zeros(channels, f32)
    # FiLM rows per layer: gamma for every channel, then beta
    t["film.weight"] = np.concatenate([np.concatenate([film[i, 0], film[i, 2]]) for i in range(layers)])[:, None].astype(f32)
    t["film.bias"] = np.concatenate([np.concatenate([film[i, 1], film[i, 3]]) for i in range(layers)]).astype(f32)
    t["linear.weight"] = out[None].astype(f32)
    t["linear.bias"] = np.array([out_bias], f32)
    return t


# ------------------------------------------------------------------ writing a built document
def _layout(job, kind):
    """The document's fixed metadata, as the engine reads it."""
    st = docs.STAGES[job["stage"]]
    if kind == "lstm":
        return {"norm_factor": st["norm_factor"], "residual": True, "input_size": 2, "hidden_size": job["hidden"],
                "num_layers": 1, "architecture": "LSTM", "gain_min_db": st["gain_min_db"],
                "gain_max_db": st["gain_max_db"]}
    return {"architecture": "FiLMHybrid", "num_layers": job["layers"], "norm_factor": st["norm_factor"],
            "input_size": 2, "conv_channels": job["channels"], "kernel_size": 3,
            "dilations": dilations(job["layers"]), "gain_min_db": st["gain_min_db"],
            "gain_max_db": st["gain_max_db"], "residual": True}


def built_document(job, tensors, kind, info, data, work, curve_doc, log):
    """The built tensors as a document, with the harmonic report's figures on its own grid and the
    validation error in its record."""
    st, name = job["stage"], job["name"]
    doc = dict(tensors)
    meta = _layout(job, kind)
    doc["__metadata__"] = meta          # the layout is what reading the document needs
    summary = harmonics.document_summary(st, kind, doc, work, curve_doc)
    k = harmonics.engine_factor(st, curve_doc, data["val_pos"])
    val = infer.esr(infer.engine_output(doc, kind, data["val_u"], data["val_pos"], job["norm"], k),
                    data["val_y"], data["val_u"])
    score = harmonics.score(summary)
    log("construct %s: report score %.2f (mean %.2f dB, excess %+.1f dB, over 6 dB %d, falls %d), validation %.4f"
        % (name, score, summary["mean_abs_db"], summary["max_excess_db"], summary["over_6db"],
           summary["falls_where_ref_rises"], val))
    meta = dict(meta)
    meta["best_loss"] = round(score, 5)
    meta["best_loss_mode"] = "report_harmonic_score"
    constructed = dict(info)
    constructed.update({"harmonic_mean_abs_db": round(summary["mean_abs_db"], 3),
                        "harmonic_max_excess_db": round(summary["max_excess_db"], 3)})
    meta["training_info"] = {"trained_at": "%d Hz" % int(RATE), "sample_rate": int(RATE), "lr_at_best": 0.0,
                             "epochs_trained": 0, "best_esr": float(np.float32(val)), "constructed": constructed}
    doc["__metadata__"] = meta
    return doc, score


def write_built(job, tensors, kind, info, data, work, res_dir, out_path, log, t0):
    """Writes the job's built document; returns (name, report score, seconds) for the run's log."""
    curve_doc = docs.read(os.path.join(res_dir, "static_curves_%s.json" % job["stage"]))
    doc, score = built_document(job, tensors, kind, info, data, work, curve_doc, log)
    docs.write(out_path, doc)
    return job["name"], score, time.time() - t0
