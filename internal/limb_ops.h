// The limb primitives every fixed-size limb layer builds on, written once:
// carry and borrow chains, masks and the choice by mask, the value barrier,
// the three-limb multiply-accumulate, the wide product, the conditional
// subtraction of p, and the test for the CPU's mulx/adcx/adox. Each has a
// portable form; on x86-64 with GCC or Clang the chains use the carry
// intrinsics and the hot pieces a few instructions of assembly. Nothing here
// branches on or indexes by a limb's value. Internal to the library.
//
// Numbers are N little-endian 64-bit limbs. r may alias any operand.
#pragma once

#include <cstdint>
#include <cstdlib>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <x86intrin.h>
#define VEK_LIMB_X86 1
#else
#define VEK_LIMB_X86 0
#endif

// Whether the assembly that keeps a value in named registers builds here:
// x86-64 with GCC, or with Clang when optimising (unoptimised Clang finds no
// registers for the wider kernels that use it).
#if VEK_LIMB_X86 && !(defined(__clang__) && !defined(__OPTIMIZE__))
#define VEK_LIMB_REG_ASM 1
#else
#define VEK_LIMB_REG_ASM 0
#endif

namespace vek {
namespace limb_ops {

using limb = std::uint64_t;
using wide = unsigned __int128;

static_assert(sizeof(limb) == 8, "64-bit limbs");

// ---- The CPU ----

// Whether this CPU runs mulx (BMI2), adcx and adox (ADX): leaf 7 of cpuid,
// EBX bits 8 and 19, asked directly (some compilers' CPU builtins do not
// know ADX) and once per process.
inline bool cpu_has_adx() {
#if VEK_LIMB_X86
    static const bool has = [] {
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & (1u << 8)) != 0 &&
            (ebx & (1u << 19)) != 0)
            return true;
        // valgrind runs mulx, adcx and adox but hides them from cpuid: the
        // constant-time check sets this to check the kernels such CPUs run.
        const char *v = std::getenv("VEK_VALGRIND_ADX");
        return v != nullptr && v[0] == '1' && v[1] == '\0';
    }();
    return has;
#else
    return false;
#endif
}

// ---- The value barrier ----

// The compiler must assume v changed here. Without it, it folds a choice by
// mask back into a branch, a public index and a secret into one induction
// variable, or moves a choice into vector registers, whose pairs of limbs
// reloaded from single stores cannot be forwarded and stall.
[[gnu::always_inline]] inline void opaque(limb &v) {
#if defined(__GNUC__)
    asm("" : "+r"(v));
#else
    (void)v;
#endif
}

[[gnu::always_inline]] inline limb value_barrier(limb v) {
    opaque(v);
    return v;
}

// ---- Masks ----

// All ones when v is nonzero, else 0.
[[gnu::always_inline]] inline limb mask_nonzero(limb v) { return 0 - ((v | (0 - v)) >> 63); }

// All ones when a == b, else 0.
[[gnu::always_inline]] inline limb mask_eq(limb a, limb b) { return ~mask_nonzero(a ^ b); }

// mask ? b : a, for mask all ones or 0.
[[gnu::always_inline]] inline limb select(limb a, limb b, limb mask) {
    return a ^ ((a ^ b) & mask);
}

// r = mask ? b : a limb by limb, each limb through the barrier.
template <int N>
[[gnu::always_inline]] inline void select_n(limb *r, const limb *a, const limb *b, limb mask) {
    for (int j = 0; j < N; j++) r[j] = value_barrier(select(a[j], b[j], mask));
}

// ---- Carry chains ----

// r = a + b + c, c in {0, 1}; returns the carry out.
[[gnu::always_inline]] inline limb add_carry(limb &r, limb a, limb b, limb c) {
#if VEK_LIMB_X86
    unsigned long long out;
    const unsigned char carry = _addcarry_u64(static_cast<unsigned char>(c), a, b, &out);
    r = out;
    return carry;
#else
    const wide t = wide(a) + b + c;
    r = limb(t);
    return limb(t >> 64);
#endif
}

// r = a - b - c, c in {0, 1}; returns the borrow out.
[[gnu::always_inline]] inline limb sub_borrow(limb &r, limb a, limb b, limb c) {
#if VEK_LIMB_X86
    unsigned long long out;
    const unsigned char borrow = _subborrow_u64(static_cast<unsigned char>(c), a, b, &out);
    r = out;
    return borrow;
#else
    const wide d = wide(a) - b - c;
    r = limb(d);
    return limb(d >> 64) & 1;
#endif
}

// r = a + b over N limbs; returns the carry out.
template <int N>
[[gnu::always_inline]] inline limb add_n(limb *r, const limb *a, const limb *b) {
    limb c = 0;
    for (int j = 0; j < N; j++) c = add_carry(r[j], a[j], b[j], c);
    return c;
}

// r = a - b over N limbs; returns the borrow out.
template <int N>
[[gnu::always_inline]] inline limb sub_n(limb *r, const limb *a, const limb *b) {
    limb c = 0;
    for (int j = 0; j < N; j++) c = sub_borrow(r[j], a[j], b[j], c);
    return c;
}

// ---- Products ----

// (c2:c1:c0) += x * y. A column accumulator of three limbs never overflows
// while it sums fewer than 2^64 double-limb products.
[[gnu::always_inline]] inline void mul_acc(limb &c0, limb &c1, limb &c2, limb x, limb y) {
#if VEK_LIMB_X86
    // The carries stay in the flags; 128-bit arithmetic in C++ moves each
    // one through a register, which makes the column products half again
    // slower.
    limb hi;
    asm("mulq %[y]\n\t"
        "addq %%rax, %[c0]\n\t"
        "adcq %%rdx, %[c1]\n\t"
        "adcq $0, %[c2]"
        : [c0] "+r"(c0), [c1] "+r"(c1), [c2] "+r"(c2), "+a"(x), "=&d"(hi)
        : [y] "rm"(y)
        : "cc");
#else
    const wide z = wide(x) * y;
    wide s = wide(c0) + limb(z);
    c0 = limb(s);
    s = wide(c1) + limb(z >> 64) + limb(s >> 64);
    c1 = limb(s);
    c2 += limb(s >> 64);
#endif
}

// t = a * b, 2N limbs, row by row of exact 128-bit products: at most
// (2^64 - 1)^2 + 2 (2^64 - 1) = 2^128 - 1 per step, so no overflow. t may
// alias neither operand.
template <int N>
[[gnu::always_inline]] inline void mul_wide_n(limb *t, const limb *a, const limb *b) {
    limb carry = 0;
    for (int j = 0; j < N; j++) {
        const wide acc = wide(a[0]) * b[j] + carry;
        t[j] = limb(acc);
        carry = limb(acc >> 64);
    }
    t[N] = carry;
    for (int i = 1; i < N; i++) {
        carry = 0;
        for (int j = 0; j < N; j++) {
            const wide acc = wide(a[i]) * b[j] + t[i + j] + carry;
            t[i + j] = limb(acc);
            carry = limb(acc >> 64);
        }
        t[i + N] = carry;
    }
}

// ---- Conditional subtraction of p ----

// r = t - p if t >= p, else t, where t is the N limbs at t plus the carry
// limb top (0 or 1) and below 2p. t - p is negative exactly when top -
// borrow is; the choice is a mask through the barrier.
template <int N>
[[gnu::always_inline]] inline void subtract_p_once_masked(limb *r, const limb *t, const limb *p,
                                                          limb top = 0) {
    limb s[N];
    const limb borrow = sub_n<N>(s, t, p);
    limb out;
    const limb keep = 0 - sub_borrow(out, top, 0, borrow);  // all ones when t < p
    select_n<N>(r, s, t, keep);
}

#if VEK_LIMB_X86
// The same on registers: one sbb chain, then one cmov and one store per
// limb, for 3 to 6 limbs. Where t is what a register product just left, a
// choice by masks in C would be taken apart by the vectoriser.
#define VEK_SUB_FIRST(j) "movq %[t" #j "], %[s" #j "]\n\tsubq 8*" #j "(%[p]), %[s" #j "]\n\t"
#define VEK_SUB_NEXT(j) "movq %[t" #j "], %[s" #j "]\n\tsbbq 8*" #j "(%[p]), %[s" #j "]\n\t"
#define VEK_SUB_KEEP(j) "cmovcq %[t" #j "], %[s" #j "]\n\tmovq %[s" #j "], %[r" #j "]\n\t"
// top - borrow borrows exactly when t < p.
#define VEK_SUB_TOP "sbbq $0, %[top]\n\t"
#define VEK_SUB_OUT(j) [s##j] "=&r"(s[j]), [r##j] "=m"(r[j])
#define VEK_SUB_IN(j) [t##j] "rm"(t[j])
// p is read through its register: the "m" operand tells the compiler which
// limbs, so that it keeps the stores to them before the asm. Unoptimised
// builds spend a register on each operand's address and find none for it;
// they take the "memory" clobber instead.
#if defined(__OPTIMIZE__)
#define VEK_SUB_P [p] "r"(p), [pm] "m"(*reinterpret_cast<const limb(*)[N]>(p))
#define VEK_SUB_CLOBBERS "cc"
#else
#define VEK_SUB_P [p] "r"(p)
#define VEK_SUB_CLOBBERS "cc", "memory"
#endif

template <int N>
[[gnu::always_inline]] inline void subtract_p_once_cmov(limb *r, const limb *t, const limb *p,
                                                        limb top) {
    limb s[N];
    if constexpr (N == 3) {
        asm(VEK_SUB_FIRST(0) VEK_SUB_NEXT(1) VEK_SUB_NEXT(2) VEK_SUB_TOP
            VEK_SUB_KEEP(0) VEK_SUB_KEEP(1) VEK_SUB_KEEP(2)
            : VEK_SUB_OUT(0), VEK_SUB_OUT(1), VEK_SUB_OUT(2), [top] "+r"(top)
            : VEK_SUB_IN(0), VEK_SUB_IN(1), VEK_SUB_IN(2), VEK_SUB_P
            : VEK_SUB_CLOBBERS);
    } else if constexpr (N == 4) {
        asm(VEK_SUB_FIRST(0) VEK_SUB_NEXT(1) VEK_SUB_NEXT(2) VEK_SUB_NEXT(3) VEK_SUB_TOP
            VEK_SUB_KEEP(0) VEK_SUB_KEEP(1) VEK_SUB_KEEP(2) VEK_SUB_KEEP(3)
            : VEK_SUB_OUT(0), VEK_SUB_OUT(1), VEK_SUB_OUT(2), VEK_SUB_OUT(3), [top] "+r"(top)
            : VEK_SUB_IN(0), VEK_SUB_IN(1), VEK_SUB_IN(2), VEK_SUB_IN(3), VEK_SUB_P
            : VEK_SUB_CLOBBERS);
    } else if constexpr (N == 5) {
        asm(VEK_SUB_FIRST(0) VEK_SUB_NEXT(1) VEK_SUB_NEXT(2) VEK_SUB_NEXT(3) VEK_SUB_NEXT(4)
            VEK_SUB_TOP
            VEK_SUB_KEEP(0) VEK_SUB_KEEP(1) VEK_SUB_KEEP(2) VEK_SUB_KEEP(3) VEK_SUB_KEEP(4)
            : VEK_SUB_OUT(0), VEK_SUB_OUT(1), VEK_SUB_OUT(2), VEK_SUB_OUT(3), VEK_SUB_OUT(4),
              [top] "+r"(top)
            : VEK_SUB_IN(0), VEK_SUB_IN(1), VEK_SUB_IN(2), VEK_SUB_IN(3), VEK_SUB_IN(4),
              VEK_SUB_P
            : VEK_SUB_CLOBBERS);
    } else {
        static_assert(N == 6, "the register form takes 3 to 6 limbs");
        asm(VEK_SUB_FIRST(0) VEK_SUB_NEXT(1) VEK_SUB_NEXT(2) VEK_SUB_NEXT(3) VEK_SUB_NEXT(4)
            VEK_SUB_NEXT(5) VEK_SUB_TOP
            VEK_SUB_KEEP(0) VEK_SUB_KEEP(1) VEK_SUB_KEEP(2) VEK_SUB_KEEP(3) VEK_SUB_KEEP(4)
            VEK_SUB_KEEP(5)
            : VEK_SUB_OUT(0), VEK_SUB_OUT(1), VEK_SUB_OUT(2), VEK_SUB_OUT(3), VEK_SUB_OUT(4),
              VEK_SUB_OUT(5), [top] "+r"(top)
            : VEK_SUB_IN(0), VEK_SUB_IN(1), VEK_SUB_IN(2), VEK_SUB_IN(3), VEK_SUB_IN(4),
              VEK_SUB_IN(5), VEK_SUB_P
            : VEK_SUB_CLOBBERS);
    }
}
#undef VEK_SUB_FIRST
#undef VEK_SUB_NEXT
#undef VEK_SUB_KEEP
#undef VEK_SUB_TOP
#undef VEK_SUB_OUT
#undef VEK_SUB_IN
#undef VEK_SUB_P
#undef VEK_SUB_CLOBBERS
#define VEK_LIMB_SUB_CMOV 1
#else
#define VEK_LIMB_SUB_CMOV 0
#endif

// The conditional subtraction: the register form for 3 to 6 limbs on
// x86-64, the masked one otherwise. Both give the same limbs.
template <int N>
[[gnu::always_inline]] inline void subtract_p_once(limb *r, const limb *t, const limb *p,
                                                   limb top = 0) {
#if VEK_LIMB_SUB_CMOV
    if constexpr (N >= 3 && N <= 6) {
        subtract_p_once_cmov<N>(r, t, p, top);
        return;
    }
#endif
    subtract_p_once_masked<N>(r, t, p, top);
}

// ---- The Montgomery product in C ----

// Limbs of the largest run-time count.
constexpr int max_row_limbs = 128;

// r = a b R^-1 mod p row by row in C, for any odd p of n limbs (N = 0: n
// known at run time only) and inputs below p: the window stays below 2p,
// and one subtraction gives the fully reduced product. (mont_spare.h keeps
// its own rows without the carry limb: built on these, the final
// exponentiation of BLS12-381 was inlined otherwise and ran 11% slower.)
// GCC, inlining this into the divsteps inverse, cannot see that the first
// loop writes every word of t that is read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <int N>
inline void mont_rows(limb *r, const limb *a, const limb *b, const limb *p, limb m, int n) {
    if constexpr (N > 0) n = N;
    limb t[(N ? N : max_row_limbs) + 2];
    for (int j = 0; j < n + 2; j++) t[j] = 0;
    for (int i = 0; i < n; i++) {
        limb c = 0;
        for (int j = 0; j < n; j++) {
            wide s = wide(a[j]) * b[i] + t[j] + c;
            t[j] = limb(s);
            c = limb(s >> 64);
        }
        wide s = wide(t[n]) + c;
        t[n] = limb(s);
        t[n + 1] = limb(s >> 64);
        const limb u = t[0] * m;
        s = wide(u) * p[0] + t[0];
        c = limb(s >> 64);
        for (int j = 1; j < n; j++) {
            s = wide(u) * p[j] + t[j] + c;
            t[j - 1] = limb(s);
            c = limb(s >> 64);
        }
        s = wide(t[n]) + c;
        t[n - 1] = limb(s);
        t[n] = t[n + 1] + limb(s >> 64);
    }
    if constexpr (N > 0) {
        // Masks, not the register form: inlined beside the rows, that one
        // finds no registers for six limbs.
        subtract_p_once_masked<N>(r, t, p, t[N]);
    } else {
        limb d[max_row_limbs];
        limb borrow = 0;
        for (int j = 0; j < n; j++) borrow = sub_borrow(d[j], t[j], p[j], borrow);
        const limb keep_t = 0 - (borrow & ~t[n] & 1);
        for (int j = 0; j < n; j++) r[j] = value_barrier(select(d[j], t[j], keep_t));
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace limb_ops
}  // namespace vek
