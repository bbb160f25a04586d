#!/usr/bin/python3
"""Distortion of the built plug-in against its knobs: steady sines rendered through the headless
host (veldmere-host render) in every model mode at drive or tolerance 10, 50 and 90 %, with the
other stage and the rest of the chain's colouring bypassed, next to the reference stage at the
same positions, blended with its input by the stage's amount as the engine does (0.99 p^2 + 0.01
of the position p: the knob also sets how much of the stage is heard). Prints a Markdown table of total harmonic distortion in dB.

    /usr/bin/python3 tools/modelgen/demo_table.py build-test/veldmere-host [WORKDIR]
"""
import os
import subprocess
import sys

import numpy as np
from scipy.io import wavfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

RATE = 48000
SECONDS = 1.0
MODES = [(0, "Standard (curves)", 1), (2, "Professional (LSTM 32)", 0), (3, "Professional+ (LSTM 64)", 0),
         (4, "Extreme (LSTM 96)", 0), (6, "Hybrid- (FiLM 10x8)", 0), (1, "Hybrid (FiLM 10x16)", 0),
         (5, "Hybrid+ (FiLM 20x24)", 0)]
KNOBS = (10, 50, 90)
REF_LEVEL_DB = 2.0
QUIET = ["hysteresisBypass=1", "clipBypass=1", "expansionBypass=1", "lpfBypass=1", "hpfBypass=1",
         "analogExpansion=0", "hysteresis=0"]
CASES = [("tube", "tubeDrive", 200.0, -6.0, ["tubeBypass=0", "transBypass=1"]),
         ("trans A", "transTolerance", 40.0, -6.0, ["tubeBypass=1", "transBypass=0", "transPattern=0"]),
         ("trans B", "transTolerance", 40.0, -6.0, ["tubeBypass=1", "transBypass=0", "transPattern=1"])]


def thd_db(y, f):
    n = RATE // 2                         # the last half second: 2 Hz bins
    seg = y[-n:]
    spec = np.abs(np.fft.rfft(seg))
    k = int(round(f * n / RATE))
    h = [spec[k * m] for m in range(2, 11) if k * m < len(spec) - 1]
    return 10 * np.log10(sum(v * v for v in h) / spec[k] ** 2)


def main():
    host = os.path.abspath(sys.argv[1])
    work = sys.argv[2] if len(sys.argv) > 2 else "/tmp/veldmere-demo-table"
    os.makedirs(work, exist_ok=True)
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    t = np.arange(int(RATE * SECONDS)) / RATE
    rows = []
    for stage, knob, f, level, sets in CASES:
        x = (10 ** (level / 20) * np.sin(2 * np.pi * f * t)).astype(np.float32)
        src = os.path.join(work, "sine_%g.wav" % f)
        wavfile.write(src, RATE, np.stack([x, x], axis=1))
        for mode, label, std in MODES:
            vals = []
            for kv in KNOBS:
                out = os.path.join(work, "out.wav")
                args = [host, "render", src, out, "--rate", str(RATE)]
                for s in QUIET + sets + ["modelMode=%d" % mode, "standardMode=%d" % std, "%s=%d" % (knob, kv)]:
                    args += ["--set", s]
                subprocess.run(args, check=True, capture_output=True, env=dict(os.environ, HOME=home))
                _, y = wavfile.read(out)
                vals.append(thd_db(np.asarray(y, np.float64)[:, 0], f))
            rows.append((stage, label, vals))
            print("| %s | %s | %s |" % (stage, label, " | ".join("%.1f" % v for v in vals)), flush=True)
    # the reference stages at the same positions, the same sines in reference units: the engine
    # reads a sample as sample / refScale, 10^(2/20) at its default reference level of +2 dB
    from reference import make_stage
    import harmonics
    for stage, knob, f, level, sets in CASES:
        name = {"tube": "tube_R", "trans A": "trans_A", "trans B": "trans_B"}[stage]
        pos = np.array(KNOBS) / 100.0
        ff = np.full(3, f)
        u = harmonics.excitation(name, ff, np.full(3, level - REF_LEVEL_DB))
        y = make_stage(name).run(u, pos)
        # the engine blends the stage with its input by its amount, 0.99 p^2 + 0.01 (VeldmereEngine)
        a = (0.99 * pos * pos + 0.01)[:, None]
        y = (1 - a) * u + a * y
        print("| %s | reference (blended by the amount) | %s |" % (stage, " | ".join("%.1f" % v for v in harmonics.analyse(y, ff)[0])))


if __name__ == "__main__":
    main()
