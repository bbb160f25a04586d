"""Reference circuit models of the two analog stages.

Both stages take the sample in reference units (sample / refScale) and a position
0..1, and return the level-matched stage output in the same units. They are
vectorised over a batch of independent sequences (one position per sequence) and
stepped sample by sample at RATE, so that everything with memory (coupling
capacitor, cathode bias, core flux and its hysteresis) evolves as in a circuit.
"""
import numpy as np

RATE = 96000.0
DT = 1.0 / RATE

TUBE_GAIN_DB = (-22.0, 22.0)
TRANS_GAIN_DB = (-24.0, 24.0)


def position_to_db(pos, gain_range):
    lo, hi = gain_range
    return lo + (hi - lo) * np.asarray(pos, dtype=np.float64)


# --------------------------------------------------------------------------
# Triode gain stage: Koren plate-current model (12AX7-like constants), plate
# load, bypassed cathode resistor (slow bias shift), grid conduction through
# the source resistance, output coupling capacitor.
# --------------------------------------------------------------------------
class TriodeStage:
    MU, EX, KG1, KP, KVB = 100.0, 1.4, 1060.0, 600.0, 300.0
    BPLUS = 250.0
    RP = 100e3          # plate load
    RK = 1.5e3          # cathode resistor
    CK = 22e-6          # cathode bypass capacitor
    RG = 33e3           # source + grid stopper resistance seen by grid current
    KGRID = 1.0e-4      # grid conduction: Ig = KGRID * max(Vgk, 0)^1.5
    FC_COUPLING = 5.46875
    V_REF = 0.25        # grid volts per unit sample at 0 dB drive
    NEWTON_ITERS = 6

    def __init__(self):
        self.a_hp = 1.0 / (1.0 + 2.0 * np.pi * self.FC_COUPLING * DT)
        self.vp0, self.vk0 = self._quiescent()
        self.small_gain = self._measure_small_signal_gain()

    # plate current and its derivative with respect to Vpk
    def plate_current(self, vgk, vpk):
        vpk = np.maximum(vpk, 1e-3)
        root = np.sqrt(self.KVB + vpk * vpk)
        z = self.KP * (1.0 / self.MU + vgk / root)
        sp = np.logaddexp(0.0, z)                 # softplus
        sig = 0.5 * (1.0 + np.tanh(0.5 * z))      # logistic
        e1 = vpk / self.KP * sp
        e1 = np.maximum(e1, 1e-12)
        ip = 2.0 * e1 ** self.EX / self.KG1
        de1 = sp / self.KP + vpk / self.KP * sig * self.KP * (-vgk * vpk / root ** 3)
        dip = 2.0 * self.EX * e1 ** (self.EX - 1.0) / self.KG1 * de1
        return ip, dip

    def _solve_grid(self, vin, vk):
        # vg + RG * Ig(vg - vk) = vin, convex and increasing: Newton from above
        vg = np.array(vin, dtype=np.float64, copy=True)
        for _ in range(self.NEWTON_ITERS):
            over = np.maximum(vg - vk, 0.0)
            g = vg + self.RG * self.KGRID * over ** 1.5 - vin
            dg = 1.0 + 1.5 * self.RG * self.KGRID * np.sqrt(over)
            vg = vg - g / dg
        over = np.maximum(vg - vk, 0.0)
        return vg, self.KGRID * over ** 1.5

    def _solve_plate(self, vgk, vk, vp):
        # vp - B+ + RP * Ip(vgk, vp - vk) = 0, Newton from the previous plate voltage
        for _ in range(self.NEWTON_ITERS):
            ip, dip = self.plate_current(vgk, vp - vk)
            f = vp - self.BPLUS + self.RP * ip
            vp = vp - f / (1.0 + self.RP * dip)
            vp = np.clip(vp, vk + 1e-3, self.BPLUS)
        ip, _ = self.plate_current(vgk, vp - vk)
        return vp, ip

    def _quiescent(self):
        vk = np.array([1.0])
        vp = np.array([150.0])
        for _ in range(200):
            vp, ip = self._solve_plate(-vk, vk, vp)
            vk = 0.5 * vk + 0.5 * ip * self.RK
        return float(vp[0]), float(vk[0])

    def _run_raw(self, vin):
        """vin: [B, T] grid volts. Returns plate voltage after the coupling capacitor."""
        b, t = vin.shape
        vp = np.full(b, self.vp0)
        vk = np.full(b, self.vk0)
        prev_vp = vp.copy()
        hp = np.zeros(b)
        out = np.empty((b, t))
        kk = DT / self.CK
        leak = 1.0 / (1.0 + DT / (self.RK * self.CK))
        for n in range(t):
            vg, ig = self._solve_grid(vin[:, n], vk)
            vp, ip = self._solve_plate(vg - vk, vk, vp)
            vk = (vk + kk * (ip + ig)) * leak
            hp = self.a_hp * (hp + vp - prev_vp)
            prev_vp = vp
            out[:, n] = hp
        return out

    def _measure_small_signal_gain(self):
        n = int(RATE * 0.2)
        t = np.arange(n) * DT
        amp = 1e-3
        x = amp * np.sin(2 * np.pi * 1000.0 * t)[None, :]
        y = self._run_raw(x)[0, n // 2:]
        s = np.sin(2 * np.pi * 1000.0 * t[n // 2:])
        c = np.cos(2 * np.pi * 1000.0 * t[n // 2:])
        re = 2 * np.mean(y * s)
        im = 2 * np.mean(y * c)
        return -np.hypot(re, im) / amp  # inverting stage

    def run(self, x, pos):
        """x: [B, T] samples in reference units, pos: [B] positions."""
        scale = self.V_REF * 10.0 ** (position_to_db(pos, TUBE_GAIN_DB) / 20.0)
        raw = self._run_raw(x * scale[:, None])
        return raw / (self.small_gain * scale[:, None])


# --------------------------------------------------------------------------
# Line transformer: source resistance driving the magnetising branch, core with
# Jiles-Atherton hysteresis (normalised units, B = H + M), 1:1 secondary.
# Output = primary voltage = u - r * H, so the core's magnetising current
# shapes the output: an LF corner while the core is linear, and distortion
# where the flux (integral of the voltage) drives the core into saturation.
# --------------------------------------------------------------------------
class CorePattern:
    def __init__(self, name, ms, a, k, c, alpha, fc):
        self.name, self.ms, self.a, self.k, self.c, self.alpha = name, ms, a, k, c, alpha
        self.fc = fc


PATTERNS = {
    # nickel-like: high permeability, soft and early saturation, narrow loop
    "A": CorePattern("A", ms=1.0, a=0.004, k=0.0015, c=0.5, alpha=1e-4, fc=3.0),
    # steel-like: lower permeability, higher saturation flux, wide loop
    "B": CorePattern("B", ms=1.45, a=0.012, k=0.005, c=0.35, alpha=2e-4, fc=4.0),
}


class TransformerStage:
    FLUX_RATE = 94.0   # flux per unit sample and second at 0 dB (sets where lows saturate)
    ITERS = 3

    def __init__(self, pattern):
        p = PATTERNS[pattern]
        self.p = p
        chi0 = p.ms / (3.0 * p.a - p.alpha * p.ms)
        self.mu = 1.0 + chi0
        # linear corner: w_c = FLUX_RATE * r / mu
        self.r = 2.0 * np.pi * p.fc * self.mu / self.FLUX_RATE
        self.kdt = self.FLUX_RATE * DT

    def _langevin(self, x):
        ax = np.abs(x)
        small = ax < 1e-4
        xs = np.where(small, 1.0, x)
        l = np.where(small, x / 3.0, 1.0 / np.tanh(xs) - 1.0 / xs)
        dl = np.where(small, 1.0 / 3.0, 1.0 / xs ** 2 - 1.0 / np.sinh(np.clip(xs, -300, 300)) ** 2)
        return l, dl

    def _dmdh(self, h, m, delta):
        p = self.p
        he = h + p.alpha * m
        l, dl = self._langevin(he / p.a)
        man = p.ms * l
        dman = p.ms * dl / p.a
        diff = man - m
        denom = delta * p.k - p.alpha * diff
        denom = np.where(np.abs(denom) < 1e-9, 1e-9, denom)
        irr = (1.0 - p.c) * diff / denom
        irr = np.where(delta * diff > 0.0, np.maximum(irr, 0.0), 0.0)
        chi = (irr + p.c * dman) / np.maximum(1.0 - p.alpha * p.c * dman, 1e-3)
        return np.maximum(chi, 0.0)

    def run_units(self, u):
        b, t = u.shape
        h = np.zeros(b)
        m = np.zeros(b)
        out = np.empty((b, t))
        kr = self.kdt * self.r
        for n in range(t):
            drive = self.kdt * (u[:, n] - self.r * h)
            delta = np.where(drive >= 0.0, 1.0, -1.0)
            chi = self._dmdh(h, m, delta)
            dh = drive / (1.0 + chi + kr)
            for _ in range(self.ITERS):
                chi = self._dmdh(h + 0.5 * dh, m + 0.5 * chi * dh, delta)
                dh = drive / (1.0 + chi + kr)
            m = m + chi * dh
            h = h + dh
            out[:, n] = u[:, n] - self.r * h
        return out

    def run(self, x, pos):
        scale = 10.0 ** (position_to_db(pos, TRANS_GAIN_DB) / 20.0)
        return self.run_units(x * scale[:, None]) / scale[:, None]


def make_stage(name):
    if name == "tube_R":
        return TriodeStage()
    if name == "trans_A":
        return TransformerStage("A")
    if name == "trans_B":
        return TransformerStage("B")
    raise ValueError(name)
