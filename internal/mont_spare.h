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
// 8p <= R (BLS12-381) one input may even be below 4p (a, with b below 2p).
// mul_lazy returns t as it is; mul subtracts p once, so that inputs below p
// give the fully reduced product, the same limbs as any other Montgomery
// product. Every function here is meant for p < R/4, the primes the tests
// hold them to.
//
// mul_wide and redc split the product for lazy reduction: mul_wide gives the
// 2N-limb a * b, redc maps a 2N-limb T < (R - p) R to (T + U p)/R,
// U = -T p^-1 mod R, which is below T/R + p (so below 2p for T < pR).
// Sums and differences of wide products can thus be reduced once.
//
// The kernels named _adx need a CPU with BMI2 and ADX (cpu_has_adx); mul,
// mul_lazy, mul_wide and redc take the choice as a template argument, so that
// a caller decides once (by cpuid) and inlines the kernel.
//
// r may be a or b in every function here (not T in redc).
#pragma once

#include <cstdint>
#include <cstring>

#include "limb_ops.h"

#define VEK_SPARE_ADX VEK_LIMB_X86

namespace vek {
namespace mont_spare {

using limb_ops::limb;
using limb_ops::wide;
using limb_ops::cpu_has_adx;
using limb_ops::subtract_p_once;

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

// Every kernel here runs its rows on a window of N + 1 slots w0..wN, row i
// holding t_j in w[(i + j) mod (N + 1)]: ROW(i, T0, TN, T1, ..., TN) is row
// i, and the tables below give the rows, the window's operands and where
// t_j is after the last row, once for each size.
#define VEK_ROWS4(ROW)                                              \
    ROW(0, w0, w4, w1, w2, w3, w4) ROW(1, w1, w0, w2, w3, w4, w0)   \
    ROW(2, w2, w1, w3, w4, w0, w1) ROW(3, w3, w2, w4, w0, w1, w2)
#define VEK_ROWS6(ROW)                                              \
    ROW(0, w0, w6, w1, w2, w3, w4, w5, w6)                          \
    ROW(1, w1, w0, w2, w3, w4, w5, w6, w0)                          \
    ROW(2, w2, w1, w3, w4, w5, w6, w0, w1)                          \
    ROW(3, w3, w2, w4, w5, w6, w0, w1, w2)                          \
    ROW(4, w4, w3, w5, w6, w0, w1, w2, w3)                          \
    ROW(5, w5, w4, w6, w0, w1, w2, w3, w4)
#define VEK_WINDOW4                                                           \
    [w0] "+&r"(w0), [w1] "+&r"(w1), [w2] "+&r"(w2), [w3] "+&r"(w3), [w4] "+&r"(w4), \
        [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1), "=&d"(dx)
#define VEK_WINDOW6                                                           \
    [w0] "+&r"(w0), [w1] "+&r"(w1), [w2] "+&r"(w2), [w3] "+&r"(w3), [w4] "+&r"(w4), \
        [w5] "+&r"(w5), [w6] "+&r"(w6), [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1), "=&d"(dx)
#define VEK_STORE4(t) ((t)[0] = w4, (t)[1] = w0, (t)[2] = w1, (t)[3] = w2)
#define VEK_STORE6(t) ((t)[0] = w6, (t)[1] = w0, (t)[2] = w1, (t)[3] = w2, (t)[4] = w3, (t)[5] = w4)

// The product's rows with a_i read where a points, or from the frame.
#define VEK_LAZY_ROW4(i, T0, TN, ...) VEK_SPARE_ROW("8*" #i "(%[a])", VEK_SPARE_PASS4, T0, TN, __VA_ARGS__)
#define VEK_LAZY_ROW6(i, T0, TN, ...) VEK_SPARE_ROW("8*" #i "(%[a])", VEK_SPARE_PASS6, T0, TN, __VA_ARGS__)
#define VEK_LAZY_ROW6_FRAME(i, T0, TN, ...) VEK_SPARE_ROW("%[a" #i "]", VEK_SPARE_PASS6, T0, TN, __VA_ARGS__)

template <int N>
inline void mul_lazy_adx(limb *r, const limb *a, const limb *b, const limb *p, limb m);

// Four limbs: five slots w0..w4; row i has t_j in w[(i + j) mod 5].
template <>
[[gnu::always_inline]] inline void mul_lazy_adx<4>(limb *r, const limb *a, const limb *b,
                                                   const limb *p, limb m) {
    limb w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0, lo, h0, h1, dx;
    asm(VEK_ROWS4(VEK_LAZY_ROW4)
        : VEK_WINDOW4
        : [a] "r"(a), [b] "r"(b), [p] "r"(p), [m] "m"(m)
        : "cc", "memory");
    VEK_STORE4(r);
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
    asm(VEK_ROWS6(VEK_LAZY_ROW6_FRAME)
        : VEK_WINDOW6
        : [a0] "m"(ac[0]), [a1] "m"(ac[1]), [a2] "m"(ac[2]), [a3] "m"(ac[3]),
          [a4] "m"(ac[4]), [a5] "m"(ac[5]), [b] "r"(b), [p] "r"(p), [m] "m"(m)
        : "cc", "memory");
    VEK_STORE6(r);
}
#endif
#endif

// t = a * b, 2N limbs, any a, b < R.
template <int N>
inline void mul_wide_portable(limb *t, const limb *a, const limb *b) {
    limb w[2 * N];
    limb_ops::mul_wide_n<N>(w, a, b);
    std::memcpy(t, w, sizeof w);
}

// r = (T + U p)/R for T < (R - p) R, p < R/4.
template <int N>
inline void redc_portable(limb *r, const limb *T, const limb *p, limb m) {
    limb w[2 * N];
    std::memcpy(w, T, sizeof w);
    limb carry = 0;  // into w[i + N], from the previous row
    for (int i = 0; i < N; i++) {
        const limb u = w[i] * m;
        limb c = 0;
        for (int j = 0; j < N; j++) {
            wide s = wide(u) * p[j] + w[i + j] + c;
            w[i + j] = limb(s);
            c = limb(s >> 64);
        }
        // c + carry is below 2^63: the row adds less than 2^64 p < R 2^62.
        wide s = wide(w[i + N]) + c + carry;
        w[i + N] = limb(s);
        carry = limb(s >> 64);
    }
    std::memcpy(r, w + N, sizeof(limb) * N);
}

#if VEK_SPARE_ADX && !(defined(__clang__) && !defined(__OPTIMIZE__))
// Row i of the plain product: the window T0..T{N-1} plus the zero slot TN
// take a_i * b; T0 is final and goes to memory, then becomes the next zero
// slot.
#define VEK_WIDE_ROW(AI, PASS, OUT, T0, TN, ...)                    \
    "movq " AI ", %%rdx\n\t"                                        \
    "xorl %k[lo], %k[lo]\n\t"                                       \
    PASS(VEK_SPARE_B, "b", T0, __VA_ARGS__)                         \
    "adcx %[h1], %[" #TN "]\n\t"                                    \
    "movl $0, %k[lo]\n\t"                                           \
    "adox %[lo], %[" #TN "]\n\t"                                    \
    "movq %[" #T0 "], " OUT "\n\t"                                  \
    "movl $0, %k[" #T0 "]\n\t"

// Row i of the reduction: u * p clears T0; the carry limb of the row, plus
// the carry bit in TN from the row before, plus T[i + N] from memory, makes
// the new top of the window, whose carry bit goes to the slot of T0.
#define VEK_REDC_ROW(TI, PASS, T0, TN, ...)                          \
    "movq %[" #T0 "], %%rdx\n\t"                                    \
    "imulq %[m], %%rdx\n\t"                                         \
    "xorl %k[lo], %k[lo]\n\t"                                       \
    PASS(VEK_SPARE_P, "p", T0, __VA_ARGS__)                         \
    "adcx %[h1], %[" #TN "]\n\t"                                    \
    "adox %[" #T0 "], %[" #TN "]\n\t"                               \
    "addq " TI ", %[" #TN "]\n\t"                                   \
    "adcq %[" #T0 "], %[" #T0 "]\n\t"

// The rows of the split kernels with a, the low half of t and the high
// half of T where each size keeps them.
#define VEK_WIDE_ROW4(i, T0, TN, ...) \
    VEK_WIDE_ROW("8*" #i "(%[a])", VEK_SPARE_PASS4, "8*" #i "+%[o]", T0, TN, __VA_ARGS__)
#define VEK_WIDE_ROW6(i, T0, TN, ...) \
    VEK_WIDE_ROW("8*" #i "+%[a]", VEK_SPARE_PASS6, "8*" #i "+%[o]", T0, TN, __VA_ARGS__)
#define VEK_REDC_ROW4(i, T0, TN, ...) \
    VEK_REDC_ROW("32+8*" #i "(%[T])", VEK_SPARE_PASS4, T0, TN, __VA_ARGS__)
#define VEK_REDC_ROW6(i, T0, TN, ...) \
    VEK_REDC_ROW("8*" #i "+%[th]", VEK_SPARE_PASS6, T0, TN, __VA_ARGS__)

// The plain product's rows of K limbs, a at AIN: the low half goes to the
// frame (t may alias a or b), the high half from the window.
#define VEK_WIDE_KERNEL(K, AIN)                                     \
    asm(VEK_ROWS##K(VEK_WIDE_ROW##K)                                \
        : VEK_WINDOW##K, [o] "=m"(o)                                \
        : AIN, [b] "r"(b)                                           \
        : "cc", "memory");                                          \
    std::memcpy(t, o, sizeof o);                                    \
    VEK_STORE##K(t + K)

template <int N>
inline void mul_wide_adx(limb *t, const limb *a, const limb *b);
template <int N>
inline void redc_adx(limb *r, const limb *T, const limb *p, limb m);

template <>
[[gnu::always_inline]] inline void mul_wide_adx<4>(limb *t, const limb *a, const limb *b) {
    limb w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0, lo, h0, h1, dx;
    limb o[4];
    VEK_WIDE_KERNEL(4, [a] "r"(a));
}

template <>
[[gnu::always_inline]] inline void mul_wide_adx<6>(limb *t, const limb *a, const limb *b) {
    // a and the low half of t in the frame, each one memory operand ("8+%[a]"
    // is its limb 1): thirty operands are all an asm may have.
    limb ac[6];
    std::memcpy(ac, a, sizeof ac);
    limb w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0, w6 = 0, lo, h0, h1, dx;
    limb o[6];
    VEK_WIDE_KERNEL(6, [a] "m"(ac));
}

template <>
[[gnu::always_inline]] inline void redc_adx<4>(limb *r, const limb *T, const limb *p, limb m) {
    limb w0 = T[0], w1 = T[1], w2 = T[2], w3 = T[3], w4 = 0, lo, h0, h1, dx;
    asm(VEK_ROWS4(VEK_REDC_ROW4)
        : VEK_WINDOW4
        : [T] "r"(T), [p] "r"(p), [m] "m"(m)
        : "cc", "memory");
    VEK_STORE4(r);
}

template <>
[[gnu::always_inline]] inline void redc_adx<6>(limb *r, const limb *T, const limb *p, limb m) {
    // The high half of T in the frame, one memory operand: unoptimised builds
    // would spend a register on the address of each limb.
    limb th[6];
    std::memcpy(th, T + 6, sizeof th);
    limb w0 = T[0], w1 = T[1], w2 = T[2], w3 = T[3], w4 = T[4], w5 = T[5], w6 = 0, lo, h0, h1,
         dx;
    asm(VEK_ROWS6(VEK_REDC_ROW6)
        : VEK_WINDOW6
        : [th] "m"(th), [p] "r"(p), [m] "m"(m)
        : "cc", "memory");
    VEK_STORE6(r);
}
#define VEK_SPARE_WIDE_ADX 1
#else
#define VEK_SPARE_WIDE_ADX 0
#endif

template <int N, bool ADX>
[[gnu::always_inline]] inline void mul_wide(limb *t, const limb *a, const limb *b) {
#if VEK_SPARE_WIDE_ADX
    if constexpr (ADX) {
        mul_wide_adx<N>(t, a, b);
        return;
    }
#endif
    mul_wide_portable<N>(t, a, b);
}

template <int N, bool ADX>
[[gnu::always_inline]] inline void redc(limb *r, const limb *T, const limb *p, limb m) {
#if VEK_SPARE_WIDE_ADX
    if constexpr (ADX) {
        redc_adx<N>(r, T, p, m);
        return;
    }
#endif
    redc_portable<N>(r, T, p, m);
}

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

// The six-limb product for a prime fixed at compile time: p is then a
// memory operand the assembler addresses from the instruction pointer, so
// the register it would take holds a instead, and a is not copied. Builds
// without optimisation may spend a register on p's address; they get the
// general product.
#if VEK_SPARE_ADX && defined(__OPTIMIZE__)
#define VEK_SPARE_PK(j, Tj, hc, hp)                  \
    "mulx 8*" #j "+%[p], %[lo], %[" #hc "]\n\t"     \
    "adcx %[" #hp "], %[" #Tj "]\n\t"                \
    "adox %[lo], %[" #Tj "]\n\t"
// The reduction pass of a row on the fixed p: u * p clears T0, the carry
// limb of the row goes to TN.
#define VEK_SPARE_REDK(T0, TN, T1, T2, T3, T4, T5)                  \
    "movq %[" #T0 "], %%rdx\n\t"                                    \
    "imulq %[m], %%rdx\n\t"                                         \
    "xorl %k[lo], %k[lo]\n\t"                                       \
    "mulx %[p], %[lo], %[h0]\n\t"                                   \
    "adox %[lo], %[" #T0 "]\n\t"                                    \
    VEK_SPARE_PK(1, T1, h1, h0) VEK_SPARE_PK(2, T2, h0, h1)         \
    VEK_SPARE_PK(3, T3, h1, h0) VEK_SPARE_PK(4, T4, h0, h1)         \
    VEK_SPARE_PK(5, T5, h1, h0)                                     \
    "adcx %[h1], %[" #TN "]\n\t"                                    \
    "adox %[" #T0 "], %[" #TN "]\n\t"
#define VEK_SPARE_ROWK(i, T0, TN, T1, T2, T3, T4, T5, T6)           \
    "movq 8*" #i "(%[a]), %%rdx\n\t"                                \
    "xorl %k[lo], %k[lo]\n\t"                                       \
    VEK_SPARE_PASS6(VEK_SPARE_B, "b", T0, T1, T2, T3, T4, T5, T6)   \
    "adcx %[h1], %[" #TN "]\n\t"                                    \
    "movl $0, %k[lo]\n\t"                                           \
    "adox %[lo], %[" #TN "]\n\t"                                    \
    VEK_SPARE_REDK(T0, TN, T1, T2, T3, T4, T5)

template <const limb (&P)[6], limb M>
[[gnu::always_inline]] inline void mul_lazy_adx_fixed6(limb *r, const limb *a, const limb *b) {
    limb w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0, w6 = 0, lo, h0, h1, dx;
    const limb m = M;
    asm(VEK_ROWS6(VEK_SPARE_ROWK)
        : VEK_WINDOW6
        : [a] "r"(a), [b] "r"(b), [p] "m"(P), [m] "m"(m)
        : "cc", "memory");
    VEK_STORE6(r);
}
#define VEK_SPARE_FIXED6 1
#else
#define VEK_SPARE_FIXED6 0
#endif

// The split product and reduction for a six-limb prime fixed at compile
// time, in optimised builds: a and T are read in place.
#if VEK_SPARE_FIXED6
#define VEK_WIDE_ROWK(i, T0, TN, ...)                               \
    "movq 8*" #i "(%[a]), %%rdx\n\t"                                \
    "xorl %k[lo], %k[lo]\n\t"                                       \
    VEK_SPARE_PASS6(VEK_SPARE_B, "b", T0, __VA_ARGS__)              \
    "adcx %[h1], %[" #TN "]\n\t"                                    \
    "movl $0, %k[lo]\n\t"                                           \
    "adox %[lo], %[" #TN "]\n\t"                                    \
    "movq %[" #T0 "], 8*" #i "+%[o]\n\t"                           \
    "movl $0, %k[" #T0 "]\n\t"

[[gnu::always_inline]] inline void mul_wide_adx_inplace6(limb *t, const limb *a, const limb *b) {
    limb w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0, w6 = 0, lo, h0, h1, dx;
    limb o[6];
    asm(VEK_ROWS6(VEK_WIDE_ROWK)
        : VEK_WINDOW6, [o] "=m"(o)
        : [a] "r"(a), [b] "r"(b)
        : "cc", "memory");
    std::memcpy(t, o, sizeof o);
    VEK_STORE6(t + 6);
}

#define VEK_REDC_ROWK(i, T0, TN, T1, T2, T3, T4, T5, T6)            \
    VEK_SPARE_REDK(T0, TN, T1, T2, T3, T4, T5)                      \
    "addq 8*" #i "+48(%[T]), %[" #TN "]\n\t"                        \
    "adcq %[" #T0 "], %[" #T0 "]\n\t"

template <const limb (&P)[6], limb M>
[[gnu::always_inline]] inline void redc_adx_fixed6(limb *r, const limb *T) {
    limb w0 = T[0], w1 = T[1], w2 = T[2], w3 = T[3], w4 = T[4], w5 = T[5], w6 = 0, lo, h0, h1,
         dx;
    const limb m = M;
    asm(VEK_ROWS6(VEK_REDC_ROWK)
        : VEK_WINDOW6
        : [T] "r"(T), [p] "m"(P), [m] "m"(m)
        : "cc", "memory");
    VEK_STORE6(r);
}
#endif

// mul_wide and redc for the prime P fixed at compile time: the same limbs.
template <int N, bool ADX>
[[gnu::always_inline]] inline void mul_wide_fixed(limb *t, const limb *a, const limb *b) {
#if VEK_SPARE_FIXED6
    if constexpr (ADX && N == 6) {
        mul_wide_adx_inplace6(t, a, b);
        return;
    }
#endif
    mul_wide<N, ADX>(t, a, b);
}

template <int N, bool ADX, const limb (&P)[N], limb M>
[[gnu::always_inline]] inline void redc_fixed(limb *r, const limb *T) {
#if VEK_SPARE_FIXED6
    if constexpr (ADX && N == 6) {
        redc_adx_fixed6<P, M>(r, T);
        return;
    }
#endif
    redc<N, ADX>(r, T, P, M);
}

// mul_lazy for the prime P fixed at compile time, m = M: the same limbs.
template <int N, bool ADX, const limb (&P)[N], limb M>
[[gnu::always_inline]] inline void mul_lazy_fixed(limb *r, const limb *a, const limb *b) {
#if VEK_SPARE_FIXED6
    if constexpr (ADX && N == 6) {
        mul_lazy_adx_fixed6<P, M>(r, a, b);
        return;
    }
#endif
    mul_lazy<N, ADX>(r, a, b, P, M);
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
