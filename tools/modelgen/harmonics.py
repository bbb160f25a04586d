"""Harmonic tracking: what a listener hears from each document against its reference stage.

Steady sines across the band (for the transformer also the low frequencies where its core
saturates), levels from -30 to 0 dBFS and positions from 0 to 1 in steps of 0.1, run through the
reference stage and through every document as the engine forms its inputs and outputs (infer.py:
v = u / norm, the position as the second input, y = k (u + norm o) with k the transformer's
"transGainNorm"; the static curves as the engine's single-precision lookup at 1x). After a
settling time of 0.15 s, 50 ms (an integer number of cycles of every frequency) is analysed:
total harmonic distortion (harmonics 2..10 below the Nyquist frequency, relative to the
fundamental) and the 2nd and 3rd harmonics, in dB.

Figures per document, against the reference: the dB difference of the distortion where the
reference's is above FLOOR_DB (-80 dB, 0.01 %), how many cases miss +-3 dB, the largest excess
over the reference with both clamped at FLOOR_DB (the floor asks for at most 6 dB), and where the
distortion falls from one position to the next while the reference's rises.
"""
import hashlib
import json
import os
import time

import numpy as np
import torch

import curves
import docs
from models import FilmNet, LstmModel
from reference import RATE, make_stage

N_MEAS = 4800            # 50 ms: every report frequency completes whole cycles (20 Hz bins)
SETTLE = 14400           # 0.15 s: about three times the slowest corners' time constants (29 to 53 ms)
MAX_HARM = 10
FLOOR_DB = -80.0         # below 0.01 % a difference is not counted as a miss
TARGET_DB = 3.0
LIMIT_DB = 6.0
RISE_SLACK_DB = 1.0      # a fall of the model's distortion smaller than this is not counted
REF_RISE_DB = 0.5        # the reference rises from one position to the next by more than this
POSITIONS = tuple(round(0.1 * i, 1) for i in range(11))
LEVELS_DB = (-30.0, -20.0, -12.0, -6.0, 0.0)
FREQS = {"tube_R": (60.0, 200.0, 1000.0, 5000.0),
         "trans_A": (20.0, 40.0, 100.0, 300.0, 1000.0),
         "trans_B": (20.0, 40.0, 100.0, 300.0, 1000.0)}
STAGE_NAMES = ("tube_R", "trans_A", "trans_B")
FADE = 480               # the tube's sine fades in over 5 ms; the transformer's starts as a cosine
VERSION = "harmonics-2"


def families(stage):
    """(label, kind, size, file) of every document of a stage, the static curves last."""
    out = [("lstm%d" % h, "lstm", h, docs.lstm_file(stage, h)) for h in (32, 64, 96)]
    out += [("film%s" % s, "film", s, docs.film_file(stage, s)) for s in ("10x8", "10x16", "20x24")]
    out.append(("curves", "curves", None, "static_curves_%s.json" % stage))
    return out


def grid(stage, freqs=None, levels=None, positions=None):
    f = np.array(freqs or FREQS[stage], float)
    a = np.array(levels or LEVELS_DB, float)
    p = np.array(positions or POSITIONS, float)
    ff, aa, pp = np.meshgrid(f, a, p, indexing="ij")
    return ff.reshape(-1), aa.reshape(-1), pp.reshape(-1), (len(f), len(a), len(p))


def excitation(stage, f, level_db, t_len=SETTLE + N_MEAS):
    t = np.arange(t_len) / RATE
    amp = 10.0 ** (np.asarray(level_db) / 20.0)
    if stage == "tube_R":
        x = amp[:, None] * np.sin(2 * np.pi * f[:, None] * t[None, :])
        w = 0.5 - 0.5 * np.cos(np.pi * np.arange(FADE) / FADE)
        x[:, :FADE] *= w
    else:   # the flux (the signal's integral) starts at its steady state: no offset to settle
        x = amp[:, None] * np.cos(2 * np.pi * f[:, None] * t[None, :])
    return x


def analyse(y, f):
    """y: [B, T]; the last N_MEAS samples. Returns thd, h2, h3 in dB relative to the fundamental."""
    seg = np.asarray(y, np.float64)[:, -N_MEAS:]
    spec = np.abs(np.fft.rfft(seg, axis=1))
    bins = np.rint(f * N_MEAS / RATE).astype(int)
    rows = np.arange(len(f))
    h1 = spec[rows, bins] + 1e-30
    harm = np.zeros((len(f), MAX_HARM + 1))
    for n in range(2, MAX_HARM + 1):
        b = bins * n
        ok = b < N_MEAS // 2
        harm[ok, n] = spec[rows[ok], b[ok]]
    db = lambda v: 20.0 * np.log10(np.maximum(v, 1e-30) / h1)   # noqa: E731
    thd = 10.0 * np.log10(np.maximum(np.sum(harm[:, 2:] ** 2, axis=1), 1e-60) / h1 ** 2)
    return np.maximum(thd, -200.0), np.maximum(db(harm[:, 2]), -200.0), np.maximum(db(harm[:, 3]), -200.0)


def _cache_key(stage, f, a, p):
    h = hashlib.sha256()
    h.update(("%s %s %d %d %d" % (VERSION, stage, N_MEAS, SETTLE, FADE)).encode())
    for arr in (f, a, p):
        h.update(np.asarray(arr, np.float64).tobytes())
    return h.hexdigest()[:16]


def reference(stage, f, a, p, work):
    """The reference stage's output for the cases (cached in work: it never changes)."""
    path = os.path.join(work, "harmonics_ref_%s_%s.npz" % (stage, _cache_key(stage, f, a, p)))
    if os.path.exists(path):
        d = np.load(path)
        return d["u"], d["y"]
    u = excitation(stage, f, a)
    y = make_stage(stage).run(u, p)
    docs.save_array(path, u=u, y=y)
    return u, y


# ------------------------------------------------------------------ the documents as the engine runs them
def _lstm_from_doc(doc):
    h = len(doc["lstm.weight_hh_l0"][0])
    m = LstmModel(h, 2)
    sd = {k: torch.tensor(np.asarray(doc[k], np.float32)) for k in
          ("lstm.weight_ih_l0", "lstm.weight_hh_l0", "lstm.bias_ih_l0", "lstm.bias_hh_l0", "linear.weight", "linear.bias")}
    m.load_state_dict(sd)
    return m


def _film_from_doc(doc):
    layers = int(doc["__metadata__"]["num_layers"])
    w = len(doc["conv0.bias"])
    m = FilmNet(layers, w)
    sd = {k: torch.tensor(np.asarray(doc[k], np.float32)) for k in m.state_dict()}
    m.load_state_dict(sd)
    return m


def lstm_outputs(model, v, pos):
    """Warm-up of 512 steps of input (0, 0), then the sequence; returns o [B, T]."""
    with torch.no_grad():
        b = v.shape[0]
        _, state = model(torch.zeros(b, 512, 2))
        x = torch.stack([torch.from_numpy(v.astype(np.float32)),
                         torch.from_numpy(np.asarray(pos, np.float32))[:, None].expand(b, v.shape[1])], dim=-1)
        o = np.zeros(v.shape, np.float32)
        for c0 in range(0, v.shape[1], 4096):
            out, state = model(x[:, c0:c0 + 4096], state)
            o[:, c0:c0 + 4096] = out[..., 0].numpy()
    return o


def film_outputs(model, v, pos):
    """Zero histories; only the tail that reaches the analysed window is computed (the network sees
    no further back than its receptive field, so the window's output is the same)."""
    keep = min(v.shape[1], N_MEAS + model.receptive_field() + 64)
    vt = v[:, -keep:]
    b = vt.shape[0]
    with torch.no_grad():
        x = torch.stack([torch.from_numpy(vt.astype(np.float32)),
                         torch.from_numpy(np.asarray(pos, np.float32))[:, None].expand(b, keep)], dim=-1)
        outs = [model(x[i:i + 32])[..., 0] for i in range(0, b, 32)]
    o = np.zeros(v.shape, np.float32)
    o[:, -keep:] = torch.cat(outs).numpy()
    return o


def curve_outputs(doc, u, pos):
    """StaticCurveSet::lookup in single precision, vectorised over samples (one position per row)."""
    f32 = np.float32
    cs = doc["curves"]
    g = np.array([c["gain_norm"] for c in cs], f32)
    tabs = np.array([c["curve"] for c in cs], f32)
    size = doc["table_size"]
    out = np.empty(u.shape, f32)
    for r in range(u.shape[0]):
        p = f32(pos[r])
        lo, hi, frac = curves.curve_pair(g, p)
        x = u[r].astype(f32)
        q = np.clip((x + f32(1)) * f32(0.5) * f32(size - 1), f32(0), f32(size - 1))
        i = q.astype(np.int64)
        fr = q - i.astype(f32)
        i1 = np.minimum(i + 1, size - 1)
        a = fr * tabs[lo][i1] + (f32(1) - fr) * tabs[lo][i]
        bb = fr * tabs[hi][i1] + (f32(1) - fr) * tabs[hi][i]
        out[r] = a * (f32(1) - frac) + bb * frac
    return out.astype(np.float64)


def engine_factor(stage, curve_doc, pos):
    if stage == "tube_R":
        return np.ones(len(pos))
    table = curves.curve_gain_table(curve_doc)
    return np.array([curves.interpolate_curve_gain(curve_doc, table, q) for q in pos])


def document_output(stage, kind, doc, u, pos, curve_doc):
    """Stage output in reference units (refScale 1) as the engine forms it."""
    if kind == "curves":
        return curve_outputs(doc, u, pos)
    norm = docs.STAGES[stage]["norm_factor"]
    k = engine_factor(stage, curve_doc, pos)
    v = u / norm
    o = lstm_outputs(_lstm_from_doc(doc), v, pos) if kind == "lstm" else film_outputs(_film_from_doc(doc), v, pos)
    return k[:, None] * (u + norm * o.astype(np.float64))


# ------------------------------------------------------------------ figures of merit
def compare(ref, mod, shape):
    """ref, mod: (thd, h2, h3) arrays over the cases. Returns the summary of one document."""
    rt, mt = ref[0], mod[0]
    audible = rt > FLOOR_DB
    diff = mt - rt
    clamped = np.maximum(mt, FLOOR_DB) - np.maximum(rt, FLOOR_DB)
    d = diff[audible]
    out = {"cases": int(len(rt)), "cases_counted": int(audible.sum()),
           "mean_abs_db": float(np.mean(np.abs(d))) if d.size else 0.0,
           "worst_db": float(d[np.argmax(np.abs(d))]) if d.size else 0.0,
           "miss_3db": int(np.sum(np.abs(d) > TARGET_DB)),
           "max_excess_db": float(np.max(clamped)),
           "over_6db": int(np.sum(clamped > LIMIT_DB))}
    for name, i in (("h2", 1), ("h3", 2)):
        m = ref[i] > FLOOR_DB
        out["%s_mean_abs_db" % name] = float(np.mean(np.abs(mod[i][m] - ref[i][m]))) if m.any() else 0.0
    # rising with position: along each (frequency, level) row of positions
    r3 = np.maximum(rt, FLOOR_DB).reshape(shape)
    m3 = np.maximum(mt, FLOOR_DB).reshape(shape)
    ref_rise = np.diff(r3, axis=2) > REF_RISE_DB
    mod_fall = np.diff(m3, axis=2) < -RISE_SLACK_DB
    bad = ref_rise & mod_fall
    out["falls_where_ref_rises"] = int(bad.sum())
    out["worst_fall_db"] = float(np.min(np.where(bad, np.diff(m3, axis=2), 0.0)))
    return out


def score(summary):
    """One number for choosing weights on held-out tracking: the mean miss, plus what breaks the floor."""
    return (summary["mean_abs_db"] + 0.5 * max(summary["max_excess_db"] - LIMIT_DB, 0.0)
            + 0.2 * summary["over_6db"] + 0.2 * summary["falls_where_ref_rises"])


# ------------------------------------------------------------------ the report
def run_report(res_dir, work, stages=STAGE_NAMES, log=print, doc_dir=None):
    """Every document of res_dir (or of doc_dir, where present) against its reference.
    Returns {stage: {"axes", "reference", label: {"file", "summary", "thd", "h2", "h3"}}}."""
    torch.set_num_threads(1)
    report = {}
    for st in stages:
        t0 = time.time()
        f, a, p, shape = grid(st)
        u, y = reference(st, f, a, p, work)
        ref = analyse(y, f)
        with open(os.path.join(res_dir, "static_curves_%s.json" % st)) as fh:
            curve_doc = json.load(fh)
        entry = {"axes": {"freq_hz": list(FREQS[st]), "level_dbfs": list(LEVELS_DB), "position": list(POSITIONS)},
                 "reference": {"thd": ref[0], "h2": ref[1], "h3": ref[2]}}
        for label, kind, size, fname in families(st):
            path = os.path.join(doc_dir, fname) if doc_dir and os.path.exists(os.path.join(doc_dir, fname)) \
                else os.path.join(res_dir, fname)
            with open(path) as fh:
                doc = json.load(fh)
            mod = _cached_analysis(st, kind, doc, curve_doc, u, f, a, p, work)
            entry[label] = {"file": fname, "summary": compare(ref, mod, shape),
                            "thd": mod[0], "h2": mod[1], "h3": mod[2]}
            s = entry[label]["summary"]
            log("harmonics %s %-9s mean %5.1f dB worst %+6.1f miss3 %3d/%d excess %+6.1f over6 %3d falls %2d"
                % (st, label, s["mean_abs_db"], s["worst_db"], s["miss_3db"], s["cases_counted"],
                   s["max_excess_db"], s["over_6db"], s["falls_where_ref_rises"]))
        report[st] = entry
        log("harmonics %s: %.0fs" % (st, time.time() - t0))
    return report


def _cached_analysis(st, kind, doc, curve_doc, u, f, a, p, work):
    """THD, H2 and H3 of one document on the cases; kept in the work folder under a key of the
    document, the curves that set its gain and the cases, so a report after training only runs
    the documents that changed."""
    h = hashlib.sha256()
    h.update(_cache_key(st, f, a, p).encode())
    h.update(docs.dumps(doc).encode())
    if kind != "curves":
        h.update(docs.dumps(curve_doc).encode())
    path = os.path.join(work, "harmonics_doc_%s_%s.npy" % (st, h.hexdigest()[:20]))
    if os.path.exists(path):
        return tuple(np.load(path))
    out = document_output(st, kind, doc, u, p, doc if kind == "curves" else curve_doc)
    mod = analyse(out, f)
    docs.save_array(path, np.stack(mod))
    return mod


def document_summary(stage, kind, doc, work, curve_doc):
    """The report's figures of one document (not yet written) on the report's grid."""
    f, a, p, shape = grid(stage)
    u, y = reference(stage, f, a, p, work)
    return compare(analyse(y, f), _cached_analysis(stage, kind, doc, curve_doc, u, f, a, p, work), shape)


def summaries(report):
    return {st: {label: v["summary"] for label, v in e.items() if isinstance(v, dict) and "summary" in v}
            for st, e in report.items()}


def tables(report):
    """The per-case figures, rounded to 0.1 dB, shaped [frequency][level][position]."""
    out = {}
    for st, e in report.items():
        shape = (len(e["axes"]["freq_hz"]), len(e["axes"]["level_dbfs"]), len(e["axes"]["position"]))
        t = {"axes": e["axes"]}
        for label, v in e.items():
            if label == "axes":
                continue
            t[label] = {m: np.round(np.asarray(v[m]), 1).reshape(shape).tolist() for m in ("thd", "h2", "h3")}
        out[st] = t
    return out


def write_tables(report, path):
    """One line per source and figure, so the file stays readable and diffs stay small."""
    t = tables(report)
    lines = ["{"]
    for si, (st, e) in enumerate(t.items()):
        lines.append(' "%s": {' % st)
        lines.append('  "axes": %s,' % json.dumps(e["axes"]))
        items = [(k, v) for k, v in e.items() if k != "axes"]
        for li, (label, v) in enumerate(items):
            parts = ['"%s": %s' % (m, json.dumps(v[m], separators=(",", ":"))) for m in ("thd", "h2", "h3")]
            lines.append('  "%s": {%s}%s' % (label, ", ".join(parts), "," if li < len(items) - 1 else ""))
        lines.append(" }" + ("," if si < len(t) - 1 else ""))
    lines.append("}")
    with open(path, "w") as fh:
        fh.write("\n".join(lines) + "\n")


FIG_FREQS = {"tube_R": (200.0, 1000.0, 5000.0), "trans_A": (20.0, 100.0, 1000.0), "trans_B": (20.0, 100.0, 1000.0)}
FIG_LEVELS = (-20.0, -6.0, 0.0)
COLOURS = {"lstm32": "#1f77b4", "lstm64": "#2ca02c", "lstm96": "#17becf", "film10x8": "#ff7f0e",
           "film10x16": "#d62728", "film20x24": "#9467bd", "curves": "#8c564b"}


def draw(report, out_dir):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    paths = []
    for st, e in report.items():
        axes = e["axes"]
        shape = (len(axes["freq_hz"]), len(axes["level_dbfs"]), len(axes["position"]))
        pos = np.array(axes["position"])
        fig, grid_ax = plt.subplots(len(FIG_FREQS[st]), len(FIG_LEVELS), figsize=(13, 10), sharex=True)
        for r, fq in enumerate(FIG_FREQS[st]):
            fi = axes["freq_hz"].index(fq)
            for c, lv in enumerate(FIG_LEVELS):
                li = axes["level_dbfs"].index(lv)
                ax = grid_ax[r, c]
                ref = np.asarray(e["reference"]["thd"]).reshape(shape)[fi, li]
                ax.plot(pos, ref, "k-", lw=3, label="reference")
                for label, colour in COLOURS.items():
                    m = np.asarray(e[label]["thd"]).reshape(shape)[fi, li]
                    ax.plot(pos, m, "-" if label.startswith("lstm") else ("--" if label.startswith("film") else ":"),
                            color=colour, lw=1.4, label=label)
                ax.axhline(FLOOR_DB, color="0.7", lw=0.8)
                ax.set_ylim(-130, 0)
                ax.grid(alpha=0.3)
                ax.set_title("%s Hz, %g dBFS" % (("%g" % fq), lv), fontsize=10)
                if c == 0:
                    ax.set_ylabel("THD (dB)")
                if r == len(FIG_FREQS[st]) - 1:
                    ax.set_xlabel("drive" if st == "tube_R" else "tolerance")
        grid_ax[0, 0].legend(fontsize=7, loc="lower right")
        fig.suptitle("%s: total harmonic distortion against position, reference and every document" % st)
        fig.tight_layout()
        path = os.path.join(out_dir, "harmonics_%s.png" % st)
        fig.savefig(path, dpi=80)
        plt.close(fig)
        paths.append(path)
    return paths
