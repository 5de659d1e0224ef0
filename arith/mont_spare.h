// Montgomery products for primes that leave the top bits of their top limb
// free, in 4 and 6 limbs. Internal to the library.
//
// Numbers are N little-endian 64-bit limbs, R = 2^(64N), m = -p^-1 mod 2^64.
// The product computes t = (a * b + U * p) / R, U = -a * b * p^-1 mod R, row
// by row: each row adds a_i * b and the multiple u_i * p that clears its
// lowest limb, and shifts down one limb.
//
// Bounds, for any a < R and b with b + p <= R:
//   * between rows the window stays below b + p <= R, so it needs N limbs and
//     no carry limb (the spare bits absorb it);
//   * the result t is below a * b / R + p.
// Hence, with 4p <= R (both BN254 and BLS12-381): inputs below 2p give an
// output below 2p, so chained products need no final subtraction; with
// 8p <= R (BLS12-381) one input may even be below 4p. mul_lazy returns t
// as it is; mul subtracts p once, so that inputs below p give the fully
// reduced product, the same limbs as any other Montgomery product.
//
// r may be a or b in every function here.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#define VEK_SPARE_ADX 1
#else
#define VEK_SPARE_ADX 0
#endif

namespace vek {
namespace mont_spare {

using limb = std::uint64_t;
using wide = unsigned __int128;

// Whether this CPU runs mulx (BMI2), adcx and adox (ADX): leaf 7 of cpuid,
// EBX bits 8 and 19.
inline bool cpu_has_adx() {
#if VEK_SPARE_ADX
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return (ebx & (1u << 8)) && (ebx & (1u << 19));
#else
    return false;
#endif
}

// The product in portable C++, for any N: the same t, limb for limb.
template <int N>
inline void mul_lazy_portable(limb *r, const limb *a, const limb *b, const limb *p, limb m) {
    limb t[N] = {};
    for (int i = 0; i < N; i++) {
        // t + a_i * b needs N + 1 limbs: t[0..N-1] and hi.
        limb c = 0;
        for (int j = 0; j < N; j++) {
            wide s = wide(a[i]) * b[j] + t[j] + c;
            t[j] = limb(s);
            c = limb(s >> 64);
        }
        const limb hi = c;
        const limb u = t[0] * m;
        wide s = wide(u) * p[0] + t[0];
        c = limb(s >> 64);
        for (int j = 1; j < N; j++) {
            s = wide(u) * p[j] + t[j] + c;
            t[j - 1] = limb(s);
            c = limb(s >> 64);
        }
        // Below b + p <= R: no carry out of the top limb.
        t[N - 1] = hi + c;
    }
    std::memcpy(r, t, sizeof t);
}

// r = t - p if t >= p, else t, for t < 2p; the choice is a mask.
template <int N>
inline void subtract_p_once(limb *r, const limb *t, const limb *p) {
    limb s[N];
    limb borrow = 0;
    for (int j = 0; j < N; j++) {
        const wide d = wide(t[j]) - p[j] - borrow;
        s[j] = limb(d);
        borrow = limb(d >> 64) & 1;
    }
    const limb keep = limb(0) - borrow;  // all ones when t < p
    for (int j = 0; j < N; j++) r[j] = s[j] ^ ((s[j] ^ t[j]) & keep);
}

#if VEK_SPARE_ADX
// One row in registers: the window t_0..t_{N-1} and the slot T_N (zero on
// entry) take t + a_i * b, then u * p clears T_0, which becomes the zero
// slot of the next row. adox carries the low halves of the products, adcx
// the high halves of the previous step; h0 and h1 alternate as the high
// half so that the previous one is still there.
#define VEK_SPARE_B(j, Tj, hc, hp)                   \
    "mulx 8*" #j "(%[b]), %[lo], %[" #hc "]\n\t"     \
    "adcx %[" #hp "], %[" #Tj "]\n\t"                \
    "adox %[lo], %[" #Tj "]\n\t"
#define VEK_SPARE_P(j, Tj, hc, hp)                   \
    "mulx 8*" #j "(%[p]), %[lo], %[" #hc "]\n\t"     \
    "adcx %[" #hp "], %[" #Tj "]\n\t"                \
    "adox %[lo], %[" #Tj "]\n\t"

// The head and tail of a pass; S is VEK_SPARE_B or VEK_SPARE_P.
#define VEK_SPARE_PASS4(S, src, T0, T1, T2, T3, T4)  \
    "mulx (%[" src "]), %[lo], %[h0]\n\t"            \
    "adox %[lo], %[" #T0 "]\n\t"                     \
    S(1, T1, h1, h0) S(2, T2, h0, h1) S(3, T3, h1, h0)
#define VEK_SPARE_PASS6(S, src, T0, T1, T2, T3, T4, T5, T6) \
    "mulx (%[" src "]), %[lo], %[h0]\n\t"                   \
    "adox %[lo], %[" #T0 "]\n\t"                            \
    S(1, T1, h1, h0) S(2, T2, h0, h1) S(3, T3, h1, h0)       \
    S(4, T4, h0, h1) S(5, T5, h1, h0)

// Row i; AI is the operand that holds a_i, hl the high half of the last
// step (h1 for both sizes: N - 1 is odd).
#define VEK_SPARE_ROW(AI, PASS, T0, TN, ...)                        \
    "movq " AI ", %%rdx\n\t"                                        \
    "xorl %k[lo], %k[lo]\n\t" /* CF = OF = 0 */                     \
    PASS(VEK_SPARE_B, "b", T0, __VA_ARGS__)                         \
    "adcx %[h1], %[" #TN "]\n\t"                                    \
    "movl $0, %k[lo]\n\t"                                           \
    "adox %[lo], %[" #TN "]\n\t"                                    \
    "movq %[" #T0 "], %%rdx\n\t"                                    \
    "imulq %[m], %%rdx\n\t"                                         \
    "xorl %k[lo], %k[lo]\n\t"                                       \
    PASS(VEK_SPARE_P, "p", T0, __VA_ARGS__)                         \
    "adcx %[h1], %[" #TN "]\n\t"                                    \
    "adox %[" #T0 "], %[" #TN "]\n\t" /* T0 is 0 now */

template <int N>
inline void mul_lazy_adx(limb *r, const limb *a, const limb *b, const limb *p, limb m);

// Four limbs: five slots w0..w4; row i has t_j in w[(i + j) mod 5].
template <>
[[gnu::always_inline]] inline void mul_lazy_adx<4>(limb *r, const limb *a, const limb *b,
                                                   const limb *p, limb m) {
    limb w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0, lo, h0, h1, dx;
    asm(VEK_SPARE_ROW("(%[a])", VEK_SPARE_PASS4, w0, w4, w1, w2, w3, w4)
        VEK_SPARE_ROW("8(%[a])", VEK_SPARE_PASS4, w1, w0, w2, w3, w4, w0)
        VEK_SPARE_ROW("16(%[a])", VEK_SPARE_PASS4, w2, w1, w3, w4, w0, w1)
        VEK_SPARE_ROW("24(%[a])", VEK_SPARE_PASS4, w3, w2, w4, w0, w1, w2)
        : [w0] "+&r"(w0), [w1] "+&r"(w1), [w2] "+&r"(w2), [w3] "+&r"(w3), [w4] "+&r"(w4),
          [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1), "=&d"(dx)
        : [a] "r"(a), [b] "r"(b), [p] "r"(p), [m] "m"(m)
        : "cc", "memory");
    // After row 3, t_j is in w[(4 + j) mod 5].
    r[0] = w4;
    r[1] = w0;
    r[2] = w1;
    r[3] = w2;
}

// Six limbs: seven slots, a copied to the stack so that thirteen registers
// suffice also in builds that keep a frame pointer. Clang without
// optimisation finds no thirteen registers; it gets the portable product.
#if defined(__clang__) && !defined(__OPTIMIZE__)
template <>
inline void mul_lazy_adx<6>(limb *r, const limb *a, const limb *b, const limb *p, limb m) {
    mul_lazy_portable<6>(r, a, b, p, m);
}
#else
template <>
[[gnu::always_inline]] inline void mul_lazy_adx<6>(limb *r, const limb *a, const limb *b,
                                                   const limb *p, limb m) {
    limb ac[6];
    std::memcpy(ac, a, sizeof ac);
    limb w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0, w6 = 0, lo, h0, h1, dx;
    asm(VEK_SPARE_ROW("%[a0]", VEK_SPARE_PASS6, w0, w6, w1, w2, w3, w4, w5, w6)
        VEK_SPARE_ROW("%[a1]", VEK_SPARE_PASS6, w1, w0, w2, w3, w4, w5, w6, w0)
        VEK_SPARE_ROW("%[a2]", VEK_SPARE_PASS6, w2, w1, w3, w4, w5, w6, w0, w1)
        VEK_SPARE_ROW("%[a3]", VEK_SPARE_PASS6, w3, w2, w4, w5, w6, w0, w1, w2)
        VEK_SPARE_ROW("%[a4]", VEK_SPARE_PASS6, w4, w3, w5, w6, w0, w1, w2, w3)
        VEK_SPARE_ROW("%[a5]", VEK_SPARE_PASS6, w5, w4, w6, w0, w1, w2, w3, w4)
        : [w0] "+&r"(w0), [w1] "+&r"(w1), [w2] "+&r"(w2), [w3] "+&r"(w3), [w4] "+&r"(w4),
          [w5] "+&r"(w5), [w6] "+&r"(w6), [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1),
          "=&d"(dx)
        : [a0] "m"(ac[0]), [a1] "m"(ac[1]), [a2] "m"(ac[2]), [a3] "m"(ac[3]),
          [a4] "m"(ac[4]), [a5] "m"(ac[5]), [b] "r"(b), [p] "r"(p), [m] "m"(m)
        : "cc", "memory");
    // After row 5, t_j is in w[(6 + j) mod 7].
    r[0] = w6;
    r[1] = w0;
    r[2] = w1;
    r[3] = w2;
    r[4] = w3;
    r[5] = w4;
}
#endif
#endif

// The product with the kernel chosen at compile time: ADX true needs a CPU
// for which cpu_has_adx() holds.
template <int N, bool ADX>
[[gnu::always_inline]] inline void mul_lazy(limb *r, const limb *a, const limb *b, const limb *p,
                                            limb m) {
#if VEK_SPARE_ADX
    if constexpr (ADX) {
        mul_lazy_adx<N>(r, a, b, p, m);
        return;
    }
#endif
    mul_lazy_portable<N>(r, a, b, p, m);
}

// a, b < p (or any a, b with a * b < p * R): r = a * b / R mod p, r < p.
template <int N, bool ADX>
[[gnu::always_inline]] inline void mul(limb *r, const limb *a, const limb *b, const limb *p,
                                       limb m) {
    limb t[N];
    mul_lazy<N, ADX>(t, a, b, p, m);
    subtract_p_once<N>(r, t, p);
}

}  // namespace mont_spare
}  // namespace vek
