#!/usr/bin/python3
"""Whether a recurrent document is odd in its sample input as the engine runs it (infer.lstm_run,
warm-up included): the output for -x must be minus that for x at every knob position, so that the
model adds no even harmonics. Prints, per document, the largest |y(x) + y(-x)| against the largest
|y(x)| and the highest 2nd harmonic of the engine's output for sines at a few frequencies, levels
and positions (dB relative to the fundamental), after the harmonic report's settling and after 2 s:
an odd model's sine response becomes half-wave symmetric only once its start has died away, and its
slowest units take longer than the report's settling.

    /usr/bin/python3 tools/modelgen/oddness.py STAGE DOC.json...
"""
import argparse
import json
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import docs  # noqa: E402
import harmonics  # noqa: E402
import infer  # noqa: E402

POSITIONS = (0.0, 0.3, 0.7, 1.0)
# a float32 recurrence run on x and on -x rounds alike, so an odd model's sum is exactly zero;
# the tolerance only leaves room for a different order of summation
TOLERANCE = 1e-6


def odd_error(doc, positions=POSITIONS, t_len=4096, seed=0):
    """max |y(x) + y(-x)| / max |y(x)| over a noise burst with level steps, at each position."""
    rng = np.random.default_rng(seed)
    x = rng.standard_normal(t_len) * np.repeat([0.05, 0.5, 2.0, 4.0], t_len // 4 + 1)[:t_len]
    p = np.asarray(positions, np.float64)
    v = np.tile(x, (len(p), 1))
    y = infer.lstm_run(doc, v, p).astype(np.float64)
    ym = infer.lstm_run(doc, -v, p).astype(np.float64)
    return float(np.max(np.abs(y + ym)) / max(np.max(np.abs(y)), 1e-30))


def check(doc):
    err = odd_error(doc)
    if not err <= TOLERANCE:
        raise SystemExit("the document is not odd: |y(x) + y(-x)| up to %.3g of |y|" % err)
    return err


LONG_SETTLE = 2 * harmonics.RATE


def second_harmonic(stage, doc, settle=harmonics.SETTLE, freqs=(20.0, 100.0, 1000.0), levels=(-20.0, 0.0),
                    positions=POSITIONS):
    """The engine's output's 2nd harmonic in dB relative to the fundamental, highest over the cases."""
    f, a, p = (g.ravel() for g in np.meshgrid(freqs, levels, positions, indexing="ij"))
    u = harmonics.excitation(stage, f, a, settle + harmonics.N_MEAS)
    norm = docs.STAGES[stage]["norm_factor"]
    with open(os.path.join(HERE, "..", "..", "resources", "static_curves_%s.json" % stage)) as fh:
        k = harmonics.engine_factor(stage, json.load(fh), p)
    out = infer.engine_output(doc, "lstm", u, p, norm, k)
    return float(np.max(harmonics.analyse(out, f)[1]))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("stage")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    for path in args.files:
        with open(path) as fh:
            doc = json.load(fh)
        print("%s: odd error %.3g, 2nd harmonic at most %.1f dB (after 2 s: %.1f dB)" % (
            os.path.basename(path), odd_error(doc), second_harmonic(args.stage, doc),
            second_harmonic(args.stage, doc, LONG_SETTLE)), flush=True)


if __name__ == "__main__":
    main()
