"""Fine-tuning aimed at the harmonics, continuing from the documents as they are.

Each job loads its document from resources/ and trains on, with
- the error-to-signal ratio of the residual over program material (train.py's loss), so the
  linear part that the document already reproduces stays, and
- a harmonic loss on steady sines: frequencies on a 23.4375 Hz grid (4096-sample windows hold
  whole cycles), levels from -36 to 0 dBFS and positions evenly over 0..1. After three windows of
  settling, the output of each of the next two windows, formed as the engine forms it, is
  compared with the reference's harmonic by harmonic: the squared dB error of the total harmonic
  distortion and of the 2nd and 3rd harmonics (relative to the fundamental, floored at -95 dB),
  plus a heavier term where the model's distortion exceeds the reference's by more than 3 dB.
  This is what the waveform loss barely sees: at low and mid positions the harmonics are 20 to 45
  dB below the linear change of phase and level that the stages add.
- per job, a loss on the non-linear part itself: the reference's output minus the stage's own
  small-signal response (the reference run at -80 dBFS and scaled back up) is what the model must add
  beyond the linear part; the error of the model's output at its harmonics (and, lightly, at the
  fundamental, where compression shows) is measured against that part's energy rather than against
  the whole added part, so a harmonic where the reference has none costs as much as a wrong one.
- per job, a loss on falls with the knob: ladders of one sine at neighbouring positions, where the
  model's distortion must not fall from one position to the next where the reference's rises.
Every so many steps the weights are scored on held-out harmonic cases: frequencies, levels and
positions that neither the training sines nor the harmonic report use, so the report stays an
honest measure. The score puts the floor first (the largest excess over the reference, the cases
over 6 dB, falls with position where the reference rises), then the mean miss. A checkpoint whose
error on the validation program material, overall or at the top positions, pooled or per sequence,
grows by more than a tenth over the starting document's (or a fifth over a guard document's) is
not kept: harmonics bought with a worse waveform are not a gain. The document's weights as they
were are scored first, so a job never ends worse than it started on that score; when no checkpoint
beats them (or none passes a guard document's limit that they are beyond), the document is left
as it was, byte for byte.
"""
import hashlib
import json
import math
import os
import time

import numpy as np
import torch

import docs
import harmonics
import oddness
import train
from models import FilmNet, LstmModel
from reference import RATE, make_stage

WIN = 4096
BIN_HZ = RATE / WIN
SETTLE_WINDOWS = 3
MEAS_WINDOWS = 2
SINE_LEN = (SETTLE_WINDOWS + MEAS_WINDOWS) * WIN
HARM_FLOOR_DB = -95.0
HARM_WEIGHT = 0.3
OVER_WEIGHT = 2.0
SINES_PER_STAGE = 320
# the non-linear part: the small-signal response is the reference at this peak level, scaled back up
# (its harmonics are far below the report's -80 dB floor there); the error is counted against the
# reference's non-linear part floored at -80 dB of its fundamental, and the fundamental's error
# (mostly the linear phase and level the waveform loss already sees) at a tenth
NL_LEVEL = 1e-4
NL_FLOOR = 1e-8
NL_FUND_WEIGHT = 0.1
# frequency bins (multiples of 23.4375 Hz): the tube from 47 Hz, the transformers from 23 Hz,
# where the core saturates, up to 6 kHz and 2.3 kHz
SINE_BINS = {"tube_R": (2, 256), "trans_A": (1, 96), "trans_B": (1, 96)}

BUDGET = {"lstm": {32: (500, 3e-4), 64: (380, 3e-4), 96: (400, 2.5e-4)},
          "film": {"10x8": (1200, 3e-4), "10x16": (1800, 3e-4), "20x24": (500, 2e-4)},
          "eval_every": {"lstm": 50, "film": 100},
          "warmup": 30,
          # jobs that ran on a shorter budget than their family's (they followed the others on the
          # same core within the time a run had)
          "steps_by_job": {"trans_A_film20x24": 200, "trans_B_film20x24": 200,
                           "trans_B_lstm64": 100, "tube_R_film10x16": 1800, "tube_R_film20x24": 500},
          # weights of the waveform terms, pooled and per sequence (1 and 0 elsewhere): the tube networks'
          # second round, which had to win back the waveform the first round gave away for the harmonics
          "wave_weight_by_job": {},
          "seq_weight_by_job": {"tube_R_film10x16": 4.0, "tube_R_film20x24": 4.0},
          # the per-sequence term only for the sequences at positions up to this (all where absent): on
          # the tube's LSTM 32 the term cost the rise of distortion towards the top of the knob, while the
          # sequences whose own error fine-tuning without it doubled sit at the foot (the twelfth round)
          "seq_pos_limit_by_job": {},
          # weight of the harmonic dB loss (HARM_WEIGHT elsewhere)
          "harm_weight_by_job": {},
          # weight of the loss on the non-linear part (0 elsewhere)
          "nl_weight_by_job": {"trans_A_lstm32": 0.5, "trans_A_lstm64": 0.5, "trans_A_lstm96": 0.5,
                               "trans_B_lstm32": 0.5, "tube_R_lstm32": 0.5, "tube_R_lstm64": 0.5,
                               "tube_R_lstm96": 0.5},
          # models trained afresh with these losses from the first step (--scratch): steps, rate, and
          # the weight of the pooled waveform term (a fresh model has the whole waveform to learn,
          # which the harmonic terms would otherwise outweigh)
          "scratch": {32: (1200, 3e-3, 4.0), 64: (500, 1e-3, 4.0), 96: (400, 7e-4, 4.0)},
          # the share of a fresh model's units started as ones whose gain follows the knob (0: none)
          "scratch_gain_units": 0.5,
          # the gain units' gates stay the functions of the knob they start as (their other inputs at
          # zero, untrained), so training shapes what goes into them and what comes out but cannot
          # undo the level scaling that the knob does in the stage
          "scratch_gain_gates_fixed": True,
          # models trained afresh whose gain units start in pairs that form an expansive shape (see
          # _expansive_pairs), with their steps (the seventh round)
          "scratch_pairs_by_job": {"trans_A_lstm32": 1000, "trans_B_lstm32": 1400},
          # the pairs' output gates as sigma(-f s p - 1) instead of the gain units' sigma(-s p - 1): with
          # f below 1 they pass e^(s (1 - f)) more at the top of the knob than at its foot, where the
          # reference's saturation grows fastest (the eighth round)
          "pair_gate_slope_by_job": {},
          # a fresh model's gain units started for a nearly memoryless stage whose distortion is mostly
          # a second harmonic (the ninth round; see _memoryless_gain_units): the slope f of their gates
          # sigma(f s (p - 1) - 1/2) and sigma(-f s p - 1), their forget gates' bias and their cell
          # inputs' bias
          "gain_start_by_job": {},
          # the gain units' output gates as sigma(-r f s p - 1), r times as steep as their input gates
          # rise (the tenth round): with r below 1 a saturated unit's output falls less with the knob,
          # whose fall pulled the ninth round's memoryless units down at its top
          "gain_out_slope_by_job": {},
          # the share of a fresh model's steps on the waveform alone; the harmonic terms then come in
          # over a further tenth of the steps (a model that does not yet give the waveform has no
          # harmonics worth shaping)
          "scratch_wave_first": 0.3,
          # steps of models trained afresh that ran longer than their size's budget
          "scratch_steps_by_job": {"trans_A_lstm32": 2400, "trans_B_lstm32": 2400},
          # models trained afresh that are held exactly odd in their sample input (see _hold_odd): a
          # symmetric core gives no even harmonics, which a free LSTM adds where the core has none
          "odd_by_job": set(),
          # documents trained afresh with held gain units, continued (the seventh round): steps, rate,
          # the weight of the pooled waveform term (as in the run afresh) and the extra odds of
          # drawing the training sines where the reference's core saturates
          "continue_by_job": {"trans_A_lstm32": (1400, 5e-4, 4.0, 3.0), "trans_B_lstm32": (1400, 5e-4, 4.0, 3.0)},
          # continued documents whose distortion must rise with the knob (the eighth round): steps, rate,
          # pooled waveform weight and extra odds as in continue_by_job (which they replace), then the
          # weight of the loss on falls between neighbouring positions and the share of the reference's
          # rise the model must at least rise by (monotone_loss); a model trained afresh takes only
          # the last two
          "monotone_by_job": {"trans_B_lstm32": (600, 3e-4, 4.0, 0.0, 300.0, 0.5)},
          # per step, this many ladders of this many neighbouring positions replace as many of the
          # batch's sines
          "mono_ladders": 2, "mono_rungs": 6,
          # ladders drawn with odds of k^-tilt (k their frequency's bin): the falls left after the first
          # runs of the round sat at 20 to 40 Hz, which a log-uniform draw gives an eighth of the ladders
          "mono_ladder_tilt": 0.0,
          # extra training sines where the set has almost none (sine_set draws its frequencies evenly
          # over the distinct bins, so 2 of its 320 lie below 80 Hz and none of those above -8 dBFS at
          # low drive, where the tube's recurrent models add a low-frequency distortion of their own):
          # count, highest frequency (Hz), lowest level (dBFS) and highest position; frequencies
          # log-uniform from the stage's lowest bin, levels up to 0 dBFS, positions from 0; they join
          # the training sines and are drawn as those are
          "low_sines_by_job": {},
          "sine_batch": 16, "prog_batch": 8, "film_sine_batch": 8, "film_prog_batch": 4}


def _seed(name):
    return train._seed(name + " finetune")


# ------------------------------------------------------------------ steady sines and their reference
def sine_set(stage, seed):
    rng = np.random.default_rng(seed)
    lo, hi = SINE_BINS[stage]
    n = SINES_PER_STAGE
    k = np.unique(np.rint(np.exp(rng.uniform(np.log(lo), np.log(hi + 0.49), 4 * n))).astype(int))
    k = rng.choice(k, n)
    level = rng.uniform(-36.0, 0.0, n)
    pos = rng.uniform(0.0, 1.0, n)
    pos[: n // 16] = 0.0
    pos[n // 16: n // 8] = 1.0
    f = k * BIN_HZ
    u = harmonics.excitation(stage, f, level, SINE_LEN)
    return f, k, level, pos, u


def sine_data(stage, work):
    seed = {"tube_R": 21, "trans_A": 22, "trans_B": 23}[stage]
    tag = hashlib.sha256(("sines-1 %s %d %d %d" % (stage, seed, SINES_PER_STAGE, SINE_LEN)).encode()).hexdigest()[:12]
    path = os.path.join(work, "sines_%s_%s.npz" % (stage, tag))
    if os.path.exists(path):
        return dict(np.load(path))
    f, k, level, pos, u = sine_set(stage, seed)
    y = make_stage(stage).run(u, pos)
    out = dict(f=f, k=k, level=level, pos=pos, u=u, y=y)
    tmp = path + ".tmp.npz"
    np.savez(tmp, **out)
    os.replace(tmp, path)
    return out


def small_signal(stage, work):
    """The stage's small-signal (linear) response to the training sines: the reference driven at
    NL_LEVEL peak, scaled back to each sine's level."""
    sines = sine_data(stage, work)
    tag = hashlib.sha256(("small-1 %s %g %d %d" % (stage, NL_LEVEL, SINES_PER_STAGE, SINE_LEN)).encode()).hexdigest()[:12]
    path = os.path.join(work, "sines_linear_%s_%s.npy" % (stage, tag))
    if os.path.exists(path):
        return np.load(path)
    y = _small_signal_of(stage, sines["u"], sines["level"], sines["pos"])
    tmp = path + ".%d.tmp.npy" % os.getpid()
    np.save(tmp, y)
    os.replace(tmp, path)
    return y


def low_sine_data(stage, work, count, hz_max, level_min, pos_max):
    """Extra training sines at the low end (BUDGET "low_sines_by_job"): the reference's output and
    its small-signal response, cached like the training sines'."""
    seed = {"tube_R": 41, "trans_A": 42, "trans_B": 43}[stage]
    key = "low-sines-1 %s %d %d %g %g %g %d" % (stage, seed, count, hz_max, level_min, pos_max, SINE_LEN)
    path = os.path.join(work, "sines_low_%s_%s.npz" % (stage, hashlib.sha256(key.encode()).hexdigest()[:12]))
    if os.path.exists(path):
        return dict(np.load(path))
    rng = np.random.default_rng(seed)
    lo, hi = SINE_BINS[stage][0], int(hz_max / BIN_HZ)
    k = np.rint(np.exp(rng.uniform(np.log(lo), np.log(hi + 0.49), count))).astype(int)
    level = rng.uniform(level_min, 0.0, count)
    pos = rng.uniform(0.0, pos_max, count)
    u = harmonics.excitation(stage, k * BIN_HZ, level, SINE_LEN)
    out = dict(f=k * BIN_HZ, k=k, level=level, pos=pos, u=u, y=make_stage(stage).run(u, pos),
               lin=_small_signal_of(stage, u, level, pos))
    tmp = path + ".%d.tmp.npz" % os.getpid()
    np.savez(tmp, **out)
    os.replace(tmp, path)
    return out


# Ladders: one sine (frequency, level) at every position step of the knob, so that neighbouring
# positions can be compared within a batch. Frequencies and levels are drawn as the training sines'
# (not the report's); the positions are the knob's tenths, the steps the report counts falls over.
LADDERS_PER_STAGE = 40
LADDER_POSITIONS = tuple(round(0.1 * i, 1) for i in range(11))


def ladder_data(stage, work):
    """The ladders' sines and the reference's output, rung after rung: [ladders * rungs, SINE_LEN]."""
    seed = {"tube_R": 31, "trans_A": 32, "trans_B": 33}[stage]
    rungs = len(LADDER_POSITIONS)
    tag = hashlib.sha256(("ladders-1 %s %d %d %d %d" % (stage, seed, LADDERS_PER_STAGE, rungs, SINE_LEN)).encode()).hexdigest()[:12]
    path = os.path.join(work, "ladders_%s_%s.npz" % (stage, tag))
    if os.path.exists(path):
        return dict(np.load(path))
    rng = np.random.default_rng(seed)
    lo, hi = SINE_BINS[stage]
    k = np.rint(np.exp(rng.uniform(np.log(lo), np.log(hi + 0.49), LADDERS_PER_STAGE))).astype(int)
    level = rng.uniform(-36.0, 0.0, LADDERS_PER_STAGE)
    k, level = np.repeat(k, rungs), np.repeat(level, rungs)
    pos = np.tile(np.array(LADDER_POSITIONS), LADDERS_PER_STAGE)
    f = k * BIN_HZ
    u = harmonics.excitation(stage, f, level, SINE_LEN)
    out = dict(f=f, k=k, level=level, pos=pos, u=u, y=make_stage(stage).run(u, pos))
    out["lin"] = _small_signal_of(stage, u, level, pos)
    tmp = path + ".%d.tmp.npz" % os.getpid()
    np.savez(tmp, **out)
    os.replace(tmp, path)
    return out


def _small_signal_of(stage, u, level, pos):
    g = NL_LEVEL / 10.0 ** (level / 20.0)
    return make_stage(stage).run(u * g[:, None], pos) / g[:, None]


# ------------------------------------------------------------------ the loss on harmonics
def _harmonic_power(spec, bins):
    """|spec|^2 at the fundamental and its harmonics 2..MAX_HARM below the Nyquist bin: [B, MAX_HARM]."""
    p = spec.real ** 2 + spec.imag ** 2
    idx = bins[:, None] * torch.arange(1, harmonics.MAX_HARM + 1)[None, :]
    ok = idx < WIN // 2
    return torch.gather(p, 1, torch.where(ok, idx, torch.zeros_like(idx))) * ok


def harmonic_terms(y, bins):
    """y: [B, WIN] (whole cycles), bins: [B] long. Returns thd, h2, h3 in dB relative to the fundamental."""
    pw = _harmonic_power(torch.fft.rfft(y.double(), dim=1), bins)
    fund = pw[:, 0] + 1e-30
    floor = fund * 10.0 ** (HARM_FLOOR_DB / 10.0)
    db = lambda v: 10.0 * torch.log10((v + floor) / fund)   # noqa: E731
    return db(pw[:, 1:].sum(dim=1)), db(pw[:, 1]), db(pw[:, 2])


def harmonic_loss(ym, yr, bins):
    tm, h2m, h3m = harmonic_terms(ym, bins)
    with torch.no_grad():
        tr, h2r, h3r = harmonic_terms(yr, bins)
    err = (tm - tr) ** 2 + 0.5 * (h2m - h2r) ** 2 + 0.5 * (h3m - h3r) ** 2
    over = torch.relu(tm - tr - 3.0) ** 2
    return ((err + OVER_WEIGHT * over) / 100.0).mean()


def monotone_loss(ym, yr, bins, rungs, share=0.0):
    """Falls with the knob: ym, yr [ladders * rungs, WIN], each ladder's rungs at rising positions.
    Where the reference's distortion (clamped at the report's floor) rises from one rung to the next
    as the report counts a rise, the squared dB by which the model's rises less than `share` of the
    reference's rise (0: by which it falls), over 100, averaged over all neighbouring pairs: the
    harmonic loss compares each sine with its reference alone, so a few dB of wiggle against the knob
    cost it little, while the report counts each such step as a fall. A share above 0 also pulls
    where the model is flat, which a model about to fall often is."""
    tm, _, _ = harmonic_terms(ym, bins)
    with torch.no_grad():
        tr, _, _ = harmonic_terms(yr, bins)
        dr = torch.diff(tr.clamp_min(harmonics.FLOOR_DB).view(-1, rungs), dim=1)
    dm = torch.diff(tm.clamp_min(harmonics.FLOOR_DB).view(-1, rungs), dim=1)
    return ((dr > harmonics.REF_RISE_DB) * torch.relu(share * dr - dm) ** 2).mean() / 100.0


def nonlinear_loss(ym, yr, lin, bins):
    """Mean of log10(1 + e / n): e the model's error at the harmonics (complex, so level and phase)
    plus NL_FUND_WEIGHT times that at the fundamental; n the energy of the reference's non-linear
    part (its output minus the small-signal response lin) at those bins, floored at NL_FLOOR of the
    fundamental. The 1 lets the cases already within the reference's part rest."""
    err = _harmonic_power(torch.fft.rfft((ym - yr).double(), dim=1), bins)
    with torch.no_grad():
        part = _harmonic_power(torch.fft.rfft((yr - lin).double(), dim=1), bins)
        fund = _harmonic_power(torch.fft.rfft(yr.double(), dim=1), bins)[:, 0]
    e = err[:, 1:].sum(dim=1) + NL_FUND_WEIGHT * err[:, 0]
    n = part.sum(dim=1) + NL_FLOOR * fund + 1e-30
    return torch.log10(1.0 + e / n).mean()


# ------------------------------------------------------------------ held-out scoring
# Cases apart from the report's (20 Hz multiples, so the report's analysis holds whole cycles) and
# from the training sines' grid of 23.4375 Hz; the transformers' lowest is where their cores
# saturate, the report keeps 20 and 40 Hz.
HELDOUT_FREQS = {"tube_R": (100.0, 420.0, 2000.0), "trans_A": (60.0, 140.0, 600.0),
                 "trans_B": (60.0, 140.0, 600.0)}
HELDOUT_LEVELS = (-24.0, -9.0, -3.0)
HELDOUT_POSITIONS = (0.05, 0.25, 0.45, 0.65, 0.85, 0.95)
# a checkpoint may not raise the validation error overall or at the top positions, pooled or as the
# geometric mean of the sequences' own ratios, by more than ESR_SLACK over the starting document's,
# or by more than GUARD_SLACK over a guard document's (an earlier document whose waveform the
# fine-tuning must not lose, when one is given)
ESR_SLACK = 0.1
GUARD_SLACK = 0.2
TOP_POSITION = 0.75


def heldout_reference(stage, work, grid="heldout"):
    """The cases checkpoints are scored on: the held-out grid, or ("report") the report's own,
    whose every position step shows the falls with position that six held-out positions miss."""
    if grid == "report":
        f, a, p, shape = harmonics.grid(stage)
    else:
        f, a, p, shape = harmonics.grid(stage, HELDOUT_FREQS[stage], HELDOUT_LEVELS, HELDOUT_POSITIONS)
    u, y = harmonics.reference(stage, f, a, p, work)
    return f, p, shape, u, y


def selection_score(summary, fall_weight=0.5):
    """The floor first: each dB of the largest excess beyond 6 dB counts twice the mean miss,
    and each case over 6 dB and each fall where the reference rises half a dB (on the report's
    grid a fall costs a whole dB: it holds twice the held-out grid's position steps, and the
    falls are what the held-out grid let through)."""
    return (summary["mean_abs_db"] + max(summary["max_excess_db"] - harmonics.LIMIT_DB, 0.0)
            + 0.5 * summary["over_6db"] + fall_weight * summary["falls_where_ref_rises"])


class Scorer:
    def __init__(self, stage, work, res_dir, grid="heldout"):
        self.stage = stage
        self.grid = grid
        self.fall_weight = 1.0 if grid == "report" else 0.5
        f, p, self.shape, self.u, y = heldout_reference(stage, work, grid)
        self.f, self.p = f, p
        self.ref = harmonics.analyse(y, f)
        with open(os.path.join(res_dir, "static_curves_%s.json" % stage)) as fh:
            self.curve_doc = json.load(fh)

    def __call__(self, kind, doc):
        out = harmonics.document_output(self.stage, kind, doc, self.u, self.p, self.curve_doc)
        s = harmonics.compare(self.ref, harmonics.analyse(out, self.f), self.shape)
        return selection_score(s, self.fall_weight), s


# ------------------------------------------------------------------ one job
def _lr(step, steps, lr0):
    """A short linear warm-up (Adam's first steps move every weight by the full rate, which a trained
    model does not need), then cosine decay to 5 %."""
    warm = min(1.0, (step + 1) / BUDGET["warmup"])
    return warm * lr0 * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * step / max(steps, 1))))


def _load(model, doc, scale):
    sd = {}
    for k, v in model.state_dict().items():
        sd[k] = torch.tensor(np.asarray(doc[k], np.float32)).reshape(v.shape)
    sd["linear.weight"] = sd["linear.weight"] * scale
    sd["linear.bias"] = sd["linear.bias"] * scale
    model.load_state_dict(sd)


def _document(job, kind, sd, doc0, record, scratch=False):
    """The new weights in the old document's layout and metadata, with the fine-tuning's record
    ("retrained" instead of "finetuned" for a model started afresh, which keeps nothing of the old
    document's training but its layout)."""
    doc = {}
    for k, v in doc0.items():
        if k == "__metadata__":
            continue
        doc[k] = sd[k].numpy().astype(np.float64).reshape(np.asarray(v).shape)
    meta = json.loads(json.dumps(doc0["__metadata__"]))
    meta["best_loss"] = float("%.7g" % record["score"])
    meta["best_loss_mode"] = "report_harmonic_score" if record.get("grid") == "report" else "heldout_harmonic_score"
    info = meta["training_info"]
    info["lr_at_best"] = float("%.7g" % record["lr"])
    info["best_esr"] = float("%.7g" % record["val_esr"])
    run = {"from_sha256": record["from_sha256"], "steps": int(record["steps"]),
           "best_step": int(record["step"]), "seed": int(record["seed"]),
           "harmonic_mean_abs_db": float("%.4g" % record["summary"]["mean_abs_db"]),
           "harmonic_max_excess_db": float("%.4g" % record["summary"]["max_excess_db"])}
    if scratch:
        for key in ("finetuned", "initialised_from"):
            info.pop(key, None)
        if job.get("grow_file"):
            info["initialised_from"] = job["grow_file"]
        info.update(steps=int(record["steps"]), best_step=int(record["step"]), epochs_trained=1, retrained=run)
        info["retrained"]["from_sha256"] = record["from_sha256"]    # the document it replaced
    else:
        info["finetuned"] = run
        info["epochs_trained"] = int(info.get("epochs_trained", 0)) + 1
    doc["__metadata__"] = meta
    return doc


def run_job(job, data, work, res_dir, out_path, log):
    torch.set_num_threads(1)
    torch.use_deterministic_algorithms(True)
    t0 = time.time()
    st, kind, norm, name = job["stage"], job["kind"], job["norm"], job["name"]
    with open(os.path.join(res_dir, job["file"]), "rb") as fh:
        raw = fh.read()
    doc0 = json.loads(raw)
    seed = _seed(name)
    torch.manual_seed(seed)
    rng = np.random.default_rng(seed)
    scale = train.target_scale(data, norm)
    if kind == "lstm":
        model = LstmModel(job["hidden"], 2)
        steps, lr0 = BUDGET["lstm"][job["hidden"]]
    else:
        model = FilmNet(job["layers"], job["channels"])
        steps, lr0 = BUDGET["film"][job["size"]]
    scratch = bool(job.get("scratch"))
    if scratch:
        steps, lr0 = _fresh(model, job, scale, seed, log)
        steps = BUDGET["scratch_pairs_by_job"].get(name, BUDGET["scratch_steps_by_job"].get(name, steps))
    else:
        _load(model, doc0, scale)
    # a document with held gain units keeps them held, and continues on its round's budget
    held = _hold_gain_units(model, job["hidden"]) if kind == "lstm" and not scratch else 0
    # (the gain units' output weights, started below, are not among the odd model's held entries)
    odd = kind == "lstm" and _odd_job(job, model)
    mono = BUDGET["monotone_by_job"].get(name) if held or scratch else None
    resumed = (mono or BUDGET["continue_by_job"].get(name)) if held else None
    if resumed:
        steps, lr0 = resumed[:2]
    mono_weight, mono_share = mono[4:6] if mono else (0.0, 0.0)
    steps = job.get("steps", BUDGET["steps_by_job"].get(name, steps))
    scorer = Scorer(st, work, res_dir, job.get("select_grid", "heldout"))
    sines = sine_data(st, work)
    su = sines["u"].astype(np.float32)
    sy = sines["y"].astype(np.float32)
    spos = sines["pos"].astype(np.float32)
    sbins = torch.from_numpy(sines["k"].astype(np.int64))
    sk = harmonics.engine_factor(st, scorer.curve_doc, spos).astype(np.float32)
    harm_weight = BUDGET["harm_weight_by_job"].get(name, HARM_WEIGHT)
    nl_weight = BUDGET["nl_weight_by_job"].get(name, 0.0)
    slin = small_signal(st, work).astype(np.float32) if nl_weight else None
    low = BUDGET["low_sines_by_job"].get(name)
    if low:
        su, sy, spos, sbins, sk, slin = _with_sines((su, sy, spos, sbins, sk, slin), low_sine_data(st, work, *low),
                                                    st, scorer.curve_doc)
    sine_odds = _saturation_odds(sy, sbins, resumed[3] if resumed else 0.0)
    n_sine = su.shape[0]
    if mono_weight:
        # the ladders' rungs follow the training sines in every per-sine array
        lad = ladder_data(st, work)
        su, sy, spos, sbins, sk, slin = _with_sines((su, sy, spos, sbins, sk, slin), lad,
                                                    st, scorer.curve_doc)
    rungs_all = len(LADDER_POSITIONS)
    n_ladders, ladders, rungs = LADDERS_PER_STAGE, BUDGET["mono_ladders"], BUDGET["mono_rungs"]
    ladder_odds = None      # evenly (numpy draws differently once given odds, even even ones)
    if mono_weight and BUDGET["mono_ladder_tilt"]:
        odds = lad["k"][::rungs_all].astype(float) ** -BUDGET["mono_ladder_tilt"]
        ladder_odds = odds / odds.sum()
    v, pos, tgt = train._arrays(data, "train", norm)
    tgt = tgt * np.float32(scale)
    vv, vpos, vtgt = train._arrays(data, "val", norm)
    x_val = train._inputs(vv, vpos)
    t_val = torch.from_numpy(vtgt * np.float32(scale))
    if scratch and _gain_unit_count(job) and not job.get("grow_file"):
        _gain_outputs(model, _gain_unit_count(job), train._inputs(v[:8, :SINE_LEN], pos[:8]), seed)
        if job["name"] in BUDGET["scratch_pairs_by_job"]:
            _expansive_outputs(model, job["hidden"], _gain_unit_count(job))
    # residual target of the sines, for the waveform term
    stgt = (sy / sk[:, None] - su) / norm * np.float32(scale)

    top = torch.from_numpy(vpos >= TOP_POSITION)

    def val_esr():
        """The validation error overall and over the sequences at the top positions: pooled (led by
        the loud sequences), then the geometric mean of each sequence's own (which sees the quiet)."""
        with torch.no_grad():
            if kind == "lstm":
                out, _ = model(x_val)
            else:
                out = model(x_val)
            o = out[..., 0]
            per_seq = torch.exp(_log_seq_esr(o, t_val))
            geo = lambda m: float(torch.exp(torch.log(per_seq[m]).mean()))   # noqa: E731
            return (float(train._loss(o, t_val)), float(train._loss(o[top], t_val[top])),
                    geo(torch.ones_like(top)), geo(top))

    def current_doc():
        sd = train._unscaled(model, scale)
        return _document(job, kind, sd, doc0, {"score": 0, "lr": 0, "val_esr": 0, "from_sha256": "", "steps": 0,
                                                 "step": 0, "seed": seed, "summary": {"mean_abs_db": 0, "max_excess_db": 0}})

    limit = _esr_limit(job, model, doc0, scale, val_esr, log)
    if odd and not _is_odd(model, job["hidden"]):
        raise SystemExit("%s: held odd, yet the starting weights are not" % name)
    sc, summ = scorer(kind, doc0) if not scratch else scorer(kind, current_doc())
    ve, vt, vg, vgt = val_esr()
    # a model started afresh is no candidate until it has trained
    start_ok = _within(limit, (ve, vt, vg, vgt)) and not scratch
    # a starting document beyond the limit stays only if no checkpoint passes
    best = {"score": sc if start_ok else math.inf, "summary": summ, "sd": train._unscaled(model, scale), "step": 0,
            "lr": lr0, "val_esr": ve, "esr_limit": limit}
    log("%s finetune start: score %.3f mean %.2f dB excess %+.1f over6 %d falls %d val %.4g top %.4g "
        "geo %.4g top %.4g%s" % (name, sc, summ["mean_abs_db"], summ["max_excess_db"], summ["over_6db"],
                                 summ["falls_where_ref_rises"], ve, vt, vg, vgt,
                                 "" if start_ok else " (beyond the waveform limit)"))
    wave_weight = BUDGET["scratch"][job["hidden"]][2] if scratch else BUDGET["wave_weight_by_job"].get(name, 1.0)
    if resumed:
        wave_weight = resumed[2]
    seq_weight = BUDGET["seq_weight_by_job"].get(name, 0.0)
    seq_limit = BUDGET["seq_pos_limit_by_job"].get(name)

    def wave_loss(o, t, p):
        """Pooled ratio, plus the mean log10 of the sequences' own ratios when the job asks for it (p:
        the sequences' positions; with a limit, those above it add nothing to that mean's sum)."""
        loss = wave_weight * train._loss(o, t)
        if not seq_weight:
            return loss
        per_seq = _log_seq_esr(o, t)
        if seq_limit is not None:
            per_seq = per_seq * torch.from_numpy(p <= seq_limit).to(per_seq.dtype)
        return loss + seq_weight * per_seq.mean() / math.log(10.0)
    opt = torch.optim.Adam(model.parameters(), lr=lr0)
    n_prog, t_len = v.shape
    every = BUDGET["eval_every"][kind]

    def sine_model_output(o, idx, sl):
        """The engine's output from the scaled model output o [B, n]: k (u + norm o / scale)."""
        u = torch.from_numpy(su[idx][:, sl])
        k = torch.from_numpy(sk[idx])[:, None]
        return k * (u + norm * o / scale)

    def sine_loss(o, idx, sl):
        """The harmonic loss on the analysed window sl of the sines idx, and the non-linear part's."""
        ramp = _harmonic_ramp(step, steps) if scratch else 1.0
        if ramp == 0.0:
            return 0.0
        ym = sine_model_output(o, idx, sl)
        yr = torch.from_numpy(sy[idx][:, sl])
        loss = harm_weight * harmonic_loss(ym, yr, sbins[idx])
        if nl_weight:
            loss = loss + nl_weight * nonlinear_loss(ym, yr, torch.from_numpy(slin[idx][:, sl]), sbins[idx])
        if mono_weight:     # the ladders' rungs are the batch's last sines
            nr = ladders * rungs
            loss = loss + mono_weight * monotone_loss(ym[-nr:], yr[-nr:], sbins[idx[-nr:]], rungs, mono_share)
        return ramp * loss

    def draw_sines():
        """The batch's sines: drawn from the training sines, and with the monotone loss, followed by
        neighbouring rungs of a few ladders."""
        if not mono_weight:
            return rng.choice(n_sine, BUDGET["sine_batch"], replace=False, p=sine_odds)
        si = rng.choice(n_sine, BUDGET["sine_batch"] - ladders * rungs, replace=False, p=sine_odds)
        li = rng.choice(n_ladders, ladders, replace=False, p=ladder_odds)
        first = rng.integers(0, rungs_all - rungs + 1, ladders)
        rung = n_sine + (li * rungs_all + first)[:, None] + np.arange(rungs)[None, :]
        return np.concatenate([si, rung.reshape(-1)])

    step = 0
    while step < steps:
        if kind == "lstm":
            si = draw_sines()
            pi = rng.choice(n_prog, BUDGET["prog_batch"], replace=False)
            po = rng.integers(0, (t_len - SINE_LEN) // WIN + 1, len(pi)) * WIN
            xs = torch.cat([train._inputs(su[si] / np.float32(norm), spos[si]),
                            torch.stack([train._inputs(v[i:i + 1, o:o + SINE_LEN], pos[i:i + 1])[0] for i, o in zip(pi, po)])])
            ts = torch.cat([torch.from_numpy(stgt[si]),
                            torch.stack([torch.from_numpy(tgt[i, o:o + SINE_LEN]) for i, o in zip(pi, po)])])
            ns = len(si)
            xpos = np.concatenate([spos[si], pos[pi]])
            state = None
            for w in range(SETTLE_WINDOWS + MEAS_WINDOWS):
                if step >= steps:
                    break
                for g in opt.param_groups:
                    g["lr"] = _lr(step, steps, lr0)
                sl = slice(w * WIN, (w + 1) * WIN)
                out, state = model(xs[:, sl], state)
                state = tuple(s.detach() for s in state)
                o = out[..., 0]
                loss = wave_loss(o, ts[:, sl], xpos)
                if w >= SETTLE_WINDOWS:
                    loss = loss + sine_loss(o[:ns], si, sl)
                step += 1
                best = _update(opt, model, loss, step, steps, every, lambda: _checkpoint(
                    name, kind, model, scale, scorer, current_doc, val_esr, step, opt, best, log, t0,
                job.get("checkpoint_dir")), best)
        else:
            for g in opt.param_groups:
                g["lr"] = _lr(step, steps, lr0)
            rf = model.receptive_field()
            ctx = rf
            si = rng.choice(n_sine, BUDGET["film_sine_batch"], replace=False)
            pi = rng.integers(0, n_prog, BUDGET["film_prog_batch"])
            off = rng.integers(0, t_len - WIN - ctx + 1, len(pi)) + ctx
            sl = slice(SINE_LEN - WIN - ctx, SINE_LEN)
            xs = torch.cat([train._inputs(su[si][:, sl] / np.float32(norm), spos[si]),
                            torch.stack([train._inputs(v[i:i + 1, o - ctx:o + WIN], pos[i:i + 1])[0] for i, o in zip(pi, off)])])
            ts = torch.cat([torch.from_numpy(stgt[si][:, sl]),
                            torch.stack([torch.from_numpy(tgt[i, o - ctx:o + WIN]) for i, o in zip(pi, off)])])
            o = model(xs)[..., 0][:, ctx:]
            ns = len(si)
            loss = wave_loss(o, ts[:, ctx:], np.concatenate([spos[si], pos[pi]]))
            loss = loss + sine_loss(o[:ns], si, slice(SINE_LEN - WIN, SINE_LEN))
            step += 1
            best = _update(opt, model, loss, step, steps, every, lambda: _checkpoint(
                name, kind, model, scale, scorer, current_doc, val_esr, step, opt, best, log, t0,
                job.get("checkpoint_dir")), best)
    if best["step"] == 0:
        # no checkpoint beat the starting weights (or none passed the waveform limit): the document
        # stays byte for byte as it was, record included
        log("%s finetune done: no checkpoint kept, the document is left as it was" % name)
        return name, sc, time.time() - t0
    record = dict(best, from_sha256=hashlib.sha256(raw).hexdigest(), steps=steps, seed=seed, grid=scorer.grid)
    doc = _document(job, kind, best["sd"], doc0, record, scratch)
    if odd:
        oddness.check(doc)
    docs.write(out_path, doc)
    log("%s finetune done: best score %.3f at step %d (mean %.2f dB, excess %+.1f), %.0fs" % (
        name, best["score"], best["step"], best["summary"]["mean_abs_db"], best["summary"]["max_excess_db"], time.time() - t0))
    return name, best["score"], time.time() - t0


def _with_sines(arrays, extra, stage, curve_doc):
    """The per-sine arrays (input, reference, position, bins, engine factor, small-signal response or
    None) with another set's sines appended, in the same order in every array."""
    su, sy, spos, sbins, sk, slin = arrays
    f32 = lambda a: np.asarray(a).astype(np.float32)  # noqa: E731
    return (np.concatenate([su, f32(extra["u"])]), np.concatenate([sy, f32(extra["y"])]),
            np.concatenate([spos, f32(extra["pos"])]),
            torch.cat([sbins, torch.from_numpy(extra["k"].astype(np.int64))]),
            np.concatenate([sk, harmonics.engine_factor(stage, curve_doc, extra["pos"]).astype(np.float32)]),
            np.concatenate([slin, f32(extra["lin"])]) if slin is not None else None)


def _esr_limit(job, model, doc0, scale, val_esr, log):
    """The validation error (overall, top positions) a checkpoint may reach: from the guard document
    when the job names one, else from the starting document (for a model started afresh, the
    document it would replace, with the guard's slack). Leaves the starting weights loaded."""
    slack, ref, label = ESR_SLACK, None, job.get("guard_file")
    if label:
        with open(label) as fh:
            ref, slack = json.load(fh), GUARD_SLACK
    elif job.get("scratch"):
        ref, slack, label = doc0, GUARD_SLACK, job["file"]
    if ref is not None:
        start = train._unscaled(model, 1.0)
        _load(model, ref, scale)
    figures = val_esr()
    if ref is not None:
        log("%s guard %s: val %.4g top %.4g geo %.4g top %.4g" % ((job["name"], label) + figures))
        if job.get("scratch"):
            model.load_state_dict(start)
        else:
            _load(model, doc0, scale)
    return tuple((1.0 + slack) * f for f in figures)


def _fresh(model, job, scale, seed, log):
    """A recurrent model started afresh, as train.py starts one (slow units spread over the stages'
    time constants, or the next smaller document grown into its first units), to learn the
    harmonics together with the waveform from the first step. Returns its budget (steps, rate)."""
    if job["kind"] != "lstm":
        raise SystemExit("--scratch trains recurrent models only")
    hidden = job["hidden"]
    train._chrono_init(model, hidden, seed + 1)     # the new units of a grown model start so too
    if job.get("grow_file"):
        with open(os.path.join(job["res_dir"], job["grow_file"])) as fh:
            train._grow_from(model, hidden, json.load(fh), scale)
        log("%s starts afresh from %s" % (job["name"], job["grow_file"]))
    elif BUDGET["scratch_gain_units"]:
        _gain_units(model, hidden, job["stage"], BUDGET["scratch_gain_units"],
                    job["name"] in BUDGET["scratch_pairs_by_job"], BUDGET["pair_gate_slope_by_job"].get(job["name"], 1.0),
                    BUDGET["gain_start_by_job"].get(job["name"]), BUDGET["gain_out_slope_by_job"].get(job["name"]))
    return BUDGET["scratch"][hidden][:2]


def _gain_units(model, hidden, stage, share, pairs=False, pair_slope=1.0, memoryless=None, out_slope=None):
    """Starts a share of the units as ones whose gain follows the knob. The position scales the
    level into the stage over its dB span, a factor of e^s (s = span in nepers); a sigmoid's lower
    tail is exponential, so an input gate of sigma(s p - s - 1/2) lets into the slow cell about
    e^(s (p - 1)) of the input, and an output gate of sigma(-s p - 1) takes about e^(-s p) of the
    cell's saturating tanh back out: a saturation whose threshold moves with the knob as the
    stage's does, which an additive position input does not find by itself."""
    st = docs.STAGES[stage]
    span = (st["gain_max_db"] - st["gain_min_db"]) / 20.0 * math.log(10.0)
    n = int(round(share * hidden))
    lstm = model.lstm
    with torch.no_grad():
        i_gate, o_gate = slice(0, n), slice(3 * hidden, 3 * hidden + n)
        lstm.weight_ih_l0[i_gate, 1] = span
        lstm.bias_ih_l0[i_gate] = -span - 0.5
        lstm.bias_hh_l0[i_gate] = 0.0
        lstm.weight_ih_l0[o_gate, 1] = -span
        lstm.bias_ih_l0[o_gate] = -1.0
        lstm.bias_hh_l0[o_gate] = 0.0
    if memoryless:
        _memoryless_gain_units(model, hidden, n, span, *memoryless)
    if out_slope is not None:
        with torch.no_grad():   # output gates that take back less at the top of the knob
            lstm.weight_ih_l0[o_gate, 1] *= out_slope
    if pairs:
        _expansive_pairs(model, hidden, n)
        with torch.no_grad():   # the pairs' output gates, opened wider towards the top of the knob
            lstm.weight_ih_l0[o_gate, 1] = -span * pair_slope
    if BUDGET["scratch_gain_gates_fixed"]:
        _freeze_gain_gates(model, hidden, n)


def _memoryless_gain_units(model, hidden, n, span, slope, forget_bias, cell_bias):
    """The gain units for a stage that is nearly memoryless at audio frequencies and whose distortion
    is mostly a second harmonic that grows as its drive (by the span, not twice it):
    - forget gates at sigma(forget_bias) instead of the slow units' (which integrate the input
      like a flux, so that their distortion falls with frequency where the stage's does not);
    - a bias into the cell input: a symmetric tanh gives odd harmonics only, and an offset that
      passes the input gate with the signal gives a second harmonic that grows with the gate;
    - gates of slope `slope` (input e^(slope s (p - 1)), output e^(-slope s p)): the third harmonic
      of such a unit and the second from its offset grow as the square of its input gate, so at a
      half slope they grow by the stage's span over the knob, as the stage's distortion does."""
    lstm = model.lstm
    with torch.no_grad():
        i_gate, o_gate = slice(0, n), slice(3 * hidden, 3 * hidden + n)
        lstm.weight_ih_l0[i_gate, 1] = slope * span
        lstm.bias_ih_l0[i_gate] = -slope * span - 0.5
        lstm.weight_ih_l0[o_gate, 1] = -slope * span
        lstm.bias_ih_l0[slice(hidden, hidden + n)] = forget_bias
        lstm.bias_hh_l0[slice(hidden, hidden + n)] = 0.0
        lstm.bias_ih_l0[slice(2 * hidden, 2 * hidden + n)] = cell_bias
        lstm.bias_hh_l0[slice(2 * hidden, 2 * hidden + n)] = 0.0


# the linear unit of a pair takes this share of its partner's cell input, so its cell stays in
# tanh's near-linear range while the partner's saturates (up to about 1 / PAIR_SHARE)
PAIR_SHARE = 0.05


def _expansive_pairs(model, hidden, n):
    """The core's magnetising current grows faster than the flux once the core saturates: an
    expansive shape, c - tanh(c), which a sum of saturating tanh units cannot form from one cell
    each. So gain unit j + n/2 starts as a copy of unit j (same forget gate, so the same flux-like
    integral) whose cell input is PAIR_SHARE of j's: tanh(c PAIR_SHARE) / PAIR_SHARE - tanh(c)
    is that shape, zero for small signals. The pairs' cell inputs start from the sample alone: a
    constant from the knob or the other units would be integrated into a cell held in saturation."""
    lstm = model.lstm
    half = n // 2
    with torch.no_grad():
        g = slice(2 * hidden, 2 * hidden + half)
        lstm.weight_ih_l0[g, 1] = 0.0
        lstm.weight_hh_l0[g] = 0.0
        lstm.bias_ih_l0[g] = 0.0
        lstm.bias_hh_l0[g] = 0.0
        for gate, share in ((1, 1.0), (2, PAIR_SHARE)):
            src = slice(gate * hidden, gate * hidden + half)
            dst = slice(gate * hidden + half, gate * hidden + 2 * half)
            lstm.weight_ih_l0[dst] = lstm.weight_ih_l0[src] * share
            lstm.weight_hh_l0[dst] = lstm.weight_hh_l0[src] * share
            lstm.bias_ih_l0[dst] = lstm.bias_ih_l0[src] * share
            lstm.bias_hh_l0[dst] = lstm.bias_hh_l0[src] * share


# what the pairs together add at most, with both cells in saturation at the top of the knob, in
# units of the target's RMS (the linear unit's output weight is 1 / PAIR_SHARE times its partner's,
# so sizing the pair from its partner's small-signal RMS, as _gain_outputs does, can be far too loud)
PAIR_OUT = 0.5


def _expansive_outputs(model, hidden, n):
    """Each pair's output weights cancel in the small-signal range: the saturating unit's weight is
    minus PAIR_SHARE times the linear one's, so the pair adds only its expansive part, sized so the
    pairs together add at most PAIR_OUT at the top of the knob (where the cells saturate) with
    both cells saturated."""
    half = n // 2
    lstm = model.lstm
    with torch.no_grad():
        rows = slice(3 * hidden + half, 3 * hidden + 2 * half)
        gate = torch.sigmoid(lstm.weight_ih_l0[rows, 1] + lstm.bias_ih_l0[rows] + lstm.bias_hh_l0[rows])
        sign = torch.sign(model.linear.weight[0, :half])
        lin = -sign * PAIR_OUT / (gate * half)
        model.linear.weight[0, half:2 * half] = lin
        model.linear.weight[0, :half] = -lin * PAIR_SHARE


def _hold_gain_units(model, hidden):
    """A document trained afresh with held gain units, continued: its units whose input and output
    gates take nothing from the sample or the state are those units, and they stay held."""
    if not BUDGET["scratch_gain_gates_fixed"]:
        return 0
    lstm = model.lstm
    with torch.no_grad():
        free = lambda r: bool(lstm.weight_ih_l0[r, 0] != 0 or lstm.weight_hh_l0[r].abs().sum() != 0)  # noqa: E731
        # at most the share started so: in an odd model every unit's gates look held
        n, most = 0, int(round(BUDGET["scratch_gain_units"] * hidden))
        while n < most and not free(n) and not free(3 * hidden + n):
            n += 1
    if n:
        _freeze_gain_gates(model, hidden, n)
    return n


def _odd_masks(hidden):
    """What an exactly odd LSTM holds at zero: the input, forget and output gates' weights from the
    sample and from the state (the gates then follow the knob only), the cell input's weight from
    the knob and its biases, and the output bias. With a zero start state, -x then gives -y."""
    ih = torch.zeros(4 * hidden, 2, dtype=torch.bool)
    hh = torch.zeros(4 * hidden, hidden, dtype=torch.bool)
    b = torch.zeros(4 * hidden, dtype=torch.bool)
    g = slice(2 * hidden, 3 * hidden)
    ih[:, 0] = True
    ih[g, 0] = False
    ih[g, 1] = True
    hh[:] = True
    hh[g] = False
    b[g] = True
    return {"lstm.weight_ih_l0": ih, "lstm.weight_hh_l0": hh, "lstm.bias_ih_l0": b, "lstm.bias_hh_l0": b,
            "linear.bias": torch.ones(1, dtype=torch.bool)}


def _is_odd(model, hidden):
    params = dict(model.named_parameters())
    return all(not bool(params[k].detach()[m].any()) for k, m in _odd_masks(hidden).items())


def _odd_job(job, model):
    """Holds the model odd where the job asks for it afresh, or where a continued document already
    is (it stays so, as held gain units do). A continued document that is not odd is not made odd
    by zeroing its trained weights: that is a model trained afresh."""
    if job["name"] in BUDGET["odd_by_job"] and not job.get("scratch") and not _is_odd(model, job["hidden"]):
        raise SystemExit("%s is not odd: train it afresh (--scratch) to hold it odd" % job["name"])
    if job["name"] in BUDGET["odd_by_job"] or (not job.get("scratch") and _is_odd(model, job["hidden"])):
        _hold_odd(model, job["hidden"])
        return True
    return False


def _hold_odd(model, hidden):
    """Zeroes the odd masks' entries and keeps them at zero: their gradients are masked, so Adam never
    moves them. Called after every start that writes weights (gain units, pairs, cell biases)."""
    params = dict(model.named_parameters())
    for k, m in _odd_masks(hidden).items():
        keep = (~m).float()
        with torch.no_grad():
            params[k][m] = 0.0
        params[k].register_hook(lambda g, keep=keep: g * keep)


def _saturation_odds(sy, sbins, weight):
    """How often each training sine is drawn: evenly, or with `weight` more odds for the sines
    where the reference distorts heavily (its distortion from -40 dB up to -10 dB, where the core
    saturates), the cases whose rise with the knob the models missed. None means evenly."""
    if not weight:
        return None
    with torch.no_grad():
        thd, _, _ = harmonic_terms(torch.from_numpy(sy[:, SETTLE_WINDOWS * WIN:(SETTLE_WINDOWS + 1) * WIN]), sbins)
    odds = 1.0 + weight * np.clip((thd.numpy() + 40.0) / 30.0, 0.0, 1.0)
    return odds / odds.sum()


def _gain_unit_count(job):
    if job["kind"] != "lstm" or not BUDGET["scratch_gain_units"]:
        return 0
    return int(round(BUDGET["scratch_gain_units"] * job["hidden"]))


def _freeze_gain_gates(model, hidden, n):
    """The gain units' input and output gates become fixed functions of the knob: their weights
    from the sample and from the hidden state are zero and none of their rows is trained (Adam
    moves nothing whose gradient has always been zero)."""
    lstm = model.lstm
    rows = torch.zeros(4 * hidden, dtype=torch.bool)
    rows[:n] = True
    rows[3 * hidden:3 * hidden + n] = True
    keep = (~rows).float()
    with torch.no_grad():
        lstm.weight_ih_l0[rows, 0] = 0.0
        lstm.weight_hh_l0[rows] = 0.0
    for p in (lstm.weight_ih_l0, lstm.weight_hh_l0):
        p.register_hook(lambda g: g * keep[:, None])
    for p in (lstm.bias_ih_l0, lstm.bias_hh_l0):
        p.register_hook(lambda g: g * keep)


def _gain_outputs(model, n, x, seed):
    """The gain units pass about e^-s of their input at every position (the input gate's
    e^(s (p - 1)) times the output gate's e^(-s p)), so from the output layer's usual small start
    they would stay unheard for far longer than a run: Adam moves a weight by about the rate per
    step. Their output weights start at random signs with a size that gives the n units together
    a tenth of the (unit RMS) target on a sample of the training input."""
    with torch.no_grad():
        h, _ = model.lstm(x)
        rms = h[..., :n].pow(2).mean(dim=(0, 1)).sqrt().clamp_min(1e-12)
        g = torch.Generator().manual_seed(seed)
        sign = torch.randint(0, 2, (n,), generator=g).float() * 2.0 - 1.0
        model.linear.weight[0, :n] = sign * 0.1 / (rms * math.sqrt(n))


def _harmonic_ramp(step, steps):
    """Weight of the harmonic terms for a model trained afresh: none while it learns the waveform,
    then rising linearly over a tenth of the steps."""
    start = BUDGET["scratch_wave_first"] * steps
    return min(1.0, max(0.0, (step - start) / (0.1 * steps)))


def _within(limit, figures):
    return all(f <= lim for f, lim in zip(figures, limit))


def _log_seq_esr(o, t):
    """log of each sequence's own error-to-signal ratio, with train._loss's floor."""
    err = ((o - t) ** 2).sum(dim=1)
    den = (t ** 2).sum(dim=1) + train.ABS_FLOOR * t.shape[1]
    return torch.log(err / den)


def _update(opt, model, loss, step, steps, every, checkpoint, best):
    """One optimiser step on loss; every `every` steps and at the last, the checkpoint decides the best."""
    opt.zero_grad()
    loss.backward()
    torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
    opt.step()
    return checkpoint() if step % every == 0 or step == steps else best


def _checkpoint(name, kind, model, scale, scorer, current_doc, val_esr, step, opt, best, log, t0, save=None):
    doc = json.loads(docs.dumps(current_doc()))     # the weights as the document will hold them
    if save:    # every scored checkpoint, kept or not, to look at what a run went through
        docs.write(os.path.join(save, "%s_step%04d.json" % (name, step)), doc)
    ve, vt, vg, vgt = val_esr()
    admissible = _within(best["esr_limit"], (ve, vt, vg, vgt))
    if not admissible and scorer.grid == "report":     # the report's grid is slow to score: only candidates
        log("%s step %d val %.4g top %.4g geo %.4g top %.4g (waveform worse: not kept, not scored) (%.0fs)"
            % (name, step, ve, vt, vg, vgt, time.time() - t0))
        return best
    sc, summ = scorer(kind, doc)
    log("%s step %d score %.3f mean %.2f dB excess %+.1f over6 %d falls %d val %.4g top %.4g geo %.4g top %.4g%s "
        "(%.0fs)" % (name, step, sc, summ["mean_abs_db"], summ["max_excess_db"], summ["over_6db"],
                     summ["falls_where_ref_rises"], ve, vt, vg, vgt, "" if admissible else " (waveform worse: not kept)",
                     time.time() - t0))
    if admissible and sc < best["score"]:
        return {"score": sc, "summary": summ, "sd": train._unscaled(model, scale), "step": step,
                "lr": opt.param_groups[0]["lr"], "val_esr": ve, "esr_limit": best["esr_limit"]}
    return best
