#!/usr/bin/python3
"""Builds every model, curve, expansion and filter document into resources/, and the held-out
clips into tests/data/, from the reference stages in reference.py, by one fixed route:

    /usr/bin/python3 tools/modelgen/modelgen.py [--root DIR] [--jobs 3]

data and curves, then every model built from the references (construct*.py) and the fallback
model trained (train.py), then the clips, the error figures and the harmonic report. Fixed seeds,
fixed step counts and fixed thread counts throughout: two runs write identical documents.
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

# data per stage (sequences, samples), the held-out clips' length, and the fallback model's training
BUDGET = {"train": (120, 49152), "val": (16, 24576), "test_len": 24576, "default": (40, 49152),
          "lstm_chunk": 1024, "lstm_batch": 24, "lstm_steps": {32: 3000}, "lstm_lr": {32: 5e-3},
          "lstm_eval_every": 100}
MODE = "full"           # the results' and the report's file names (results_full.json, harmonics_full.json)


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
    stage_name, work = args
    b = BUDGET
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
        out.update(train_k=np.ones(n), val_k=np.ones(nv))     # no gain after the fallback model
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
    docs.save_array(path, **out)
    log("data %s: %.0fs" % (stage_name, time.time() - t0))
    return stage_name, path


def measure(stage_name):
    t0 = time.time()
    gains, pos, cs = curves.measure_curves(stage_name)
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
    """Every document's job, the longest first (rough minutes with two threads each, on an idle
    machine), so that the short ones fill in beside them."""
    jobs = []
    for st in STAGE_NAMES:
        norm = docs.STAGES[st]["norm_factor"]
        for h in (32, 64, 96):
            jobs.append({"name": "%s_lstm%d" % (st, h), "kind": "lstm", "stage": st, "hidden": h,
                         "norm": norm, "file": docs.lstm_file(st, h)})
        for size, (_, layers, ch) in docs.FILM_SIZES.items():
            jobs.append({"name": "%s_film%s" % (st, size), "kind": "film", "stage": st, "size": size,
                         "layers": layers, "channels": ch, "norm": norm, "file": docs.film_file(st, size)})
    jobs.append({"name": "default_lstm32", "kind": "lstm", "stage": "default", "hidden": 32, "norm": 1.0,
                 "two_inputs": False, "file": "default_model.json"})
    minutes = {"tube_R_lstm96": 20, "tube_R_film20x24": 20, "default_lstm32": 19, "tube_R_lstm64": 11,
               "tube_R_film10x16": 10, "trans_A_film20x24": 9, "trans_B_film10x8": 9, "trans_B_film20x24": 8,
               "trans_A_film10x8": 7, "trans_A_film10x16": 7, "trans_B_film10x16": 7, "tube_R_film10x8": 5,
               "tube_R_lstm32": 4}
    jobs.sort(key=lambda j: -minutes.get(j["name"], 2))
    return jobs


def builder(job):
    """The module that builds a job's document (imported in the worker, so the parent never starts
    torch threads)."""
    if job["stage"] == "default":
        import train
        return train
    name = ("construct_trans" if job["stage"].startswith("trans") else "construct") + \
        ("_film" if job["kind"] == "film" else "")
    return __import__(name)


def _run(args):
    job, work, res_dir = args
    data = dict(np.load(os.path.join(work, "data_%s.npz" % job["stage"])))
    out_path = os.path.join(res_dir, job["file"])
    if job["stage"] == "default":
        return builder(job).run_job(job, data, BUDGET, out_path, log)
    return builder(job).run_job(job, data, work, res_dir, out_path, log)


def _prepare(args):
    """What a stage's jobs share, computed once before them (it is kept in the work folder): the
    reference's sines of the report and of the fits, the transformer core's fitted curve."""
    st, work = args
    import torch
    import construct_common as common
    import harmonics
    torch.set_num_threads(common.THREADS)
    t0 = time.time()
    harmonics.reference(st, *harmonics.grid(st)[:3], work)
    if st == "tube_R":
        common.steady_sines(st, work)
    else:
        import construct_trans
        import construct_trans_film
        construct_trans.fit_core_curve(st, work, log)
        construct_trans_film.steady_sines(st, work)
        construct_trans_film.steady_sines(st, work, construct_trans_film.LADDER)
    log("prepared %s: %.0fs" % (st, time.time() - t0))
    return st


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


def write_results(rows, report_dir, seconds, harmonics=None):
    path = os.path.join(report_dir, "results_%s.json" % MODE)
    out = {"mode": MODE, "seconds": round(seconds), "rows": rows}
    if harmonics is not None:
        out["harmonics"] = harmonics
    with open(path, "w") as f:
        json.dump(out, f, indent=1, sort_keys=True)
        f.write("\n")


# ---------------------------------------------------------------- harmonic tracking
def _harmonics_stage(args):
    st, res_dir, work = args
    import harmonics  # in the worker, like the jobs
    return st, harmonics.run_report(res_dir, work, stages=(st,), log=log)[st]


def harmonic_report(res_dir, work, report_dir, jobs):
    """Sines through every document and its reference (harmonics.py): the per-case figures go to
    harmonics_full.json and one figure per stage and pattern into report_dir, and the per-document
    summary is returned for the results file."""
    ctx = mp.get_context("fork")
    with ctx.Pool(max(1, min(jobs, len(STAGE_NAMES)))) as pool:
        report = dict(pool.map(_harmonics_stage, [(s, res_dir, work) for s in STAGE_NAMES], chunksize=1))
    import harmonics
    harmonics.write_tables(report, os.path.join(report_dir, "harmonics_%s.json" % MODE))
    harmonics.draw(report, report_dir)
    return {"settings": {"positions": list(harmonics.POSITIONS), "levels_dbfs": list(harmonics.LEVELS_DB),
                         "freqs_hz": {s: list(harmonics.FREQS[s]) for s in STAGE_NAMES},
                         "floor_db": harmonics.FLOOR_DB, "target_db": harmonics.TARGET_DB,
                         "limit_db": harmonics.LIMIT_DB, "analysed_samples": harmonics.N_MEAS,
                         "settle_samples": harmonics.SETTLE},
            "documents": harmonics.summaries(report)}


def _environment():
    """Settings that must be in place before the interpreter starts. Training allocates and frees
    the same large buffers every step; by default glibc maps and unmaps them each time, and the
    page faults cost more than the arithmetic: keep them in the heap. And the jobs' torch threads
    run side by side, often beside other work: OpenMP threads that spin while they wait take the
    cores the others need (a fit of small tensors ran three times slower on a busy machine). Neither
    changes a result."""
    if os.environ.get("MALLOC_MMAP_THRESHOLD_") is None:
        env = dict(os.environ, MALLOC_MMAP_THRESHOLD_="33554432", MALLOC_TRIM_THRESHOLD_="8589934592")
        env.setdefault("OMP_WAIT_POLICY", "PASSIVE")
        os.execve(sys.executable, [sys.executable] + sys.argv, env)


def curves_and_data(pool, res_dir, work, reuse):
    """The static curves (written), the expansion and filter documents, and the simulated data."""
    measured = pool.map_async(measure, STAGE_NAMES, chunksize=1)
    wanted = [s for s in STAGE_NAMES + ("default",)
              if not (reuse and os.path.exists(os.path.join(work, "data_%s.npz" % s)))]
    made = pool.map_async(make_data, [(s, work) for s in wanted], chunksize=1)
    curve_docs = dict(measured.get())
    made.get()
    for st in STAGE_NAMES:
        docs.write(os.path.join(res_dir, "static_curves_%s.json" % st), curve_docs[st])
    docs.write(os.path.join(res_dir, "expansion_diff_hardware.json"), curves.expansion_document())
    docs.write_filter_document(os.path.join(res_dir, "filter_coefficients.json"))
    return curve_docs


def main():
    _environment()
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--root", default=os.path.abspath(os.path.join(HERE, "..", "..")),
                    help="where resources/, tests/data/ and tools/modelgen/'s report files are written "
                         "(default: this repository)")
    ap.add_argument("--jobs", type=int, default=3, help="parallel processes (two torch threads each)")
    ap.add_argument("--work", default=None,
                    help="scratch folder for simulated data and cached reference sines (default ROOT/build-modelgen)")
    ap.add_argument("--reuse-data", action="store_true",
                    help="keep the data and cache files of an earlier run in the work folder (they follow from "
                         "the same seeds, so this only saves their simulation time)")
    ap.add_argument("--only", default=None,
                    help="build only the jobs whose name contains one of these comma-separated texts "
                         "(e.g. trans_A_film,tube_R_lstm96); the other documents must exist in ROOT")
    ap.add_argument("--no-report", action="store_true",
                    help="skip the clips, the error figures and the harmonic report at the end")
    ap.add_argument("--report-only", action="store_true",
                    help="only the harmonic report on the documents as they are (no data, no building): "
                         "rewrites the harmonic part of the results file, its tables and figures")
    args = ap.parse_args()
    root = args.root
    work = args.work or os.path.join(root, "build-modelgen", MODE)
    res_dir = os.path.join(root, "resources")
    report_dir = os.path.join(root, "tools", "modelgen")
    for d in (work, res_dir, report_dir):
        os.makedirs(d, exist_ok=True)
    t0 = time.time()
    if args.report_only:
        with open(os.path.join(report_dir, "results_%s.json" % MODE)) as f:
            old = json.load(f)
        write_results(old["rows"], report_dir, old["seconds"], harmonic_report(res_dir, work, report_dir, args.jobs))
        log("harmonic report done in %.0fs" % (time.time() - t0))
        return
    wanted = None if args.only is None else args.only.split(",")
    jobs = [j for j in job_list() if wanted is None or any(w in j["name"] for w in wanted)]
    ctx = mp.get_context("fork")
    with ctx.Pool(args.jobs) as pool:
        curve_docs = curves_and_data(pool, res_dir, work, args.reuse_data)
        log("curves and data ready: %.0fs" % (time.time() - t0))
        stages = sorted({j["stage"] for j in jobs if j["stage"] != "default"} | (set() if wanted else set(STAGE_NAMES)))
        pool.map(_prepare, [(s, work) for s in stages], chunksize=1)
    with ctx.Pool(args.jobs, maxtasksperchild=1) as pool:
        for name, score, secs in pool.imap_unordered(_run, [(j, work, res_dir) for j in jobs]):
            log("finished %s (%.4g, %.0fs)" % (name, score, secs))
    if args.no_report:
        log("no report: done in %.0fs" % (time.time() - t0))
        return
    write_clips(work, root)
    rows = evaluate(res_dir, work, curve_docs)
    harm = harmonic_report(res_dir, work, report_dir, args.jobs)
    seconds = time.time() - t0
    write_results(rows, report_dir, seconds, harm)
    log("all done in %.0fs" % seconds)


if __name__ == "__main__":
    main()
