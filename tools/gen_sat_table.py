#!/usr/bin/env python3
"""Generate engine/tables/SatTables.cpp (mx4::kSatK, mx4::kDetAll) and
engine/tables/ShapeTables.cpp (mx4::kShapeNorm, mx4::kShapeAll).

Usage: python3 tools/gen_sat_table.py [DESIGN_DOC.md]

Transcribed tables (read from the design document's text, never typed):
- kDetAll, the all-buttons detector gain [attack breakpoint 0..11][release
  step 0..10]: every entry is given; each is stored as the correctly rounded
  float of its decimal text.
- kShapeNorm and kShapeAll, the shaper coefficients: 13 doubles each, written
  out with exactly the digits given (each is the shortest text that reads back
  as its double).

Generated table kSatK, the model normaliser X [mode 0..4][attack breakpoint
0..11][release step 0..10]. The document gives the four corners of every mode,
two inner entries of mode 0 ([6][6] and [6][7], the ones the default attack
and release read) and the structure: rows 0 and 1 are equal in every mode but
mode 1, whose last entries differ (0.9145 and 0.9141).

Reading of that structure: in mode 1 the rows 0 and 1 are equal in columns
0..9 and differ in their last column only, row 0 ending at the given corner
0.9145 and row 1 at 0.9141. In every other mode row 1 is a copy of row 0.

Method
1. Release axis: row 0 (and so row 1) is the straight line between the given
   corners [0][0] and [0][10]; in mode 1 row 1 then takes 0.9141 in column
   10. Row 11 is the straight line between [11][0] and [11][10].
2. Attack axis: rows 2..10 blend row 1 (L) into row 11 (H) with the row
   parameter t = (row - 1) / 10, which equals the attack breakpoint of rows
   2..11:  X = L(c) + (H(c) - L(c)) * t^p(c).
   With p = 1 this is plain bilinear interpolation between the corners, which
   is what modes 1..4 use.
3. Mode 0 has the two inner entries. Bilinear interpolation would read 1.016
   and 1.002 there, but the given values are 0.9647 and 0.9456: the surface
   sags along the attack axis. Solving t^p = (X - L) / (H - L) at row 6
   (t = 0.5) gives p(6) ~ 2.15 and p(7) ~ 2.36; ln p(c) is taken as linear in
   the column through those two values (p runs from ~1.2 at column 0 to ~3.2
   at column 10). The blend keeps every corner exact, rows 0 and 1 equal,
   every row and column monotone (X falls with the release step and rises with
   the attack breakpoint, apart from the given dip from row 0 to row 1 in the
   last column of mode 1), and it hits the two inner entries; they are then
   stored from their decimal text so they are exact.
   A local dimple around [6][6..7] was rejected: it would make X rise and
   fall again along both axes.
4. Checks: given entries exact, rows 0 and 1 as described, values within
   0.83..2.07, the lookup at attack 0.5 / release 0.666 of mode 0.
"""

import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tablegen import (banner, double_literal, f32_decimal, find_design_doc,  # noqa: E402
                      float_literal, write_generated)

SCRIPT = os.path.basename(__file__)
MODES, ROWS, COLS = 5, 12, 11
NUM = r"-?\d+(?:\.\d+)?(?:e-?\d+)?"


# ------------------------------------------------------------ reading

def read_sat(text):
    m = re.search(r"^- `mx4::kSatK`:(.*)$", text, re.M)
    if not m:
        sys.exit("kSatK description not found")
    line = m.group(1)
    d = re.search(r"Rows 0 and 1 are equal in every mode but mode (\d), whose last entries "
                  r"differ \((%s) and (%s)\)" % (NUM, NUM), line)
    if not d:
        sys.exit("kSatK row structure not found")
    odd_mode, last0, last1 = int(d.group(1)), d.group(2), d.group(3)
    given = {}
    parts = re.split(r"mode (\d) (?=\[)", line[line.index("Telling entries"):])
    for i in range(1, len(parts), 2):
        mode = int(parts[i])
        for r, c, v in re.findall(r"\[(\d+)\]\[(\d+)\] (%s)" % NUM, parts[i + 1]):
            given[(mode, int(r), int(c))] = v
    for mode in range(MODES):
        for rc in ((0, 0), (0, 10), (11, 0), (11, 10)):
            if (mode,) + rc not in given:
                sys.exit("kSatK corner %r of mode %d missing" % (rc, mode))
    if given[(odd_mode, 0, 10)] != last0:
        sys.exit("kSatK: row 0 of mode %d does not end at %s" % (odd_mode, last0))
    return given, odd_mode, last1


def read_grid_table(text, header_re, nrows, ncols):
    head = re.search(header_re, text, re.M)
    if not head:
        sys.exit("table not found: %s" % header_re)
    rows = []
    for line in text[head.end():].splitlines()[2:]:
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != ncols + 1:
            break
        rows.append(cells)
    if len(rows) != nrows or [int(r[0]) for r in rows] != list(range(nrows)):
        sys.exit("table %s: unexpected rows" % header_re)
    for r in rows:
        for c in r[1:]:
            if not re.fullmatch(NUM, c):
                sys.exit("table %s: bad number %r" % (header_re, c))
    return [r[1:] for r in rows]


# ------------------------------------------------------------ kSatK

def build_sat(given, odd_mode, odd_last1):
    g = {k: f32_decimal(v) for k, v in given.items()}
    table = []
    for mode in range(MODES):
        lo0, lo10 = g[(mode, 0, 0)], g[(mode, 0, 10)]
        hi0, hi10 = g[(mode, 11, 0)], g[(mode, 11, 10)]
        row0 = [lo0 + (lo10 - lo0) * c / 10.0 for c in range(COLS)]
        row1 = list(row0)
        if mode == odd_mode:
            row1[10] = f32_decimal(odd_last1)
        row11 = [hi0 + (hi10 - hi0) * c / 10.0 for c in range(COLS)]

        inner = [(r, c) for (md, r, c) in given if md == mode and 0 < r < 11]
        if inner:
            # Exponent of the attack-axis blend from the inner entries.
            pts = []
            for r, c in sorted(inner):
                t = (r - 1) / 10.0
                phi = (g[(mode, r, c)] - row1[c]) / (row11[c] - row1[c])
                pts.append((c, math.log(math.log(phi) / math.log(t))))
            if len(pts) != 2 or pts[0][0] == pts[1][0]:
                sys.exit("kSatK: expected two inner entries in distinct columns")
            (c0, q0), (c1, q1) = pts
            pexp = [math.exp(q0 + (q1 - q0) * (c - c0) / (c1 - c0)) for c in range(COLS)]
        else:
            pexp = [1.0] * COLS

        rows = [row0, row1]
        for r in range(2, ROWS):
            t = (r - 1) / 10.0
            rows.append([row1[c] + (row11[c] - row1[c]) * t ** pexp[c] for c in range(COLS)])
        rows = [[f32_decimal(repr(v)) for v in row] for row in rows]
        for (md, r, c), v in g.items():
            if md == mode:
                if abs(rows[r][c] - v) > 1e-6:
                    sys.exit("kSatK: blend misses given entry %r" % ((md, r, c),))
                rows[r][c] = v
        table.append(rows)
    return table, g


def sat_lookup(K, attack, release):
    B = (0, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1)
    a = min(max(attack, 0.0), 1.0)
    j = 0
    while j < 10 and not (a <= B[j + 1]):
        j += 1
    fa = (a - B[j]) / (B[j + 1] - B[j])
    r10 = min(max(release, 0.0), 1.0) * 10.0
    jr = min(int(r10), 9)
    fr = r10 - jr
    return ((K[j][jr] * (1 - fr) + K[j][jr + 1] * fr) * (1 - fa)
            + (K[j + 1][jr] * (1 - fr) + K[j + 1][jr + 1] * fr) * fa)


def check_sat(K, odd_mode):
    for mode in range(MODES):
        for r in range(ROWS):
            for c in range(COLS):
                assert 0.83 <= K[mode][r][c] <= 2.07
                if c < COLS - 1:
                    assert K[mode][r][c] >= K[mode][r][c + 1], (mode, r, c)
                # Row 1 of the odd mode ends just below row 0, as given.
                if r < ROWS - 1 and not (mode == odd_mode and r == 0 and c == COLS - 1):
                    assert K[mode][r][c] <= K[mode][r + 1][c], (mode, r, c)
        same = [K[mode][0][c] == K[mode][1][c] for c in range(COLS)]
        if mode == odd_mode:
            assert all(same[:10]) and not same[10]
        else:
            assert all(same)
    below = [(r, c) for r in range(ROWS) for c in range(COLS)
             if K[4][r][c] <= max(K[m][r][c] for m in range(4))]
    mean4 = sum(map(sum, K[4])) / (ROWS * COLS)
    mean3 = max(sum(map(sum, K[m])) / (ROWS * COLS) for m in range(4))
    print("mode 4 mean %.4f vs highest mean of modes 0-3 %.4f; at or below modes 0-3 at %r"
          % (mean4, mean3, below))


def emit_sat(K):
    out = ["const float kSatK[5][12][11] = {"]
    for mode in range(MODES):
        out.append("    {  // mode %d" % mode)
        for r in range(ROWS):
            out.append("        {%s},  // %d" % (", ".join(float_literal(v) for v in K[mode][r]), r))
        out.append("    },")
    out.append("};")
    return "\n".join(out)


def emit_det(D):
    out = ["const float kDetAll[12][11] = {"]
    for r in range(ROWS):
        out.append("    {%s},  // %d" % (", ".join(float_literal(f32_decimal(v)) for v in D[r]), r))
    out.append("};")
    return "\n".join(out)


def shape_literal(text):
    x = float(text)
    if double_literal(x) != text and not (re.fullmatch(r"-?\d+", text) and float(text) == x):
        sys.exit("shape value %s is not the shortest text of its double" % text)
    return text if ("." in text or "e" in text) else text + ".0"


def main():
    text = find_design_doc(sys.argv, "`mx4::kSatK`")
    given, odd_mode, odd_last1 = read_sat(text)
    det = read_grid_table(text, r"^\| row \| 0 \| 1 \| 2 \| 3 \| 4 \| 5 \| 6 \| 7 \| 8 \| 9 \| 10 \|\s*$",
                          ROWS, COLS)
    shape = read_grid_table(text, r"^\| index \| `mx4::kShapeNorm` \| `mx4::kShapeAll` \|\s*$", 13, 2)

    K, g = build_sat(given, odd_mode, odd_last1)
    check_sat(K, odd_mode)
    x666 = sat_lookup(K[0], 0.5, 0.666)
    x_def = sat_lookup(K[0], 0.5, 0.665955)
    print("mode 0, attack 0.5: X(release 0.666) = %r, X(release 0.665955) = %r" % (x666, x_def))
    for mode in range(MODES):
        print("mode %d default X = %.6f" % (mode, sat_lookup(K[mode], 0.5, 0.665955)))

    sat = banner(SCRIPT) + (
        "//\n"
        "// Model normaliser X per ratio mode, attack breakpoint and release step, and\n"
        "// the detector gain of the all-buttons mode. The corners of each mode and two\n"
        "// inner entries of mode 0 are measured; the rest blend them (straight along\n"
        "// the release axis, a power curve along the attack axis).\n"
        "#include \"Tables.h\"\n\n"
        "namespace mx4 {\n\n"
        "// clang-format off\n"
        "%s\n\n"
        "%s\n"
        "// clang-format on\n\n"
        "}  // namespace mx4\n" % (emit_sat(K), emit_det(det)))
    write_generated("engine/tables/SatTables.cpp", sat)

    def col(j):
        return "\n".join("    %s,  // %d" % (shape_literal(shape[i][j]), i) for i in range(13))

    shp = banner(SCRIPT) + (
        "//\n"
        "// Shaper coefficients of the gain cell: 0-5 polynomial, 6-7 clamp of the\n"
        "// normalised signal, 8-9 output limits, 10 square-term coefficient,\n"
        "// 11 divider nonlinearity, 12 weight of the even terms at rest.\n"
        "#include \"Tables.h\"\n\n"
        "namespace mx4 {\n\n"
        "const double kShapeNorm[13] = {\n%s\n};\n\n"
        "const double kShapeAll[13] = {\n%s\n};\n\n"
        "}  // namespace mx4\n" % (col(0), col(1)))
    write_generated("engine/tables/ShapeTables.cpp", shp)


if __name__ == "__main__":
    main()
