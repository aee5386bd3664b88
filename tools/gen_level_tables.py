#!/usr/bin/env python3
"""Generate engine/tables/LevelTables.cpp: mx4::kInDb and mx4::kOutDb.

Usage: python3 tools/gen_level_tables.py [DESIGN_DOC.md]

Each table holds the gain in dB at the knob positions 0, 0.005, ... 1 (201
float entries). The design document gives every tenth entry, the default knob
positions and the gains those defaults must produce; this script reads them
from the document's text and fills in the rest.

Method
1. The given entries (0, 10, ... 200) are stored exactly: each is the
   correctly rounded float of its decimal text.
2. All other entries follow a monotone piecewise-cubic Hermite curve through
   the given entries (Fritsch-Carlson / PCHIP: weighted harmonic-mean
   tangents, zero at a local extremum, shape-preserving one-sided end
   tangents), evaluated at the integer entries and rounded to float.
3. Default positions. The engine reads a table as
       pos = clamp(knob, 0, 1) * 200;  e = min(int(pos), 199)
       dB  = t[e] + (pos - e) * (t[e+1] - t[e])     (floats promoted to double)
   For each table the decade (ten entries between two given entries) that
   holds the default position is refitted, and only that decade:
   - an extra knot with the required gain is inserted at the default
     position (input: at entry 39 itself, solved so that the segment 39..40
     passes through the required gain at pos 39.9964; output: at pos
     125.1832);
   - the decade is redrawn as two Hermite pieces through the given end
     entries and the new knot, keeping the original tangents at the given
     entries (so the neighbouring decades are untouched) and a harmonic-mean
     tangent at the new knot;
   - finally the two float entries around the default position are searched
     over a few float steps for the pair whose lookup comes nearest to the
     required gain.
4. Checks: both tables strictly rising; every given entry exact; the lookup
   at the default positions within 1e-6 dB of the requirement.

The output is deterministic: rerunning rewrites the same file.
"""

import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tablegen import (banner, double_literal, f32, f32_decimal, f32_next,  # noqa: E402
                      find_design_doc, float_literal, write_generated)

SCRIPT = os.path.basename(__file__)
OUT = "engine/tables/LevelTables.cpp"
N = 201


# ------------------------------------------------------------ reading

def read_inputs(text):
    head = re.search(r"^\|\s*entry \(knob\)\s*\|\s*`mx4::kInDb`\s*\|\s*`mx4::kOutDb`\s*\|\s*$",
                     text, re.M)
    if not head:
        sys.exit("level table not found")
    rows = []
    for line in text[head.end():].splitlines()[2:]:
        m = re.match(r"^\|\s*(\d+) \(([\d.]+)\)\s*\|\s*(-?[\d.]+)\s*\|\s*(-?[\d.]+)\s*\|\s*$", line)
        if not m:
            break
        rows.append((int(m.group(1)), m.group(3), m.group(4)))
    if [r[0] for r in rows] != list(range(0, N, 10)):
        sys.exit("level table: unexpected rows %r" % [r[0] for r in rows])

    m = re.search(r"Default \(the value a freshly built[^\n]*?input ([\d.]+), output ([\d.]+)", text)
    if not m:
        sys.exit("default knob positions not found")
    knob_in, knob_out = float(m.group(1)), float(m.group(2))
    m = re.search(r"At the default positions the input gain is (-?[\d.]+) dB "
                  r"and the output gain \+?[\d.]+ dB \(× ([\d.]+)\)", text)
    if not m:
        sys.exit("default gains not found")
    db_in = float(m.group(1))
    db_out = 20.0 * math.log10(float(m.group(2)))
    return rows, (knob_in, db_in, m.group(1)), (knob_out, db_out, m.group(2))


# ------------------------------------------------------------ curves

def pchip_tangents(xs, ys):
    """Fritsch-Carlson tangents for knots xs (increasing) and values ys."""
    n = len(xs)
    h = [xs[k + 1] - xs[k] for k in range(n - 1)]
    d = [(ys[k + 1] - ys[k]) / h[k] for k in range(n - 1)]
    m = [0.0] * n
    for k in range(1, n - 1):
        if d[k - 1] * d[k] <= 0.0:
            m[k] = 0.0
        else:
            w1 = 2.0 * h[k] + h[k - 1]
            w2 = h[k] + 2.0 * h[k - 1]
            m[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k])

    def end(h0, h1, d0, d1):
        t = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1)
        if t * d0 <= 0.0:
            return 0.0
        if d0 * d1 <= 0.0 and abs(t) > abs(3.0 * d0):
            return 3.0 * d0
        return t

    m[0] = end(h[0], h[1], d[0], d[1])
    m[-1] = end(h[-1], h[-2], d[-1], d[-2])
    return m


def hermite(x0, x1, y0, y1, m0, m1, x):
    h = x1 - x0
    u = (x - x0) / h
    return ((2 * u ** 3 - 3 * u ** 2 + 1) * y0 + (u ** 3 - 2 * u ** 2 + u) * h * m0
            + (-2 * u ** 3 + 3 * u ** 2) * y1 + (u ** 3 - u ** 2) * h * m1)


def harmonic(d0, d1, h0, h1):
    if d0 * d1 <= 0.0:
        return 0.0
    w1, w2 = 2.0 * h1 + h0, h1 + 2.0 * h0
    return (w1 + w2) / (w1 / d0 + w2 / d1)


# ------------------------------------------------------------ the table

def lookup(t, knob):
    pos = min(max(knob, 0.0), 1.0) * 200.0
    e = min(int(pos), 199)
    return t[e] + (pos - e) * (t[e + 1] - t[e])


def build(given_text, knob, target):
    xs = list(range(0, N, 10))
    ys = [f32_decimal(s) for s in given_text]
    m = pchip_tangents([float(x) for x in xs], ys)

    curve = [0.0] * N
    for k in range(len(xs) - 1):
        for i in range(xs[k], xs[k + 1] + 1):
            curve[i] = hermite(xs[k], xs[k + 1], ys[k], ys[k + 1], m[k], m[k + 1], float(i))

    # Refit the decade that holds the default position.
    pos = min(max(knob, 0.0), 1.0) * 200.0
    e = min(int(pos), 199)
    k = e // 10
    a, b = xs[k], xs[k + 1]
    frac = pos - e
    if e + 1 == b:
        # The right end of the segment is a given entry: the new knot is entry e.
        px = float(e)
        py = (target - frac * ys[k + 1]) / (1.0 - frac)
    elif e == a:
        px = float(e + 1)
        py = (target - (1.0 - frac) * ys[k]) / frac
    else:
        px, py = pos, target
    d0 = (py - ys[k]) / (px - a)
    d1 = (ys[k + 1] - py) / (b - px)
    mp = harmonic(d0, d1, px - a, b - px)
    for i in range(a + 1, b):
        if i <= px:
            curve[i] = hermite(a, px, ys[k], py, m[k], mp, float(i))
        else:
            curve[i] = hermite(px, b, py, ys[k + 1], mp, m[k + 1], float(i))

    t = [f32(v) for v in curve]
    for k2, x in enumerate(xs):
        t[x] = ys[k2]

    # Search the two entries around the default position for the best lookup.
    free = [i for i in (e, e + 1) if i % 10 != 0]
    best = (abs(lookup(t, knob) - target), t[e], t[e + 1])
    if len(free) == 1:
        i = free[0]
        w = (1.0 - frac) if i == e else frac
        other = t[e + 1] if i == e else t[e]
        solved = f32((target - (1.0 - w) * other) / w)
        for n in range(-8, 9):
            t[i] = f32_next(solved, n)
            err = abs(lookup(t, knob) - target)
            if err < best[0]:
                best = (err, t[e], t[e + 1])
    else:
        for n1 in range(-64, 65):
            t[e + 1] = f32_next(f32(curve[e + 1]), n1)
            solved = f32((target - frac * t[e + 1]) / (1.0 - frac))
            for n0 in range(-2, 3):
                t[e] = f32_next(solved, n0)
                err = abs(lookup(t, knob) - target)
                if err < best[0]:
                    best = (err, t[e], t[e + 1])
    t[e], t[e + 1] = best[1], best[2]

    for k2, x in enumerate(xs):
        assert t[x] == ys[k2], "given entry %d changed" % x
    for i in range(N - 1):
        assert t[i] < t[i + 1], "not strictly rising at %d" % i
    return t, best[0]


def emit(name, t):
    lines = ["const float %s[201] = {" % name]
    for i in range(0, N, 10):
        chunk = ", ".join(float_literal(v) for v in t[i:i + 10])
        lines.append("    %s,%s" % (chunk, "  // %d" % i))
    lines.append("};")
    return "\n".join(lines)


def main():
    text = find_design_doc(sys.argv, "`mx4::kInDb` | `mx4::kOutDb`")
    rows, (kin, din, din_text), (kout, dout, gout_text) = read_inputs(text)
    t_in, r_in = build([r[1] for r in rows], kin, din)
    t_out, r_out = build([r[2] for r in rows], kout, dout)
    lin = 10.0 ** (lookup(t_out, kout) / 20.0)
    gout = float(gout_text)
    print("input  knob %s: %.12f dB (target %s, residual %.3g dB)"
          % (kin, lookup(t_in, kin), din_text, r_in))
    print("output knob %s: %.12f dB (target %.12f, residual %.3g dB), linear %s, rel %.3g"
          % (kout, lookup(t_out, kout), dout, r_out, double_literal(lin), abs(lin / gout - 1.0)))
    assert r_in < 1e-6 and r_out < 1e-6

    out = banner(SCRIPT)
    out += (
        "//\n"
        "// Input and output level in dB at knob positions 0, 0.005, ... 1. Every tenth\n"
        "// entry is a measured level; the entries between follow a monotone cubic, and\n"
        "// the decade that holds each default knob position is refitted so that the\n"
        "// default reads exactly %s dB (input, knob %s) and %s dB\n"
        "// (output, knob %s, linear gain %s).\n"
        "#include \"Tables.h\"\n\n"
        "namespace mx4 {\n\n"
        "// clang-format off\n"
        "%s\n\n"
        "%s\n"
        "// clang-format on\n\n"
        "}  // namespace mx4\n"
        % (din_text, kin, double_literal(dout), kout, gout_text,
           emit("kInDb", t_in), emit("kOutDb", t_out)))
    write_generated(OUT, out)


if __name__ == "__main__":
    main()
