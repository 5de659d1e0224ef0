// The scalar field of BLS12-381, F_r with r = 0x73eda753...00000001, on four
// 64-bit limbs in Montgomery form: what the commitments' polynomials, FFTs
// and challenges compute on. F_r is the F_p family's member on r fixed at
// compile time (limb_field.h's fixed_fp): the register product where the
// CPU has mulx/adcx/adox, else the rows. Public data only (no constant-time
// promise beyond the family's). Internal to the library.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "limb_field.h"

namespace vek {
namespace kzgfr {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// x R mod r, R = 2^256, little-endian limbs.
struct fr {
    u64 v[4];
};

// r, little-endian.
inline constexpr u64 R_MOD[4] = {0xffffffff00000001ULL, 0x53bda402fffe5bfeULL,
                                 0x3339d80809a1d805ULL, 0x73eda753299d7d48ULL};

// -r^-1 mod 2^64, by Newton's iteration (each step doubles the good bits).
constexpr u64 neg_inv_r0() {
    u64 x = 1;
    for (int i = 0; i < 7; i++) x *= 2 - R_MOD[0] * x;
    return 0 - x;
}
inline constexpr u64 R_INV = neg_inv_r0();

// a >= r on limbs.
inline bool geq_r(const u64 a[4]) {
    for (int i = 3; i >= 0; i--) {
        if (a[i] != R_MOD[i]) return a[i] > R_MOD[i];
    }
    return true;
}

inline void sub_r(u64 a[4]) {
    u64 borrow = 0;
    for (int i = 0; i < 4; i++) {
        u128 d = u128(a[i]) - R_MOD[i] - borrow;
        a[i] = u64(d);
        borrow = u64(d >> 64) & 1;
    }
}

// r as the family's fixed prime; A: the mulx/adcx/adox kernel.
template <bool A>
struct r_prime {
    static constexpr int N = 4;
    static constexpr bool ADX = A;
    static constexpr const u64 (&p)[4] = R_MOD;
    static constexpr u64 m = R_INV;
};
template <bool A>
using member = limbfield::fixed_fp<r_prime<A>, limbfield::BELOW_P>;

// Whether the kernel runs here, asked once. Read before it is set (during
// static initialisation) it is false, and the rows give the same limbs.
inline const bool use_adx = limb_ops::cpu_has_adx();

// r = a b R^-1 mod r for inputs below r, fully reduced.
inline void mul(fr &out, const fr &a, const fr &b) {
    if (use_adx)
        member<true>::mul(out.v, a.v, b.v);
    else
        member<false>::mul(out.v, a.v, b.v);
}

inline void sqr(fr &out, const fr &a) { mul(out, a, a); }

inline void add(fr &out, const fr &a, const fr &b) { member<false>::add(out.v, a.v, b.v); }

inline void sub(fr &out, const fr &a, const fr &b) { member<false>::sub(out.v, a.v, b.v); }

inline bool is_zero(const fr &a) { return (a.v[0] | a.v[1] | a.v[2] | a.v[3]) == 0; }
inline bool eq(const fr &a, const fr &b) { return std::memcmp(a.v, b.v, sizeof a.v) == 0; }
inline fr zero() { return fr{{0, 0, 0, 0}}; }

// The constants of the Montgomery form, computed once.
struct consts {
    fr one;  // R mod r
    fr r2;   // R^2 mod r
    fr r3;   // R^3 mod r: brings the divsteps' (aR)^-1 to a^-1 R
    consts();
};
const consts &k();

inline fr one() { return k().one; }

// The element standing for the integer a < r (plain limbs).
inline fr from_plain(const u64 a[4]) {
    fr p{{a[0], a[1], a[2], a[3]}}, r;
    mul(r, p, k().r2);
    return r;
}

inline fr from_u64(u64 x) {
    u64 a[4] = {x, 0, 0, 0};
    if (geq_r(a)) sub_r(a);
    return from_plain(a);
}

// The integer limbs of a.
inline void to_plain(u64 out[4], const fr &a) {
    fr o{{1, 0, 0, 0}}, r;
    mul(r, a, o);
    std::memcpy(out, r.v, sizeof r.v);
}

// a from 32 big-endian bytes; false (a unchanged) when the integer is >= r.
inline bool from_bytes(fr &a, const unsigned char *b) {
    u64 x[4];
    for (int i = 0; i < 4; i++) {
        u64 w = 0;
        for (int j = 0; j < 8; j++) w = w << 8 | b[(3 - i) * 8 + j];
        x[i] = w;
    }
    if (geq_r(x)) return false;
    a = from_plain(x);
    return true;
}

// The integer of 32 big-endian bytes reduced mod r (any bytes).
inline fr from_bytes_reduce(const unsigned char *b) {
    u64 x[4];
    for (int i = 0; i < 4; i++) {
        u64 w = 0;
        for (int j = 0; j < 8; j++) w = w << 8 | b[(3 - i) * 8 + j];
        x[i] = w;
    }
    // 2^256 < 3r, so two subtractions reduce any 256-bit integer.
    while (geq_r(x)) sub_r(x);
    return from_plain(x);
}

inline void to_bytes(unsigned char *b, const fr &a) {
    u64 x[4];
    to_plain(x, a);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 8; j++) b[(3 - i) * 8 + j] = static_cast<unsigned char>(x[i] >> (56 - 8 * j));
}

inline void to_mpz(mpz_t z, const fr &a) {
    u64 x[4];
    to_plain(x, a);
    mpz_import(z, 4, -1, sizeof(u64), 0, 0, x);
}

// a^e for a small public exponent.
inline fr pow_u64(const fr &a, u64 e) {
    fr r = one(), b = a;
    while (e) {
        if (e & 1) mul(r, r, b);
        sqr(b, b);
        e >>= 1;
    }
    return r;
}

// a^-1 by divsteps (ct_inverse.h); zero gives zero.
fr inv(const fr &a);

// The same as a^(r-2) by the family's windows: the reference the tests and
// benchmarks hold inv to.
inline fr inv_fermat_reference(const fr &a) {
    const u64 e[4] = {R_MOD[0] - 2, R_MOD[1], R_MOD[2], R_MOD[3]};
    fr table[16], r;
    limbfield::pow_windows(
        r, a, e, 4, one(), table, [](fr &x, const fr &y, const fr &z) { mul(x, y, z); },
        [](fr &x, const fr &y) { sqr(x, y); });
    return r;
}
// Every a[i] replaced by its inverse with one inversion (Montgomery's trick);
// zeros stay zero.
void batch_inv(fr *a, size_t n);

}  // namespace kzgfr
}  // namespace vek
