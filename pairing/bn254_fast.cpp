// The optimal ate pairing of BN254 on limbs: the Miller loop over 6x + 2,
// x = 4965661367192848881, with its two Frobenius lines, on the D-twist
// y^2 = x^3 + 3/(9 + u), and the final exponentiation. The tower and the
// loop's steps are in fast_tower.h.
#include <algorithm>

#include "../internal/fast_pairing.h"
#include "../internal/fast_curves.h"
#include "../internal/fast_tower.h"

namespace vek {
namespace {

using fast::limb;

using fast::bn254;

constexpr limb x = 4965661367192848881;
constexpr fast::naf64 wnaf_x = fast::make_wnaf4(x);
// 6x + 2 needs 65 bits: its digits are those of 6x + 2 - 2^64 with 2^64
// above them... simpler to spell out: NAF of 6x + 2, least significant
// first, as a signed-digit table built from two halves below.
struct naf128 {
    signed char digit[68];
    int length;
};

constexpr naf128 make_naf_loop() {
    naf128 r{};
    unsigned __int128 n = (unsigned __int128)x * 6 + 2;
    while (n) {
        signed char z = 0;
        if (n & 1) {
            z = (n & 3) == 1 ? 1 : -1;
            if (z == 1)
                n -= 1;
            else
                n += 1;
        }
        r.digit[r.length++] = z;
        n >>= 1;
    }
    return r;
}

constexpr naf128 naf_loop = make_naf_loop();

constexpr int chunk = 8;

template <class C>
void miller_chunk(fast::fp12<C> &f, const limb *P, const limb *Q, int n) {
    constexpr int N = C::N;
    const fast::tower_constants<C> &k = C::constants();
    fast::fp<C> neg_xp[chunk], yp[chunk];
    fast::g2_affine<C> q[chunk], neg_q[chunk];
    fast::g2_proj<C> t[chunk];
    for (int i = 0; i < n; i++) {
        fast::fp<C> xp;
        fast::load(xp, P + 2 * N * i);
        fast::neg(neg_xp[i], xp);
        fast::load(yp[i], P + 2 * N * i + N);
        fast::load(q[i].x.c0, Q + 4 * N * i);
        fast::load(q[i].x.c1, Q + 4 * N * i + N);
        fast::load(q[i].y.c0, Q + 4 * N * i + 2 * N);
        fast::load(q[i].y.c1, Q + 4 * N * i + 3 * N);
        neg_q[i].x = q[i].x;
        fast::neg(neg_q[i].y, q[i].y);
        t[i].x = q[i].x;
        t[i].y = q[i].y;
        t[i].z = fast::fp2<C>{};
        t[i].z.c0 = k.one;
    }
    fast::set_one(f);
    fast::line<C> l;
    for (int i = naf_loop.length - 2; i >= 0; i--) {
        if (i != naf_loop.length - 2) fast::sqr(f, f);
        for (int j = 0; j < n; j++) {
            fast::double_step(l, t[j], neg_xp[j], yp[j]);
            fast::mul_by_line(f, l);
        }
        if (naf_loop.digit[i]) {
            for (int j = 0; j < n; j++) {
                fast::add_step(l, t[j], naf_loop.digit[i] > 0 ? q[j] : neg_q[j], neg_xp[j], yp[j]);
                fast::mul_by_line(f, l);
            }
        }
    }
    // The lines through [6x + 2]Q and pi(Q), then through that sum and
    // -pi^2(Q); pi on the twist is conjugation times w^(2(p-1)), w^(3(p-1)).
    for (int j = 0; j < n; j++) {
        fast::g2_affine<C> q1, q2;
        fast::conj(q1.x, q[j].x);
        fast::mul(q1.x, q1.x, k.gamma[1][2]);
        fast::conj(q1.y, q[j].y);
        fast::mul(q1.y, q1.y, k.gamma[1][3]);
        fast::mul(q2.x, q[j].x, k.gamma[2][2]);
        fast::mul(q2.y, q[j].y, k.gamma[2][3]);
        fast::neg(q2.y, q2.y);
        fast::add_step(l, t[j], q1, neg_xp[j], yp[j]);
        fast::mul_by_line(f, l);
        fast::add_step(l, t[j], q2, neg_xp[j], yp[j]);
        fast::mul_by_line(f, l);
    }
}

template <class C>
void miller_loop(limb *out, const limb *P, const limb *Q, int n) {
    constexpr int N = C::N;
    fast::fp12<C> f, g;
    fast::set_one(f);
    for (int base = 0; base < n; base += chunk) {
        const int count = std::min(chunk, n - base);
        miller_chunk(g, P + 2 * N * base, Q + 4 * N * base, count);
        if (base == 0)
            f = g;
        else
            fast::mul(f, f, g);
    }
    fast::store(out, f);
}

// f^((p^6 - 1)(p^2 + 1)), which lies in the cyclotomic subgroup.
template <class C>
void easy_part(fast::fp12<C> &f, const limb *in) {
    fast::fp12<C> t;
    fast::load(f, in);
    fast::inv(t, f);
    fast::conj(f, f);
    fast::mul(f, f, t);
    fast::frobenius(t, f, 2);
    fast::mul(f, f, t);
}

// f^(m (p^12 - 1)/r), m = 2x(6x^2 + 3x + 1), the value deployed libraries
// give: m (p^4 - p^2 + 1)/r = l0 + l1 p + l2 p^2 + l3 p^3 with
// l0 = 1 + 6x + 12x^2 + 12x^3, l1 = 4x + 6x^2 + 12x^3,
// l2 = 6x + 6x^2 + 12x^3, l3 = -1 + 4x + 6x^2 + 12x^3.
template <class C>
void final_exp(limb *out, const limb *in) {
    fast::fp12<C> f, t, fx, f2x, f4x, f6x, f6x2, f12x2, f12x3, a, b, c, d;
    easy_part(f, in);
    fast::cyclotomic_pow_w4(fx, f, wnaf_x);
    fast::cyclotomic_sqr(f2x, fx);
    fast::cyclotomic_sqr(f4x, f2x);
    fast::mul(f6x, f4x, f2x);
    fast::cyclotomic_pow_w4(f6x2, f6x, wnaf_x);
    fast::cyclotomic_sqr(f12x2, f6x2);
    fast::cyclotomic_pow_w4(f12x3, f12x2, wnaf_x);
    // b = f^l1, a = f^l3, c = f^l2, d = f^l0.
    fast::mul(b, f4x, f6x2);
    fast::mul(b, b, f12x3);
    fast::conj(t, f);
    fast::mul(a, b, t);
    fast::mul(c, b, f2x);
    fast::mul(d, c, f);
    fast::mul(d, d, f12x2);
    fast::conj(t, f6x2);
    fast::mul(d, d, t);
    fast::frobenius(t, b, 1);
    fast::mul(d, d, t);
    fast::frobenius(t, c, 2);
    fast::mul(d, d, t);
    fast::frobenius(t, a, 3);
    fast::mul(d, d, t);
    fast::store(out, d);
}

// f^((p^12 - 1)/r) exactly. Easy part f^((p^6 - 1)(p^2 + 1)); hard part by
// (p^4 - p^2 + 1)/r = l0 + l1 p + l2 p^2 + l3 p^3 with l3 = 1,
// l2 = 6x^2 + 1, l1 = -36x^3 - 18x^2 - 12x + 1, l0 = -36x^3 - 30x^2 - 18x - 2,
// exactly, through f^x, f^(x^2), f^(x^3) and one addition chain.
template <class C>
void final_exp_exact(limb *out, const limb *in) {
    fast::fp12<C> f, t;
    easy_part(f, in);

    fast::fp12<C> fx, fx2, fx3, y0, y1, y2, y3, y4, y5, y6, t0, t1;
    fast::cyclotomic_pow_w4(fx, f, wnaf_x);
    fast::cyclotomic_pow_w4(fx2, fx, wnaf_x);
    fast::cyclotomic_pow_w4(fx3, fx2, wnaf_x);
    fast::frobenius(y0, f, 1);
    fast::frobenius(t, f, 2);
    fast::mul(y0, y0, t);
    fast::frobenius(t, f, 3);
    fast::mul(y0, y0, t);
    fast::conj(y1, f);
    fast::frobenius(y2, fx2, 2);
    fast::frobenius(y3, fx, 1);
    fast::conj(y3, y3);
    fast::frobenius(t, fx2, 1);
    fast::mul(y4, fx, t);
    fast::conj(y4, y4);
    fast::conj(y5, fx2);
    fast::frobenius(t, fx3, 1);
    fast::mul(y6, fx3, t);
    fast::conj(y6, y6);

    fast::cyclotomic_sqr(t0, y6);
    fast::mul(t0, t0, y4);
    fast::mul(t0, t0, y5);
    fast::mul(t1, y3, y5);
    fast::mul(t1, t1, t0);
    fast::mul(t0, t0, y2);
    fast::cyclotomic_sqr(t1, t1);
    fast::mul(t1, t1, t0);
    fast::cyclotomic_sqr(t1, t1);
    fast::mul(t0, t1, y1);
    fast::mul(t1, t1, y0);
    fast::cyclotomic_sqr(t0, t0);
    fast::mul(t0, t0, t1);
    fast::store(out, t0);
}

using bn_portable = bn254<false>;

}  // namespace

void bn254_miller_loop(limb f[48], const limb *P, const limb *Q, int n) {
    fast::on_this_cpu<bn254>([&](auto c) { miller_loop<decltype(c)>(f, P, Q, n); });
}

void bn254_final_exp(limb out[48], const limb f[48]) {
    fast::on_this_cpu<bn254>([&](auto c) { final_exp<decltype(c)>(out, f); });
}

void bn254_final_exp_exact(limb out[48], const limb f[48]) {
    fast::on_this_cpu<bn254>([&](auto c) { final_exp_exact<decltype(c)>(out, f); });
}

void bn254_fp12_mul(limb out[48], const limb a[48], const limb b[48]) {
    fast::on_this_cpu<bn254>([&](auto c) { fast::stored_mul<decltype(c)>(out, a, b); });
}

void bn254_fp12_sqr(limb out[48], const limb a[48]) {
    fast::on_this_cpu<bn254>([&](auto c) { fast::stored_sqr<decltype(c)>(out, a); });
}

void bn254_fp12_inv(limb out[48], const limb a[48]) {
    fast::on_this_cpu<bn254>([&](auto c) { fast::stored_inv<decltype(c)>(out, a); });
}

void bn254_miller_loop_portable(limb f[48], const limb *P, const limb *Q, int n) {
    miller_loop<bn_portable>(f, P, Q, n);
}

void bn254_final_exp_portable(limb out[48], const limb f[48]) {
    final_exp<bn_portable>(out, f);
}

}  // namespace vek
