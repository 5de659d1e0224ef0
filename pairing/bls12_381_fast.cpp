// The optimal ate pairing of BLS12-381 on limbs: the Miller loop over
// |x|, x = -0xd201000000010000, on the M-twist y^2 = x^3 + 4(1 + u), and the
// final exponentiation. The tower and the loop's steps are in fast_tower.h.
#include <algorithm>

#include "fast_pairing.h"
#include "fast_tower.h"

namespace vek {
namespace {

using fast::limb;

template <bool A>
struct bls12_381 {
    static constexpr int N = 6;
    static constexpr bool ADX = A;
    static constexpr limb p[6] = {0xb9feffffffffaaab, 0x1eabfffeb153ffff, 0x6730d2a0f6b0f624,
                                  0x64774b84f38512bf, 0x4b1ba7b6434bacd7, 0x1a0111ea397fe69a};
    static constexpr limb p2[6] = {0x73fdffffffff5556, 0x3d57fffd62a7ffff, 0xce61a541ed61ec48,
                                   0xc8ee9709e70a257e, 0x96374f6c869759ae, 0x340223d472ffcd34};
    static constexpr limb m = 0x89f3fffcfffcfffd;
    static_assert(m * p[0] == limb(0) - 1, "m = -p^-1 mod 2^64");
    static constexpr unsigned long xi0 = 1;  // xi = 1 + u
    static constexpr unsigned long b = 4;
    // 8p <= R: a sum below 4p may enter a product as its first operand.
    static constexpr bool sum_into_mul = true;
    static constexpr bool d_twist = false;

    // r = a (1 + u) = (a0 - a1) + (a0 + a1) u.
    [[gnu::always_inline]] static void mul_by_xi(fast::fp2<bls12_381> &r, const fast::fp2<bls12_381> &a) {
        fast::fp<bls12_381> t;
        fast::sub(t, a.c0, a.c1);
        fast::add(r.c1, a.c0, a.c1);
        r.c0 = t;
    }

    // r = a * 3b' = 12 (1 + u) a, by additions.
    static void mul_by_b3(fast::fp2<bls12_381> &r, const fast::fp2<bls12_381> &a) {
        fast::fp2<bls12_381> t, t4;
        mul_by_xi(t, a);
        fast::dbl(t, t);
        fast::dbl(t4, t);
        fast::dbl(t, t4);
        fast::add(r, t, t4);
    }

    static const fast::tower_constants<bls12_381> &constants() {
        static const fast::tower_constants<bls12_381> k = fast::make_constants<bls12_381>();
        return k;
    }
};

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
