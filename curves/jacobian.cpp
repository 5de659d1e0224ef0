// Signed windows (wNAF) for one or a few scalars and Pippenger's affine
// buckets for many, each written once over an arithmetic backend: the
// coordinate field's slots (slot_backend, through jac_curve) or the limb
// forms of limb_field.h (limb_jacobian), both running the formulas of
// point_formulas.h. Every sum is inverted once at the end, so results are
// the affine points the affine formulas give.
#include "../internal/jacobian.h"

#include "../internal/fieldquadratic_internal.h"
#include "../internal/limb_members.h"
#include "../internal/msm_batch.h"
#include "../internal/thread_shares.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace vek {

// A curve whose doubling ignores a is doubled with a = 0, as the affine
// doubling does.
int jac_a_kind(curve *c) {
    field *f = c->field;
    element *a = &static_cast<cc_curve_data *>(c->data)->a;
    if (curve_kind_of(c) == CURVE_KIND_CC_A0 || f->is0(a)) return JAC_A_ZERO;
    element t;
    element_init(&t, f);
    f->set_si(&t, 3);
    f->add(&t, &t, a);
    int kind = f->is0(&t) ? JAC_A_MINUS3 : JAC_A_GENERAL;
    element_clear(&t);
    return kind;
}

jac_curve::jac_curve(curve *cv) : c(cv), f(cv->field), a_kind(jac_a_kind(cv)) {
    element_init(&a, f);
    for (element &e : t) element_init(&e, f);
    f->set(&a, &static_cast<cc_curve_data *>(c->data)->a);
}

jac_curve::~jac_curve() {
    element_clear(&a);
    for (element &e : t) element_clear(&e);
}

void jac_curve::init(jac_point *P) {
    element_init(&P->X, f);
    element_init(&P->Y, f);
    element_init(&P->Z, f);
}

void jac_curve::clear(jac_point *P) {
    element_clear(&P->X);
    element_clear(&P->Y);
    element_clear(&P->Z);
}

void jac_curve::set(jac_point *R, jac_point *P) {
    if (R == P) return;
    f->set(&R->X, &P->X);
    f->set(&R->Y, &P->Y);
    f->set(&R->Z, &P->Z);
}

void jac_curve::from_affine(jac_point *R, point *p) {
    if (p->inf_flag) {
        set_inf(R);
        return;
    }
    f->set(&R->X, &p->x);
    f->set(&R->Y, &p->y);
    f->set1(&R->Z);
}

void jac_curve::to_affine(point *r, jac_point *P) {
    if (is_inf(P)) {
        r->inf_flag = 1;
        return;
    }
    f->invert(&t[0], &P->Z);
    f->square(&t[1], &t[0]);
    f->mul(&r->x, &P->X, &t[1]);
    f->mul(&t[1], &t[1], &t[0]);
    f->mul(&r->y, &P->Y, &t[1]);
    r->inf_flag = 0;
}

// Montgomery's trick: prefix products of the nonzero Z, one inversion, and
// the inverses peeled off from the top.
void jac_curve::batch_to_affine(point *r, jac_point *P, int k) {
    std::vector<element> prefix(static_cast<size_t>(k));
    int last = -1;
    for (int i = 0; i < k; i++) {
        element_init(&prefix[i], f);
        if (is_inf(&P[i])) continue;
        if (last < 0)
            f->set(&prefix[i], &P[i].Z);
        else
            f->mul(&prefix[i], &prefix[last], &P[i].Z);
        last = i;
    }
    if (last >= 0) f->invert(&t[0], &prefix[last]);
    for (int i = k - 1; i >= 0; i--) {
        if (is_inf(&P[i])) {
            r[i].inf_flag = 1;
            continue;
        }
        int prev = i - 1;
        while (prev >= 0 && is_inf(&P[prev])) prev--;
        // t[0] is the inverse of prefix[i]; t[1] becomes 1/Z_i.
        if (prev >= 0) {
            f->mul(&t[1], &t[0], &prefix[prev]);
            f->mul(&t[0], &t[0], &P[i].Z);
        } else {
            f->set(&t[1], &t[0]);
        }
        f->square(&t[2], &t[1]);
        f->mul(&r[i].x, &P[i].X, &t[2]);
        f->mul(&t[2], &t[2], &t[1]);
        f->mul(&r[i].y, &P[i].Y, &t[2]);
        r[i].inf_flag = 0;
    }
    for (element &e : prefix) element_clear(&e);
}

void jac_curve::neg(jac_point *R, jac_point *P) {
    set(R, P);
    f->neg(&R->Y, &R->Y);
}

namespace {

// The policy of point_formulas.h on the slots of the coordinate field, its
// scratch elements those of one jac_curve.
struct slot_ops {
    using el = element;
    template <int n>
    struct temps {
        static_assert(n <= jac_curve::scratch_count, "the context's scratch suffices");
        element *v;
        explicit temps(const slot_ops &s) : v(s.t) {}
        element &operator[](int i) { return v[i]; }
    };
    static constexpr bool square_trick = true;

    field *f;
    int kind;
    element *a_;
    element *t;

    explicit slot_ops(jac_curve &J) : f(J.f), kind(J.a_kind), a_(J.a_coeff()), t(J.scratch()) {}

    static element *m(const element &e) { return const_cast<element *>(&e); }
    int a_kind() const { return kind; }
    const element &a() const { return *a_; }
    void mul(element &r, const element &x, const element &y) const { f->mul(&r, m(x), m(y)); }
    void sqr(element &r, const element &x) const { f->square(&r, m(x)); }
    void add(element &r, const element &x, const element &y) const { f->add(&r, m(x), m(y)); }
    void sub(element &r, const element &x, const element &y) const { f->sub(&r, m(x), m(y)); }
    void dbl(element &r, const element &x) const { f->dbl(&r, m(x)); }
    void neg(element &r, const element &x) const { f->neg(&r, m(x)); }
    void set(element &r, const element &x) const {
        if (&r != &x) f->set(&r, m(x));
    }
    void set_one(element &r) const { f->set1(&r); }
    void set_zero(element &r) const { f->set0(&r); }
    bool is_zero(const element &x) const { return f->is0(m(x)); }
};

}  // namespace

void jac_curve::dbl_var(jac_point *R, jac_point *P) { pf::jac_dbl_var(slot_ops(*this), *R, *P); }

void jac_curve::add_var(jac_point *R, jac_point *P, jac_point *Q) {
    pf::jac_add_var(slot_ops(*this), *R, *P, *Q);
}

void jac_curve::add_affine_var(jac_point *R, jac_point *P, point *q) {
    if (q->inf_flag) {
        set(R, P);
        return;
    }
    pf::jac_add_affine_var(slot_ops(*this), *R, *P, *q);
}

bool jac_serves(curve *c) { return curve_is_cc(c); }

namespace {

// |n| as limbs with room above its top bit, so that windows read zeros there.
struct scalar_bits {
    std::vector<mp_limb_t> limbs;
    size_t bits;

    explicit scalar_bits(mpz_srcptr n) {
        bits = mpz_sgn(n) ? mpz_sizeinbase(n, 2) : 0;
        limbs.assign(mpz_size(n) + 2, 0);
        if (bits) mpz_export(limbs.data(), nullptr, -1, sizeof(mp_limb_t), 0, 0, n);
    }

    // count <= 32 bits from position i; bits above the scalar read as 0, as
    // a sum's windows run to the widest scalar of all.
    unsigned get(size_t i, unsigned count) const {
        size_t limb = i / 64, shift = i % 64;
        if (limb >= limbs.size()) return 0;
        uint64_t v = limbs[limb] >> shift;
        if (shift && shift + count > 64 && limb + 1 < limbs.size()) v |= limbs[limb + 1] << (64 - shift);
        return static_cast<unsigned>(v & ((uint64_t(1) << count) - 1));
    }
};

// Width-w NAF of |n|: digits[i] is 0 or odd with |digits[i]| < 2^(w-1), and
// no two nonzero digits are closer than w positions.
std::vector<int> wnaf(const scalar_bits &s, unsigned w) {
    size_t len = s.bits + 1;
    std::vector<int> digits(len, 0);
    unsigned carry = 0;
    for (size_t i = 0; i < len;) {
        if (s.get(i, 1) == carry) {
            i++;
            continue;
        }
        unsigned now = static_cast<unsigned>(std::min<size_t>(w, len - i));
        int word = static_cast<int>(s.get(i, now) + carry);
        carry = (static_cast<unsigned>(word) >> (w - 1)) & 1;
        word -= static_cast<int>(carry << w);
        digits[i] = word;
        i += now;
    }
    return digits;
}

unsigned wnaf_width(size_t bits) {
    if (bits <= 8) return 2;
    if (bits <= 64) return 3;
    if (bits <= 190) return 4;
    if (bits <= 520) return 5;
    return 6;
}

// The width for m terms that share one table through the endomorphism:
// the table's cost is spread over the terms, so it pays to be wider.
unsigned endo_wnaf_width(size_t bits, size_t m) {
    if (m > 1) return std::min(6u, wnaf_width(bits) + 1);
    return wnaf_width(bits);
}

// Owned affine points.
struct point_array {
    std::vector<point> p;
    point_array(curve *c, size_t k) : p(k) {
        for (point &q : p) point_init(&q, c);
    }
    ~point_array() {
        for (point &q : p) point_clear(&q);
    }
    point_array(const point_array &) = delete;
    point_array &operator=(const point_array &) = delete;
    point &operator[](size_t i) { return p[i]; }
    void swap(point_array &o) { p.swap(o.p); }
};

// Owned Jacobian points of one context.
struct jac_array {
    jac_curve &J;
    std::vector<jac_point> p;
    jac_array(jac_curve &j, size_t k) : J(j), p(k) {
        for (jac_point &q : p) {
            J.init(&q);
            J.set_inf(&q);
        }
    }
    ~jac_array() {
        for (jac_point &q : p) J.clear(&q);
    }
    jac_array(const jac_array &) = delete;
    jac_array &operator=(const jac_array &) = delete;
    jac_point &operator[](size_t i) { return p[i]; }
};

void set_affine(field *f, point *r, point *p, bool negate) {
    r->inf_flag = p->inf_flag;
    if (p->inf_flag) return;
    f->set(&r->x, &p->x);
    if (negate)
        f->neg(&r->y, &p->y);
    else
        f->set(&r->y, &p->y);
}

// The arithmetic backends of the sums below. A backend B has Jacobian
// points B::jpt and affine ones B::apt (with O), arrays of each
// (jacobians(n), affines(n)), and: set_inf; load(jpt, p, negate) for a
// finite affine point of the record; dbl_var, add_var and add_affine_var
// (the last with any apt, O included); batch_to_affine(affine array,
// Jacobian array, n) with one inversion; neg_affine.

// Owned elements of one field, for the slopes of the affine buckets.
struct slot_elements {
    field *f;
    std::vector<element> e;
    slot_elements(field *fd, size_t k) : f(fd), e(k) {
        for (element &x : e) element_init(&x, f);
    }
    ~slot_elements() {
        for (element &x : e) element_clear(&x);
    }
    slot_elements(const slot_elements &) = delete;
    slot_elements &operator=(const slot_elements &) = delete;
    element &operator[](size_t i) { return e[i]; }
    void grow(size_t k) {
        if (k <= e.size()) return;
        // The elements move as structs: their data pointers stay valid.
        const size_t old = e.size();
        e.resize(std::max(k, 2 * old));
        for (size_t i = old; i < e.size(); i++) element_init(&e[i], f);
    }
};

// The backend of the slots, through jac_curve.
struct slot_backend {
    using jpt = jac_point;
    using apt = point;
    using affine_array = point_array;
    using element_array = slot_elements;
    jac_curve &J;
    slot_ops f;

    explicit slot_backend(jac_curve &j) : J(j), f(j) {}

    jac_array jacobians(size_t n) const { return jac_array(J, n); }
    point_array affines(size_t n) const { return point_array(J.c, n); }
    slot_elements elements(size_t n) const { return slot_elements(J.f, n); }
    void grow(slot_elements &a, size_t n) const { a.grow(n); }
    void set_inf(jpt &R) const { J.set_inf(&R); }
    void load(jpt &R, point *p, bool negate) const {
        J.from_affine(&R, p);
        if (negate) J.f->neg(&R.Y, &R.Y);
    }
    void load_affine(apt &r, point *p, bool negate) const { set_affine(J.f, &r, p, negate); }
    void dbl_var(jpt &R, jpt &P) const { J.dbl_var(&R, &P); }
    void add_var(jpt &R, jpt &P, jpt &Q) const { J.add_var(&R, &P, &Q); }
    void add_affine_var(jpt &R, jpt &P, apt &q) const { J.add_affine_var(&R, &P, &q); }
    void batch_to_affine(point_array &r, jac_array &P, size_t n) const {
        J.batch_to_affine(r.p.data(), P.p.data(), static_cast<int>(n));
    }
    void neg_affine(apt &r, apt &q) const { set_affine(J.f, &r, &q, true); }
    void copy_affine(apt &r, apt &q) const {
        if (&r != &q) set_affine(J.f, &r, &q, false);
    }
    bool affine_inf(const apt &q) const { return q.inf_flag != 0; }
    void set_affine_inf(apt &q) const { q.inf_flag = 1; }
    void set_affine_finite(apt &q) const { q.inf_flag = 0; }
    void inv_var(element &r, element &a) const { J.f->invert(&r, &a); }
};

// Interleaved signed windows: one table of odd multiples per point (the
// point negated for a negative scalar), all made affine by one inversion,
// and one chain of doublings. acc = sum n_i p_i.
template <class B>
void straus(const B &b, typename B::jpt &acc, point *const *p, const mpz_srcptr *n, int k) {
    struct term {
        int index;
        unsigned w;
        size_t first;  // index of its table in the shared arrays
        std::vector<int> digits;
    };
    std::vector<term> terms;
    size_t entries = 0, len = 0;
    for (int i = 0; i < k; i++) {
        if (p[i]->inf_flag || mpz_sgn(n[i]) == 0) continue;
        scalar_bits s(n[i]);
        unsigned w = wnaf_width(s.bits);
        terms.push_back({i, w, entries, wnaf(s, w)});
        entries += size_t(1) << (w - 2);
        len = std::max(len, terms.back().digits.size());
    }
    b.set_inf(acc);
    if (terms.empty()) return;

    auto odd = b.jacobians(entries);
    auto twice = b.jacobians(1);
    for (const term &t : terms) {
        b.load(odd[t.first], p[t.index], mpz_sgn(n[t.index]) < 0);
        const size_t count = size_t(1) << (t.w - 2);
        if (count > 1) b.dbl_var(twice[0], odd[t.first]);
        for (size_t j = 1; j < count; j++) b.add_var(odd[t.first + j], odd[t.first + j - 1], twice[0]);
    }
    auto plus = b.affines(entries), minus = b.affines(entries);
    b.batch_to_affine(plus, odd, entries);
    for (size_t j = 0; j < entries; j++) b.neg_affine(minus[j], plus[j]);

    for (size_t i = len; i-- > 0;) {
        b.dbl_var(acc, acc);
        for (const term &t : terms) {
            if (i >= t.digits.size()) continue;
            const int d = t.digits[i];
            if (d > 0) b.add_affine_var(acc, acc, plus[t.first + static_cast<size_t>(d - 1) / 2]);
            if (d < 0) b.add_affine_var(acc, acc, minus[t.first + static_cast<size_t>(-d - 1) / 2]);
        }
    }
}

// acc = the sum of k affine points, by mixed additions.
template <class B>
void affine_sum(const B &b, typename B::jpt &acc, point *const *p, int k) {
    b.set_inf(acc);
    auto q = b.affines(1);
    for (int i = 0; i < k; i++) {
        if (p[i]->inf_flag) continue;
        b.load_affine(q[0], p[i], false);
        b.add_affine_var(acc, acc, q[0]);
    }
}

// Additions Pippenger's method spends on k scalars of the given length with
// windows of c bits and signed digits: per window, one addition a point
// and two a bucket.
double pippenger_cost(int k, size_t bits, unsigned c) {
    double windows = static_cast<double>((bits + 1 + c - 1) / c);
    return windows * (k + 2.0 * static_cast<double>(size_t(1) << (c - 1)));
}

double straus_cost(int k, size_t bits) {
    unsigned w = wnaf_width(bits);
    return k * (static_cast<double>(bits) / (w + 1) + static_cast<double>(size_t(1) << (w - 2)));
}

// The window for affine buckets, in products: about 6.5 for an addition
// into a bucket, 18 for a bucket's share of the two running sums (two
// batched affine additions and the joins of the segments), as measured on
// BLS12-381 G1 at 2,048 and 65,536 points.
double affine_bucket_cost(int k, size_t bits, unsigned c) {
    double windows = static_cast<double>((bits + 1 + c - 1) / c);
    return windows * (6.5 * k + 18.0 * static_cast<double>(size_t(1) << (c - 1)));
}

unsigned affine_bucket_window(int k, size_t bits) {
    unsigned best = 2;
    for (unsigned c = 3; c <= 20; c++)
        if (affine_bucket_cost(k, bits, c) < affine_bucket_cost(k, bits, best)) best = c;
    return best;
}

}  // namespace

unsigned jac_affine_window(int k, size_t bits) { return affine_bucket_window(k, bits); }

unsigned jac_pippenger_window(int k, size_t bits) {
    unsigned best = 2;
    for (unsigned c = 3; c <= 20; c++)
        if (pippenger_cost(k, bits, c) < pippenger_cost(k, bits, best)) best = c;
    return best;
}

namespace {

// digits[0 .. windows) = the signed digits of c bits of s, each in
// [-2^(c-1), 2^(c-1)], the lowest window first.
void signed_windows(int *digits, const scalar_bits &s, unsigned c, size_t windows) {
    const int half = 1 << (c - 1);
    int carry = 0;
    for (size_t w = 0; w < windows; w++) {
        int d = static_cast<int>(s.get(w * c, c)) + carry;
        carry = d > half;
        if (carry) d -= 2 * half;
        digits[w] = d;
    }
}

struct pair_op {
    size_t out, a, b;  // next[out] = pts[a] + pts[b]
};

// The lists of the affine buckets: the points of digit v (1 <= v <= half)
// sit in pts[start[v] .. start[v] + len[v]); a round writes the halved
// lists to next. num, den and prefix hold a round's slopes.
template <class B>
struct bucket_scratch {
    std::vector<size_t> start, len, pos;
    typename B::affine_array pts, next;
    std::vector<pair_op> ops;
    typename B::element_array num, den, prefix;

    bucket_scratch(const B &b, size_t half, size_t points)
        : start(half + 2), len(half + 1), pos(half + 1), pts(b.affines(points)), next(b.affines(points)),
          num(b.elements(points / 2 + 1)), den(b.elements(points / 2 + 1)), prefix(b.elements(points / 2 + 1)) {}

    // start and pos from len.
    void place(size_t half) {
        start[1] = 0;
        for (size_t v = 1; v <= half; v++) start[v + 1] = start[v] + len[v];
        std::copy(start.begin(), start.begin() + static_cast<long>(half) + 1, pos.begin());
    }
};

// Each bucket's list summed pairwise in rounds, all the additions of a
// round sharing one inversion, until it holds one point (at
// pts[start[v]]) or none. A pair with equal x is a doubling (same y) or O
// (opposite y, or y = 0).
template <class B>
void reduce_lists(const B &b, bucket_scratch<B> &sc, size_t half) {
    const auto &f = b.f;
    std::vector<size_t> &start = sc.start, &len = sc.len;
    auto &ops = sc.ops;
    auto &num = sc.num, &den = sc.den, &prefix = sc.prefix;
    typename std::remove_cvref_t<decltype(f)>::template temps<5> tmp(f);
    auto &t = tmp[0], &u = tmp[1], &lambda = tmp[2], &x3 = tmp[3], &inv = tmp[4];
    for (bool more = true; more;) {
        auto &pts = sc.pts, &next = sc.next;
        more = false;
        ops.clear();
        size_t nb = 0;
        for (size_t v = 1; v <= half; v++) {
            const size_t L = len[v], s0 = start[v];
            if (L < 2) {
                if (L == 1) b.copy_affine(next[s0], pts[s0]);
                continue;
            }
            for (size_t i = 0; i + 1 < L; i += 2) {
                const size_t out = s0 + i / 2, ia = s0 + i, ib = s0 + i + 1;
                auto &A = pts[ia], &Bq = pts[ib];
                if (b.affine_inf(A) || b.affine_inf(Bq)) {
                    b.copy_affine(next[out], b.affine_inf(A) ? Bq : A);
                    continue;
                }
                b.grow(num, nb + 1);
                b.grow(den, nb + 1);
                f.sub(den[nb], Bq.x, A.x);
                if (f.is_zero(den[nb])) {
                    f.sub(u, Bq.y, A.y);
                    if (!f.is_zero(u) || f.is_zero(A.y)) {  // B = -A, or A of order 2
                        b.set_affine_inf(next[out]);
                        continue;
                    }
                    // Doubling: lambda = (3x^2 + a) / 2y.
                    f.sqr(u, A.x);
                    f.add(t, u, u);
                    f.add(num[nb], t, u);
                    if (f.a_kind() != JAC_A_ZERO) f.add(num[nb], num[nb], f.a());
                    f.dbl(den[nb], A.y);
                } else {
                    f.sub(num[nb], Bq.y, A.y);
                }
                ops.push_back({out, ia, ib});
                nb++;
            }
            if (L % 2) b.copy_affine(next[s0 + L / 2], pts[s0 + L - 1]);
            len[v] = (L + 1) / 2;
            more = more || len[v] > 1;
        }
        if (nb) {
            b.grow(prefix, nb);
            f.set(prefix[0], den[0]);
            for (size_t i = 1; i < nb; i++) f.mul(prefix[i], prefix[i - 1], den[i]);
            b.inv_var(inv, prefix[nb - 1]);
            for (size_t i = nb; i-- > 0;) {
                // inv = 1 / (den[0] ... den[i]) on entry.
                if (i > 0) {
                    f.mul(t, inv, prefix[i - 1]);
                    f.mul(inv, inv, den[i]);
                } else {
                    f.set(t, inv);
                }
                const pair_op &o = ops[i];
                auto &A = pts[o.a], &Bq = pts[o.b];
                auto &R = next[o.out];
                f.mul(lambda, num[i], t);
                pf::affine_by_slope(f, x3, R.y, t, lambda, A.x, A.y, Bq.x);
                f.set(R.x, x3);
                b.set_affine_finite(R);
            }
        }
        pts.swap(next);
    }
}

// sum = sum of v times bucket v over 1 <= v <= half: each bucket's list
// reduced to one point, then two running sums.
template <class B>
void weighted_sum(const B &b, typename B::jpt &sum, bucket_scratch<B> &sc, size_t half) {
    reduce_lists(b, sc, half);
    auto run = b.jacobians(1);
    b.set_inf(run[0]);
    b.set_inf(sum);
    for (size_t v = half; v >= 1; v--) {
        if (sc.len[v]) b.add_affine_var(run[0], run[0], sc.pts[sc.start[v]]);
        b.add_var(sum, sum, run[0]);
    }
}

// Pippenger's buckets kept affine. In each window of c bits, from the top,
// the points are sorted by the bucket of their signed digit, then every
// bucket's list is summed pairwise in rounds (reduce_lists): all the
// additions of a round share one inversion, so each costs about 6 products
// against 11 for a mixed Jacobian addition, and a list of L points takes
// log2(L) rounds. acc = sum n_i p_i.
template <class B>
void pippenger(const B &b, typename B::jpt &acc, point *const *p, const mpz_srcptr *n, int count,
               unsigned c) {
    std::vector<int> index;
    size_t bits = 0;
    for (int i = 0; i < count; i++) {
        if (p[i]->inf_flag || mpz_sgn(n[i]) == 0) continue;
        index.push_back(i);
        bits = std::max(bits, mpz_sizeinbase(n[i], 2));
    }
    b.set_inf(acc);
    if (index.empty()) return;
    const size_t m = index.size();
    const size_t windows = (bits + 1 + c - 1) / c;
    const size_t half = size_t(1) << (c - 1);
    std::vector<int> digits(m * windows);
    auto base = b.affines(m);
    for (size_t j = 0; j < m; j++) {
        mpz_srcptr e = n[index[j]];
        b.load_affine(base[j], p[index[j]], mpz_sgn(e) < 0);
        signed_windows(&digits[j * windows], scalar_bits(e), c, windows);
    }
    bucket_scratch<B> sc(b, half, m);
    auto sum = b.jacobians(1);
    for (size_t w = windows; w-- > 0;) {
        for (unsigned i = 0; i < c; i++) b.dbl_var(acc, acc);
        std::fill(sc.len.begin(), sc.len.end(), 0);
        for (size_t j = 0; j < m; j++) {
            const int d = digits[j * windows + w];
            if (d) sc.len[static_cast<size_t>(d > 0 ? d : -d)]++;
        }
        sc.place(half);
        for (size_t j = 0; j < m; j++) {
            const int d = digits[j * windows + w];
            if (!d) continue;
            auto &q = sc.pts[sc.pos[static_cast<size_t>(d > 0 ? d : -d)]++];
            b.copy_affine(q, base[j]);
            if (d < 0) b.neg_affine(q, q);
        }
        weighted_sum(b, sum[0], sc, half);
        b.add_var(acc, acc, sum[0]);
    }
}

void multi_mul_jac(jac_curve &J, jac_point *acc, point *const *p, const mpz_srcptr *n, int k) {
    size_t bits = 0;
    for (int i = 0; i < k; i++) bits = std::max(bits, mpz_sizeinbase(n[i], 2));
    if (jac_multi_window(k, bits))
        pippenger(slot_backend(J), *acc, p, n, k, affine_bucket_window(k, bits));
    else
        straus(slot_backend(J), *acc, p, n, k);
}

}  // namespace

// Interleaved windows against affine buckets in products: about 15 for an
// addition of the windows (a mixed addition, its share of the doublings and
// of the tables), as measured on BLS12-381 G1 from 16 to 128 terms; the
// buckets' own model at their window.
unsigned jac_multi_window(int k, size_t bits) {
    unsigned c = jac_pippenger_window(k, bits);
    return k > 1 && affine_bucket_cost(k, bits, affine_bucket_window(k, bits)) < 15.0 * straus_cost(k, bits) ? c : 0;
}

namespace {

// The backend of the forms of the Montgomery field (or of F_p(sqrt d) over
// it) in limb arrays, without the slots' calls and zero flags: the formulas
// of point_formulas.h through limb_ops, branching on values.
template <class K>
struct limb_jacobian {
    using el = typename K::el;
    using jpt = coords::jacobian<el>;
    struct apt {
        el x, y;
        bool inf;
    };

    const K &k;
    pf::limb_ops<K> f;

    limb_jacobian(const K &kk, int kind, const element *ea) : k(kk), f(kk) {
        f.kind = kind;
        k.from_element(f.a_, ea);
    }
    limb_jacobian(const limb_jacobian &) = delete;
    limb_jacobian &operator=(const limb_jacobian &) = delete;

    bool is0(const el &v) const { return k.is_zero_mask(v) != 0; }

    void dbl(jpt &R, const jpt &P) const { pf::jac_dbl_var(f, R, P); }
    void add(jpt &R, const jpt &P, const jpt &Q) const { pf::jac_add_var(f, R, P, Q); }
    void add_affine(jpt &R, const jpt &P, const apt &q) const {
        if (q.inf) {
            R = P;
            return;
        }
        pf::jac_add_affine_var(f, R, P, q);
    }

    // The backend of straus() and pippenger().
    using affine_array = std::vector<apt>;
    using element_array = std::vector<el>;
    std::vector<jpt> jacobians(size_t n) const { return std::vector<jpt>(n); }
    std::vector<apt> affines(size_t n) const { return std::vector<apt>(n); }
    std::vector<el> elements(size_t n) const { return std::vector<el>(n); }
    void grow(std::vector<el> &a, size_t n) const {
        if (a.size() < n) a.resize(std::max(n, 2 * a.size()));
    }
    void load_affine(apt &q, point *p, bool negate) const {
        q.inf = false;
        k.from_element(q.x, &p->x);
        k.from_element(q.y, &p->y);
        if (negate) k.neg(q.y, q.y);
    }
    void copy_affine(apt &r, const apt &q) const { r = q; }
    bool affine_inf(const apt &q) const { return q.inf; }
    void set_affine_inf(apt &q) const { q.inf = true; }
    void set_affine_finite(apt &q) const { q.inf = false; }
    void inv_var(el &r, const el &a) const { k.inv_vartime(r, a); }
    void set_inf(jpt &R) const { pf::jac_set_inf(f, R); }
    void load(jpt &R, point *p, bool negate) const {
        k.from_element(R.X, &p->x);
        k.from_element(R.Y, &p->y);
        if (negate) k.neg(R.Y, R.Y);
        k.set(R.Z, k.one);
    }
    void dbl_var(jpt &R, const jpt &P) const { dbl(R, P); }
    void add_var(jpt &R, const jpt &P, const jpt &Q) const { add(R, P, Q); }
    void add_affine_var(jpt &R, const jpt &P, const apt &q) const { add_affine(R, P, q); }
    void batch_to_affine(std::vector<apt> &out, const std::vector<jpt> &in, size_t) const {
        batch_affine(out, in);
    }
    void neg_affine(apt &r, const apt &q) const {
        r = q;
        k.neg(r.y, q.y);
    }

    // Affine forms of Jacobian points with one inversion; Z = 0 gives O.
    void batch_affine(std::vector<apt> &out, const std::vector<jpt> &in) const {
        const size_t m = in.size();
        std::vector<el> prefix(m);
        el acc = k.one;
        for (size_t i = 0; i < m; i++) {
            if (!is0(in[i].Z)) k.mul(acc, acc, in[i].Z);
            prefix[i] = acc;
        }
        el inv, zi, zi2;
        k.inv_vartime(inv, acc);
        for (size_t i = m; i-- > 0;) {
            out[i].inf = is0(in[i].Z);
            if (out[i].inf) continue;
            if (i > 0)
                k.mul(zi, inv, prefix[i - 1]);
            else
                zi = inv;
            k.mul(inv, inv, in[i].Z);
            k.sqr(zi2, zi);
            k.mul(out[i].x, in[i].X, zi2);
            k.mul(zi2, zi2, zi);
            k.mul(out[i].y, in[i].Y, zi2);
        }
    }

    // r = the affine form of P, O for Z = 0.
    void store(point *r, const jpt &P) const {
        if (is0(P.Z)) {
            r->inf_flag = 1;
            return;
        }
        el zi, zi2, x, y;
        k.inv_vartime(zi, P.Z);
        k.sqr(zi2, zi);
        k.mul(x, P.X, zi2);
        k.mul(zi2, zi2, zi);
        k.mul(y, P.Y, zi2);
        k.to_element(&r->x, x);
        k.to_element(&r->y, y);
        r->inf_flag = 0;
    }

    // Interleaved signed windows on limbs.
    void interleaved(point *r, point *const *p, const mpz_srcptr *n, int count) const {
        jpt acc;
        straus(*this, acc, p, n, count);
        store(r, acc);
    }

    // r = the sum of k affine points.
    void sum(point *r, point *const *p, int count) const {
        jpt acc;
        affine_sum(*this, acc, p, count);
        store(r, acc);
    }

    // Pippenger's buckets on limbs.
    void buckets_affine(point *r, point *const *p, const mpz_srcptr *n, int count, unsigned c) const {
        jpt acc;
        batched_buckets(acc, p, n, count, c);
        store(r, acc);
    }

    // Pippenger's method with the buckets of msm_batch.h: signed digits of
    // c bits, the buckets of a few windows at once filled by batched affine
    // additions, then each window's buckets weighted by two running sums
    // and the windows joined by c doublings each. acc = sum n_i p_i.
    void batched_buckets(jpt &acc, point *const *p, const mpz_srcptr *n, int count, unsigned c) const {
        std::vector<int> index;
        size_t bits = 0;
        for (int i = 0; i < count; i++) {
            if (p[i]->inf_flag || mpz_sgn(n[i]) == 0) continue;
            index.push_back(i);
            bits = std::max(bits, mpz_sizeinbase(n[i], 2));
        }
        set_inf(acc);
        if (index.empty()) return;
        const size_t m = index.size();
        const size_t windows = (bits + 1 + c - 1) / c;
        const size_t half = size_t(1) << (c - 1);
        std::vector<int> digits(m * windows);
        std::vector<apt> base(m);
        for (size_t j = 0; j < m; j++) {
            mpz_srcptr e = n[index[j]];
            load_affine(base[j], p[index[j]], mpz_sgn(e) < 0);
            signed_windows(&digits[j * windows], scalar_bits(e), c, windows);
        }
        // Buckets of a few thousand points stay in the core's cache; a batch
        // of a quarter of them meets few buckets twice.
        const size_t group = std::clamp<size_t>(batch_bucket_target / half, 1, windows);
        const size_t batch = std::clamp<size_t>(group * half / 4, 16, batch_limit);
        msm::affine_buckets<K, apt> B(k, f.kind, f.a_, half, batch);
        std::vector<jpt> sums(windows);
        std::vector<apt> run, seg_sum;
        for (size_t w0 = 0; w0 < windows; w0 += group) {
            const size_t g = std::min(group, windows - w0);
            B.fill(base.data(), digits.data(), m, windows, w0, g);
            if (!B.spilled().empty()) sum_spilled(B, base, g * half);
            // Segments enough for a hundred-odd additions an inversion,
            // each long enough to outweigh its share of the joins below.
            size_t segs = 1;
            while (segs * g < 128 && segs * 8 <= half) segs *= 2;
            const size_t len = half / segs;
            msm::segment_sums(B.adder(), run, seg_sum, g, half, len,
                              [&](size_t l, size_t i) -> const apt & { return B.bucket(l, i + 1); });
            for (size_t lw = 0; lw < g; lw++) {
                // sum_s seg_sum[s] + len sum_s s run[s], the second by two
                // running sums over the segments.
                jpt R, &S = sums[w0 + lw];
                set_inf(R);
                set_inf(S);
                const apt *rs = &run[lw * segs], *ss = &seg_sum[lw * segs];
                for (size_t s = segs; s-- > 1;) {
                    add_affine(R, R, rs[s]);
                    add(S, S, R);
                }
                for (size_t l = len; l > 1; l /= 2) dbl(S, S);
                for (size_t s = 0; s < segs; s++) add_affine(S, S, ss[s]);
            }
        }
        for (size_t w = windows; w-- > 0;) {
            for (unsigned i = 0; i < c; i++) dbl(acc, acc);
            add(acc, acc, sums[w]);
        }
    }
    // The additions the batches left, summed by lists (reduce_lists) that
    // start from the buckets' points: lists = g half buckets in all.
    void sum_spilled(msm::affine_buckets<K, apt> &B, const std::vector<apt> &base, size_t lists) const {
        bucket_scratch<limb_jacobian> sc(*this, lists, 0);
        auto slot = [&](size_t b) -> apt & { return B.bucket(0, b + 1); };
        std::fill(sc.len.begin(), sc.len.end(), 0);
        size_t total = 0;
        for (const auto &o : B.spilled()) sc.len[o.b + 1]++, total++;
        for (size_t b = 0; b < lists; b++)
            if (sc.len[b + 1] && !slot(b).inf) sc.len[b + 1]++, total++;
        sc.place(lists);
        sc.pts.resize(total);
        sc.next.resize(total);
        for (size_t b = 0; b < lists; b++)
            if (sc.len[b + 1] && !slot(b).inf) sc.pts[sc.pos[b + 1]++] = slot(b);
        for (const auto &o : B.spilled()) {
            apt &q = sc.pts[sc.pos[o.b + 1]++];
            q = base[o.j];
            if (o.neg) k.neg(q.y, q.y);
        }
        reduce_lists(*this, sc, lists);
        for (size_t b = 0; b < lists; b++)
            if (sc.len[b + 1]) slot(b) = sc.pts[sc.start[b + 1]];
    }
    static constexpr size_t batch_bucket_target = 4096, batch_limit = 1024;

    // The table of fixed_mul: entry i windows + w = 2^(c w) p_i, affine,
    // for the points p[0 .. count) and w < windows, as the bytes of apt.
    void build_fixed(std::vector<unsigned char> &out, point *const *p, size_t count, unsigned c,
                     size_t windows) const {
        std::vector<jpt> all(count * windows);
        for (size_t i = 0; i < count; i++) {
            jpt P;
            if (p[i]->inf_flag) {
                k.zero(P.X);
                k.set(P.Y, k.one);
                k.zero(P.Z);
            } else {
                k.from_element(P.X, &p[i]->x);
                k.from_element(P.Y, &p[i]->y);
                k.set(P.Z, k.one);
            }
            for (size_t w = 0; w < windows; w++) {
                all[i * windows + w] = P;
                if (w + 1 < windows)
                    for (unsigned b = 0; b < c; b++) dbl(P, P);
            }
        }
        std::vector<apt> aff(all.size());
        batch_affine(aff, all);
        out.resize(aff.size() * sizeof(apt));
        if (!aff.empty()) std::memcpy(out.data(), aff.data(), out.size());
    }

    // r = sum n_i p_i over lo <= i < hi from the table of build_fixed: every
    // term's signed digits pick shifted points, so one bucket pass and no
    // doubling. Each |n_i| < 2^(c windows - 1). The points go in batches
    // whose lists (and the table rows they read) stay in cache, each batch
    // adding into the buckets' affine sums of the batches before.
    void fixed_mul(point *r, const unsigned char *table, unsigned c, size_t windows,
                   const mpz_srcptr *n, size_t lo, size_t hi) const {
        const size_t half = size_t(1) << (c - 1);
        struct entry {
            size_t at;
            int d;
        };
        std::vector<entry> entries;
        std::vector<apt> bucket(half + 1);
        for (apt &q : bucket) q.inf = true;
        bucket_scratch<limb_jacobian> sc(*this, half, 0);
        std::vector<int> digits(windows);
        const size_t per_batch = std::max<size_t>(1, std::max<size_t>(16384, 4 * half) / windows);
        bool any = false;
        for (size_t b0 = lo; b0 < hi; b0 += per_batch) {
            const size_t b1 = std::min(hi, b0 + per_batch);
            entries.clear();
            std::fill(sc.len.begin(), sc.len.end(), 0);
            for (size_t i = b0; i < b1; i++) {
                if (mpz_sgn(n[i]) == 0) continue;
                const bool negative = mpz_sgn(n[i]) < 0;
                signed_windows(digits.data(), scalar_bits(n[i]), c, windows);
                for (size_t w = 0; w < windows; w++) {
                    const int d = digits[w];
                    if (!d) continue;
                    sc.len[static_cast<size_t>(d > 0 ? d : -d)]++;
                    entries.push_back({i * windows + w, negative ? -d : d});
                }
            }
            if (entries.empty()) continue;
            any = true;
            size_t total = entries.size();
            for (size_t v = 1; v <= half; v++)
                if (!bucket[v].inf && sc.len[v]) sc.len[v]++, total++;
            sc.place(half);
            sc.pts.resize(total);
            sc.next.resize(total);
            for (size_t v = 1; v <= half; v++)
                if (!bucket[v].inf && sc.len[v]) sc.pts[sc.pos[v]++] = bucket[v];
            for (const entry &t : entries) {
                apt &q = sc.pts[sc.pos[static_cast<size_t>(t.d > 0 ? t.d : -t.d)]++];
                std::memcpy(static_cast<void *>(&q), table + t.at * sizeof(apt), sizeof(apt));
                if (t.d < 0) k.neg(q.y, q.y);
            }
            reduce_lists(*this, sc, half);
            for (size_t v = 1; v <= half; v++)
                if (sc.len[v]) bucket[v] = sc.pts[sc.start[v]];
        }
        if (!any) {
            r->inf_flag = 1;
            return;
        }
        jpt run, sum;
        k.zero(run.Z);
        k.zero(sum.Z);
        for (size_t v = half; v >= 1; v--) {
            if (!bucket[v].inf) add_affine(run, run, bucket[v]);
            add(sum, sum, run);
        }
        store(r, sum);
    }

    // The table of generator_mul: entry (w, j) = (j + 1) 2^(8w) g for 33
    // windows and j < 128, x and y of each entry as the bytes of el.
    void build_generator_table(std::vector<unsigned char> &out, point *g) const {
        const size_t windows = 33, half = 128;
        std::vector<jpt> all(windows * half);
        jpt base;
        k.from_element(base.X, &g->x);
        k.from_element(base.Y, &g->y);
        k.set(base.Z, k.one);
        for (size_t w = 0; w < windows; w++) {
            jpt *T = &all[w * half];
            T[0] = base;
            for (size_t j = 1; j < half; j++) add(T[j], T[j - 1], base);
            dbl(base, T[half - 1]);  // 256 times the window's base
        }
        std::vector<apt> aff(all.size());
        batch_affine(aff, all);
        out.resize(aff.size() * 2 * sizeof(el));
        for (size_t i = 0; i < aff.size(); i++) {
            std::memcpy(&out[2 * i * sizeof(el)], &aff[i].x, sizeof(el));
            std::memcpy(&out[(2 * i + 1) * sizeof(el)], &aff[i].y, sizeof(el));
        }
    }

    // False when g is not entry (0, 0) of the table.
    bool generator_mul(point *r, mpz_srcptr n, point *g, mpz_srcptr order,
                       const std::vector<unsigned char> &table) const {
        jpt acc;
        set_inf(acc);
        if (!generator_add(acc, n, g, order, table)) return false;
        store(r, acc);
        return true;
    }

    // r = n g + the sum of m_i p_i: the sum by interleaved windows, and the
    // generator's windows added into its accumulator, which needs no
    // doubling; one conversion to affine for both. False (nothing written)
    // as for generator_mul.
    bool generator_mul_add(point *r, mpz_srcptr n, point *g, mpz_srcptr order,
                           const std::vector<unsigned char> &table, point *const *p,
                           const mpz_srcptr *m, int count) const {
        if (!generator_table_of(g, table)) return false;
        jpt acc;
        straus(*this, acc, p, m, count);
        if (!generator_add(acc, n, g, order, table)) return false;
        store(r, acc);
        return true;
    }

    bool generator_table_of(point *g, const std::vector<unsigned char> &table) const {
        const size_t windows = 33, half = 128;
        if (table.size() != windows * half * 2 * sizeof(el) || g->inf_flag) return false;
        apt q;
        k.from_element(q.x, &g->x);
        k.from_element(q.y, &g->y);
        return std::memcmp(&table[0], &q.x, sizeof(el)) == 0 &&
               std::memcmp(&table[sizeof(el)], &q.y, sizeof(el)) == 0;
    }

    // acc += n g from the table; false (acc unchanged) as for generator_mul.
    bool generator_add(jpt &acc, mpz_srcptr n, point *g, mpz_srcptr order,
                       const std::vector<unsigned char> &table) const {
        const size_t windows = 33, half = 128;
        if (!generator_table_of(g, table)) return false;
        mpz_t e;
        mpz_init(e);
        mpz_mod(e, n, order);
        if (mpz_sizeinbase(e, 2) > 8 * windows - 1) {
            mpz_clear(e);
            return false;
        }
        scalar_bits s(e);
        mpz_clear(e);
        // Every window is read, also those above the top bit.
        s.limbs.resize(std::max(s.limbs.size(), (8 * windows + 63) / 64 + 1), 0);
        apt q;
        q.inf = false;
        int digits[windows];
        signed_windows(digits, s, 8, windows);
        for (size_t w = 0; w < windows; w++) {
            const int d = digits[w];
            if (d == 0) continue;
            const size_t i = w * half + static_cast<size_t>(d > 0 ? d : -d) - 1;
            std::memcpy(&q.x, &table[2 * i * sizeof(el)], sizeof(el));
            std::memcpy(&q.y, &table[(2 * i + 1) * sizeof(el)], sizeof(el));
            if (d < 0) k.neg(q.y, q.y);
            add_affine(acc, acc, q);
        }
        return true;
    }

    void mul(point *r, mpz_srcptr n, point *p) const { interleaved(r, &p, &n, 1); }

    // r = sum ks[i] phi^i(p) over i < e->dim, for a curve with a = 0: one
    // table of odd multiples of p brought to one Z = C without an
    // inversion, so that its entries are affine points of the isomorphic
    // curve y^2 = x^3 + b C^6 (whose doubling and mixed addition are the
    // same formulas), the other terms' tables phi of its entries, one chain
    // of doublings there, and Z times C at the end. False (nothing written)
    // where a != 0 or a table entry is O (p of small order).
    bool mul_endo(point *r, const mpz_t *ks, point *p, const jac_endo *e) const {
        if (f.kind != JAC_A_ZERO || p->inf_flag) return false;
        const size_t m = static_cast<size_t>(e->dim);
        std::vector<scalar_bits> s;
        size_t bits = 0;
        for (size_t i = 0; i < m; i++) {
            s.emplace_back(ks[i]);
            bits = std::max(bits, s.back().bits);
        }
        const unsigned w = endo_wnaf_width(bits, m);
        const size_t count = size_t(1) << (w - 2);
        // T[j] = (2j + 1) p in Jacobian coordinates on the curve scaled by
        // the Z of 2p, where 2p is affine and the steps are mixed additions.
        std::vector<jpt> T(count);
        load(T[0], p, false);
        el Zd = k.one;
        if (count > 1) {
            jpt D;
            dbl(D, T[0]);
            if (is0(D.Z)) return false;
            apt twice{D.X, D.Y, false};
            Zd = D.Z;
            el z2;
            k.sqr(z2, Zd);
            k.mul(T[0].X, T[0].X, z2);
            k.mul(z2, z2, Zd);
            k.mul(T[0].Y, T[0].Y, z2);
            for (size_t j = 1; j < count; j++) add_affine(T[j], T[j - 1], twice);
        }
        for (const jpt &q : T)
            if (is0(q.Z)) return false;
        // u_j = C / Z_j with C = Z_0 ... Z_{count-1}, from prefix and suffix
        // products; the whole scale Zd C made to lie in F_p (times its
        // conjugate) where phi conjugates, so that phi keeps the one scale.
        std::vector<el> pre(count), u(count);
        pre[0] = T[0].Z;
        for (size_t j = 1; j < count; j++) k.mul(pre[j], pre[j - 1], T[j].Z);
        el C = pre[count - 1], suf = k.one;
        for (size_t j = count; j-- > 0;) {
            if (j > 0)
                k.mul(u[j], pre[j - 1], suf);
            else
                u[j] = suf;
            k.mul(suf, suf, T[j].Z);
        }
        el cx, cy;
        const bool conj = m > 1 && e->conj;
        if (m > 1) {
            field *cf = p->curve->field;
            element t;
            element_init(&t, cf);
            auto constant = [&](el &out, const mpz_t *c) {
                if (!quadratic_base_of(cf)) {
                    cf->set_mpz(&t, const_cast<mpz_ptr>(c[0]));
                } else {
                    fq_element_data *q = static_cast<fq_element_data *>(t.data);
                    q->x.field->set_mpz(&q->x, const_cast<mpz_ptr>(c[0]));
                    q->y.field->set_mpz(&q->y, const_cast<mpz_ptr>(c[1]));
                }
                k.from_element(out, &t);
            };
            constant(cx, e->cx);
            constant(cy, e->cy);
            element_clear(&t);
        }
        auto conjugate = [&](el &r, const el &a) {
            if constexpr (requires { a.y; }) {
                if (conj) {
                    k.f.set(r.x, a.x);
                    k.f.neg(r.y, a.y);
                    return;
                }
            }
            r = a;
        };
        k.mul(C, C, Zd);
        if (conj) {
            el sc;
            conjugate(sc, C);
            for (el &v : u) k.mul(v, v, sc);
            k.mul(C, C, sc);
        }
        // tab[i count + j] = phi^i((2j + 1) p) on the isomorphic curve, and
        // its negative.
        std::vector<apt> tab(m * count), neg_tab(m * count);
        for (size_t j = 0; j < count; j++) {
            el u2;
            apt &q = tab[j];
            k.sqr(u2, u[j]);
            k.mul(q.x, T[j].X, u2);
            k.mul(u2, u2, u[j]);
            k.mul(q.y, T[j].Y, u2);
            q.inf = false;
        }
        for (size_t i = 1; i < m; i++)
            for (size_t j = 0; j < count; j++) {
                const apt &a = tab[(i - 1) * count + j];
                apt &b = tab[i * count + j];
                conjugate(b.x, a.x);
                k.mul(b.x, b.x, cx);
                conjugate(b.y, a.y);
                k.mul(b.y, b.y, cy);
                b.inf = false;
            }
        for (size_t i = 0; i < m * count; i++) {
            neg_tab[i] = tab[i];
            k.neg(neg_tab[i].y, tab[i].y);
        }
        std::vector<std::vector<int>> digits(m);
        size_t len = 0;
        for (size_t i = 0; i < m; i++) {
            digits[i] = wnaf(s[i], w);
            len = std::max(len, digits[i].size());
        }
        jpt acc;
        set_inf(acc);
        for (size_t i = len; i-- > 0;) {
            dbl(acc, acc);
            for (size_t t = 0; t < m; t++) {
                if (i >= digits[t].size()) continue;
                int d = digits[t][i];
                if (!d) continue;
                if (mpz_sgn(ks[t]) < 0) d = -d;
                const size_t at = t * count + static_cast<size_t>((d > 0 ? d : -d) - 1) / 2;
                add_affine(acc, acc, d > 0 ? tab[at] : neg_tab[at]);
            }
        }
        if (!is0(acc.Z)) k.mul(acc.Z, acc.Z, C);
        store(r, acc);
        return true;
    }
};

// Runs op on the limb form of c's arithmetic and returns true when c's
// coordinates have one (limb_members.h); else returns false.
template <class Op>
bool with_limbs(curve *c, Op op) {
    return limbfield::with_member(c, [&](const auto &k) {
        limb_jacobian<std::decay_t<decltype(k)>> L(k, limbfield::a_kind_on_limbs(k, c),
                                                   &static_cast<cc_curve_data *>(c->data)->a);
        op(L);
    });
}

}  // namespace

void jac_multi_mul(point *r, point *const *p, const mpz_srcptr *n, int k) {
    size_t bits = 0;
    for (int i = 0; i < k; i++) bits = std::max(bits, mpz_sizeinbase(n[i], 2));
    const unsigned c = jac_multi_window(k, bits);
    if (with_limbs(r->curve, [&](auto &L) {
            if (c)
                L.buckets_affine(r, p, n, k, affine_bucket_window(k, bits));
            else
                L.interleaved(r, p, n, k);
        }))
        return;
    jac_curve J(r->curve);
    jac_point acc;
    J.init(&acc);
    multi_mul_jac(J, &acc, p, n, k);
    J.to_affine(r, &acc);
    J.clear(&acc);
}

void jac_mul(point *r, mpz_t n, point *p) {
    if (with_limbs(r->curve, [&](auto &L) { L.mul(r, n, p); })) return;
    mpz_srcptr ns[1] = {n};
    point *ps[1] = {p};
    jac_multi_mul(r, ps, ns, 1);
}

namespace {

// (x, y) -> (beta x, y).
void glv_phi(point *r, point *p, const jac_endo *e) {
    if (p->inf_flag) {
        r->inf_flag = 1;
        return;
    }
    field *f = p->curve->field;
    element b;
    element_init(&b, f);
    f->set_mpz(&b, const_cast<mpz_ptr>(e->beta));
    f->mul(&r->x, &b, &p->x);
    if (r != p) f->set(&r->y, &p->y);
    r->inf_flag = 0;
    element_clear(&b);
}

[[noreturn]] void bad_endo(const char *why) {
    std::fprintf(stderr, "jac_endo_init: %s\n", why);
    std::fflush(stderr);
    std::abort();
}

// The basis is in place: checks it, and fills the rounding constants and
// the bound on the split's parts.
void endo_finish(jac_endo *e) {
    const int m = e->dim;
    mpz_t t, pw;
    mpz_inits(t, pw, nullptr);
    for (int j = 0; j < m; j++) {
        mpz_set_ui(t, 0);
        mpz_set_ui(pw, 1);
        for (int i = 0; i < m; i++) {
            mpz_addmul(t, e->b[j][i], pw);
            mpz_mul(pw, pw, e->lambda);
            mpz_mod(pw, pw, e->n);
        }
        if (!mpz_divisible_p(t, e->n)) bad_endo("a basis row is off the lattice");
    }
    // alpha B = (1, 0, .., 0): Gaussian elimination on the transpose of B,
    // augmented by the unit vector, over the rationals; det B from the pivots.
    mpq_t M[4][5], q, det;
    mpq_inits(q, det, nullptr);
    mpq_set_ui(det, 1, 1);
    for (int r = 0; r < m; r++)
        for (int c = 0; c <= m; c++) {
            mpq_init(M[r][c]);
            if (c < m) mpq_set_z(M[r][c], e->b[c][r]);
            else mpq_set_ui(M[r][c], r == 0 ? 1 : 0, 1);
        }
    for (int c = 0; c < m; c++) {
        int piv = c;
        while (piv < m && mpq_sgn(M[piv][c]) == 0) piv++;
        if (piv == m) bad_endo("the basis is singular");
        if (piv != c) {
            for (int k = 0; k <= m; k++) mpq_swap(M[piv][k], M[c][k]);
            mpq_neg(det, det);
        }
        mpq_mul(det, det, M[c][c]);
        for (int r = 0; r < m; r++) {
            if (r == c || mpq_sgn(M[r][c]) == 0) continue;
            mpq_div(q, M[r][c], M[c][c]);
            for (int k = c; k <= m; k++) {
                mpq_t u;
                mpq_init(u);
                mpq_mul(u, q, M[c][k]);
                mpq_sub(M[r][k], M[r][k], u);
                mpq_clear(u);
            }
        }
    }
    mpq_abs(det, det);
    if (mpz_cmp_ui(mpq_denref(det), 1) != 0 || mpz_cmp(mpq_numref(det), e->n) != 0)
        bad_endo("the basis does not span the lattice");
    e->shift = mpz_sizeinbase(e->n, 2) + 8;
    for (int j = 0; j < m; j++) {
        mpq_div(q, M[j][m], M[j][j]);  // alpha_j
        // round(2^shift alpha_j) = floor((2^(shift+1) num + den) / (2 den)).
        mpz_mul_2exp(t, mpq_numref(q), e->shift + 1);
        mpz_add(t, t, mpq_denref(q));
        mpz_mul_2exp(pw, mpq_denref(q), 1);
        mpz_fdiv_q(e->g[j], t, pw);
    }
    for (int r = 0; r < m; r++)
        for (int c = 0; c <= m; c++) mpq_clear(M[r][c]);
    mpq_clears(q, det, nullptr);
    // |c_j - k alpha_j| <= 1/2 + n 2^-(shift+1) < 0.51, so |k_i| < 0.51 sum_j |b[j][i]|.
    e->bits = 0;
    for (int i = 0; i < m; i++) {
        mpz_set_ui(t, 0);
        for (int j = 0; j < m; j++) {
            mpz_abs(pw, e->b[j][i]);
            mpz_add(t, t, pw);
        }
        e->bits = std::max(e->bits, mpz_sizeinbase(t, 2));
    }
    mpz_clears(t, pw, nullptr);
}

void endo_mpz_init(jac_endo *e, int dim, mpz_srcptr n, mpz_srcptr lambda) {
    e->dim = dim;
    mpz_init_set(e->n, n);
    mpz_init(e->lambda);
    mpz_mod(e->lambda, lambda, n);
    mpz_init(e->beta);
    e->conj = 0;
    mpz_inits(e->cx[0], e->cx[1], e->cy[0], e->cy[1], nullptr);
    mpz_set_ui(e->cy[0], 1);
    for (int j = 0; j < 4; j++) {
        mpz_init(e->g[j]);
        for (int i = 0; i < 4; i++) mpz_init(e->b[j][i]);
    }
}

}  // namespace

void jac_endo_init_glv(jac_endo *e, mpz_srcptr n, mpz_srcptr lambda, mpz_srcptr beta) {
    endo_mpz_init(e, 2, n, lambda);
    mpz_set(e->beta, beta);
    mpz_set(e->cx[0], beta);
    e->phi = glv_phi;
    e->ctx = nullptr;
    // r_i = s_i n + t_i lambda, so (r_i, -t_i) lies on the lattice. Stop at
    // the first remainder below sqrt(n): (r_{l+1}, -t_{l+1}) is the first
    // vector, the shorter of (r_l, -t_l) and (r_{l+2}, -t_{l+2}) the second.
    mpz_t r0, r1, t0, t1, q, root, len1, len2;
    mpz_inits(r0, r1, t0, t1, q, root, len1, len2, nullptr);
    mpz_set(r0, n);
    mpz_set(r1, e->lambda);
    mpz_set_ui(t0, 0);
    mpz_set_ui(t1, 1);
    mpz_sqrt(root, n);
    auto step = [&] {
        mpz_fdiv_q(q, r0, r1);
        mpz_submul(r0, q, r1);
        mpz_swap(r0, r1);
        mpz_submul(t0, q, t1);
        mpz_swap(t0, t1);
    };
    while (mpz_cmp(r1, root) >= 0) step();
    mpz_set(e->b[0][0], r1);
    mpz_neg(e->b[0][1], t1);
    mpz_set(e->b[1][0], r0);
    mpz_neg(e->b[1][1], t0);
    if (mpz_sgn(r1) != 0) {
        step();  // now (r0, t0) is step l+1 and (r1, t1) step l+2
        mpz_mul(len1, e->b[1][0], e->b[1][0]);
        mpz_addmul(len1, e->b[1][1], e->b[1][1]);
        mpz_mul(len2, r1, r1);
        mpz_addmul(len2, t1, t1);
        if (mpz_cmp(len2, len1) < 0) {
            mpz_set(e->b[1][0], r1);
            mpz_neg(e->b[1][1], t1);
        }
    }
    mpz_clears(r0, r1, t0, t1, q, root, len1, len2, nullptr);
    endo_finish(e);
}

void jac_endo_init(jac_endo *e, mpz_srcptr n, mpz_srcptr lambda, int dim, const mpz_srcptr *basis,
                   void (*phi)(point *, point *, const jac_endo *), const void *ctx) {
    if (dim != 2 && dim != 4) bad_endo("the dimension is neither 2 nor 4");
    endo_mpz_init(e, dim, n, lambda);
    e->phi = phi;
    e->ctx = ctx;
    for (int j = 0; j < dim; j++)
        for (int i = 0; i < dim; i++) mpz_set(e->b[j][i], basis[j * dim + i]);
    endo_finish(e);
}

void jac_endo_clear(jac_endo *e) {
    mpz_clears(e->n, e->lambda, e->beta, e->cx[0], e->cx[1], e->cy[0], e->cy[1], nullptr);
    for (int j = 0; j < 4; j++) {
        mpz_clear(e->g[j]);
        for (int i = 0; i < 4; i++) mpz_clear(e->b[j][i]);
    }
}

// c_j = sign(g_j) ((e |g_j| + 2^(shift-1)) >> shift) for e = k mod n, then
// (k_i) = (e, 0, ..) - sum c_j b[j]: on the lattice shifted by (e, 0, ..)
// whatever c_j are, and short because they are near e alpha_j. The secret
// path computes the same in fixed-length limbs.
void jac_endo_split(mpz_t *k, mpz_srcptr k_in, const jac_endo *e) {
    mpz_t v, c, t;
    mpz_inits(v, c, t, nullptr);
    mpz_mod(v, k_in, e->n);
    for (int i = 0; i < e->dim; i++) mpz_set_ui(k[i], 0);
    mpz_set(k[0], v);
    for (int j = 0; j < e->dim; j++) {
        mpz_abs(t, e->g[j]);
        mpz_mul(c, v, t);
        mpz_set_ui(t, 1);
        mpz_mul_2exp(t, t, e->shift - 1);
        mpz_add(c, c, t);
        mpz_fdiv_q_2exp(c, c, e->shift);
        if (mpz_sgn(e->g[j]) < 0) mpz_neg(c, c);
        for (int i = 0; i < e->dim; i++) mpz_submul(k[i], c, e->b[j][i]);
    }
    mpz_clears(v, c, t, nullptr);
}

void jac_mul_endo(point *r, mpz_t k, point *p, const jac_endo *e) {
    if (p->inf_flag) {
        r->inf_flag = 1;
        return;
    }
    const int m = e->dim;
    mpz_t ks[4];
    for (int i = 0; i < m; i++) mpz_init(ks[i]);
    jac_endo_split(ks, k, e);
    bool done = false;
    if (with_limbs(r->curve, [&](auto &L) { done = L.mul_endo(r, ks, p, e); }) && done) {
        for (int i = 0; i < m; i++) mpz_clear(ks[i]);
        return;
    }
    point q[4];
    point *ps[4];
    mpz_srcptr ns[4];
    ps[0] = p;
    for (int i = 1; i < m; i++) {
        point_init(&q[i], p->curve);
        e->phi(&q[i], ps[i - 1], e);
        ps[i] = &q[i];
    }
    for (int i = 0; i < m; i++) ns[i] = ks[i];
    if (!with_limbs(r->curve, [&](auto &L) { L.interleaved(r, ps, ns, m); })) jac_multi_mul(r, ps, ns, m);
    for (int i = 1; i < m; i++) point_clear(&q[i]);
    for (int i = 0; i < m; i++) mpz_clear(ks[i]);
}

namespace {

// The generator table of a slot, built once per process from the g of the
// slot's first call; null where c's coordinates have no limb form.
const std::vector<unsigned char> *generator_table(point *g, mpz_srcptr order, int slot) {
    static std::once_flag built[2];
    static std::vector<unsigned char> tables[2];
    static bool limbs[2];
    if (slot < 0 || slot > 1) return nullptr;
    if (mpz_sizeinbase(order, 2) > 8 * 33 - 1) return nullptr;
    std::call_once(built[slot], [&] {
        limbs[slot] = with_limbs(g->curve, [&](auto &L) { L.build_generator_table(tables[slot], g); });
    });
    return limbs[slot] ? &tables[slot] : nullptr;
}

}  // namespace

bool jac_generator_mul(point *r, mpz_srcptr n, point *g, mpz_srcptr order, int slot) {
    const std::vector<unsigned char> *table = generator_table(g, order, slot);
    if (!table) return false;
    bool done = false;
    if (!with_limbs(r->curve, [&](auto &L) { done = L.generator_mul(r, n, g, order, *table); }))
        return false;
    return done;
}

bool jac_generator_mul_add(point *r, mpz_srcptr n, point *g, mpz_srcptr order, int slot,
                           point *const *p, const mpz_srcptr *m, int k) {
    const std::vector<unsigned char> *table = generator_table(g, order, slot);
    if (!table) return false;
    bool done = false;
    if (!with_limbs(r->curve, [&](auto &L) { done = L.generator_mul_add(r, n, g, order, *table, p, m, k); }))
        return false;
    return done;
}

void jac_sum(point *r, point *const *p, int k) {
    if (with_limbs(r->curve, [&](auto &L) { L.sum(r, p, k); })) return;
    jac_curve J(r->curve);
    jac_point acc;
    J.init(&acc);
    affine_sum(slot_backend(J), acc, p, k);
    J.to_affine(r, &acc);
    J.clear(&acc);
}

namespace {

// One thread's share of a large sum: buckets on limbs with the window for
// its share, where the limb path serves, since interleaved windows on the
// slots would cost more than the split saves.
void chunk_mul(point *r, point *const *p, const mpz_srcptr *n, int k) {
    size_t bits = 0;
    for (int i = 0; i < k; i++) bits = std::max(bits, mpz_sizeinbase(n[i], 2));
    if (k > 1 && with_limbs(r->curve, [&](auto &L) { L.buckets_affine(r, p, n, k, affine_bucket_window(k, bits)); })) return;
    jac_multi_mul(r, p, n, k);
}

}  // namespace

void jac_multi_mul_threads(point *r, point *const *p, const mpz_srcptr *n, int k, int threads) {
    if (threads < 2 || k < 2 * threads) {
        jac_multi_mul(r, p, n, k);
        return;
    }
    curve *c = r->curve;
    point_array part(c, static_cast<size_t>(threads));
    int chunk = (k + threads - 1) / threads;
    run_shares(static_cast<size_t>(threads), [&](size_t t) {
        int lo = std::min(k, static_cast<int>(t) * chunk), hi = std::min(k, lo + chunk);
        chunk_mul(&part.p[t], p + lo, n + lo, hi - lo);
    });
    std::vector<point *> sums;
    for (point &q : part.p) sums.push_back(&q);
    jac_sum(r, sums.data(), threads);
}

bool jac_endo_sum_pays(int k, const jac_endo *e) { return e->dim == 2 && k >= 16 && k <= 1024; }

void jac_multi_mul_endo(point *r, point *const *p, const mpz_srcptr *n, int k, int threads,
                        const jac_endo *e) {
    const int m = e->dim;
    const size_t total = static_cast<size_t>(k) * static_cast<size_t>(m);
    curve *c = r->curve;
    point_array img(c, static_cast<size_t>(k) * static_cast<size_t>(m - 1));
    std::vector<mpz_t> parts(total);
    std::vector<point *> ps(total);
    std::vector<mpz_srcptr> ns(total);
    // beta x on the slots with beta made once, not per point as glv_phi does.
    field *f = c->field;
    element beta;
    element_init(&beta, f);
    const bool glv = e->phi == glv_phi;
    if (glv) f->set_mpz(&beta, const_cast<mpz_ptr>(e->beta));
    for (size_t i = 0; i < static_cast<size_t>(k); i++) {
        mpz_t *ks = &parts[i * static_cast<size_t>(m)];
        for (int j = 0; j < m; j++) mpz_init(ks[j]);
        jac_endo_split(ks, n[i], e);
        point *prev = p[i];
        ps[i * static_cast<size_t>(m)] = prev;
        for (int j = 1; j < m; j++) {
            point *q = &img.p[i * static_cast<size_t>(m - 1) + static_cast<size_t>(j - 1)];
            if (glv) {
                q->inf_flag = prev->inf_flag;
                if (!prev->inf_flag) {
                    f->mul(&q->x, &beta, &prev->x);
                    f->set(&q->y, &prev->y);
                }
            } else {
                e->phi(q, prev, e);
            }
            ps[i * static_cast<size_t>(m) + static_cast<size_t>(j)] = q;
            prev = q;
        }
        for (int j = 0; j < m; j++) ns[i * static_cast<size_t>(m) + static_cast<size_t>(j)] = ks[j];
    }
    element_clear(&beta);
    jac_multi_mul_threads(r, ps.data(), ns.data(), static_cast<int>(total), threads);
    for (mpz_t &v : parts) mpz_clear(v);
}

// Products for a sum over a fixed table: an addition into a bucket (6.5)
// per nonzero digit of each point, 27 per bucket once.
unsigned jac_fixed_window(int k, size_t bits) {
    auto cost = [&](unsigned c) {
        double windows = static_cast<double>((bits + 1 + c - 1) / c);
        return windows * 6.5 * k + 27.0 * static_cast<double>(size_t(1) << (c - 1));
    };
    unsigned best = 2;
    for (unsigned c = 3; c <= 20; c++)
        if (cost(c) < cost(best)) best = c;
    return best;
}

bool jac_fixed_build(jac_fixed *t, point *const *p, int k, size_t bits, int threads) {
    t->table.clear();
    t->n = k;
    t->bits = bits;
    t->window = jac_fixed_window(std::max(k, 1), bits);
    t->windows = (bits + 1 + t->window - 1) / t->window;
    if (k <= 0) return true;
    curve *c = p[0]->curve;
    threads = std::max(1, std::min(threads, k));
    const size_t chunk = (static_cast<size_t>(k) + static_cast<size_t>(threads) - 1) / static_cast<size_t>(threads);
    std::vector<std::vector<unsigned char>> part(static_cast<size_t>(threads));
    std::vector<char> ok(static_cast<size_t>(threads), 0);
    auto build = [&](size_t tt) {
        const size_t lo = std::min(static_cast<size_t>(k), tt * chunk);
        const size_t hi = std::min(static_cast<size_t>(k), lo + chunk);
        ok[tt] = with_limbs(c, [&](auto &L) { L.build_fixed(part[tt], p + lo, hi - lo, t->window, t->windows); });
    };
    if (threads == 1) {
        build(0);
    } else {
        run_shares(static_cast<size_t>(threads), build);
    }
    for (char o : ok)
        if (!o) return false;
    for (auto &v : part) {
        t->table.insert(t->table.end(), v.begin(), v.end());
        std::vector<unsigned char>().swap(v);
    }
    return true;
}

void jac_fixed_mul(point *r, const jac_fixed *t, const mpz_srcptr *n, int k, int threads) {
    k = std::min(k, t->n);
    if (k <= 0) {
        r->inf_flag = 1;
        return;
    }
    curve *c = r->curve;
    auto run = [&](point *out, size_t lo, size_t hi) {
        with_limbs(c, [&](auto &L) { L.fixed_mul(out, t->table.data(), t->window, t->windows, n, lo, hi); });
    };
    // A share below a few hundred terms does not pay for its thread.
    threads = std::max(1, std::min(threads, k / 256));
    if (threads == 1) {
        run(r, 0, static_cast<size_t>(k));
        return;
    }
    point_array part(c, static_cast<size_t>(threads));
    const size_t chunk = (static_cast<size_t>(k) + static_cast<size_t>(threads) - 1) / static_cast<size_t>(threads);
    run_shares(static_cast<size_t>(threads), [&](size_t tt) {
        const size_t lo = std::min(static_cast<size_t>(k), tt * chunk);
        const size_t hi = std::min(static_cast<size_t>(k), lo + chunk);
        run(&part.p[tt], lo, hi);
    });
    std::vector<point *> sums;
    for (point &q : part.p) sums.push_back(&q);
    jac_sum(r, sums.data(), threads);
}

}  // namespace vek
