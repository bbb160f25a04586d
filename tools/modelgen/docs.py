"""Document constants, a compact, deterministic JSON writer, and the work folder's cache files."""
import json
import math
import os
import tempfile

import numpy as np

STAGES = {
    "tube_R": {"norm_factor": 0.7943282127380371, "gain_min_db": -22.0, "gain_max_db": 22.0,
               "curve_db": [-22.0, -16.0, -10.0, -4.0, 0.0, 4.0, 10.0, 16.0, 22.0]},
    "trans_A": {"norm_factor": 1.0221350193023682, "gain_min_db": -24.0, "gain_max_db": 24.0,
                "curve_db": [-24.0, -18.0, -12.0, -6.0, 0.0, 4.0, 10.0, 16.0, 20.0, 24.0]},
    "trans_B": {"norm_factor": 1.3460643291473389, "gain_min_db": -24.0, "gain_max_db": 24.0,
                "curve_db": [-24.0, -18.0, -12.0, -6.0, 0.0, 4.0, 10.0, 16.0, 20.0, 24.0]},
}

TABLE_SIZE = 2048
EXPANSION_NORM_R = 0.7251815795898438
EXPANSION_NORM_L = 0.8236680030822754

# (file suffix, layers, channels) of the three network sizes
FILM_SIZES = {"10x16": ("", 10, 16), "20x24": ("_plus", 20, 24), "10x8": ("_10L8ch", 10, 8)}
LSTM_SIZES = {32: "", 64: "_64", 96: "_96"}

FILTERS = [
    ("tube_lpf_L", "LPF", 37688.20902623181, 1.33783999672167),
    ("tube_hpf_L", "HPF", 5.46875, 1.222336718749999),
    ("tube_lpf_R", "LPF", 38214.935442345435, 1.0594153387940974),
    ("tube_hpf_R", "HPF", 5.46875, 1.222336718749999),
    ("tube_lpf", "LPF", 37951.57223428862, 1.1986276677578838),
    ("tube_hpf", "HPF", 5.46875, 1.222336718749999),
    ("xfmr_hpf_A", "HPF", 5.0, 1.2549249999999987),
    ("xfmr_hpf_B", "HPF", 5.0, 1.2549249999999987),
    ("xfmr_hpf", "HPF", 5.0, 1.2549249999999987),
]


def lstm_file(stage, hidden):
    return "model_%s_lstm_sd%s.json" % (stage, LSTM_SIZES[hidden])


def film_file(stage, size):
    return "film_%s%s.json" % (stage, FILM_SIZES[size][0])


def gain_norm(stage, gain_db):
    s = STAGES[stage]
    return (gain_db - s["gain_min_db"]) / (s["gain_max_db"] - s["gain_min_db"])


def _num(v):
    """Tensor values: single precision is all the engine keeps, 7 significant digits."""
    v = float(v)
    if not math.isfinite(v):
        raise ValueError("non-finite value in a document")
    if v == 0.0:
        return "0.0"
    s = "%.7g" % v
    if "e" not in s and "." not in s:
        s += ".0"
    return s


def _encode(obj, indent, level):
    if isinstance(obj, np.ndarray):
        if obj.ndim == 1:
            return "[" + ",".join(_num(v) for v in obj) + "]"
        return "[" + ",".join(_encode(row, indent, level + 1) for row in obj) + "]"
    if isinstance(obj, dict):
        pad = "\n" + " " * (indent * (level + 1)) if indent else ""
        end = "\n" + " " * (indent * level) if indent else ""
        items = [json.dumps(k) + ": " + _encode(v, indent, level + 1) for k, v in obj.items()]
        return "{" + pad + ("," + pad).join(items) + end + "}"
    if isinstance(obj, (list, tuple)):
        return "[" + ", ".join(_encode(v, 0, level + 1) for v in obj) + "]"
    if isinstance(obj, (bool, str, int)) or obj is None:
        return json.dumps(obj)
    if isinstance(obj, float):
        return repr(obj)  # exact scalars (norm factors, filter values)
    if isinstance(obj, (np.floating,)):
        return repr(float(obj))
    if isinstance(obj, (np.integer,)):
        return str(int(obj))
    raise TypeError(type(obj))


def dumps(doc, indent=1):
    return _encode(doc, indent, 0) + "\n"


def write(path, doc, indent=1):
    with open(path, "w", encoding="utf-8") as f:
        f.write(dumps(doc, indent))


def read(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def save_array(path, array=None, **arrays):
    """np.save (one array) or np.savez (named arrays) through a temporary file in the same folder,
    so a job that finds the file finds it whole."""
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, suffix=os.path.splitext(path)[1])
    os.close(fd)
    if array is not None:
        np.save(tmp, array)
    else:
        np.savez(tmp, **arrays)
    os.chmod(tmp, 0o644)
    os.replace(tmp, path)


def filter_document():
    return {name: {"type": t, "fc": fc, "Q": q} for name, t, fc, q in FILTERS}


def write_filter_document(path):
    """The filter corners as the measurement tool wrote them: two-space indent, CRLF line ends,
    no final line end (857 bytes)."""
    text = json.dumps(filter_document(), indent=2).replace("\n", "\r\n")
    with open(path, "wb") as f:
        f.write(text.encode("utf-8"))
