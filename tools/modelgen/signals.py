"""Program-like excitation signals: sweeps, noise bursts and music-like material.

Every generator takes a numpy Generator so the whole data set follows from one seed.
Signals are in reference units (sample / refScale) with peaks at most 1.
"""
import numpy as np
from scipy import signal as sps

from reference import RATE


def _db(rng, lo, hi):
    return 10.0 ** (rng.uniform(lo, hi) / 20.0)


def _fade(x, n=256):
    n = min(n, len(x) // 4)
    w = 0.5 - 0.5 * np.cos(np.pi * np.arange(n) / n)
    x[:n] *= w
    return x


def sweep(rng, t_len):
    t = np.arange(t_len) / RATE
    f0, f1 = rng.uniform(15, 40), rng.uniform(8000, 24000)
    dur = t_len / RATE
    if rng.random() < 0.5:
        f0, f1 = f1, f0
    k = np.log(f1 / f0) / dur
    phase = 2 * np.pi * f0 * (np.exp(k * t) - 1) / k
    env = np.interp(t, np.linspace(0, dur, 6), rng.uniform(0.3, 1.0, 6))
    return np.sin(phase) * env


def _coloured_noise(rng, t_len):
    w = rng.standard_normal(t_len)
    kind = rng.integers(3)
    if kind == 0:     # pink-ish
        b, a = [0.049922035, -0.095993537, 0.050612699, -0.004408786], [1, -2.494956002, 2.017265875, -0.522189400]
        w = sps.lfilter(b, a, w)
    elif kind == 1:   # band-limited
        lo = rng.uniform(20, 2000)
        hi = min(lo * rng.uniform(2, 40), 40000)
        sos = sps.butter(2, [lo, hi], btype="band", fs=RATE, output="sos")
        w = sps.sosfilt(sos, w)
    else:             # low-passed
        sos = sps.butter(2, rng.uniform(100, 20000), fs=RATE, output="sos")
        w = sps.sosfilt(sos, w)
    return w / (np.std(w) + 1e-12)


def noise_bursts(rng, t_len):
    x = _coloured_noise(rng, t_len)
    env = np.zeros(t_len)
    pos = 0
    while pos < t_len:
        length = int(rng.uniform(0.01, 0.15) * RATE)
        gap = int(rng.uniform(0.0, 0.05) * RATE)
        seg = np.arange(min(length, t_len - pos))
        decay = np.exp(-seg / (RATE * rng.uniform(0.01, 0.1)))
        env[pos:pos + len(seg)] = decay * _db(rng, -30, 0)
        pos += length + gap
    return x * env


def _note(rng, n, f0):
    t = np.arange(n) / RATE
    y = np.zeros(n)
    harmonics = rng.integers(1, 12)
    tilt = rng.uniform(0.3, 1.0)
    for h in range(1, harmonics + 1):
        if f0 * h > 30000:
            break
        y += (tilt ** (h - 1)) / h * np.sin(2 * np.pi * f0 * h * t + rng.uniform(0, 2 * np.pi))
    attack = int(rng.uniform(0.001, 0.05) * RATE) + 1
    env = np.minimum(1.0, np.arange(n) / attack) * np.exp(-t / rng.uniform(0.05, 1.0))
    return y * env


def music(rng, t_len):
    x = np.zeros(t_len)
    voices = rng.integers(1, 4)
    for _ in range(voices):
        pos = int(rng.uniform(0, 0.1) * RATE)
        base = rng.uniform(40, 800)
        while pos < t_len:
            n = int(rng.uniform(0.05, 0.4) * RATE)
            n = min(n, t_len - pos)
            f0 = base * 2 ** (rng.integers(-12, 13) / 12)
            x[pos:pos + n] += _note(rng, n, f0) * _db(rng, -18, 0)
            pos += n
    # kick-like low thumps and snare-like noise hits
    hit = 0
    while hit < t_len:
        n = min(int(0.2 * RATE), t_len - hit)
        t = np.arange(n) / RATE
        if rng.random() < 0.5:
            f = rng.uniform(40, 90) * np.exp(-t / 0.05) + rng.uniform(35, 60)
            x[hit:hit + n] += np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t / 0.12) * _db(rng, -12, 0)
        else:
            x[hit:hit + n] += _coloured_noise(rng, n) * np.exp(-t / 0.04) * _db(rng, -24, -6)
        hit += int(rng.uniform(0.1, 0.5) * RATE)
    return x


def tones(rng, t_len):
    """Steady sines with level steps, low frequencies favoured (where the cores saturate)."""
    t = np.arange(t_len) / RATE
    f = np.exp(rng.uniform(np.log(20), np.log(5000)))
    steps = np.repeat(rng.uniform(0.05, 1.0, 8), int(np.ceil(t_len / 8)))[:t_len]
    steps = np.convolve(steps, np.ones(480) / 480, mode="same")
    return np.sin(2 * np.pi * f * t) * steps


KINDS = (sweep, noise_bursts, music, tones)
WEIGHTS = (0.2, 0.25, 0.4, 0.15)


def make_batch(rng, count, t_len, peak_db=(-36.0, 0.0)):
    """count sequences of t_len samples with a random kind and peak level each."""
    out = np.zeros((count, t_len))
    for i in range(count):
        kind = KINDS[rng.choice(len(KINDS), p=WEIGHTS)]
        x = kind(rng, t_len)
        x = x / (np.max(np.abs(x)) + 1e-12) * _db(rng, *peak_db)
        out[i] = _fade(x)
    return out
