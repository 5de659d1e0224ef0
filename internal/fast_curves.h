// The constants of BLS12-381 and BN254 for the tower of fast_tower.h: the
// curve records C that its templates take, with the product kernel chosen
// by A (the mulx/adcx/adox one where the CPU has it). Internal to the
// library.
#pragma once

#include "fast_tower.h"

namespace vek {
namespace fast {
// Internal linkage, as the product kernels' inline assembly takes p as a
// memory operand: a symbol of this object, not one reached through the GOT.
namespace {

// BLS12-381: p of 381 bits, xi = 1 + u, E: y^2 = x^3 + 4, M-twist.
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
    [[gnu::always_inline]] static void mul_by_xi(fp2<bls12_381> &r, const fp2<bls12_381> &a) {
        fp<bls12_381> t;
        sub(t, a.c0, a.c1);
        add(r.c1, a.c0, a.c1);
        r.c0 = t;
    }

    // r = a * 3b' = 12 (1 + u) a, by additions.
    static void mul_by_b3(fp2<bls12_381> &r, const fp2<bls12_381> &a) {
        fp2<bls12_381> t, t4;
        mul_by_xi(t, a);
        dbl(t, t);
        dbl(t4, t);
        dbl(t, t4);
        add(r, t, t4);
    }

    static const tower_constants<bls12_381> &constants() {
        static const tower_constants<bls12_381> k = make_constants<bls12_381>();
        return k;
    }
};

// BN254: p of 254 bits, xi = 9 + u, E: y^2 = x^3 + 3, D-twist.
template <bool A>
struct bn254 {
    static constexpr int N = 4;
    static constexpr bool ADX = A;
    static constexpr limb p[4] = {0x3c208c16d87cfd47, 0x97816a916871ca8d, 0xb85045b68181585d,
                                  0x30644e72e131a029};
    static constexpr limb p2[4] = {0x7841182db0f9fa8e, 0x2f02d522d0e3951a, 0x70a08b6d0302b0bb,
                                   0x60c89ce5c2634053};
    static constexpr limb m = 0x87d20782e4866389;
    static_assert(m * p[0] == limb(0) - 1, "m = -p^-1 mod 2^64");
    static constexpr unsigned long xi0 = 9;  // xi = 9 + u
    static constexpr unsigned long b = 3;
    // 8p > R: a sum below 4p must be reduced before it enters a product.
    static constexpr bool sum_into_mul = false;
    static constexpr bool d_twist = true;

    // r = a (9 + u) = (9 a0 - a1) + (a0 + 9 a1) u: each coefficient as an
    // integer below 20p < 2^258 (9 a0 + 2p - a1, a0 + 9 a1), then one
    // reduction by a quotient estimate.
    [[gnu::always_inline]] static void mul_by_xi(fp2<bn254> &r, const fp2<bn254> &a) {
        limb t0[5], t1[5], u[5];
        nine_times(t0, a.c0.v);
        nine_times(t1, a.c1.v);
        limb two_p_less[5], a0[5];
        sub_n<4>(two_p_less, p2, a.c1.v);  // a1 < 2p: no borrow
        two_p_less[4] = 0;
        for (int j = 0; j < 4; j++) a0[j] = a.c0.v[j];
        a0[4] = 0;
        add_n<5>(u, t0, two_p_less);
        add_n<5>(t1, t1, a0);
        reduce_short(r.c0, u);
        reduce_short(r.c1, t1);
    }

    // t = 9 a in five limbs, a < 2p.
    [[gnu::always_inline]] static void nine_times(limb *t, const limb *a) {
        limb e[5], b[5];
        e[0] = a[0] << 3;
        for (int j = 1; j < 4; j++) e[j] = (a[j] << 3) | (a[j - 1] >> 61);
        e[4] = a[3] >> 61;
        for (int j = 0; j < 4; j++) b[j] = a[j];
        b[4] = 0;
        add_n<5>(t, e, b);
    }

    static void mul_by_b3(fp2<bn254> &r, const fp2<bn254> &a) {
        mul(r, a, constants().twist_b3);
    }

    static const tower_constants<bn254> &constants() {
        static const tower_constants<bn254> k = make_constants<bn254>();
        return k;
    }
};

}  // namespace
}  // namespace fast
}  // namespace vek
