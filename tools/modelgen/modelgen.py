#!/usr/bin/python3
"""Generates every model, curve, expansion and filter document into resources/,
and the held-out clips into tests/data/, from the reference stages in reference.py.

    /usr/bin/python3 tools/modelgen/modelgen.py [--quick] [--jobs 5]

Fixed seeds throughout: two runs with the same mode write identical files.
"""
import argparse
import json
import multiprocessing as mp
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import numpy as np  # noqa: E402

import curves  # noqa: E402
import docs  # noqa: E402
import signals  # noqa: E402
from reference import RATE, make_stage  # noqa: E402

STAGE_NAMES = ("tube_R", "trans_A", "trans_B")
TEST_POS = (0.0, 0.25, 0.5, 0.75, 1.0)
DEFAULT_POS = 0.5

BUDGETS = {
    "quick": {"train": (12, 8192), "val": (4, 4096), "test_len": 4096, "default": (6, 8192),
              "lstm_chunk": 512, "lstm_batch": 4, "lstm_steps": {32: 16, 64: 16, 96: 16},
              "lstm_lr": {32: 5e-3, 64: 1.5e-3, 96: 1e-3}, "lstm_eval_every": 8,
              "film_window": 1024, "film_batch": 2, "film_steps": {"10x8": 10, "10x16": 10, "20x24": 10},
              "eval_every": 8},
    "full": {"train": (120, 49152), "val": (16, 24576), "test_len": 24576, "default": (40, 49152),
             "lstm_chunk": 1024, "lstm_batch": 24, "lstm_steps": {32: 3000, 64: 1000, 96: 800},
             "lstm_lr": {32: 5e-3, 64: 1.5e-3, 96: 1e-3}, "lstm_eval_every": 100,
             "film_window": 4096, "film_batch": 6, "film_steps": {"10x8": 800, "10x16": 600, "20x24": 360},
             "eval_every": 50},
}


def log(msg):
    print(time.strftime("%H:%M:%S"), msg, flush=True)


# ---------------------------------------------------------------- data
def _positions(rng, count):
    p = rng.uniform(0.0, 1.0, count)
    p[: count // 8] = 0.0            # the ends of the range matter most to a user
    p[count // 8: count // 4] = 1.0
    return rng.permutation(p)


def _test_signals(rng, t_len):
    """Two held-out signals per position: music-like at -6 dBFS and a mixed program."""
    music = signals.music(rng, t_len)
    music = signals._fade(music / np.max(np.abs(music)) * 0.5)
    mixed = signals.noise_bursts(rng, t_len // 2)
    mixed = np.concatenate([mixed / np.max(np.abs(mixed)) * 0.25, signals.sweep(rng, t_len - t_len // 2) * 0.9])
    return [music, signals._fade(mixed)]


def make_data(args):
    stage_name, mode, work = args
    b = BUDGETS[mode]
    seed = {"tube_R": 11, "trans_A": 12, "trans_B": 13, "default": 14}[stage_name]
    rng = np.random.default_rng(seed)
    stage = make_stage("tube_R" if stage_name == "default" else stage_name)
    out = {}
    t0 = time.time()
    if stage_name == "default":
        n, t = b["default"]
        u = signals.make_batch(rng, n, t)
        pos = np.full(n, DEFAULT_POS)
        out.update(train_u=u, train_pos=pos, train_y=stage.run(u, pos))
        nv, tv = b["val"]
        uv = signals.make_batch(rng, nv, tv)
        pv = np.full(nv, DEFAULT_POS)
        out.update(val_u=uv, val_pos=pv, val_y=stage.run(uv, pv))
    else:
        for split in ("train", "val"):
            n, t = b[split]
            u = signals.make_batch(rng, n, t)
            pos = _positions(rng, n)
            out.update({split + "_u": u, split + "_pos": pos, split + "_y": stage.run(u, pos)})
        test_rng = np.random.default_rng(seed + 1000)
        tu, tp = [], []
        for p in TEST_POS:
            for s in _test_signals(test_rng, b["test_len"]):
                tu.append(s)
                tp.append(p)
        tu, tp = np.array(tu), np.array(tp)
        out.update(test_u=tu, test_pos=tp, test_y=stage.run(tu, tp))
    path = os.path.join(work, "data_%s.npz" % stage_name)
    np.savez(path, **out)
    log("data %s: %.0fs" % (stage_name, time.time() - t0))
    return stage_name, path


def measure(args):
    stage_name, mode = args
    t0 = time.time()
    gains, pos, cs = curves.measure_curves(stage_name, quick=(mode == "quick"))
    log("curves %s: %.0fs" % (stage_name, time.time() - t0))
    return stage_name, curves.curve_document(stage_name, gains, pos, cs)


def engine_factors(stage_name, curve_doc, pos):
    """The factor the engine applies after a neural model: transGainNorm for the transformer."""
    if stage_name == "tube_R":
        return np.ones(len(pos))
    table = curves.curve_gain_table(curve_doc)
    return np.array([curves.interpolate_curve_gain(curve_doc, table, p) for p in pos])


# ---------------------------------------------------------------- jobs
def job_list():
    jobs = []
    for st in STAGE_NAMES:
        norm = docs.STAGES[st]["norm_factor"]
        for h, smaller in ((32, None), (64, 32), (96, 64)):
            # a larger model starts from the trained next smaller one, so it trains one wave later
            jobs.append({"name": "%s_lstm%d" % (st, h), "kind": "lstm", "stage": st, "hidden": h,
                         "norm": norm, "file": docs.lstm_file(st, h), "wave": {32: 0, 64: 1, 96: 2}[h],
                         "grow_file": smaller and docs.lstm_file(st, smaller)})
        for size, (_, layers, ch) in docs.FILM_SIZES.items():
            jobs.append({"name": "%s_film%s" % (st, size), "kind": "film", "stage": st, "size": size,
                         "layers": layers, "channels": ch, "norm": norm, "file": docs.film_file(st, size)})
    jobs.append({"name": "default_lstm32", "kind": "lstm", "stage": "default", "hidden": 32, "norm": 1.0,
                 "two_inputs": False, "file": "default_model.json"})
    # rough minutes of a full-mode job on one core, so the longest start first
    cost = {"lstm": {32: 18, 64: 15, 96: 25}, "film": {"10x8": 2, "10x16": 2, "20x24": 4}}
    jobs.sort(key=lambda j: -(cost["lstm"][j["hidden"]] if j["kind"] == "lstm" else cost["film"][j["size"]]))
    return jobs


def _run(args):
    job, mode, work, res_dir = args
    import train  # imported in the worker so the parent never starts torch threads
    data = dict(np.load(os.path.join(work, "data_%s.npz" % job["stage"])))
    if job.get("construct"):
        import construct
        return construct.run_job(job, data, work, res_dir, os.path.join(res_dir, job["file"]), log)
    if job.get("finetune"):
        import finetune
        return finetune.run_job(job, data, work, res_dir, os.path.join(res_dir, job["file"]), log)
    if job.get("grow_file"):
        with open(os.path.join(res_dir, job["grow_file"])) as f:
            job = dict(job, grow_from=json.load(f))
    return train.run_job(job, data, BUDGETS[mode], os.path.join(res_dir, job["file"]), log)


# ---------------------------------------------------------------- evaluation
def evaluate(res_dir, work, curve_docs):
    import infer
    rows = []
    for st in STAGE_NAMES:
        d = np.load(os.path.join(work, "data_%s.npz" % st))
        u, pos, y = d["test_u"], d["test_pos"], d["test_y"]
        k = engine_factors(st, curve_docs[st], pos)
        norm = docs.STAGES[st]["norm_factor"]
        for kind, sizes in (("lstm", (32, 64, 96)), ("film", ("10x8", "10x16", "20x24"))):
            for s in sizes:
                fname = docs.lstm_file(st, s) if kind == "lstm" else docs.film_file(st, s)
                with open(os.path.join(res_dir, fname)) as f:
                    doc = json.load(f)
                pred = infer.engine_output(doc, kind, u, pos, norm, k)
                # per position on the music-like clip committed under tests/data, so a test that
                # runs a clip can compare with its own figure; "esr_all" over every held-out signal
                per_pos = {}
                music = np.arange(len(pos)) % 2 == 0
                for p in TEST_POS:
                    m = (pos == p) & music
                    per_pos["%.2f" % p] = infer.esr(pred[m], y[m], u[m])
                rows.append({"stage": st, "model": kind, "size": str(s), "file": fname,
                             "esr": per_pos, "esr_all": infer.esr(pred, y, u)})
                log("esr %s %s: %s" % (fname, "all %.4f" % rows[-1]["esr_all"],
                                      " ".join("%s:%.4f" % kv for kv in per_pos.items())))
    d = np.load(os.path.join(work, "data_default.npz"))
    with open(os.path.join(res_dir, "default_model.json")) as f:
        doc = json.load(f)
    pred = infer.engine_output(doc, "default", d["val_u"], d["val_pos"], 1.0, None)
    rows.append({"stage": "tube_R", "model": "lstm-1in", "size": "32", "file": "default_model.json",
                 "esr": {"%.2f" % DEFAULT_POS: infer.esr(pred, d["val_y"], d["val_u"])},
                 "esr_all": infer.esr(pred, d["val_y"], d["val_u"])})
    return rows


def write_clips(work, root):
    out_dir = os.path.join(root, "tests", "data")
    os.makedirs(out_dir, exist_ok=True)
    for st in STAGE_NAMES:
        d = np.load(os.path.join(work, "data_%s.npz" % st))
        u, pos, y = d["test_u"], d["test_pos"], d["test_y"]
        picks = [i for i in range(len(pos)) if i % 2 == 0]    # the music-like signal per position
        n = u.shape[1]
        blob = []
        clips = []
        for i in picks:
            clips.append({"position": float(pos[i]), "input_offset": len(blob) * n, "output_offset": (len(blob) + 1) * n})
            blob += [u[i, :n], y[i, :n]]
        np.concatenate(blob).astype("<f4").tofile(os.path.join(out_dir, "%s_clips.f32" % st))
        header = {"stage": st, "sample_rate": int(RATE), "samples": n, "ref_scale": 1.0,
                  "norm_factor": docs.STAGES[st]["norm_factor"], "data": "%s_clips.f32" % st,
                  "format": "little-endian float32; offsets count floats from the start of the data file",
                  "clips": clips}
        with open(os.path.join(out_dir, "%s_clips.json" % st), "w") as f:
            json.dump(header, f, indent=1)
            f.write("\n")


def write_results(rows, root, mode, seconds, harmonics=None):
    path = os.path.join(HERE, "results_%s.json" % mode)
    out = {"mode": mode, "seconds": round(seconds), "rows": rows}
    if harmonics is not None:
        out["harmonics"] = harmonics
    with open(path, "w") as f:
        json.dump(out, f, indent=1, sort_keys=True)
        f.write("\n")


# ---------------------------------------------------------------- harmonic tracking
def _harmonics_stage(args):
    st, res_dir, work = args
    import harmonics  # in the worker, like the training jobs
    return st, harmonics.run_report(res_dir, work, stages=(st,), log=log)[st]


def harmonic_report(res_dir, work, mode, jobs):
    """Sines through every document and its reference (harmonics.py): the per-case figures go to
    harmonics_<mode>.json, one figure per stage and pattern (full mode only, beside this file),
    and the per-document summary is returned for the results file."""
    ctx = mp.get_context("fork")
    with ctx.Pool(max(1, min(jobs, len(STAGE_NAMES)))) as pool:
        report = dict(pool.map(_harmonics_stage, [(s, res_dir, work) for s in STAGE_NAMES], chunksize=1))
    import harmonics
    harmonics.write_tables(report, os.path.join(HERE, "harmonics_%s.json" % mode))
    harmonics.draw(report, HERE if mode == "full" else work)
    return {"settings": {"positions": list(harmonics.POSITIONS), "levels_dbfs": list(harmonics.LEVELS_DB),
                         "freqs_hz": {s: list(harmonics.FREQS[s]) for s in STAGE_NAMES},
                         "floor_db": harmonics.FLOOR_DB, "target_db": harmonics.TARGET_DB,
                         "limit_db": harmonics.LIMIT_DB, "analysed_samples": harmonics.N_MEAS,
                         "settle_samples": harmonics.SETTLE},
            "documents": harmonics.summaries(report)}


def _keep_heap():
    """Training allocates and frees the same large buffers every step; by default glibc maps
    and unmaps them each time, and the page faults cost more than the arithmetic. Keep them
    in the heap instead (the settings must be in place before the interpreter starts)."""
    if os.environ.get("MALLOC_MMAP_THRESHOLD_") is None:
        env = dict(os.environ, MALLOC_MMAP_THRESHOLD_="33554432", MALLOC_TRIM_THRESHOLD_="8589934592")
        os.execve(sys.executable, [sys.executable] + sys.argv, env)


def main():
    _keep_heap()
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--quick", action="store_true", help="whole pipeline on a tiny budget")
    ap.add_argument("--jobs", type=int, default=8, help="parallel processes (one torch thread each)")
    ap.add_argument("--root", default=os.path.abspath(os.path.join(HERE, "..", "..")))
    ap.add_argument("--work", default=None, help="scratch folder for generated data")
    ap.add_argument("--only", default=None,
                    help="train only the jobs whose name contains one of these comma-separated texts "
                         "(e.g. film20x24,tube_R_lstm96), then "
                         "write the clips and evaluate every document; the others must exist")
    ap.add_argument("--reuse-data", action="store_true",
                    help="keep the data files of an earlier run of the same mode (they follow from the same seeds)")
    ap.add_argument("--finetune", action="store_true",
                    help="continue training the documents in resources/ with the harmonic loss (finetune.py) "
                         "instead of training from scratch: the jobs named by --only, in that order, each "
                         "starting from its current document; full mode only")
    ap.add_argument("--construct", action="store_true",
                    help="build the models named by --only from the reference (the tube's: construct.py, construct_film.py; "
                         "the transformer's: construct_trans.py, construct_trans_film.py) "
                         "instead of training them; each is written only if it beats the document it replaces")
    ap.add_argument("--guard", default=None, metavar="DIR",
                    help="with --finetune: keep no checkpoint whose validation error exceeds by more than a fifth "
                         "that of the document of the same name in DIR (e.g. one from before an earlier "
                         "fine-tuning); default: a tenth over the starting document's")
    ap.add_argument("--scratch", action="store_true",
                    help="with --finetune: train the named recurrent models afresh (as a full run starts them, "
                         "64 and 96 units from the next smaller document) with the fine-tuning's losses from "
                         "the first step; a checkpoint must stay within a fifth of the replaced document's "
                         "validation error, and the document is only written if one does")
    ap.add_argument("--checkpoints", default=None, metavar="DIR",
                    help="with --finetune: also write every scored checkpoint, kept or not, into DIR as "
                         "<job>_step<N>.json (to look at a run's course with harmonics.py; resources/ is "
                         "written as without it)")
    ap.add_argument("--select-grid", choices=("heldout", "report"), default="heldout",
                    help="with --finetune: score checkpoints on the held-out cases (default) or on the "
                         "harmonic report's own grid, every position step included (which then no longer "
                         "measures weights it did not choose)")
    ap.add_argument("--no-report", action="store_true",
                    help="skip the clips, the evaluation and the harmonic report at the end (for runs in pieces; "
                         "a later run writes them)")
    ap.add_argument("--report-only", action="store_true",
                    help="only the harmonic-tracking report on the documents as they are (no data, no training): "
                         "rewrites the harmonic part of the results file, its tables and figures")
    args = ap.parse_args()
    mode = "quick" if args.quick else "full"
    root = args.root
    work = args.work or os.path.join(root, "build-modelgen", mode)
    res_dir = os.path.join(root, "resources")
    os.makedirs(work, exist_ok=True)
    os.makedirs(res_dir, exist_ok=True)
    t0 = time.time()
    if args.report_only:
        path = os.path.join(HERE, "results_%s.json" % mode)
        with open(path) as f:
            old = json.load(f)
        write_results(old["rows"], root, mode, old["seconds"], harmonic_report(res_dir, work, mode, args.jobs))
        log("harmonic report done in %.0fs" % (time.time() - t0))
        return
    ctx = mp.get_context("fork")
    with ctx.Pool(args.jobs) as pool:
        measured = pool.map_async(measure, [(s, mode) for s in STAGE_NAMES], chunksize=1)
        wanted = [s for s in STAGE_NAMES + ("default",)
                  if not (args.reuse_data and os.path.exists(os.path.join(work, "data_%s.npz" % s)))]
        made = pool.map_async(make_data, [(s, mode, work) for s in wanted], chunksize=1)
        curve_docs = dict(measured.get())
        made.get()
    for st in STAGE_NAMES:
        docs.write(os.path.join(res_dir, "static_curves_%s.json" % st), curve_docs[st])
        path = os.path.join(work, "data_%s.npz" % st)
        d = dict(np.load(path))
        changed = False
        for split in ("train", "val", "test"):
            k = engine_factors(st, curve_docs[st], d[split + "_pos"])
            changed = changed or not np.array_equal(d.get(split + "_k"), k)
            d[split + "_k"] = k
        if changed:     # (several runs in pieces may share the data folder)
            np.savez(path, **d)
    path = os.path.join(work, "data_default.npz")
    d = dict(np.load(path))
    if "train_k" not in d:
        for split in ("train", "val"):
            d[split + "_k"] = np.ones(len(d[split + "_pos"]))
        np.savez(path, **d)
    docs.write(os.path.join(res_dir, "expansion_diff_hardware.json"), curves.expansion_document())
    docs.write_filter_document(os.path.join(res_dir, "filter_coefficients.json"))
    log("curves and data ready: %.0fs" % (time.time() - t0))

    wanted = None if args.only is None else args.only.split(",")
    jobs = [j for j in job_list() if wanted is None or any(w in j["name"] for w in wanted)]
    if args.construct:
        if mode != "full" or wanted is None:
            raise SystemExit("--construct needs the full mode and --only")
        jobs = [dict(j, construct=True, wave=0) for j in jobs if j["stage"] != "default"]
    elif args.finetune:
        if mode != "full" or wanted is None:
            raise SystemExit("--finetune needs the full mode and --only")
        import finetune
        for st in sorted({j["stage"] for j in jobs if j["stage"] != "default"}):
            finetune.sine_data(st, work)
            if any(finetune.BUDGET["nl_weight_by_job"].get(j["name"]) for j in jobs if j["stage"] == st):
                finetune.small_signal(st, work)     # once, before the jobs that share it
            if any(finetune.BUDGET["monotone_by_job"].get(j["name"]) for j in jobs if j["stage"] == st):
                finetune.ladder_data(st, work)
        order = lambda j: min(i for i, w in enumerate(wanted) if w in j["name"])   # noqa: E731
        # a model trained afresh that grows from the next smaller one waits for that one's wave
        jobs = sorted([dict(j, finetune=True, scratch=args.scratch, res_dir=res_dir, select_grid=args.select_grid,
                            wave=j.get("wave", 0) if args.scratch else 0)
                       for j in jobs if j["stage"] != "default"], key=order)
        if args.checkpoints:
            os.makedirs(args.checkpoints, exist_ok=True)
            jobs = [dict(j, checkpoint_dir=os.path.abspath(args.checkpoints)) for j in jobs]
        if args.guard:
            jobs = [dict(j, guard_file=os.path.join(os.path.abspath(args.guard), j["file"])) for j in jobs]
    with ctx.Pool(args.jobs, maxtasksperchild=1) as pool:
        for wave in sorted({j.get("wave", 0) for j in jobs}):
            batch = [(j, mode, work, res_dir) for j in jobs if j.get("wave", 0) == wave]
            for name, loss, secs in pool.imap_unordered(_run, batch):
                log("finished %s (val %.4g, %.0fs)" % (name, loss, secs))
    if args.no_report:
        log("no report: done in %.0fs" % (time.time() - t0))
        return
    write_clips(work, root)
    rows = evaluate(res_dir, work, curve_docs)
    harm = harmonic_report(res_dir, work, mode, args.jobs)
    seconds = time.time() - t0
    write_results(rows, root, mode, seconds, harm)
    log("all done in %.0fs" % seconds)


if __name__ == "__main__":
    main()
