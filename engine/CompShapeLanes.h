// Lane loops of the output shaper, included by CompShape.cpp once per instruction set with
// MX4_SHAPE_TARGET set to that set's function attribute (see there). No include guard on
// purpose.

// Square term: m + f a3 m^2 in place over m, a3 = preSatC pf, f = 1 or the pre-saturation
// factor, whose power (a whole exponent from 1 to 8) and series run in the lanes exactly as
// PreSat computes them; a vector with a lane past the series' range, or every vector when the
// exponent is another, takes PreSat lane by lane. n is a multiple of V::N.
template <class V>
MX4_SHAPE_TARGET void square(const SquareK& k, const double* pf, double* const* m, int nch, int n) {
    using T = typename V::T;
    const T preSatC = V::set(k.preSatC);
    if (k.sat == nullptr) {
        for (int j = 0; j < n; j += V::N) {
            const T a3 = V::mul(V::load(pf + j), preSatC);
            for (int i = 0; i < nch; ++i) {
                const T mv = V::load(m[i] + j);
                V::store(m[i] + j, V::add(mv, V::mul(a3, V::mul(mv, mv))));
            }
        }
        return;
    }
    const PreSat& ps = *k.sat;
    const T one = V::set(1.0), invU = V::set(ps.invU), qMin = V::set(1e-4), xMax = V::set(1e-3);
    const T c0 = V::set(ps.fade.c[0]), c1 = V::set(ps.fade.c[1]), c2 = V::set(ps.fade.c[2]);
    const T c3 = V::set(ps.fade.c[3]), c4 = V::set(ps.fade.c[4]);
    const int whole = ps.power.whole;
    const bool lanePower = whole >= 1 && whole <= 8;
    for (int j = 0; j < n; j += V::N) {
        const T a3 = V::mul(V::load(pf + j), preSatC);
        for (int i = 0; i < nch; ++i) {
            const T mv = V::load(m[i] + j);
            const T q = V::mul(V::abs(mv), invU);
            T x = q;
            const T q2 = V::mul(q, q);
            switch (whole) {
                case 2: x = q2; break;
                case 3: x = V::mul(q2, q); break;
                case 4: x = V::mul(q2, q2); break;
                case 5: x = V::mul(V::mul(q2, q2), q); break;
                case 6: x = V::mul(V::mul(q2, q2), q2); break;
                case 7: x = V::mul(V::mul(V::mul(q2, q2), q2), q); break;
                case 8: {
                    const T q4 = V::mul(q2, q2);
                    x = V::mul(q4, q4);
                    break;
                }
                default: break;
            }
            // 1 + x (c0 + x (c1 + x (c2 + x (c3 + x c4)))), as OnePlusPow
            T series = V::add(c3, V::mul(x, c4));
            series = V::add(c2, V::mul(x, series));
            series = V::add(c1, V::mul(x, series));
            series = V::add(c0, V::mul(x, series));
            series = V::add(one, V::mul(x, series));
            const typename V::M on = V::greater(q, qMin);
            T f = V::select(on, series, one);
            if (!lanePower || V::any(V::andNot(on, V::less(x, xMax)))) {
                alignas(64) double mm[V::N], ff[V::N];
                V::store(mm, mv);
                for (int l = 0; l < V::N; ++l)
                    ff[l] = ps(mm[l]);
                f = V::load(ff);
            }
            V::store(m[i] + j, V::add(mv, V::mul(V::mul(f, a3), V::mul(mv, mv))));
        }
    }
}

// Divider: y = 2 fillNow m / (W + sqrt(max(0, W^2 + quadC Q m))), W = fillNow / g,
// Q = 4 (W - 1); y = g m when quadC is 0. n is a multiple of V::N. gate, when given, gets for
// each vector whether one of its gains may be below the clip gate ((clipGate - g) clipInvSpan
// above 0).
template <class V>
MX4_SHAPE_TARGET void divide(const ShapeK& k, const double* g, const double* const* m, double* const* y, int nch, int n,
                             unsigned char* gate) {
    using T = typename V::T;
    const T zero = V::set(0.0);
    if (gate != nullptr) {
        const T clipGate = V::set(k.clipGate), clipInvSpan = V::set(k.clipInvSpan);
        for (int j = 0; j < n; j += V::N)
            gate[j / V::N] = V::any(V::greater(V::mul(V::sub(clipGate, V::load(g + j)), clipInvSpan), zero)) ? 1 : 0;
    }
    if (k.quadC == 0.0) {
        for (int j = 0; j < n; j += V::N) {
            const T gv = V::load(g + j);
            for (int i = 0; i < nch; ++i)
                V::store(y[i] + j, V::mul(gv, V::load(m[i] + j)));
        }
        return;
    }
    const T fill = V::set(k.fillNow), fill2 = V::set(k.fill2), quad = V::set(k.quadC);
    const T four = V::set(4.0), one = V::set(1.0);
    for (int j = 0; j < n; j += V::N) {
        const T w = V::div(fill, V::load(g + j));
        const T qq = V::mul(quad, V::mul(four, V::sub(w, one)));
        const T ww = V::mul(w, w);
        for (int i = 0; i < nch; ++i) {
            const T mv = V::load(m[i] + j);
            const T root = V::sqrt(V::maxLo(zero, V::add(ww, V::mul(qq, mv))));
            V::store(y[i] + j, V::div(V::mul(fill2, mv), V::add(w, root)));
        }
    }
}

// Fitted polynomial of the shaper and the output limits, in place over y.
template <class V>
MX4_SHAPE_TARGET void polish(const ShapeK& k, const double* g, const double* fd, double* const* y, int nch, int n) {
    using T = typename V::T;
    const T zero = V::set(0.0), one = V::set(1.0);
    const T even = V::set(k.evenBase), oddShare = V::set(k.oneMinusEven);
    const T span = V::set(k.invFillSpan);
    const T grow = V::set(k.capGrow), normX = V::set(k.normX), invX = V::set(k.invNormX);
    const T up = V::set(k.upperX), lo = V::set(k.lowerX);
    const T yMin = V::set(-k.s[7]), yMax = V::set(k.s[6]);
    const T s0 = V::set(k.s[0]), s1 = V::set(k.s[1]), s2 = V::set(k.s[2]);
    const T s3 = V::set(k.s[3]), s4 = V::set(k.s[4]), s5 = V::set(k.s[5]);
    for (int j = 0; j < n; j += V::N) {
        const T gv = V::load(g + j), fv = V::load(fd + j);
        const T above = V::minHi(one, V::maxLo(zero, V::mul(V::sub(gv, one), span)));
        const T ca = V::add(even, V::mul(oddShare, above));
        const T gr = V::add(one, V::mul(V::sub(one, fv), grow));
        const T upper = V::mul(up, gr), lower = V::mul(lo, gr);
        const T fX = V::mul(fv, normX);
        for (int i = 0; i < nch; ++i) {
            const T yv = V::load(y[i] + j);
            const T Y = V::minHi(yMax, V::maxLo(yMin, V::mul(yv, invX)));
            const T Y2 = V::mul(Y, Y), Y4 = V::mul(Y2, Y2);
            const T evenPart = V::mul(ca, V::add(V::add(s0, V::mul(s2, Y2)), V::mul(s4, Y4)));
            const T oddPart = V::mul(Y, V::add(V::add(s1, V::mul(s3, Y2)), V::mul(s5, Y4)));
            const T out = V::add(yv, V::mul(V::mul(fX, Y2), V::add(evenPart, oddPart)));
            V::store(y[i] + j, V::minHi(upper, V::maxLo(lower, out)));
        }
    }
}
