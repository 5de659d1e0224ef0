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
#include "../internal/montfp_internal.h"
#include "../internal/point_formulas.h"
#include "vek/curve.h"

namespace vek {
namespace kzgimpl {

namespace {

constexpr int WINDOW = 5;                      // signed digits below 2^4 in size
constexpr int TABLE = 1 << (WINDOW - 2);       // the odd multiples 1, 3, .., 15

// Signed digits of a nonnegative integer of at most 256 bits, least
// significant first: each nonzero digit odd and below 2^(WINDOW-1) in size,
// followed by at least WINDOW - 1 zeros.
std::vector<signed char> wnaf(mpz_srcptr k) {
    std::uint64_t v[4] = {0, 0, 0, 0};
    size_t count = 0;
    if (mpz_sgn(k)) mpz_export(v, &count, -1, sizeof v[0], 0, 0, k);
    std::vector<signed char> d(64 * count + 1, 0);
    size_t pos = 0, end = 0;  // v holds the digits from bit pos on
    auto shift = [&](unsigned s) {  // 0 < s < 64
        for (int i = 0; i < 3; i++) v[i] = v[i] >> s | v[i + 1] << (64 - s);
        v[3] >>= s;
        pos += s;
    };
    while (v[0] | v[1] | v[2] | v[3]) {
        if (v[0] == 0) {
            v[0] = v[1];
            v[1] = v[2];
            v[2] = v[3];
            v[3] = 0;
            pos += 64;
            continue;
        }
        if (const unsigned tz = static_cast<unsigned>(__builtin_ctzll(v[0]))) shift(tz);
        int digit = static_cast<int>(v[0] & ((1u << WINDOW) - 1));
        if (digit >= 1 << (WINDOW - 1)) digit -= 1 << WINDOW;
        // v -= digit leaves the low WINDOW bits zero.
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
        if (pos >= d.size()) d.resize(pos + 1, 0);
        d[pos] = static_cast<signed char>(digit);
        end = pos + 1;
    }
    d.resize(end);
    return d;
}

// F_p on the limbs of its Montgomery forms (montfp_internal.h): products by
// the field's own kernel, sums inline. Elements below p; zero is all zero.
constexpr int NL = 6;
struct fe {
    mp_limb_t v[NL];
};
using u128 = unsigned __int128;

struct fp_ops {
    const field *F;
    const mp_limb_t *p;

    void mul(fe &r, const fe &a, const fe &b) const { mont_fp_ct_product(r.v, a.v, b.v, F); }
    void sqr(fe &r, const fe &a) const { mont_fp_ct_product(r.v, a.v, a.v, F); }
    // p < 2^383, so a + b fits in six limbs. No branch on the values: a
    // borrow taken half the time would cost more than the masks.
    void add(fe &r, const fe &a, const fe &b) const {
        fe s, t;
        mp_limb_t c = 0, w = 0;
        for (int i = 0; i < NL; i++) {
            const u128 x = u128(a.v[i]) + b.v[i] + c;
            s.v[i] = static_cast<mp_limb_t>(x);
            c = static_cast<mp_limb_t>(x >> 64);
        }
        for (int i = 0; i < NL; i++) {
            const u128 x = u128(s.v[i]) - p[i] - w;
            t.v[i] = static_cast<mp_limb_t>(x);
            w = static_cast<mp_limb_t>(x >> 64) & 1;
        }
        const mp_limb_t keep = 0 - w;  // all ones when s < p
        for (int i = 0; i < NL; i++) r.v[i] = (s.v[i] & keep) | (t.v[i] & ~keep);
    }
    void sub(fe &r, const fe &a, const fe &b) const {
        fe d;
        mp_limb_t w = 0;
        for (int i = 0; i < NL; i++) {
            const u128 x = u128(a.v[i]) - b.v[i] - w;
            d.v[i] = static_cast<mp_limb_t>(x);
            w = static_cast<mp_limb_t>(x >> 64) & 1;
        }
        const mp_limb_t mask = 0 - w;  // add p back on a borrow
        mp_limb_t c = 0;
        for (int i = 0; i < NL; i++) {
            const u128 x = u128(d.v[i]) + (p[i] & mask) + c;
            r.v[i] = static_cast<mp_limb_t>(x);
            c = static_cast<mp_limb_t>(x >> 64);
        }
    }
    void neg(fe &r, const fe &a) const {
        const fe z{};
        sub(r, z, a);
    }
    static bool is0(const fe &a) {
        mp_limb_t o = 0;
        for (int i = 0; i < NL; i++) o |= a.v[i];
        return o == 0;
    }
    // r = 1 / a through the field's inversion (once per batch).
    void inv(fe &r, const fe &a) const {
        element e;
        element_init(&e, const_cast<field *>(F));
        mont_fp_set_limbs(&e, a.v);
        F->invert(&e, &e);
        mont_fp_get_limbs(r.v, &e);
        element_clear(&e);
    }
};

// The ops of G1's coordinate field, when it is a Montgomery field of six
// limbs (BLS12-381's p), else false.
bool ops_of(fp_ops &o, element *e) {
    const field *F = curve_group_point(e)->curve->field;
    mont_fp_ct_constants k;
    if (!mont_fp_ct_constants_of(F, &k) || k.limb_count != NL) return false;
    o.F = F;
    o.p = k.prime;
    return true;
}

// The affine coordinates of many points.
struct coords {
    std::vector<fe> x, y;
    std::vector<char> inf;
    explicit coords(size_t n) : x(n), y(n), inf(n, 1) {}
};

void load_point(coords &c, size_t i, element *e) {
    point *p = curve_group_point(e);
    c.inf[i] = static_cast<char>(p->inf_flag != 0);
    if (!c.inf[i]) {
        mont_fp_get_limbs(c.x[i].v, &p->x);
        mont_fp_get_limbs(c.y[i].v, &p->y);
    }
}

void store_point(element *e, const coords &c, size_t i) {
    point *p = curve_group_point(e);
    p->inf_flag = c.inf[i];
    if (!c.inf[i]) {
        mont_fp_set_limbs(&p->x, c.x[i].v);
        mont_fp_set_limbs(&p->y, c.y[i].v);
    }
}

// The steps of a batch (sums acc[i] += +-q[j], doublings), each sharing
// one inversion; the arrays are its scratch.
struct batch {
    const fp_ops &f;
    field *G;
    std::vector<fe> den, prefix, dinv, lam1, x3s;
    std::vector<long> mark, which;
    std::vector<size_t> second;
    batch(const fp_ops &o, size_t n)
        : f(o), G(the_pairing()->G1), den(n), prefix(n), dinv(n), lam1(n), x3s(n) {}

    // dinv[k] = 1 / den[k] for k < m, every one nonzero.
    void invert_all(size_t m) {
        if (m == 0) return;
        prefix[0] = den[0];
        for (size_t k = 1; k < m; k++) f.mul(prefix[k], prefix[k - 1], den[k]);
        fe inv;
        f.inv(inv, prefix[m - 1]);
        for (size_t k = m - 1; k > 0; k--) {
            f.mul(dinv[k], inv, prefix[k - 1]);
            f.mul(inv, inv, den[k]);
        }
        dinv[0] = inv;
    }

    // The group's own sum of a[i] and +-q[j], into a[i].
    void slow_add(coords &a, size_t i, const coords &q, size_t j, bool negate) {
        elem A(G), Q(G);
        store_point(&A, a, i);
        store_point(&Q, q, j);
        if (negate) G->invert(&Q, &Q);
        G->mul(&A, &A, &Q);
        load_point(a, i, &A);
    }

    // a[i] = 2 a[i] for every i < n.
    // (x, y) = 2 (x, y) given d = 1 / 2y: lambda = 3 x^2 d, x3 = lambda^2 - 2x,
    // y3 = lambda (x - x3) - y.
    void double_by(fe &x, fe &y, const fe &d) const {
        fe t, lam, x3;
        f.sqr(t, x);
        f.add(lam, t, t);
        f.add(lam, lam, t);
        f.mul(lam, lam, d);
        pf::affine_by_slope(f, x3, y, t, lam, x, y, x);
        x = x3;
    }

    void double_all(coords &a, size_t n, std::vector<size_t> &live) {
        live.clear();
        for (size_t i = 0; i < n; i++) {
            if (a.inf[i]) continue;
            if (fp_ops::is0(a.y[i])) {  // a point of order 2: its double is O
                a.inf[i] = 1;
                continue;
            }
            f.add(den[live.size()], a.y[i], a.y[i]);
            live.push_back(i);
        }
        invert_all(live.size());
        for (size_t k = 0; k < live.size(); k++) {
            fe &x = a.x[live[k]], &y = a.y[live[k]];
            double_by(x, y, dinv[k]);
        }
    }

    struct term {
        size_t i, j;
        bool negate;
    };
    // a[i] = 2 a[i] for every i < n, but 2 a[i] +- q[j] for each term (at
    // most one per i) by (a + q) + a without the y of a + q: two inversions
    // shared by the batch, 11 products in place of a doubling's 7 and a
    // sum's 6.
    void double_add_all(coords &a, size_t n, const coords &q, const std::vector<term> &terms,
                        std::vector<size_t> &live) {
        mark.assign(n, -1);
        for (size_t k = 0; k < terms.size(); k++) mark[terms[k].i] = static_cast<long>(k);
        live.clear();
        which.clear();
        for (size_t i = 0; i < n; i++) {
            const term *e = mark[i] < 0 ? nullptr : &terms[static_cast<size_t>(mark[i])];
            if (e && q.inf[e->j]) e = nullptr;
            if (!e) {
                if (a.inf[i]) continue;
                if (fp_ops::is0(a.y[i])) {  // a point of order 2: its double is O
                    a.inf[i] = 1;
                    continue;
                }
                f.add(den[live.size()], a.y[i], a.y[i]);
            } else {
                if (a.inf[i]) {  // 2 O + q = q
                    a.inf[i] = 0;
                    a.x[i] = q.x[e->j];
                    if (e->negate)
                        f.neg(a.y[i], q.y[e->j]);
                    else
                        a.y[i] = q.y[e->j];
                    continue;
                }
                f.sub(den[live.size()], q.x[e->j], a.x[i]);
                if (fp_ops::is0(den[live.size()])) {
                    slow_add(a, i, a, i, false);
                    slow_add(a, i, q, e->j, e->negate);
                    continue;
                }
            }
            live.push_back(i);
            which.push_back(e ? mark[i] : -1);
        }
        invert_all(live.size());
        second.clear();
        for (size_t k = 0; k < live.size(); k++) {
            const size_t i = live[k];
            fe &x = a.x[i], &y = a.y[i];
            if (which[k] < 0) {
                double_by(x, y, dinv[k]);
                continue;
            }
            fe t, lam, x3;
            const term &e = terms[static_cast<size_t>(which[k])];
            // lambda1 = (+-qy - y) / (qx - x), x3 = the x of a + q
            if (e.negate) {
                f.add(lam, q.y[e.j], y);
                f.neg(lam, lam);
            } else {
                f.sub(lam, q.y[e.j], y);
            }
            f.mul(lam, lam, dinv[k]);
            f.sqr(x3, lam);
            f.sub(x3, x3, x);
            f.sub(x3, x3, q.x[e.j]);
            f.sub(t, x3, x);
            if (fp_ops::is0(t)) {  // a + q = +-a
                slow_add(a, i, a, i, false);
                slow_add(a, i, q, e.j, e.negate);
                continue;
            }
            const size_t s2 = second.size();
            den[s2] = t;  // the first inversion has read den already
            lam1[s2] = lam;
            x3s[s2] = x3;
            second.push_back(i);
        }
        invert_all(second.size());
        for (size_t k = 0; k < second.size(); k++) {
            fe &x = a.x[second[k]], &y = a.y[second[k]];
            fe t, lam, x4;
            // lambda2 = -lambda1 - 2y / (x3 - x), x4 = lambda2^2 - x - x3,
            // y4 = lambda2 (x - x4) - y
            f.add(t, y, y);
            f.mul(t, t, dinv[k]);
            f.add(lam, lam1[k], t);
            f.neg(lam, lam);
            f.sqr(x4, lam);
            f.sub(x4, x4, x);
            f.sub(x4, x4, x3s[k]);
            f.sub(t, x, x4);
            f.mul(t, t, lam);
            f.sub(y, t, y);
            x = x4;
        }
    }

    // a[i] += +-q[j] for each term, at most one per i.
    void add_all(coords &a, const coords &q, const std::vector<term> &terms, std::vector<size_t> &live) {
        live.clear();
        for (size_t n = 0; n < terms.size(); n++) {
            const term &e = terms[n];
            if (q.inf[e.j]) continue;
            if (a.inf[e.i]) {
                a.inf[e.i] = 0;
                a.x[e.i] = q.x[e.j];
                if (e.negate)
                    f.neg(a.y[e.i], q.y[e.j]);
                else
                    a.y[e.i] = q.y[e.j];
                continue;
            }
            fe &d = den[live.size()];
            f.sub(d, q.x[e.j], a.x[e.i]);
            if (fp_ops::is0(d)) {
                slow_add(a, e.i, q, e.j, e.negate);
                continue;
            }
            live.push_back(n);
        }
        invert_all(live.size());
        for (size_t k = 0; k < live.size(); k++) {
            const term &e = terms[live[k]];
            fe &x = a.x[e.i], &y = a.y[e.i];
            fe lam, x3, t;
            // lambda = (+-qy - y) / (qx - x)
            if (e.negate) {
                f.add(lam, q.y[e.j], y);
                f.neg(lam, lam);
            } else {
                f.sub(lam, q.y[e.j], y);
            }
            f.mul(lam, lam, dinv[k]);
            pf::affine_by_slope(f, x3, y, t, lam, x, y, q.x[e.j]);
            x = x3;
        }
    }
};

// The work of n items split among up to `threads` threads, at least
// `least` items a share, each share its own batch.
template <class Body>
void in_shares(size_t n, unsigned threads, size_t least, Body &&body) {
    const size_t t = std::max<size_t>(1, std::min<size_t>(threads, n / std::max<size_t>(least, 1)));
    const size_t chunk = (n + t - 1) / t;
    parallel_for(t, static_cast<unsigned>(t), [&](size_t k) {
        const size_t lo = std::min(n, k * chunk), hi = std::min(n, lo + chunk);
        if (lo < hi) body(lo, hi);
    });
}

// out[o] = sum over t < per of k[o per + t] in[o per + t], for o in
// [lo, hi): interleaved signed windows, every sum doubling in step; at each
// bit the terms' additions go in rounds, the r-th nonzero digit of every sum
// in round r.
void sums_share(const fp_ops &f, element *const *out, element *const *in, const g1_scalar *const *code,
                size_t lo, size_t hi, size_t per) {
    const size_t m = hi - lo, np = m * per, first = lo * per;
    const jac_endo *endo = static_cast<const curve_group_data *>(the_pairing()->G1->data)->endo;
    fe beta;
    {
        element b;
        element_init(&b, const_cast<field *>(f.F));
        f.F->set_mpz(&b, const_cast<mpz_ptr>(endo->beta));
        mont_fp_get_limbs(beta.v, &b);
        element_clear(&b);
    }
    // Term t of sum o is point q = t m + o, so that a round's terms, the
    // r-th of every sum, read rows near each other. Point q's rows from
    // q * 2 TABLE: (2i + 1) P_q for i < TABLE, then their images under phi.
    auto at = [&](size_t p) { return (p % per * m + p / per) * 2 * TABLE; };
    const size_t rows = np * 2 * TABLE;
    coords tab(rows), acc(m), twice(np);
    batch B(f, std::max(m, np));
    std::vector<size_t> live;
    for (size_t p = 0; p < np; p++) {
        load_point(tab, at(p), in[first + p]);
        load_point(twice, at(p) / (2 * TABLE), in[first + p]);
    }
    B.double_all(twice, np, live);
    std::vector<batch::term> terms;
    for (int t = 1; t < TABLE; t++) {
        // (2t + 1) P = (2t - 1) P + 2P
        terms.clear();
        for (size_t q = 0; q < np; q++) {
            const size_t r = q * 2 * TABLE + static_cast<size_t>(t);
            tab.inf[r] = tab.inf[r - 1];
            tab.x[r] = tab.x[r - 1];
            tab.y[r] = tab.y[r - 1];
            terms.push_back({r, q, false});
        }
        B.add_all(tab, twice, terms, live);
    }
    for (size_t q = 0; q < np; q++)
        for (size_t i = 0; i < TABLE; i++) {
            const size_t r = q * 2 * TABLE + i;
            tab.inf[r + TABLE] = tab.inf[r];
            f.mul(tab.x[r + TABLE], tab.x[r], beta);
            tab.y[r + TABLE] = tab.y[r];
        }
    size_t top = 0;
    for (size_t p = 0; p < np; p++) top = std::max({top, code[first + p]->d0.size(), code[first + p]->d1.size()});
    std::vector<std::vector<batch::term>> rounds;
    for (size_t b = top; b-- > 0;) {
        for (auto &r : rounds) r.clear();
        for (size_t o = 0; o < m; o++) {
            size_t r = 0;
            for (size_t t = 0; t < per; t++) {
                const size_t p = o * per + t;
                for (int half = 0; half < 2; half++) {
                    const std::vector<signed char> &d = half ? code[first + p]->d1 : code[first + p]->d0;
                    if (b >= d.size() || d[b] == 0) continue;
                    const int v = d[b];
                    if (r == rounds.size()) rounds.emplace_back();
                    rounds[r++].push_back({o, at(p) + (half ? TABLE : 0) + static_cast<size_t>((v < 0 ? -v : v) / 2),
                                           v < 0});
                }
            }
        }
        // The doubling and the first round's additions in one step.
        static const std::vector<batch::term> none;
        B.double_add_all(acc, m, tab, rounds.empty() ? none : rounds[0], live);
        for (size_t r = 1; r < rounds.size(); r++)
            if (!rounds[r].empty()) B.add_all(acc, tab, rounds[r], live);
    }
    for (size_t o = 0; o < m; o++) store_point(out[lo + o], acc, o);
}

// (lo[k], hi[k]) = (lo[k] + hi[k], lo[k] - hi[k]) for k in [lo, hi).
void butterfly_share(const fp_ops &f, element *const *lo_pts, element *const *hi_pts, size_t lo,
                     size_t hi) {
    const size_t n = hi - lo;
    field *G = the_pairing()->G1;
    coords a(n), b(n);
    batch B(f, n);
    std::vector<size_t> live;
    for (size_t k = 0; k < n; k++) {
        load_point(a, k, lo_pts[lo + k]);
        load_point(b, k, hi_pts[lo + k]);
        if (!a.inf[k] && !b.inf[k]) {
            f.sub(B.den[live.size()], b.x[k], a.x[k]);
            if (!fp_ops::is0(B.den[live.size()])) {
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
    coords sum(1), diff(1);
    sum.inf[0] = diff.inf[0] = 0;
    for (size_t q = 0; q < live.size(); q++) {
        const size_t k = live[q];
        const fe &x1 = a.x[k], &y1 = a.y[k], &x2 = b.x[k], &y2 = b.y[k], &inv = B.dinv[q];
        fe lam, t;
        // The sum: lambda = (y2 - y1) / (x2 - x1); the difference: (-y2 - y1) / (x2 - x1).
        for (int h = 0; h < 2; h++) {
            coords &r = h ? diff : sum;
            if (h) {
                f.add(lam, y2, y1);
                f.neg(lam, lam);
            } else {
                f.sub(lam, y2, y1);
            }
            f.mul(lam, lam, inv);
            f.sqr(r.x[0], lam);
            f.sub(r.x[0], r.x[0], x1);
            f.sub(r.x[0], r.x[0], x2);
            f.sub(t, x1, r.x[0]);
            f.mul(t, t, lam);
            f.sub(r.y[0], t, y1);
        }
        store_point(lo_pts[lo + k], sum, 0);
        store_point(hi_pts[lo + k], diff, 0);
    }
}

}  // namespace

namespace {

// jac_endo_split for k below n, with the integers of one thread kept
// between calls (the scalars of a batch come by the thousand).
struct splitter {
    mpz_t z, c, t, half, parts[2];
    splitter() { mpz_inits(z, c, t, half, parts[0], parts[1], nullptr); }
    ~splitter() { mpz_clears(z, c, t, half, parts[0], parts[1], nullptr); }
    void split(const jac_endo *e) {
        mpz_set_ui(parts[0], 0);
        mpz_set_ui(parts[1], 0);
        mpz_add(parts[0], parts[0], z);
        mpz_set_ui(half, 1);
        mpz_mul_2exp(half, half, e->shift - 1);
        for (int j = 0; j < 2; j++) {
            mpz_abs(t, e->g[j]);
            mpz_mul(c, z, t);
            mpz_add(c, c, half);
            mpz_fdiv_q_2exp(c, c, e->shift);
            if (mpz_sgn(e->g[j]) < 0) mpz_neg(c, c);
            for (int i = 0; i < 2; i++) mpz_submul(parts[i], c, e->b[j][i]);
        }
    }
};

}  // namespace

void g1_split(mpz_t k0, mpz_t k1, const fr &k, const jac_endo *endo) {
    thread_local splitter sp;
    kzgfr::to_mpz(sp.z, k);  // below r, the endomorphism's n
    if (endo->dim == 2 && mpz_cmp(sp.z, endo->n) < 0)
        sp.split(endo);
    else
        jac_endo_split(sp.parts, sp.z, endo);
    mpz_set(k0, sp.parts[0]);
    mpz_set(k1, sp.parts[1]);
}

g1_scalar g1_scalar_of(const fr &k) {
    g1_scalar s;
    s.k = k;
    mpz_t parts[2];
    mpz_inits(parts[0], parts[1], nullptr);
    g1_split(parts[0], parts[1], k, static_cast<const curve_group_data *>(the_pairing()->G1->data)->endo);
    for (int h = 0; h < 2; h++) {
        const bool neg = mpz_sgn(parts[h]) < 0;
        mpz_abs(parts[h], parts[h]);
        std::vector<signed char> d = wnaf(parts[h]);
        if (neg)
            for (signed char &c : d) c = static_cast<signed char>(-c);
        (h ? s.d1 : s.d0) = std::move(d);
    }
    mpz_clears(parts[0], parts[1], nullptr);
    return s;
}

void g1_sums_many(element *const *out, element *const *in, const g1_scalar *const *code, size_t m,
                  size_t per, unsigned threads) {
    if (m == 0) return;
    fp_ops f;
    if (per == 0 || !ops_of(f, in[0])) {
        // Not on six Montgomery limbs: the group's own products.
        field *G = the_pairing()->G1;
        mpz_t z;
        mpz_init(z);
        elem t(G);
        for (size_t o = 0; o < m; o++) {
            G->set1(&t);
            for (size_t p = o * per; p < (o + 1) * per; p++) {
                elem u(G);
                kzgfr::to_mpz(z, code[p]->k);
                G->pow_mpz(&u, in[p], z);
                G->mul(&t, &t, &u);
            }
            G->set(out[o], &t);
        }
        mpz_clear(z);
        return;
    }
    // Sixteen points a share still spread one inversion thin; a share of a
    // few sums of many terms is a batch of many points.
    in_shares(m, threads, std::max<size_t>(1, 16 / per),
              [&](size_t lo, size_t hi) { sums_share(f, out, in, code, lo, hi, per); });
}

void g1_mul_many(element *const *out, element *const *in, const g1_scalar *const *code, size_t m,
                 unsigned threads) {
    g1_sums_many(out, in, code, m, 1, threads);
}

void g1_butterflies(element *const *lo_pts, element *const *hi_pts, size_t m, unsigned threads) {
    if (m == 0) return;
    fp_ops f;
    if (!ops_of(f, lo_pts[0])) {
        field *G = the_pairing()->G1;
        for (size_t k = 0; k < m; k++) {
            elem s(G), d(G);
            G->mul(&s, lo_pts[k], hi_pts[k]);
            G->invert(&d, hi_pts[k]);
            G->mul(hi_pts[k], lo_pts[k], &d);
            G->set(lo_pts[k], &s);
        }
        return;
    }
    in_shares(m, threads, 16, [&](size_t lo, size_t hi) { butterfly_share(f, lo_pts, hi_pts, lo, hi); });
}

}  // namespace kzgimpl
}  // namespace vek
