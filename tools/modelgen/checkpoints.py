#!/usr/bin/python3
"""Scores checkpoint documents (written by `modelgen.py --finetune --checkpoints DIR`) on the
harmonic report's grid: the report's frequencies, levels and every position step, so the falls
with position that a few held-out positions miss are counted. Prints the report's four figures
per document and the score finetune.py selects on (finetune.report_score).

    /usr/bin/python3 tools/modelgen/checkpoints.py trans_A CK/trans_A_lstm32_step*.json \
        [--work DIR] [--root DIR] [--log RUN.log]

With --log (the run's log), each checkpoint is also marked with whether its validation error
stayed within the run's waveform limit ("ok") or not ("wave"), as the run decided it.
"""
import argparse
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import torch  # noqa: E402

import finetune  # noqa: E402
import harmonics  # noqa: E402


def waveform_marks(path):
    """{step: True when the run's log kept the checkpoint admissible}."""
    marks = {}
    pat = re.compile(r" step (\d+) score .*?\((waveform worse: not kept|\d+s)\)")
    with open(path) as fh:
        for line in fh:
            m = pat.search(line)
            if m:
                marks[int(m.group(1))] = not m.group(2).startswith("waveform")
    return marks


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("stage")
    ap.add_argument("files", nargs="+")
    ap.add_argument("--root", default=os.path.abspath(os.path.join(HERE, "..", "..")))
    ap.add_argument("--work", default=os.path.abspath(os.path.join(HERE, "..", "..", "build-modelgen", "full")))
    ap.add_argument("--log", default=None)
    ap.add_argument("--row", action="append", default=[], metavar="HZ:DBFS",
                    help="also print the distortion against position at this frequency and level, "
                         "the reference's first (e.g. 20:0, where the core saturates)")
    args = ap.parse_args()
    torch.set_num_threads(1)
    scorer = finetune.Scorer(args.stage, args.work, os.path.join(args.root, "resources"), grid="report")
    marks = waveform_marks(args.log) if args.log else {}
    for path in args.files:
        with open(path) as fh:
            doc = json.load(fh)
        kind = "lstm" if "lstm.weight_ih_l0" in doc else "film"
        sc, s = scorer(kind, doc)
        m = re.search(r"step(\d+)", os.path.basename(path))
        mark = "" if not m or int(m.group(1)) not in marks else (" ok" if marks[int(m.group(1))] else " wave")
        print("%s score %.2f mean %.2f excess %+.1f over6 %d falls %d%s" % (
            os.path.basename(path), sc, s["mean_abs_db"], s["max_excess_db"], s["over_6db"],
            s["falls_where_ref_rises"], mark), flush=True)
        for row in args.row:
            print_row(scorer, kind, doc, row)


def print_row(scorer, kind, doc, row):
    """THD against position at one frequency and level: the reference, then the document."""
    hz, dbfs = (float(v) for v in row.split(":"))
    f, a, p, shape = harmonics.grid(scorer.stage)
    pick = (f == hz) & (a == dbfs)
    if not pick.any():
        raise SystemExit("%s is not on the report's grid" % row)
    out = harmonics.document_output(scorer.stage, kind, doc, scorer.u[pick], p[pick], scorer.curve_doc)
    mod = harmonics.analyse(out, f[pick])[0]
    print("  %g Hz %g dBFS ref   %s" % (hz, dbfs, " ".join("%6.1f" % v for v in scorer.ref[0][pick])))
    print("  %g Hz %g dBFS model %s" % (hz, dbfs, " ".join("%6.1f" % v for v in mod)))


if __name__ == "__main__":
    main()
