// Montgomery products of 3 to 6 limbs whose window stays in registers, for
// CPUs with mulx, adcx and adox (BMI2 and ADX), always inlined: the prime
// field's mul slot and code that chains products on limbs directly (the
// Jacobian formulas) share them. Internal to the library.
//
// Available (VEK_MONT_REG 1) on x86-64 with GCC or Clang when optimising,
// or with GCC; Clang without optimisation finds no registers for them.
#pragma once

#include <gmp.h>

#include <cstring>

#include "limb_ops.h"
#include "mont_spare.h"

#define VEK_MONT_REG VEK_LIMB_REG_ASM

#if VEK_MONT_REG
namespace vek {
namespace mont_reg {

// For 3 to 5 limbs the whole window fits in registers, and the N rows
// run in one block with no store or load of the window: row i keeps t[k]
// in slot w[(i + k) mod (N + 2)], so the slot of t[0], which the shift
// frees, takes the carries of the next row. u goes through memory, and so
// does a at five limbs, copied to the stack: a build that keeps a frame
// pointer has no register to spare for them.
#define MONT_REG_STEP_B(j, tj, hc, hp)             \
    "mulx 8*" #j "(%[b]), %[lo], %[" #hc "]\n\t"   \
    "adox %[lo], %[" #tj "]\n\t"                   \
    "adcx %[" #hp "], %[" #tj "]\n\t"
#define MONT_REG_STEP_P(j, tj, hc, hp)             \
    "mulx 8*" #j "(%[p]), %[lo], %[" #hc "]\n\t"   \
    "adox %[lo], %[" #tj "]\n\t"                   \
    "adcx %[" #hp "], %[" #tj "]\n\t"
#define MONT_REG_STEPS_2(S, t1) S(1, t1, h1, h0)
#define MONT_REG_STEPS_3(S, t1, t2) MONT_REG_STEPS_2(S, t1) S(2, t2, h0, h1)
#define MONT_REG_STEPS_4(S, t1, t2, t3) MONT_REG_STEPS_3(S, t1, t2) S(3, t3, h1, h0)
#define MONT_REG_STEPS_5(S, t1, t2, t3, t4) MONT_REG_STEPS_4(S, t1, t2, t3) S(4, t4, h0, h1)

// a_i as an operand: a points to a, or a_i is an operand of its own.
#define MONT_REG_A_PTR(i) "8*" #i "(%[a])"
#define MONT_REG_A_MEM(i) "%[a" #i "]"

// Row i on the window t0, the middle slots, tN and top (t[N+1]), with a_i
// at AT(i); hl is the high limb of step N-1. After the second pass t0 is 0,
// the zero source for the carries into tN and top.
#define MONT_REG_ROW(AT, i, STEPS, hl, t0, tN, top, ...)              \
    "movq " AT(i) ", %%rdx\n\t"                                        \
    "movq %%rdx, %[h1]\n\t" /* u = t0 * m' + a_i * (b0 * m') */        \
    "imulq %[b0m], %[h1]\n\t"                                         \
    "movq %[" #t0 "], %[lo]\n\t"                                      \
    "imulq %[m], %[lo]\n\t"                                           \
    "addq %[lo], %[h1]\n\t"                                           \
    "movq %[h1], %[us]\n\t"                                           \
    "mulx (%[b]), %[lo], %[h0]\n\t"                                   \
    "xorl %k[" #top "], %k[" #top "]\n\t" /* CF = OF = 0 */           \
    "adox %[lo], %[" #t0 "]\n\t"                                      \
    STEPS(MONT_REG_STEP_B, __VA_ARGS__)                               \
    "adox %[" #top "], %[" #tN "]\n\t"                                \
    "adcx %[" #hl "], %[" #tN "]\n\t"                                 \
    "movl $0, %k[lo]\n\t"                                             \
    "adox %[lo], %[" #top "]\n\t"                                     \
    "adcx %[lo], %[" #top "]\n\t"                                     \
    "movq %[us], %%rdx\n\t"                                           \
    "xorl %k[lo], %k[lo]\n\t"                                         \
    "mulx (%[p]), %[lo], %[h0]\n\t"                                   \
    "adox %[lo], %[" #t0 "]\n\t"                                      \
    STEPS(MONT_REG_STEP_P, __VA_ARGS__)                               \
    "adox %[" #t0 "], %[" #tN "]\n\t"                                 \
    "adcx %[" #hl "], %[" #tN "]\n\t"                                 \
    "adox %[" #t0 "], %[" #top "]\n\t"                                \
    "adcx %[" #t0 "], %[" #top "]\n\t"

// r = a * b * R^-1 mod p for a, b below p, fully reduced; always inlined,
// so that the caller makes no call.
template <int N>
[[gnu::always_inline]] inline void product(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b,
                                           const mp_limb_t *prime, mp_limb_t neg_p_inv);

template <>
[[gnu::always_inline]] inline void product<3>(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b,
                                              const mp_limb_t *prime, mp_limb_t neg_p_inv) {
    mp_limb_t w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0;
    const mp_limb_t m = neg_p_inv;
    const mp_limb_t b0m = b[0] * m;
    mp_limb_t lo, h0, h1, us, dx;
    asm(MONT_REG_ROW(MONT_REG_A_PTR, 0, MONT_REG_STEPS_3, h0, w0, w3, w4, w1, w2)
        MONT_REG_ROW(MONT_REG_A_PTR, 1, MONT_REG_STEPS_3, h0, w1, w4, w0, w2, w3)
        MONT_REG_ROW(MONT_REG_A_PTR, 2, MONT_REG_STEPS_3, h0, w2, w0, w1, w3, w4)
        : [w0] "+&r"(w0), [w1] "+&r"(w1), [w2] "+&r"(w2), [w3] "+&r"(w3), [w4] "+&r"(w4),
          [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1), "=&d"(dx), [us] "=m"(us)
        : [a] "r"(a), [b] "r"(b), [p] "r"(prime), [m] "m"(m), [b0m] "m"(b0m)
        : "cc", "memory");
    const mp_limb_t t[3] = {w3, w4, w0};
    limb_ops::subtract_p_once<3>(r, t, prime, w1);
}

template <>
[[gnu::always_inline]] inline void product<4>(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b,
                                              const mp_limb_t *prime, mp_limb_t neg_p_inv) {
    mp_limb_t w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0;
    const mp_limb_t m = neg_p_inv;
    const mp_limb_t b0m = b[0] * m;
    mp_limb_t lo, h0, h1, us, dx;
    asm(MONT_REG_ROW(MONT_REG_A_PTR, 0, MONT_REG_STEPS_4, h1, w0, w4, w5, w1, w2, w3)
        MONT_REG_ROW(MONT_REG_A_PTR, 1, MONT_REG_STEPS_4, h1, w1, w5, w0, w2, w3, w4)
        MONT_REG_ROW(MONT_REG_A_PTR, 2, MONT_REG_STEPS_4, h1, w2, w0, w1, w3, w4, w5)
        MONT_REG_ROW(MONT_REG_A_PTR, 3, MONT_REG_STEPS_4, h1, w3, w1, w2, w4, w5, w0)
        : [w0] "+&r"(w0), [w1] "+&r"(w1), [w2] "+&r"(w2), [w3] "+&r"(w3), [w4] "+&r"(w4),
          [w5] "+&r"(w5),
          [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1), "=&d"(dx), [us] "=m"(us)
        : [a] "r"(a), [b] "r"(b), [p] "r"(prime), [m] "m"(m), [b0m] "m"(b0m)
        : "cc", "memory");
    const mp_limb_t t[4] = {w4, w5, w0, w1};
    limb_ops::subtract_p_once<4>(r, t, prime, w2);
}

template <>
[[gnu::always_inline]] inline void product<5>(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b,
                                              const mp_limb_t *prime, mp_limb_t neg_p_inv) {
    mp_limb_t ac[5];
    std::memcpy(ac, a, sizeof ac);
    mp_limb_t w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0, w6 = 0;
    const mp_limb_t m = neg_p_inv;
    const mp_limb_t b0m = b[0] * m;
    mp_limb_t lo, h0, h1, us, dx;
    asm(MONT_REG_ROW(MONT_REG_A_MEM, 0, MONT_REG_STEPS_5, h0, w0, w5, w6, w1, w2, w3, w4)
        MONT_REG_ROW(MONT_REG_A_MEM, 1, MONT_REG_STEPS_5, h0, w1, w6, w0, w2, w3, w4, w5)
        MONT_REG_ROW(MONT_REG_A_MEM, 2, MONT_REG_STEPS_5, h0, w2, w0, w1, w3, w4, w5, w6)
        MONT_REG_ROW(MONT_REG_A_MEM, 3, MONT_REG_STEPS_5, h0, w3, w1, w2, w4, w5, w6, w0)
        MONT_REG_ROW(MONT_REG_A_MEM, 4, MONT_REG_STEPS_5, h0, w4, w2, w3, w5, w6, w0, w1)
        : [w0] "+&r"(w0), [w1] "+&r"(w1), [w2] "+&r"(w2), [w3] "+&r"(w3), [w4] "+&r"(w4),
          [w5] "+&r"(w5), [w6] "+&r"(w6),
          [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1), "=&d"(dx), [us] "=m"(us)
        : [a0] "m"(ac[0]), [a1] "m"(ac[1]), [a2] "m"(ac[2]), [a3] "m"(ac[3]),
          [a4] "m"(ac[4]), [b] "r"(b), [p] "r"(prime), [m] "m"(m), [b0m] "m"(b0m)
        : "cc", "memory");
    const mp_limb_t t[5] = {w5, w6, w0, w1, w2};
    limb_ops::subtract_p_once<5>(r, t, prime, w3);
}

#if defined(__OPTIMIZE__)
// The six-limb spare-bit rows reading a in place: with no frame pointer the
// fourteen registers are there, and a chained product saves the copy of a
// through the stack, which lies on its critical path.
[[gnu::always_inline]] inline void mont_spare6_in_place(mp_limb_t *t, const mp_limb_t *a,
                                                        const mp_limb_t *b, const mp_limb_t *p,
                                                        mp_limb_t m) {
    mp_limb_t w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0, w6 = 0, lo, h0, h1, dx;
    asm(VEK_ROWS6(VEK_LAZY_ROW6)
        : VEK_WINDOW6
        : [a] "r"(a), [b] "r"(b), [p] "r"(p), [m] "m"(m)
        : "cc", "memory");
    VEK_STORE6(t);
}
#endif

}  // namespace mont_reg
}  // namespace vek
#endif
