// The optimal ate pairing of BLS12-381 on limbs: the Miller loop over
// |x|, x = -0xd201000000010000, on the M-twist y^2 = x^3 + 4(1 + u), and the
// final exponentiation. The tower and the loop's steps are in fast_tower.h.
#include <algorithm>

#include "../internal/fast_pairing.h"
#include "../internal/fast_curves.h"
#include "../internal/fast_tower.h"

namespace vek {
namespace {

using fast::limb;

using fast::bls12_381;

// |x|: bits 63, 62, 60, 57, 48, 16.
constexpr limb x_abs = 0xd201000000010000;
// -(x - 1)/3, for the one exponent of the hard part that is not sparse.
constexpr limb k_abs = 0x460055555555aaab;
constexpr fast::naf64 naf_x = fast::make_naf(x_abs);
constexpr fast::naf64 naf_k = fast::make_wnaf4(k_abs);

constexpr int chunk = 8;  // pairs per pass of the loop, on the stack

// f = the product of the Miller values of n <= chunk pairs, f_{|x|,Q}(P)
// each, before the conjugation that x < 0 asks for.
template <class C>
void miller_chunk(fast::fp12<C> &f, const limb *P, const limb *Q, int n) {
    constexpr int N = C::N;
    fast::fp<C> neg_xp[chunk], yp[chunk];
    fast::g2_affine<C> q[chunk];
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
        t[i].x = q[i].x;
        t[i].y = q[i].y;
        t[i].z = fast::fp2<C>{};
        t[i].z.c0 = C::constants().one;
    }
    fast::set_one(f);
    fast::line<C> l;
    for (int bit = 62; bit >= 0; bit--) {
        if (bit != 62) fast::sqr(f, f);
        for (int i = 0; i < n; i++) {
            fast::double_step(l, t[i], neg_xp[i], yp[i]);
            fast::mul_by_line(f, l);
        }
        if ((x_abs >> bit) & 1) {
            for (int i = 0; i < n; i++) {
                fast::add_step(l, t[i], q[i], neg_xp[i], yp[i]);
                fast::mul_by_line(f, l);
            }
        }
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
    // x < 0: f_{x,Q} = 1 / f_{|x|,Q} up to factors the final exponentiation
    // removes, and after it the inverse is the conjugate.
    fast::conj(f, f);
    fast::store(out, f);
}

// a^x for a in the cyclotomic subgroup.
template <class C>
void pow_x(fast::fp12<C> &r, const fast::fp12<C> &a) {
    fast::cyclotomic_pow(r, a, naf_x);
    fast::conj(r, r);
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

// f^(3 (p^12 - 1)/r), the value deployed libraries give: the hard part by
// 3 (p^4 - p^2 + 1)/r = (x - 1)^2 (x + p)(x^2 + p^2 - 1) + 3, five powers
// of the sparse x.
template <class C>
void final_exp(limb *out, const limb *in) {
    fast::fp12<C> f, t, a, b, c;
    easy_part(f, in);
    // a = f^((x - 1)^2).
    pow_x(a, f);
    fast::conj(t, f);
    fast::mul(a, a, t);
    pow_x(b, a);
    fast::conj(t, a);
    fast::mul(a, b, t);
    // b = a^(x + p).
    pow_x(b, a);
    fast::frobenius(t, a, 1);
    fast::mul(b, b, t);
    // c = b^(x^2 + p^2 - 1).
    pow_x(c, b);
    pow_x(c, c);
    fast::frobenius(t, b, 2);
    fast::mul(c, c, t);
    fast::conj(t, b);
    fast::mul(c, c, t);
    // times f^3.
    fast::cyclotomic_sqr(t, f);
    fast::mul(t, t, f);
    fast::mul(c, c, t);
    fast::store(out, c);
}

// f^((p^12 - 1)/r) exactly: the hard part by (p^4 - p^2 + 1)/r =
// ((x - 1)^2 / 3)(x + p)(x^2 + p^2 - 1) + 1 (x = 1 mod 3, so
// (x - 1)^2 / 3 = (x - 1) * ((x - 1)/3) is an integer; (x - 1)/3 is dense).
template <class C>
void final_exp_exact(limb *out, const limb *in) {
    fast::fp12<C> f, t, a, b, c;
    easy_part(f, in);
    // a = f^((x - 1)^2 / 3).
    pow_x(a, f);
    fast::conj(t, f);
    fast::mul(a, a, t);  // f^(x - 1)
    fast::cyclotomic_pow_w4(a, a, naf_k);
    fast::conj(a, a);  // (x - 1)/3 = -k
    // b = a^(x + p).
    pow_x(b, a);
    fast::frobenius(t, a, 1);
    fast::mul(b, b, t);
    // c = b^(x^2 + p^2 - 1).
    pow_x(c, b);
    pow_x(c, c);
    fast::frobenius(t, b, 2);
    fast::mul(c, c, t);
    fast::conj(t, b);
    fast::mul(c, c, t);
    fast::mul(c, c, f);
    fast::store(out, c);
}

using bls_portable = bls12_381<false>;

}  // namespace

void bls12_381_miller_loop(limb f[72], const limb *P, const limb *Q, int n) {
    fast::on_this_cpu<bls12_381>([&](auto c) { miller_loop<decltype(c)>(f, P, Q, n); });
}

void bls12_381_final_exp(limb out[72], const limb f[72]) {
    fast::on_this_cpu<bls12_381>([&](auto c) { final_exp<decltype(c)>(out, f); });
}

void bls12_381_final_exp_exact(limb out[72], const limb f[72]) {
    fast::on_this_cpu<bls12_381>([&](auto c) { final_exp_exact<decltype(c)>(out, f); });
}

void bls12_381_fp12_mul(limb out[72], const limb a[72], const limb b[72]) {
    fast::on_this_cpu<bls12_381>([&](auto c) { fast::stored_mul<decltype(c)>(out, a, b); });
}

void bls12_381_fp12_sqr(limb out[72], const limb a[72]) {
    fast::on_this_cpu<bls12_381>([&](auto c) { fast::stored_sqr<decltype(c)>(out, a); });
}

void bls12_381_fp12_inv(limb out[72], const limb a[72]) {
    fast::on_this_cpu<bls12_381>([&](auto c) { fast::stored_inv<decltype(c)>(out, a); });
}

void bls12_381_miller_loop_portable(limb f[72], const limb *P, const limb *Q, int n) {
    miller_loop<bls_portable>(f, P, Q, n);
}

void bls12_381_final_exp_portable(limb out[72], const limb f[72]) {
    final_exp<bls_portable>(out, f);
}

}  // namespace vek
