// Many points of G1 at once in affine coordinates, every step of a batch
// sharing one inversion (Montgomery's trick): the scalar multiplications of
// the G1 FFTs by their twiddles, each scalar split by the endomorphism and
// its halves in signed windows, all points doubling in step; and the FFTs'
// butterflies P + Q, P - Q, whose two sums share their denominator. An
// exceptional sum (an operand at infinity, equal x) goes through the group's
// own addition. Public data only: variable time.
#include <algorithm>
#include <cstring>
#include <vector>

#include "../internal/jacobian.h"
#include "../internal/kzg_internal.h"
#include "vek/curve.h"

namespace vek {
namespace kzgimpl {

namespace {

constexpr int WINDOW = 5;                      // signed digits below 2^4 in size
constexpr int TABLE = 1 << (WINDOW - 2);       // the odd multiples 1, 3, .., 15

// Signed digits of a nonnegative integer of at most 192 bits, least
// significant first: each nonzero digit odd and below 2^(WINDOW-1) in size,
// followed by at least WINDOW - 1 zeros.
std::vector<signed char> wnaf(mpz_srcptr k) {
    std::uint64_t v[4] = {0, 0, 0, 0};
    size_t count = 0;
    if (mpz_sgn(k)) mpz_export(v, &count, -1, sizeof v[0], 0, 0, k);
    std::vector<signed char> d;
    auto nonzero = [&] { return (v[0] | v[1] | v[2] | v[3]) != 0; };
    while (nonzero()) {
        int digit = 0;
        if (v[0] & 1) {
            digit = static_cast<int>(v[0] & ((1u << WINDOW) - 1));
            if (digit >= 1 << (WINDOW - 1)) digit -= 1 << WINDOW;
            // v -= digit, on four limbs.
            if (digit > 0) {
                std::uint64_t b = static_cast<std::uint64_t>(digit);
                for (int i = 0; i < 4 && b; i++) {
                    const std::uint64_t o = v[i];
                    v[i] = o - b;
                    b = v[i] > o;
                }
            } else {
                std::uint64_t c = static_cast<std::uint64_t>(-digit);
                for (int i = 0; i < 4 && c; i++) {
                    v[i] += c;
                    c = v[i] < c;
                }
            }
        }
        d.push_back(static_cast<signed char>(digit));
        for (int i = 0; i < 3; i++) v[i] = v[i] >> 1 | v[i + 1] << 63;
        v[3] >>= 1;
    }
    return d;
}

// The affine coordinates of many points over F_p, and scratch for the
// batches' inversions.
struct coords {
    field *F;
    elems x, y;
    std::vector<char> inf;
    coords(field *f, size_t n) : F(f), x(f, n), y(f, n), inf(n, 1) {}
};

// One batch of sums acc[i] += q[i] (or - q[i]) and doublings, sharing one
// inversion. The work lists name the entries; the arrays are the batch's
// scratch.
struct batch {
    field *G, *F;
    elems den, prefix, lam, t;
    elem acc, inv, u;
    batch(field *g, field *f, size_t n)
        : G(g), F(f), den(f, n), prefix(f, n), lam(f, n), t(f, n), acc(f), inv(f), u(f) {}

    // den[k] = 1 / den[k] for k < m, every one nonzero.
    void invert_all(size_t m) {
        F->set1(&acc);
        for (size_t k = 0; k < m; k++) {
            F->set(prefix[k], &acc);
            F->mul(&acc, &acc, den[k]);
        }
        F->invert(&inv, &acc);
        for (size_t k = m; k-- > 0;) {
            F->mul(&u, &inv, prefix[k]);
            F->mul(&inv, &inv, den[k]);
            F->set(den[k], &u);
        }
    }

    // The group's own sum of (ax, ay, ainf) and (qx, +-qy, qinf), into a.
    void slow_add(element *ax, element *ay, char &ainf, element *qx, element *qy, bool qinf, bool negate) {
        elem A(G), Q(G);
        point *a = curve_group_point(&A), *q = curve_group_point(&Q);
        a->inf_flag = ainf;
        if (!ainf) {
            F->set(&a->x, ax);
            F->set(&a->y, ay);
        }
        q->inf_flag = qinf;
        if (!qinf) {
            F->set(&q->x, qx);
            if (negate)
                F->neg(&q->y, qy);
            else
                F->set(&q->y, qy);
        }
        G->mul(&A, &A, &Q);
        ainf = static_cast<char>(a->inf_flag != 0);
        if (!ainf) {
            F->set(ax, &a->x);
            F->set(ay, &a->y);
        }
    }

    // a[idx[k]] = 2 a[idx[k]] for the finite points listed.
    void double_all(coords &a, const std::vector<size_t> &idx) {
        std::vector<size_t> live;
        live.reserve(idx.size());
        for (size_t i : idx) {
            if (a.inf[i]) continue;
            element *y = a.y[i];
            if (F->is0(y)) {  // a point of order 2: its double is O
                a.inf[i] = 1;
                continue;
            }
            F->add(den[live.size()], y, y);
            live.push_back(i);
        }
        invert_all(live.size());
        for (size_t k = 0; k < live.size(); k++) {
            element *x = a.x[live[k]], *y = a.y[live[k]];
            // lambda = 3 x^2 / 2y
            F->square(t[k], x);
            F->add(lam[k], t[k], t[k]);
            F->add(lam[k], lam[k], t[k]);
            F->mul(lam[k], lam[k], den[k]);
            F->square(t[k], lam[k]);
            F->sub(t[k], t[k], x);
            F->sub(t[k], t[k], x);  // x3
            F->sub(x, x, t[k]);
            F->mul(x, x, lam[k]);
            F->sub(y, x, y);  // lambda (x - x3) - y
            F->set(x, t[k]);
        }
    }

    // a[i] += s q[j] for each (i, j, s) of the list, at most one per i.
    struct term {
        size_t i, j;
        bool negate;
    };
    void add_all(coords &a, coords &q, const std::vector<term> &terms) {
        std::vector<const term *> live;
        live.reserve(terms.size());
        for (const term &e : terms) {
            const size_t i = e.i, j = e.j;
            if (q.inf[j]) continue;
            if (a.inf[i]) {
                a.inf[i] = 0;
                F->set(a.x[i], q.x[j]);
                if (e.negate)
                    F->neg(a.y[i], q.y[j]);
                else
                    F->set(a.y[i], q.y[j]);
                continue;
            }
            element *d = den[live.size()];
            F->sub(d, q.x[j], a.x[i]);
            if (F->is0(d)) {
                slow_add(a.x[i], a.y[i], a.inf[i], q.x[j], q.y[j], false, e.negate);
                continue;
            }
            live.push_back(&e);
        }
        invert_all(live.size());
        for (size_t k = 0; k < live.size(); k++) {
            const term &e = *live[k];
            element *x = a.x[e.i], *y = a.y[e.i];
            // lambda = (+-qy - y) / (qx - x)
            if (e.negate) {
                F->add(lam[k], q.y[e.j], y);
                F->neg(lam[k], lam[k]);
            } else {
                F->sub(lam[k], q.y[e.j], y);
            }
            F->mul(lam[k], lam[k], den[k]);
            F->square(t[k], lam[k]);
            F->sub(t[k], t[k], x);
            F->sub(t[k], t[k], q.x[e.j]);  // x3
            F->sub(x, x, t[k]);
            F->mul(x, x, lam[k]);
            F->sub(y, x, y);
            F->set(x, t[k]);
        }
    }
};

void load_point(coords &c, size_t i, element *e) {
    point *p = curve_group_point(e);
    c.inf[i] = static_cast<char>(p->inf_flag != 0);
    if (!c.inf[i]) {
        c.F->set(c.x[i], &p->x);
        c.F->set(c.y[i], &p->y);
    }
}

void store_point(element *e, coords &c, size_t i) {
    point *p = curve_group_point(e);
    p->inf_flag = c.inf[i];
    if (!c.inf[i]) {
        c.F->set(&p->x, c.x[i]);
        c.F->set(&p->y, c.y[i]);
    }
}

// The work of [lo, hi) split among up to `threads` threads, each share
// its own batch.
template <class Body>
void in_shares(size_t n, unsigned threads, size_t least, Body &&body) {
    const size_t t = std::max<size_t>(1, std::min<size_t>(threads, n / std::max<size_t>(least, 1)));
    const size_t chunk = (n + t - 1) / t;
    parallel_for(t, static_cast<unsigned>(t), [&](size_t k) {
        const size_t lo = std::min(n, k * chunk), hi = std::min(n, lo + chunk);
        if (lo < hi) body(lo, hi);
    });
}

// out[i] = code[i] * in[i] for i in [lo, hi).
void mul_share(element *const *out, element *const *in, const g1_scalar *const *code, size_t lo,
               size_t hi) {
    const size_t m = hi - lo;
    field *G = the_pairing()->G1;
    point *p0 = curve_group_point(in[lo]);
    field *F = p0->curve->field;
    const jac_endo *endo = static_cast<const curve_group_data *>(G->data)->endo;
    elem beta(F);
    F->set_mpz(&beta, const_cast<mpz_ptr>(endo->beta));
    // Table rows i * TABLE + t: (2t + 1) P_i, and their phi images.
    coords tab(F, m * TABLE), tab_phi(F, m * TABLE), acc(F, m), twice(F, m);
    batch B(G, F, m);
    std::vector<size_t> all;
    for (size_t i = 0; i < m; i++) {
        load_point(tab, i * TABLE, in[lo + i]);
        load_point(twice, i, in[lo + i]);
        all.push_back(i);
    }
    B.double_all(twice, all);
    std::vector<batch::term> terms;
    for (int t = 1; t < TABLE; t++) {
        // (2t + 1) P = (2t - 1) P + 2P, each row in its own slot
        coords &c = tab;
        terms.clear();
        for (size_t i = 0; i < m; i++) {
            const size_t r = i * TABLE + t;
            c.inf[r] = c.inf[r - 1];
            if (!c.inf[r]) {
                F->set(c.x[r], c.x[r - 1]);
                F->set(c.y[r], c.y[r - 1]);
            }
            terms.push_back({r, i, false});
        }
        B.add_all(c, twice, terms);
    }
    for (size_t r = 0; r < m * TABLE; r++) {
        tab_phi.inf[r] = tab.inf[r];
        if (!tab.inf[r]) {
            F->mul(tab_phi.x[r], tab.x[r], &beta);
            F->set(tab_phi.y[r], tab.y[r]);
        }
    }
    size_t top = 0;
    for (size_t i = 0; i < m; i++) top = std::max({top, code[lo + i]->d0.size(), code[lo + i]->d1.size()});
    for (size_t b = top; b-- > 0;) {
        B.double_all(acc, all);
        for (int half = 0; half < 2; half++) {
            terms.clear();
            for (size_t i = 0; i < m; i++) {
                const std::vector<signed char> &d = half ? code[lo + i]->d1 : code[lo + i]->d0;
                if (b >= d.size() || d[b] == 0) continue;
                const int v = d[b];
                terms.push_back({i, i * TABLE + static_cast<size_t>((v < 0 ? -v : v) / 2), v < 0});
            }
            B.add_all(acc, half ? tab_phi : tab, terms);
        }
    }
    for (size_t i = 0; i < m; i++) store_point(out[lo + i], acc, i);
}

}  // namespace

g1_scalar g1_scalar_of(const fr &k) {
    g1_scalar s;
    const jac_endo *endo = static_cast<const curve_group_data *>(the_pairing()->G1->data)->endo;
    mpz_t z, parts[2];
    mpz_inits(z, parts[0], parts[1], nullptr);
    kzgfr::to_mpz(z, k);
    jac_endo_split(parts, z, endo);
    for (int h = 0; h < 2; h++) {
        const bool neg = mpz_sgn(parts[h]) < 0;
        mpz_abs(parts[h], parts[h]);
        std::vector<signed char> d = wnaf(parts[h]);
        if (neg)
            for (signed char &c : d) c = static_cast<signed char>(-c);
        (h ? s.d1 : s.d0) = std::move(d);
    }
    mpz_clears(z, parts[0], parts[1], nullptr);
    return s;
}

void g1_mul_many(element *const *out, element *const *in, const g1_scalar *const *code, size_t m,
                 unsigned threads) {
    in_shares(m, threads, 64, [&](size_t lo, size_t hi) { mul_share(out, in, code, lo, hi); });
}

void g1_butterflies(element *const *lo_pts, element *const *hi_pts, size_t m, unsigned threads) {
    in_shares(m, threads, 64, [&](size_t lo, size_t hi) {
        const size_t n = hi - lo;
        field *G = the_pairing()->G1;
        field *F = curve_group_point(lo_pts[lo])->curve->field;
        coords a(F, n), b(F, n);
        batch B(G, F, n);
        std::vector<size_t> live;
        for (size_t k = 0; k < n; k++) {
            load_point(a, k, lo_pts[lo + k]);
            load_point(b, k, hi_pts[lo + k]);
            if (!a.inf[k] && !b.inf[k]) {
                F->sub(B.den[live.size()], b.x[k], a.x[k]);
                if (!F->is0(B.den[live.size()])) {
                    live.push_back(k);
                    continue;
                }
            }
            // An operand at infinity or equal x: the group's own sums.
            elem s(G), d(G);
            G->mul(&s, lo_pts[lo + k], hi_pts[lo + k]);
            G->invert(&d, hi_pts[lo + k]);
            G->mul(hi_pts[lo + k], lo_pts[lo + k], &d);
            G->set(lo_pts[lo + k], &s);
        }
        B.invert_all(live.size());
        elem x3(F), l2(F);
        for (size_t q = 0; q < live.size(); q++) {
            const size_t k = live[q];
            element *x1 = a.x[k], *y1 = a.y[k], *x2 = b.x[k], *y2 = b.y[k];
            element *inv = B.den[q];
            point *ps = curve_group_point(lo_pts[lo + k]), *pd = curve_group_point(hi_pts[lo + k]);
            // The sum: lambda = (y2 - y1) / (x2 - x1).
            F->sub(B.lam[q], y2, y1);
            F->mul(B.lam[q], B.lam[q], inv);
            F->square(&x3, B.lam[q]);
            F->sub(&x3, &x3, x1);
            F->sub(&x3, &x3, x2);
            F->sub(B.t[q], x1, &x3);
            F->mul(B.t[q], B.t[q], B.lam[q]);
            F->sub(&ps->y, B.t[q], y1);
            F->set(&ps->x, &x3);
            ps->inf_flag = 0;
            // The difference: lambda = (-y2 - y1) / (x2 - x1).
            F->add(B.lam[q], y2, y1);
            F->mul(B.lam[q], B.lam[q], inv);
            F->neg(B.lam[q], B.lam[q]);
            F->square(&l2, B.lam[q]);
            F->sub(&l2, &l2, x1);
            F->sub(&l2, &l2, x2);
            F->sub(B.t[q], x1, &l2);
            F->mul(B.t[q], B.t[q], B.lam[q]);
            F->sub(&pd->y, B.t[q], y1);
            F->set(&pd->x, &l2);
            pd->inf_flag = 0;
        }
    });
}

}  // namespace kzgimpl
}  // namespace vek
