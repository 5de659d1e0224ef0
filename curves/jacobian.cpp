// Jacobian coordinates on the coordinate field's slots, signed windows (wNAF)
// for one or a few scalars, and Pippenger's buckets for many. Every sum is
// inverted once at the end, so results are the affine points the affine
// formulas give.
#include "jacobian.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace vek {

jac_curve::jac_curve(curve *cv) : c(cv), f(cv->field) {
    element_init(&a, f);
    for (element &e : t) element_init(&e, f);
    cc_curve_data *cd = static_cast<cc_curve_data *>(c->data);
    f->set(&a, &cd->a);
    // A curve whose doubling ignores a is doubled with a = 0, as the affine
    // doubling does.
    if (c->dbl_no_check == cc_double_no_check_ais0 || f->is0(&a)) {
        a_kind = JAC_A_ZERO;
    } else {
        f->set_si(&t[0], 3);
        f->add(&t[0], &t[0], &a);
        a_kind = f->is0(&t[0]) ? JAC_A_MINUS3 : JAC_A_GENERAL;
    }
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

// A point with Y = 0 doubles to Z3 = 2YZ = 0, that is O, as in affine.
void jac_curve::dbl(jac_point *R, jac_point *P) {
    if (is_inf(P)) {
        set_inf(R);
        return;
    }
    element *X = &P->X, *Y = &P->Y, *Z = &P->Z;
    switch (a_kind) {
    case JAC_A_ZERO: {
        f->square(&t[0], X);            // A = X^2
        f->square(&t[1], Y);            // B = Y^2
        f->square(&t[2], &t[1]);        // C = B^2
        f->add(&t[3], X, &t[1]);
        f->square(&t[3], &t[3]);
        f->sub(&t[3], &t[3], &t[0]);
        f->sub(&t[3], &t[3], &t[2]);
        f->dbl(&t[3], &t[3]);           // D = 2((X + B)^2 - A - C)
        f->dbl(&t[4], &t[0]);
        f->add(&t[4], &t[4], &t[0]);    // E = 3A
        f->square(&t[5], &t[4]);        // F = E^2
        f->mul(&t[6], Y, Z);
        f->dbl(&R->Z, &t[6]);           // Z3 = 2YZ
        f->dbl(&t[7], &t[3]);
        f->sub(&R->X, &t[5], &t[7]);    // X3 = F - 2D
        f->sub(&t[3], &t[3], &R->X);
        f->mul(&t[3], &t[3], &t[4]);
        f->dbl(&t[2], &t[2]);
        f->dbl(&t[2], &t[2]);
        f->dbl(&t[2], &t[2]);
        f->sub(&R->Y, &t[3], &t[2]);    // Y3 = E(D - X3) - 8C
        break;
    }
    case JAC_A_MINUS3: {
        f->square(&t[0], Z);            // delta = Z^2
        f->square(&t[1], Y);            // gamma = Y^2
        f->mul(&t[2], X, &t[1]);        // beta = X gamma
        f->sub(&t[3], X, &t[0]);
        f->add(&t[4], X, &t[0]);
        f->mul(&t[3], &t[3], &t[4]);
        f->dbl(&t[4], &t[3]);
        f->add(&t[3], &t[3], &t[4]);    // alpha = 3(X - delta)(X + delta)
        f->add(&t[5], Y, Z);
        f->square(&t[5], &t[5]);
        f->sub(&t[5], &t[5], &t[1]);
        f->sub(&R->Z, &t[5], &t[0]);    // Z3 = (Y + Z)^2 - gamma - delta
        f->dbl(&t[2], &t[2]);
        f->dbl(&t[2], &t[2]);           // 4 beta
        f->square(&t[6], &t[3]);
        f->dbl(&t[7], &t[2]);
        f->sub(&R->X, &t[6], &t[7]);    // X3 = alpha^2 - 8 beta
        f->sub(&t[2], &t[2], &R->X);
        f->mul(&t[2], &t[2], &t[3]);
        f->square(&t[1], &t[1]);
        f->dbl(&t[1], &t[1]);
        f->dbl(&t[1], &t[1]);
        f->dbl(&t[1], &t[1]);
        f->sub(&R->Y, &t[2], &t[1]);    // Y3 = alpha(4 beta - X3) - 8 gamma^2
        break;
    }
    default: {
        f->square(&t[0], X);            // XX
        f->square(&t[1], Y);            // YY
        f->square(&t[2], &t[1]);        // YYYY
        f->square(&t[3], Z);            // ZZ
        f->add(&t[4], X, &t[1]);
        f->square(&t[4], &t[4]);
        f->sub(&t[4], &t[4], &t[0]);
        f->sub(&t[4], &t[4], &t[2]);
        f->dbl(&t[4], &t[4]);           // S = 2((X + YY)^2 - XX - YYYY)
        f->square(&t[5], &t[3]);
        f->mul(&t[5], &t[5], &a);
        f->dbl(&t[6], &t[0]);
        f->add(&t[6], &t[6], &t[0]);
        f->add(&t[5], &t[5], &t[6]);    // M = 3 XX + a ZZ^2
        f->add(&t[7], Y, Z);
        f->square(&t[7], &t[7]);
        f->sub(&t[7], &t[7], &t[1]);
        f->sub(&R->Z, &t[7], &t[3]);    // Z3 = (Y + Z)^2 - YY - ZZ
        f->square(&t[6], &t[5]);
        f->dbl(&t[7], &t[4]);
        f->sub(&R->X, &t[6], &t[7]);    // X3 = M^2 - 2S
        f->sub(&t[4], &t[4], &R->X);
        f->mul(&t[4], &t[4], &t[5]);
        f->dbl(&t[2], &t[2]);
        f->dbl(&t[2], &t[2]);
        f->dbl(&t[2], &t[2]);
        f->sub(&R->Y, &t[4], &t[2]);    // Y3 = M(S - X3) - 8 YYYY
        break;
    }
    }
}

void jac_curve::add(jac_point *R, jac_point *P, jac_point *Q) {
    if (is_inf(P)) {
        set(R, Q);
        return;
    }
    if (is_inf(Q)) {
        set(R, P);
        return;
    }
    f->square(&t[0], &P->Z);            // Z1Z1
    f->square(&t[1], &Q->Z);            // Z2Z2
    f->mul(&t[2], &P->X, &t[1]);        // U1
    f->mul(&t[3], &Q->X, &t[0]);        // U2
    f->mul(&t[4], &P->Y, &Q->Z);
    f->mul(&t[4], &t[4], &t[1]);        // S1
    f->mul(&t[5], &Q->Y, &P->Z);
    f->mul(&t[5], &t[5], &t[0]);        // S2
    f->sub(&t[3], &t[3], &t[2]);        // H = U2 - U1
    f->sub(&t[5], &t[5], &t[4]);
    f->dbl(&t[5], &t[5]);               // r = 2(S2 - S1)
    if (f->is0(&t[3])) {
        if (f->is0(&t[5]))
            dbl(R, P);
        else
            set_inf(R);
        return;
    }
    f->dbl(&t[6], &t[3]);
    f->square(&t[6], &t[6]);            // I = (2H)^2
    f->mul(&t[7], &t[3], &t[6]);        // J = H I
    f->mul(&t[8], &t[2], &t[6]);        // V = U1 I
    f->add(&t[9], &P->Z, &Q->Z);
    f->square(&t[9], &t[9]);
    f->sub(&t[9], &t[9], &t[0]);
    f->sub(&t[9], &t[9], &t[1]);
    f->mul(&R->Z, &t[9], &t[3]);        // Z3 = ((Z1 + Z2)^2 - Z1Z1 - Z2Z2) H
    f->square(&t[0], &t[5]);
    f->sub(&t[0], &t[0], &t[7]);
    f->sub(&t[0], &t[0], &t[8]);
    f->sub(&R->X, &t[0], &t[8]);        // X3 = r^2 - J - 2V
    f->sub(&t[1], &t[8], &R->X);
    f->mul(&t[1], &t[1], &t[5]);
    f->mul(&t[2], &t[4], &t[7]);
    f->dbl(&t[2], &t[2]);
    f->sub(&R->Y, &t[1], &t[2]);        // Y3 = r(V - X3) - 2 S1 J
}

void jac_curve::add_affine(jac_point *R, jac_point *P, point *q) {
    if (q->inf_flag) {
        set(R, P);
        return;
    }
    if (is_inf(P)) {
        from_affine(R, q);
        return;
    }
    f->square(&t[0], &P->Z);            // Z1Z1
    f->mul(&t[1], &q->x, &t[0]);        // U2
    f->mul(&t[2], &q->y, &P->Z);
    f->mul(&t[2], &t[2], &t[0]);        // S2
    f->sub(&t[1], &t[1], &P->X);        // H = U2 - X1
    f->sub(&t[2], &t[2], &P->Y);
    f->dbl(&t[2], &t[2]);               // r = 2(S2 - Y1)
    if (f->is0(&t[1])) {
        if (f->is0(&t[2]))
            dbl(R, P);
        else
            set_inf(R);
        return;
    }
    f->square(&t[3], &t[1]);            // HH
    f->dbl(&t[4], &t[3]);
    f->dbl(&t[4], &t[4]);               // I = 4 HH
    f->mul(&t[5], &t[1], &t[4]);        // J = H I
    f->mul(&t[6], &P->X, &t[4]);        // V = X1 I
    f->mul(&t[9], &P->Y, &t[5]);        // Y1 J, read before R is written
    f->add(&t[7], &P->Z, &t[1]);
    f->square(&t[7], &t[7]);
    f->sub(&t[7], &t[7], &t[0]);
    f->sub(&R->Z, &t[7], &t[3]);        // Z3 = (Z1 + H)^2 - Z1Z1 - HH
    f->square(&t[8], &t[2]);
    f->sub(&t[8], &t[8], &t[5]);
    f->sub(&t[8], &t[8], &t[6]);
    f->sub(&R->X, &t[8], &t[6]);        // X3 = r^2 - J - 2V
    f->sub(&t[6], &t[6], &R->X);
    f->mul(&t[6], &t[6], &t[2]);
    f->dbl(&t[9], &t[9]);
    f->sub(&R->Y, &t[6], &t[9]);        // Y3 = r(V - X3) - 2 Y1 J
}

bool jac_serves(curve *c) {
    return c->data && c->add == cc_add && c->dbl == cc_double && c->neg == cc_neg &&
           (c->dbl_no_check == cc_double_no_check ||
            c->dbl_no_check == cc_double_no_check_ais0);
}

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

    // count <= 32 bits from position i.
    unsigned get(size_t i, unsigned count) const {
        size_t limb = i / 64, shift = i % 64;
        uint64_t v = limbs[limb] >> shift;
        if (shift && shift + count > 64) v |= limbs[limb + 1] << (64 - shift);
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

// Interleaved signed windows: one table of odd multiples per point, made
// affine together by one inversion, and one chain of doublings.
void straus(jac_curve &J, jac_point *acc, point *const *p, const mpz_srcptr *n, int k) {
    curve *c = J.c;
    field *f = J.f;
    struct term {
        int point_index;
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
    J.set_inf(acc);
    if (terms.empty()) return;

    // Odd multiples P, 3P, 5P, ... of each base, the base negated for a
    // negative scalar.
    point_array base(c, 1);
    jac_array odd(J, entries);
    jac_array twice(J, 1);
    for (const term &t : terms) {
        set_affine(f, &base.p[0], p[t.point_index], mpz_sgn(n[t.point_index]) < 0);
        jac_point *T = &odd.p[t.first];
        J.from_affine(&T[0], &base.p[0]);
        size_t count = size_t(1) << (t.w - 2);
        if (count > 1) J.dbl(&twice.p[0], &T[0]);
        for (size_t j = 1; j < count; j++) J.add(&T[j], &T[j - 1], &twice.p[0]);
    }
    point_array plus(c, entries), minus(c, entries);
    J.batch_to_affine(plus.p.data(), odd.p.data(), static_cast<int>(entries));
    for (size_t j = 0; j < entries; j++) set_affine(f, &minus.p[j], &plus.p[j], true);

    for (size_t i = len; i-- > 0;) {
        J.dbl(acc, acc);
        for (const term &t : terms) {
            if (i >= t.digits.size()) continue;
            int d = t.digits[i];
            if (d > 0) J.add_affine(acc, acc, &plus.p[t.first + (d - 1) / 2]);
            if (d < 0) J.add_affine(acc, acc, &minus.p[t.first + (-d - 1) / 2]);
        }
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

}  // namespace

unsigned jac_pippenger_window(int k, size_t bits) {
    unsigned best = 2;
    for (unsigned c = 3; c <= 20; c++)
        if (pippenger_cost(k, bits, c) < pippenger_cost(k, bits, best)) best = c;
    return best;
}

namespace {

// Buckets: in each window of c bits, from the top, every point goes to the
// bucket of its signed digit, and the buckets are summed with weights 1 to
// 2^(c-1) by two running sums.
void pippenger(jac_curve &J, jac_point *acc, point *const *p, const mpz_srcptr *n, int k,
               unsigned c) {
    curve *c_ = J.c;
    field *f = J.f;
    std::vector<int> index;
    size_t bits = 0;
    for (int i = 0; i < k; i++) {
        if (p[i]->inf_flag || mpz_sgn(n[i]) == 0) continue;
        index.push_back(i);
        bits = std::max(bits, mpz_sizeinbase(n[i], 2));
    }
    J.set_inf(acc);
    if (index.empty()) return;
    size_t m = index.size();
    size_t windows = (bits + 1 + c - 1) / c;
    const int half = 1 << (c - 1);

    // Signed digits in [-2^(c-1), 2^(c-1)], the lowest window first.
    std::vector<int> digits(m * windows);
    point_array plus(c_, m), minus(c_, m);
    for (size_t j = 0; j < m; j++) {
        mpz_srcptr e = n[index[j]];
        bool negative = mpz_sgn(e) < 0;
        set_affine(f, &plus.p[j], p[index[j]], negative);
        set_affine(f, &minus.p[j], p[index[j]], !negative);
        scalar_bits s(e);
        int carry = 0;
        for (size_t w = 0; w < windows; w++) {
            int d = static_cast<int>(s.get(w * c, c)) + carry;
            carry = d > half;
            if (carry) d -= 2 * half;
            digits[j * windows + w] = d;
        }
    }

    jac_array bucket(J, static_cast<size_t>(half));
    jac_array run(J, 2);
    for (size_t w = windows; w-- > 0;) {
        for (unsigned i = 0; i < c; i++) J.dbl(acc, acc);
        for (jac_point &b : bucket.p) J.set_inf(&b);
        for (size_t j = 0; j < m; j++) {
            int d = digits[j * windows + w];
            if (d > 0) J.add_affine(&bucket.p[d - 1], &bucket.p[d - 1], &plus.p[j]);
            if (d < 0) J.add_affine(&bucket.p[-d - 1], &bucket.p[-d - 1], &minus.p[j]);
        }
        J.set_inf(&run.p[0]);
        J.set_inf(&run.p[1]);
        for (int b = half; b-- > 0;) {
            J.add(&run.p[0], &run.p[0], &bucket.p[b]);
            J.add(&run.p[1], &run.p[1], &run.p[0]);
        }
        J.add(acc, acc, &run.p[1]);
    }
}

void multi_mul_jac(jac_curve &J, jac_point *acc, point *const *p, const mpz_srcptr *n, int k) {
    size_t bits = 0;
    for (int i = 0; i < k; i++) bits = std::max(bits, mpz_sizeinbase(n[i], 2));
    if (unsigned c = jac_multi_window(k, bits))
        pippenger(J, acc, p, n, k, c);
    else
        straus(J, acc, p, n, k);
}

}  // namespace

unsigned jac_multi_window(int k, size_t bits) {
    unsigned c = jac_pippenger_window(k, bits);
    return k > 1 && pippenger_cost(k, bits, c) < straus_cost(k, bits) ? c : 0;
}

void jac_multi_mul(point *r, point *const *p, const mpz_srcptr *n, int k) {
    jac_curve J(r->curve);
    jac_point acc;
    J.init(&acc);
    multi_mul_jac(J, &acc, p, n, k);
    J.to_affine(r, &acc);
    J.clear(&acc);
}

void jac_mul(point *r, mpz_t n, point *p) {
    mpz_srcptr ns[1] = {n};
    point *ps[1] = {p};
    jac_multi_mul(r, ps, ns, 1);
}

void jac_sum(point *r, point *const *p, int k) {
    jac_curve J(r->curve);
    jac_point acc;
    J.init(&acc);
    J.set_inf(&acc);
    for (int i = 0; i < k; i++) J.add_affine(&acc, &acc, p[i]);
    J.to_affine(r, &acc);
    J.clear(&acc);
}

void jac_multi_mul_threads(point *r, point *const *p, const mpz_srcptr *n, int k, int threads) {
    if (threads < 2 || k < 2 * threads) {
        jac_multi_mul(r, p, n, k);
        return;
    }
    curve *c = r->curve;
    point_array part(c, static_cast<size_t>(threads));
    std::vector<std::thread> pool;
    int chunk = (k + threads - 1) / threads;
    for (int t = 0; t < threads; t++) {
        int lo = std::min(k, t * chunk), hi = std::min(k, lo + chunk);
        pool.emplace_back([&, t, lo, hi] { jac_multi_mul(&part.p[t], p + lo, n + lo, hi - lo); });
    }
    for (std::thread &th : pool) th.join();
    std::vector<point *> sums;
    for (point &q : part.p) sums.push_back(&q);
    jac_sum(r, sums.data(), threads);
}

}  // namespace vek
