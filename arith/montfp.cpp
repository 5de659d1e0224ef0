// The prime field F_p in Montgomery form, for primes of two or more limbs.
//
// A nonzero element holds x * R mod p in n limbs, R = 2^(64n); a zero flag
// marks zero, whose limbs are never read. Products reduce as they go, so no
// operation on the limbs divides.
#include <alloca.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmp.h>

#include "../internal/fp_modulus.h"
#include "../internal/limb_ops.h"
#include "../internal/mont_reg.h"
#include "../internal/mont_spare.h"
#include "../internal/prime_field_slots.h"
#include "vek/extend_printf.h"
#include "vek/field.h"
#include "vek/fp.h"
#include "vek/random.h"
#include "../internal/montfp_internal.h"
#include "../internal/inline_elements.h"

namespace vek {
namespace {

// Scratch limbs in the caller's frame, sized at run time.
#define SCRATCH_LIMBS(count) \
    static_cast<mp_limb_t *>(alloca(sizeof(mp_limb_t) * static_cast<size_t>(count)))

struct mont_field_data;

// r = a * b * R^-1 mod p for a, b in [0, p); r may be a or b.
using mont_product_fn = void (*)(mp_limb_t *r, const mp_limb_t *a,
                                 const mp_limb_t *b, const mont_field_data *d);

struct mont_field_data {
    int limb_count;            // n
    int byte_count;            // 8n
    mp_limb_t *prime_limbs;    // p
    mp_limb_t neg_p_inv;       // -p^-1 mod 2^64
    mp_limb_t *r_limbs;        // R mod p, the form of 1
    mp_limb_t *r3_limbs;       // R^3 mod p, for inversion
    mont_product_fn product;   // chosen for n by the constructor
    mont_product_fn square;    // the product used for a * a
};

struct flagged_element_data {
    int zero_flag;     // 0 for zero, 2 otherwise
    mp_limb_t *limbs;  // meaningful only when zero_flag is 2
};

enum { ZERO = 0, NONZERO = 2 };

inline const mont_field_data *fdata(const element *e) {
    return static_cast<const mont_field_data *>(e->field->data);
}

inline flagged_element_data *edata(const element *e) {
    return static_cast<flagged_element_data *>(e->data);
}

// Top-down comparison of two n-limb arrays.
inline int limbs_cmp(const mp_limb_t *a, const mp_limb_t *b, int n) {
    for (int i = n - 1; i >= 0; i--) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

inline void limbs_copy(mp_limb_t *dst, const mp_limb_t *src, int n) {
    if (dst != src) std::memcpy(dst, src, sizeof(mp_limb_t) * static_cast<size_t>(n));
}

// Writes t (0 <= t < p) into n limbs, zero above its significant ones.
void export_limbs(mp_limb_t *dst, mpz_t t, int n) {
    size_t count = 0;
    mpz_export(dst, &count, -1, sizeof(mp_limb_t), 0, 0, t);
    for (size_t i = count; i < static_cast<size_t>(n); i++) dst[i] = 0;
}

// T holds 2n limbs below p * R and is destroyed; dst = T * R^-1 mod p.
void mont_reduce(mp_limb_t *dst, mp_limb_t *T, const mont_field_data *d) {
    const int n = d->limb_count;
    const mp_limb_t *p = d->prime_limbs;
    mp_limb_t overflow = 0;
    for (int i = 0; i < n; i++) {
        mp_limb_t u = T[i] * d->neg_p_inv;
        mp_limb_t c = mpn_addmul_1(T + i, p, n, u);
        overflow += mpn_add_1(T + i + n, T + i + n, n - i, c);
    }
    if (overflow || limbs_cmp(T + n, p, n) >= 0) {
        mpn_sub_n(dst, T + n, p, n);
    } else {
        limbs_copy(dst, T + n, n);
    }
}

// The row-by-row product for any n: each row adds a[i] * b and a multiple
// of p that clears the row's lowest limb.
void mont_product_general(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b,
                          const mont_field_data *d) {
    const int n = d->limb_count;
    const mp_limb_t *p = d->prime_limbs;
    const mp_limb_t m = d->neg_p_inv;
    mp_limb_t *T = SCRATCH_LIMBS(2 * n + 1);

    mp_limb_t u = a[0] * b[0] * m;
    mp_limb_t c1 = mpn_mul_1(T, b, n, a[0]);
    mp_limb_t c2 = mpn_addmul_1(T, p, n, u);
    T[n] = c1 + c2;
    T[n + 1] = T[n] < c1;
    for (int i = 1; i < n; i++) {
        u = (T[i] + a[i] * b[0]) * m;
        c1 = mpn_addmul_1(T + i, b, n, a[i]);
        // T[i+n] is 0 or 1 here; when it is 1 and c1 is all ones the sum
        // wraps, and that carry belongs in T[i+n+1].
        T[i + n] += c1;
        mp_limb_t carry = T[i + n] < c1;
        c2 = mpn_addmul_1(T + i, p, n, u);
        T[i + n] += c2;
        T[i + n + 1] = carry + (T[i + n] < c2);
    }
    // T[n..2n] holds the sum of the rows, below 2p.
    if (T[2 * n] || limbs_cmp(T + n, p, n) >= 0) {
        mpn_sub_n(r, T + n, p, n);
    } else {
        limbs_copy(r, T + n, n);
    }
}

using limb_ops::mul_acc;

// The same product for a limb count fixed at compile time, column by
// column: column k sums a[i] * b[k-i] and u[i] * p[k-i]; in the low columns
// u[k] is chosen so that the column's low limb becomes zero. Every product
// that ends in [0, p) gives the same limbs, so this one matches the
// row-by-row product bit for bit.
template <int N>
void mont_product_fixed(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b,
                        const mont_field_data *d) {
    const mp_limb_t *p = d->prime_limbs;
    const mp_limb_t m = d->neg_p_inv;
    mp_limb_t u[N];
    mp_limb_t t[N + 1];
    mp_limb_t c0 = 0, c1 = 0, c2 = 0;
    for (int k = 0; k < N; k++) {
        for (int i = 0; i < k; i++) {
            mul_acc(c0, c1, c2, a[i], b[k - i]);
            mul_acc(c0, c1, c2, u[i], p[k - i]);
        }
        mul_acc(c0, c1, c2, a[k], b[0]);
        u[k] = c0 * m;
        mul_acc(c0, c1, c2, u[k], p[0]);
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
    for (int k = N; k < 2 * N - 1; k++) {
        for (int i = k - N + 1; i < N; i++) {
            mul_acc(c0, c1, c2, a[i], b[k - i]);
            mul_acc(c0, c1, c2, u[i], p[k - i]);
        }
        t[k - N] = c0;
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
    t[N - 1] = c0;
    t[N] = c1;
    limb_ops::subtract_p_once<N>(r, t, p, t[N]);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The row-by-row product again, for CPUs with mulx, adcx and adox (BMI2
// and ADX), which leave the two carry chains of a row in separate flags:
// adox adds the window's limbs, adcx the high limb of the previous product.
// The window t of N + 1 limbs lives in memory; each row makes two passes
// over it, one adding a[i] * b and one adding u * p and shifting down a limb.
//
// Step j of a pass: lo:hi = rdx * v[j]; t[j] + lo + the previous hi goes
// to t[j], or to t[j-1] in the pass that shifts. The high limbs alternate
// between two registers so that each is still there for the next step.
#define MONT_ADX_STEP_B(j, hc, hp)                  \
    "mulx 8*" #j "(%[b]), %[lo], %[" #hc "]\n\t"    \
    "adox 8*" #j "(%[t]), %[lo]\n\t"                \
    "adcx %[" #hp "], %[lo]\n\t"                    \
    "movq %[lo], 8*" #j "(%[t])\n\t"
#define MONT_ADX_STEP_P(j, hc, hp)                  \
    "mulx 8*" #j "(%[p]), %[lo], %[" #hc "]\n\t"    \
    "adox 8*" #j "(%[t]), %[lo]\n\t"                \
    "adcx %[" #hp "], %[lo]\n\t"                    \
    "movq %[lo], 8*" #j "-8(%[t])\n\t"
// Steps 1 .. n-1; in step j the current high limb is h1 for odd j.
#define MONT_ADX_STEPS_2(S) S(1, h1, h0)
#define MONT_ADX_STEPS_3(S) MONT_ADX_STEPS_2(S) S(2, h0, h1)
#define MONT_ADX_STEPS_4(S) MONT_ADX_STEPS_3(S) S(3, h1, h0)
#define MONT_ADX_STEPS_5(S) MONT_ADX_STEPS_4(S) S(4, h0, h1)
#define MONT_ADX_STEPS_6(S) MONT_ADX_STEPS_5(S) S(5, h1, h0)
#define MONT_ADX_STEPS_7(S) MONT_ADX_STEPS_6(S) S(6, h0, h1)
#define MONT_ADX_STEPS_8(S) MONT_ADX_STEPS_7(S) S(7, h1, h0)
#define MONT_ADX_STEPS_9(S) MONT_ADX_STEPS_8(S) S(8, h0, h1)
#define MONT_ADX_STEPS_10(S) MONT_ADX_STEPS_9(S) S(9, h1, h0)
#define MONT_ADX_STEPS_11(S) MONT_ADX_STEPS_10(S) S(10, h0, h1)
#define MONT_ADX_STEPS_12(S) MONT_ADX_STEPS_11(S) S(11, h1, h0)
#define MONT_ADX_STEPS_13(S) MONT_ADX_STEPS_12(S) S(12, h0, h1)
#define MONT_ADX_STEPS_14(S) MONT_ADX_STEPS_13(S) S(13, h1, h0)
#define MONT_ADX_STEPS_15(S) MONT_ADX_STEPS_14(S) S(14, h0, h1)
#define MONT_ADX_STEPS_16(S) MONT_ADX_STEPS_15(S) S(15, h1, h0)
#define MONT_ADX_STEPS_17(S) MONT_ADX_STEPS_16(S) S(16, h0, h1)
#define MONT_ADX_STEPS_18(S) MONT_ADX_STEPS_17(S) S(17, h1, h0)
#define MONT_ADX_STEPS_19(S) MONT_ADX_STEPS_18(S) S(18, h0, h1)
#define MONT_ADX_STEPS_20(S) MONT_ADX_STEPS_19(S) S(19, h1, h0)
#define MONT_ADX_STEPS_21(S) MONT_ADX_STEPS_20(S) S(20, h0, h1)
#define MONT_ADX_STEPS_22(S) MONT_ADX_STEPS_21(S) S(21, h1, h0)
#define MONT_ADX_STEPS_23(S) MONT_ADX_STEPS_22(S) S(22, h0, h1)
#define MONT_ADX_STEPS_24(S) MONT_ADX_STEPS_23(S) S(23, h1, h0)
#define MONT_ADX_STEPS_25(S) MONT_ADX_STEPS_24(S) S(24, h0, h1)
#define MONT_ADX_STEPS_26(S) MONT_ADX_STEPS_25(S) S(25, h1, h0)
#define MONT_ADX_STEPS_27(S) MONT_ADX_STEPS_26(S) S(26, h0, h1)
#define MONT_ADX_STEPS_28(S) MONT_ADX_STEPS_27(S) S(27, h1, h0)
#define MONT_ADX_STEPS_29(S) MONT_ADX_STEPS_28(S) S(28, h0, h1)
#define MONT_ADX_STEPS_30(S) MONT_ADX_STEPS_29(S) S(29, h1, h0)
#define MONT_ADX_STEPS_31(S) MONT_ADX_STEPS_30(S) S(30, h0, h1)
#define MONT_ADX_STEPS_32(S) MONT_ADX_STEPS_31(S) S(31, h1, h0)
#define MONT_ADX_STEPS_33(S) MONT_ADX_STEPS_32(S) S(32, h0, h1)

// One row: t += a_i * b, then t = (t + u * p) / 2^64 with u = t[0] * m'.
// The window t[0..N] stays below 2p between rows. The top limbs of the
// first pass stay in registers: x1 for t[N], x2 for the carries above it.
// hl is the high limb of step N-1.
#define MONT_ADX_ROW(N, hl)                                                   \
    "mulx (%[b]), %[lo], %[h0]\n\t"                                           \
    "movq (%[t]), %[u]\n\t" /* t[0] + lo is final: u = (t[0] + lo) * m' */    \
    "addq %[lo], %[u]\n\t"                                                    \
    "imulq %[m], %[u]\n\t"                                                    \
    "xorl %k[z], %k[z]\n\t" /* z = 0, CF = OF = 0 */                          \
    "adox (%[t]), %[lo]\n\t"                                                  \
    "movq %[lo], (%[t])\n\t"                                                  \
    MONT_ADX_STEPS_##N(MONT_ADX_STEP_B)                                       \
    "movq 8*" #N "(%[t]), %[x1]\n\t"                                          \
    "adox %[z], %[x1]\n\t"                                                    \
    "adcx %[" #hl "], %[x1]\n\t"                                              \
    "movl $0, %k[x2]\n\t"                                                     \
    "adox %[z], %[x2]\n\t"                                                    \
    "adcx %[z], %[x2]\n\t"                                                    \
    "movq %[u], %%rdx\n\t"                                                    \
    "xorl %k[z], %k[z]\n\t"                                                   \
    "mulx (%[p]), %[lo], %[h0]\n\t" /* t[0] + lo is 0 with a carry */         \
    "adox (%[t]), %[lo]\n\t"                                                  \
    MONT_ADX_STEPS_##N(MONT_ADX_STEP_P)                                       \
    "adox %[z], %[x1]\n\t"                                                    \
    "adcx %[" #hl "], %[x1]\n\t"                                              \
    "movq %[x1], 8*" #N "-8(%[t])\n\t"                                        \
    "adox %[z], %[x2]\n\t"                                                    \
    "adcx %[z], %[x2]\n\t"                                                    \
    "movq %[x2], 8*" #N "(%[t])"

template <int N>
void mont_rows_adx(mp_limb_t *t, const mp_limb_t *a, const mp_limb_t *b, const mp_limb_t *p,
                   mp_limb_t m);

#define MONT_ADX_ROWS(N, hl)                                                          \
    template <>                                                                       \
    void mont_rows_adx<N>(mp_limb_t * t, const mp_limb_t *a, const mp_limb_t *b,     \
                          const mp_limb_t *p, mp_limb_t m) {                          \
        for (int i = 0; i < N; i++) {                                                 \
            mp_limb_t lo, h0, h1, z, u, x1, x2, dx = a[i];                            \
            asm volatile(MONT_ADX_ROW(N, hl)                                          \
                         : [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1),            \
                           [z] "=&r"(z), [u] "=&r"(u), [x1] "=&r"(x1), [x2] "=&r"(x2), \
                           "+d"(dx)                                                   \
                         : [b] "r"(b), [p] "r"(p), [t] "r"(t), [m] "rm"(m)            \
                         : "cc", "memory");                                           \
        }                                                                             \
    }
MONT_ADX_ROWS(6, h1)
MONT_ADX_ROWS(7, h0)
MONT_ADX_ROWS(8, h1)
MONT_ADX_ROWS(9, h0)
MONT_ADX_ROWS(10, h1)
MONT_ADX_ROWS(11, h0)
MONT_ADX_ROWS(12, h1)
MONT_ADX_ROWS(13, h0)
MONT_ADX_ROWS(14, h1)
MONT_ADX_ROWS(15, h0)
MONT_ADX_ROWS(16, h1)
MONT_ADX_ROWS(17, h0)
MONT_ADX_ROWS(18, h1)
MONT_ADX_ROWS(19, h0)
MONT_ADX_ROWS(20, h1)
MONT_ADX_ROWS(21, h0)
MONT_ADX_ROWS(22, h1)
MONT_ADX_ROWS(23, h0)
MONT_ADX_ROWS(24, h1)
MONT_ADX_ROWS(25, h0)
MONT_ADX_ROWS(26, h1)
MONT_ADX_ROWS(27, h0)
MONT_ADX_ROWS(28, h1)
MONT_ADX_ROWS(29, h0)
MONT_ADX_ROWS(30, h1)
MONT_ADX_ROWS(31, h0)
MONT_ADX_ROWS(32, h1)

// Clang without optimisation finds no registers for the products below;
// the window in memory then serves 3 to 5 limbs too.
#if defined(__clang__) && !defined(__OPTIMIZE__)
#define MONT_REG_PRODUCTS 0
MONT_ADX_ROWS(3, h0)
MONT_ADX_ROWS(4, h1)
MONT_ADX_ROWS(5, h0)
#else
#define MONT_REG_PRODUCTS 1

// The register products of mont_reg.h, inlined into the mul slot, so that
// the slot makes no further call.
template <int N>
[[gnu::always_inline]] inline void mont_product_reg(mp_limb_t *r, const mp_limb_t *a,
                                                    const mp_limb_t *b, const mont_field_data *d) {
    mont_reg::product<N>(r, a, b, d->prime_limbs, d->neg_p_inv);
}


#endif

template <int N>
void mont_product_adx(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b,
                      const mont_field_data *d) {
    mp_limb_t t[N + 1] = {};
    mont_rows_adx<N>(t, a, b, d->prime_limbs, d->neg_p_inv);
    limb_ops::subtract_p_once<N>(r, t, d->prime_limbs, t[N]);
}

// The squaring in the same rows, each product a_i a_j (i < j) taken once:
// row i adds a_i * v_i at limb i of the window, v_i = a_i + 2 sum_{j>i}
// a_j 2^(64(j-i)), N - i + 1 limbs, then reduces and shifts as the product
// does. Their first passes take N(N+1)/2 + N limb products where the
// product's take N^2; the reductions are the same. The window has
// N + 2 limbs: before a row's reduction it may exceed 2^(64(N+1)), below
// 2^(64(N+1)+1); after it, it is below 3p, and after the last row below 2p.
//
// Pass of length L: t[0..L-1] += rdx * v[0..L-1], the carries into t[L].
#define MONT_SQR_PASS(L, hl)                                                  \
    "mulx (%[b]), %[lo], %[h0]\n\t"                                           \
    "xorl %k[z], %k[z]\n\t" /* CF = OF = 0 */                                 \
    "adox (%[t]), %[lo]\n\t"                                                  \
    "movq %[lo], (%[t])\n\t"                                                  \
    MONT_ADX_STEPS_##L(MONT_ADX_STEP_B)                                       \
    "movq 8*" #L "(%[t]), %[x1]\n\t"                                          \
    "adox %[z], %[x1]\n\t"                                                    \
    "adcx %[" #hl "], %[x1]\n\t"                                              \
    "movq %[x1], 8*" #L "(%[t])"

// Reduction of the window t[0..N+1]: t = (t + u p) / 2^64, u = t[0] m'.
#define MONT_SQR_REDUCE(N, hl)                                                \
    "movq (%[t]), %%rdx\n\t"                                                  \
    "imulq %[m], %%rdx\n\t"                                                   \
    "movq 8*" #N "(%[t]), %[x1]\n\t"                                          \
    "movq 8*" #N "+8(%[t]), %[x2]\n\t"                                        \
    "xorl %k[z], %k[z]\n\t"                                                   \
    "mulx (%[p]), %[lo], %[h0]\n\t" /* t[0] + lo is 0 with a carry */         \
    "adox (%[t]), %[lo]\n\t"                                                  \
    MONT_ADX_STEPS_##N(MONT_ADX_STEP_P)                                       \
    "adox %[z], %[x1]\n\t"                                                    \
    "adcx %[" #hl "], %[x1]\n\t"                                              \
    "movq %[x1], 8*" #N "-8(%[t])\n\t"                                        \
    "adox %[z], %[x2]\n\t"                                                    \
    "adcx %[z], %[x2]\n\t"                                                    \
    "movq %[x2], 8*" #N "(%[t])\n\t"                                          \
    "movq %[z], 8*" #N "+8(%[t])"

using sqr_pass_fn = void (*)(mp_limb_t *t, const mp_limb_t *v, mp_limb_t ai);

template <int L>
void sqr_pass_adx(mp_limb_t *t, const mp_limb_t *v, mp_limb_t ai);

#define MONT_SQR_PASSES(L, hl)                                                \
    template <>                                                               \
    void sqr_pass_adx<L>(mp_limb_t * t, const mp_limb_t *b, mp_limb_t ai) {  \
        mp_limb_t lo, h0, h1, z, x1, dx = ai;                                 \
        asm volatile(MONT_SQR_PASS(L, hl)                                     \
                     : [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1),        \
                       [z] "=&r"(z), [x1] "=&r"(x1), "+d"(dx)                 \
                     : [b] "r"(b), [t] "r"(t)                                 \
                     : "cc", "memory");                                       \
    }
MONT_SQR_PASSES(2, h1)
MONT_SQR_PASSES(3, h0)
MONT_SQR_PASSES(4, h1)
MONT_SQR_PASSES(5, h0)
MONT_SQR_PASSES(6, h1)
MONT_SQR_PASSES(7, h0)
MONT_SQR_PASSES(8, h1)
MONT_SQR_PASSES(9, h0)
MONT_SQR_PASSES(10, h1)
MONT_SQR_PASSES(11, h0)
MONT_SQR_PASSES(12, h1)
MONT_SQR_PASSES(13, h0)
MONT_SQR_PASSES(14, h1)
MONT_SQR_PASSES(15, h0)
MONT_SQR_PASSES(16, h1)
MONT_SQR_PASSES(17, h0)
MONT_SQR_PASSES(18, h1)
MONT_SQR_PASSES(19, h0)
MONT_SQR_PASSES(20, h1)
MONT_SQR_PASSES(21, h0)
MONT_SQR_PASSES(22, h1)
MONT_SQR_PASSES(23, h0)
MONT_SQR_PASSES(24, h1)
MONT_SQR_PASSES(25, h0)
MONT_SQR_PASSES(26, h1)
MONT_SQR_PASSES(27, h0)
MONT_SQR_PASSES(28, h1)
MONT_SQR_PASSES(29, h0)
MONT_SQR_PASSES(30, h1)
MONT_SQR_PASSES(31, h0)
MONT_SQR_PASSES(32, h1)
MONT_SQR_PASSES(33, h0)

// The passes by length, for rows of any N up to 32.
constexpr sqr_pass_fn sqr_passes[34] = {
    nullptr,          nullptr,          sqr_pass_adx<2>,  sqr_pass_adx<3>,  sqr_pass_adx<4>,
    sqr_pass_adx<5>,  sqr_pass_adx<6>,  sqr_pass_adx<7>,  sqr_pass_adx<8>,  sqr_pass_adx<9>,
    sqr_pass_adx<10>, sqr_pass_adx<11>, sqr_pass_adx<12>, sqr_pass_adx<13>, sqr_pass_adx<14>,
    sqr_pass_adx<15>, sqr_pass_adx<16>, sqr_pass_adx<17>, sqr_pass_adx<18>, sqr_pass_adx<19>,
    sqr_pass_adx<20>, sqr_pass_adx<21>, sqr_pass_adx<22>, sqr_pass_adx<23>, sqr_pass_adx<24>,
    sqr_pass_adx<25>, sqr_pass_adx<26>, sqr_pass_adx<27>, sqr_pass_adx<28>, sqr_pass_adx<29>,
    sqr_pass_adx<30>, sqr_pass_adx<31>, sqr_pass_adx<32>, sqr_pass_adx<33>,
};

template <int N>
void sqr_reduce_adx(mp_limb_t *t, const mp_limb_t *p, mp_limb_t m);

#define MONT_SQR_REDUCES(N, hl)                                                  \
    template <>                                                                  \
    [[gnu::always_inline]] inline void sqr_reduce_adx<N>(mp_limb_t * t,          \
                                                         const mp_limb_t *p,    \
                                                         mp_limb_t m) {         \
        mp_limb_t lo, h0, h1, z, x1, x2, dx;                                     \
        asm volatile(MONT_SQR_REDUCE(N, hl)                                      \
                     : [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1),           \
                       [z] "=&r"(z), [x1] "=&r"(x1), [x2] "=&r"(x2), "=&d"(dx)   \
                     : [p] "r"(p), [t] "r"(t), [m] "rm"(m)                       \
                     : "cc", "memory");                                          \
    }
MONT_SQR_REDUCES(16, h1)
MONT_SQR_REDUCES(17, h0)
MONT_SQR_REDUCES(18, h1)
MONT_SQR_REDUCES(19, h0)
MONT_SQR_REDUCES(20, h1)
MONT_SQR_REDUCES(21, h0)
MONT_SQR_REDUCES(22, h1)
MONT_SQR_REDUCES(23, h0)
MONT_SQR_REDUCES(24, h1)
MONT_SQR_REDUCES(25, h0)
MONT_SQR_REDUCES(26, h1)
MONT_SQR_REDUCES(27, h0)
MONT_SQR_REDUCES(28, h1)
MONT_SQR_REDUCES(29, h0)
MONT_SQR_REDUCES(30, h1)
MONT_SQR_REDUCES(31, h0)
MONT_SQR_REDUCES(32, h1)

// r = a^2 R^-1 mod p; b is not read (the square slot's signature). v holds
// 2a limb by limb; before row i its limbs i and i + 1 become a_i and
// a_{i+1} << 1 (without the top bit of a_i), so that v + i is v_i. No
// branch on a.
template <int N>
void mont_square_adx(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *,
                     const mont_field_data *d) {
    const mp_limb_t m = d->neg_p_inv;
    // The window, v and copies of a and p in one frame: a load from a or p
    // 4 KiB away from a store to the window would wait for that store, as
    // the CPU takes the two for the same address at first.
    struct {
        mp_limb_t t[N + 2];
        mp_limb_t v[N + 1];
        mp_limb_t a[N];
        mp_limb_t p[N];
    } f;
    mp_limb_t *t = f.t, *v = f.v;
    std::memset(t, 0, sizeof f.t);
    std::memcpy(f.a, a, sizeof f.a);
    std::memcpy(f.p, d->prime_limbs, sizeof f.p);
    const mp_limb_t *ac = f.a, *p = f.p;
    for (int j = 1; j < N; j++) v[j] = (ac[j] << 1) | (ac[j - 1] >> (GMP_NUMB_BITS - 1));
    v[N] = ac[N - 1] >> (GMP_NUMB_BITS - 1);
    for (int i = 0; i < N; i++) {
        v[i] = ac[i];
        v[i + 1] = i + 1 < N ? ac[i + 1] << 1 : 0;
        sqr_passes[N - i + 1](t + i, v + i, ac[i]);
        sqr_reduce_adx<N>(t, p, m);
    }
    limb_ops::subtract_p_once<N>(r, t, p, t[N]);
}
#endif

// Products above the sizes of the fused row products, and squarings: the
// full 2n-limb product or square first (GMP's mpn_mul_n and mpn_sqr, with
// their Karatsuba and Toom ranges and the symmetric square), then a
// separate reduction made of rows t[0..len-1] += u * s[0..len-1].

// The row in portable code; returns the carry limb.
inline mp_limb_t addmul_row_generic(mp_limb_t *t, const mp_limb_t *s, int len, mp_limb_t u) {
    return mpn_addmul_1(t, s, len, u);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The row with mulx, adcx and adox: the first len mod 8 limbs in C, the
// rest in blocks of eight whose loop counts in rcx with lea and leaves by
// jrcxz, neither of which touches the two carry flags.
inline mp_limb_t addmul_row_adx(mp_limb_t *t, const mp_limb_t *s, int len, mp_limb_t u) {
    using u128 = unsigned __int128;
    const int head = len & 7;
    mp_limb_t c = 0;
    for (int j = 0; j < head; j++) {
        const u128 x = u128(u) * s[j] + t[j] + c;
        t[j] = mp_limb_t(x);
        c = mp_limb_t(x >> 64);
    }
    if (len < 8) return c;
    t += head;
    s += head;
    mp_limb_t lo, h0, z, dx = u;
    long count = -static_cast<long>(len / 8);
    asm volatile(
        "xorl %k[z], %k[z]\n\t" /* z = 0, CF = OF = 0 */
        "1:\n\t"
        "mulx (%[s]), %[lo], %[h0]\n\t"
        "adcx %[h1], %[lo]\n\t"
        "adox (%[t]), %[lo]\n\t"
        "movq %[lo], (%[t])\n\t"
        "mulx 8(%[s]), %[lo], %[h1]\n\t"
        "adcx %[h0], %[lo]\n\t"
        "adox 8(%[t]), %[lo]\n\t"
        "movq %[lo], 8(%[t])\n\t"
        "mulx 16(%[s]), %[lo], %[h0]\n\t"
        "adcx %[h1], %[lo]\n\t"
        "adox 16(%[t]), %[lo]\n\t"
        "movq %[lo], 16(%[t])\n\t"
        "mulx 24(%[s]), %[lo], %[h1]\n\t"
        "adcx %[h0], %[lo]\n\t"
        "adox 24(%[t]), %[lo]\n\t"
        "movq %[lo], 24(%[t])\n\t"
        "mulx 32(%[s]), %[lo], %[h0]\n\t"
        "adcx %[h1], %[lo]\n\t"
        "adox 32(%[t]), %[lo]\n\t"
        "movq %[lo], 32(%[t])\n\t"
        "mulx 40(%[s]), %[lo], %[h1]\n\t"
        "adcx %[h0], %[lo]\n\t"
        "adox 40(%[t]), %[lo]\n\t"
        "movq %[lo], 40(%[t])\n\t"
        "mulx 48(%[s]), %[lo], %[h0]\n\t"
        "adcx %[h1], %[lo]\n\t"
        "adox 48(%[t]), %[lo]\n\t"
        "movq %[lo], 48(%[t])\n\t"
        "mulx 56(%[s]), %[lo], %[h1]\n\t"
        "adcx %[h0], %[lo]\n\t"
        "adox 56(%[t]), %[lo]\n\t"
        "movq %[lo], 56(%[t])\n\t"
        "leaq 64(%[s]), %[s]\n\t"
        "leaq 64(%[t]), %[t]\n\t"
        "leaq 1(%%rcx), %%rcx\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        /* u * s + t < 2^(64(len + 1)): the top limb takes both carries. */
        "adcx %[z], %[h1]\n\t"
        "adox %[z], %[h1]"
        : [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "+&r"(c), [z] "=&r"(z), [s] "+r"(s),
          [t] "+r"(t), "+c"(count), "+d"(dx)
        :
        : "cc", "memory");
    return c;
}
#endif

using addmul_row_fn = mp_limb_t (*)(mp_limb_t *t, const mp_limb_t *s, int len, mp_limb_t u);

// T holds a product below p * R in 2n limbs and is destroyed; r = T * R^-1
// mod p, in [0, p). Row i adds u_i * p at limb i, u_i clearing that limb;
// its carry out of limb i + n - 1 would ripple up the rest of T, so it is
// kept in the cleared T[i] and all of them are added at the end, one
// mpn_add_n.
template <addmul_row_fn ROW>
inline void redc(mp_limb_t *r, mp_limb_t *T, const mont_field_data *d) {
    const int n = d->limb_count;
    const mp_limb_t *p = d->prime_limbs;
    for (int i = 0; i < n; i++) T[i] = ROW(T + i, p, n, T[i] * d->neg_p_inv);
    // The sum is below 2p: n limbs and a carry of 0 or 1.
    const mp_limb_t top = mpn_add_n(T + n, T + n, T, n);
    const mp_limb_t borrow = mpn_sub_n(T, T + n, p, n);
    const mp_limb_t keep = mp_limb_t(0) - (borrow & (top ^ 1));
    for (int j = 0; j < n; j++) r[j] = T[j] ^ ((T[j] ^ T[n + j]) & keep);
}

// The product for any n; a == b squares.
template <addmul_row_fn ROW>
void mont_product_split(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b,
                        const mont_field_data *d) {
    const int n = d->limb_count;
    mp_limb_t *T = SCRATCH_LIMBS(2 * n);
    if (a == b) {
        mpn_sqr(T, a, n);
    } else {
        mpn_mul_n(T, a, b, n);
    }
    redc<ROW>(r, T, d);
}


// Stores the integer v into x: x = v * R mod p.
void enter(element *x, mpz_t v) {
    const mont_field_data *d = fdata(x);
    flagged_element_data *e = edata(x);
    mpz_t t;
    mpz_init(t);
    mpz_mul_2exp(t, v, 8 * static_cast<mp_bitcnt_t>(d->byte_count));
    mpz_mod(t, t, x->field->order);
    if (mpz_sgn(t) == 0) {
        e->zero_flag = ZERO;
    } else {
        export_limbs(e->limbs, t, d->limb_count);
        e->zero_flag = NONZERO;
    }
    mpz_clear(t);
}

// z = the integer in [0, p) that x represents.
void value_of(mpz_t z, element *x) {
    const flagged_element_data *e = edata(x);
    if (e->zero_flag == ZERO) {
        mpz_set_ui(z, 0);
        return;
    }
    const mont_field_data *d = fdata(x);
    const int n = d->limb_count;
    mp_limb_t *T = SCRATCH_LIMBS(2 * n);
    std::memcpy(T, e->limbs, sizeof(mp_limb_t) * static_cast<size_t>(n));
    std::memset(T + n, 0, sizeof(mp_limb_t) * static_cast<size_t>(n));
    mont_reduce(mpz_limbs_write(z, n), T, d);
    mpz_limbs_finish(z, n);
}

void fp_field_clear(field *f) {
    mont_field_data *d = static_cast<mont_field_data *>(f->data);
    std::free(d->prime_limbs);
    std::free(d->r_limbs);
    std::free(d->r3_limbs);
    std::free(d);
}

void fp_init(element *x) {
    flagged_element_data *e =
        static_cast<flagged_element_data *>(std::malloc(sizeof(flagged_element_data)));
    e->zero_flag = ZERO;
    e->limbs = static_cast<mp_limb_t *>(std::malloc(static_cast<size_t>(fdata(x)->byte_count)));
    x->data = e;
}

void fp_clear(element *x) {
    flagged_element_data *e = edata(x);
    std::free(e->limbs);
    std::free(e);
}

void fp_set_si(element *x, signed long s) {
    if (s == 0) {
        edata(x)->zero_flag = ZERO;
        return;
    }
    mpz_t t;
    mpz_init(t);
    mpz_set_si(t, s);
    enter(x, t);
    mpz_clear(t);
}

void fp_set_mpz(element *x, mpz_t z) {
    if (mpz_sgn(z) == 0) {
        edata(x)->zero_flag = ZERO;
        return;
    }
    enter(x, z);
}

void fp_set(element *r, element *a) {
    element_check_same("set", r, a);
    if (r == a) return;
    flagged_element_data *re = edata(r);
    const flagged_element_data *ae = edata(a);
    if (ae->zero_flag == ZERO) {
        re->zero_flag = ZERO;
        return;
    }
    limbs_copy(re->limbs, ae->limbs, fdata(r)->limb_count);
    re->zero_flag = NONZERO;
}

void fp_set0(element *x) { edata(x)->zero_flag = ZERO; }

void fp_set1(element *x) {
    const mont_field_data *d = fdata(x);
    flagged_element_data *e = edata(x);
    limbs_copy(e->limbs, d->r_limbs, d->limb_count);
    e->zero_flag = NONZERO;
}

size_t fp_out_str(FILE *stream, int base, element *x) {
    mpz_t t;
    mpz_init(t);
    value_of(t, x);
    size_t written = mpz_out_str(stream, base, t);
    mpz_clear(t);
    return written;
}

using fp_mul_fn = void (*)(element *, element *, element *);

// The addition slots below take no branch and no address from the limbs,
// only from the zero flags, so that secret values do not show in their
// timing: choices are masks, and the zero flag of a result is computed.

// NONZERO unless every limb of x is zero, without a branch.
inline int flag_of(const mp_limb_t *x, int n) {
    mp_limb_t any = 0;
    for (int j = 0; j < n; j++) any |= x[j];
    return static_cast<int>(limb_ops::mask_nonzero(any) & NONZERO);
}

// x = p if mask is all ones, 0 if it is zero.
inline void masked_prime(mp_limb_t *x, mp_limb_t mask, const mont_field_data *d) {
    for (int j = 0; j < d->limb_count; j++) x[j] = d->prime_limbs[j] & mask;
}

// r's limbs hold a sum of two forms below p, with c its carry out of the top
// limb: bring it below p, and a sum equal to p is zero.
void reduce_sum(flagged_element_data *re, mp_limb_t c, const mont_field_data *d) {
    const int n = d->limb_count;
    mp_limb_t *s = SCRATCH_LIMBS(n);
    const mp_limb_t borrow = mpn_sub_n(s, re->limbs, d->prime_limbs, n);
    // The sum is below p exactly when it did not carry and p does not fit.
    const mp_limb_t keep = mp_limb_t(0) - (borrow & (c ^ 1));
    for (int j = 0; j < n; j++) re->limbs[j] = s[j] ^ ((s[j] ^ re->limbs[j]) & keep);
    re->zero_flag = flag_of(re->limbs, n);
}

void fp_add(element *r, element *a, element *b) {
    element_check_same("add", r, a, b);
    flagged_element_data *re = edata(r);
    const flagged_element_data *ae = edata(a);
    const flagged_element_data *be = edata(b);
    const mont_field_data *d = fdata(r);
    const int n = d->limb_count;
    if (ae->zero_flag == ZERO) {
        fp_set(r, b);
        return;
    }
    if (be->zero_flag == ZERO) {
        fp_set(r, a);
        return;
    }
    reduce_sum(re, mpn_add_n(re->limbs, ae->limbs, be->limbs, n), d);
}

void fp_sub(element *r, element *a, element *b) {
    element_check_same("sub", r, a, b);
    flagged_element_data *re = edata(r);
    const flagged_element_data *ae = edata(a);
    const flagged_element_data *be = edata(b);
    const mont_field_data *d = fdata(r);
    const int n = d->limb_count;
    if (ae->zero_flag == ZERO) {
        if (be->zero_flag == ZERO) {
            re->zero_flag = ZERO;
        } else {
            mpn_sub_n(re->limbs, d->prime_limbs, be->limbs, n);
            re->zero_flag = NONZERO;
        }
        return;
    }
    if (be->zero_flag == ZERO) {
        fp_set(r, a);
        return;
    }
    // a - b, plus p when it borrowed.
    mp_limb_t *q = SCRATCH_LIMBS(n);
    masked_prime(q, mp_limb_t(0) - mpn_sub_n(re->limbs, ae->limbs, be->limbs, n), d);
    mpn_add_n(re->limbs, re->limbs, q, n);
    re->zero_flag = flag_of(re->limbs, n);
}

// add and sub for n fixed at compile time: the carries in registers, no
// call (limb_ops.h).
using limb_ops::add_carry;
using limb_ops::sub_borrow;

// r = x if mask is all ones, else y, limb by limb; returns the OR of r.
template <int N>
inline mp_limb_t select_into(mp_limb_t *r, const mp_limb_t *x, const mp_limb_t *y,
                             mp_limb_t mask) {
    mp_limb_t any = 0;
    for (int j = 0; j < N; j++) {
        // The barrier keeps the choice out of vector registers.
        const mp_limb_t v = limb_ops::value_barrier(limb_ops::select(y[j], x[j], mask));
        r[j] = v;
        any |= v;
    }
    return any;
}

inline int flag_of_any(mp_limb_t any) {
    return static_cast<int>(limb_ops::mask_nonzero(any) & NONZERO);
}

template <int N>
void fp_add_fixed(element *r, element *a, element *b) {
    element_check_same("add", r, a, b);
    flagged_element_data *re = edata(r);
    const flagged_element_data *ae = edata(a);
    const flagged_element_data *be = edata(b);
    if (ae->zero_flag == ZERO) {
        fp_set(r, b);
        return;
    }
    if (be->zero_flag == ZERO) {
        fp_set(r, a);
        return;
    }
    const mp_limb_t *p = fdata(r)->prime_limbs;
    mp_limb_t s[N], t[N];
    const mp_limb_t c = limb_ops::add_n<N>(s, ae->limbs, be->limbs);
    const mp_limb_t borrow = limb_ops::sub_n<N>(t, s, p);
    // s is below p exactly when it did not carry and s - p borrowed.
    const mp_limb_t keep = mp_limb_t(0) - (borrow & (c ^ 1));
    re->zero_flag = flag_of_any(select_into<N>(re->limbs, s, t, keep));
}

template <int N>
void fp_sub_fixed(element *r, element *a, element *b) {
    element_check_same("sub", r, a, b);
    flagged_element_data *re = edata(r);
    const flagged_element_data *ae = edata(a);
    const flagged_element_data *be = edata(b);
    const mp_limb_t *p = fdata(r)->prime_limbs;
    if (ae->zero_flag == ZERO || be->zero_flag == ZERO) {
        fp_sub(r, a, b);
        return;
    }
    mp_limb_t s[N], q[N];
    // a - b, plus p when it borrowed.
    const mp_limb_t mask = mp_limb_t(0) - limb_ops::sub_n<N>(s, ae->limbs, be->limbs);
    mp_limb_t any = 0, c = 0;
    for (int j = 0; j < N; j++) {
        c = add_carry(q[j], s[j], limb_ops::value_barrier(p[j] & mask), c);
        re->limbs[j] = q[j];
        any |= q[j];
    }
    re->zero_flag = flag_of_any(any);
}

struct mont_add_choice {
    fp_mul_fn add, sub;
};

template <int N>
constexpr mont_add_choice add_choice() {
    return {fp_add_fixed<N>, fp_sub_fixed<N>};
}

mont_add_choice mont_add_for(int n) {
    switch (n) {
    case 2: return add_choice<2>();
    case 3: return add_choice<3>();
    case 4: return add_choice<4>();
    case 5: return add_choice<5>();
    case 6: return add_choice<6>();
    case 7: return add_choice<7>();
    case 8: return add_choice<8>();
    default: return {fp_add, fp_sub};
    }
}

void fp_mul_unchecked(element *r, element *a, element *b) {
    const flagged_element_data *ae = edata(a);
    const flagged_element_data *be = edata(b);
    flagged_element_data *re = edata(r);
    if (ae->zero_flag == ZERO || be->zero_flag == ZERO) {
        re->zero_flag = ZERO;
        return;
    }
    const mont_field_data *d = fdata(r);
    d->product(re->limbs, ae->limbs, be->limbs, d);
    re->zero_flag = NONZERO;
}

void fp_mul(element *r, element *a, element *b) {
    element_check_same("mul", r, a, b);
    fp_mul_unchecked(r, a, b);
}

// fp_mul with the product P inlined. CHECKED = false only for the
// benchmark that prices the operand check (mont_fp_drop_mul_check).
template <mont_product_fn P, bool CHECKED = true>
void fp_mul_with(element *r, element *a, element *b) {
    if constexpr (CHECKED) element_check_same("mul", r, a, b);
    const flagged_element_data *ae = edata(a);
    const flagged_element_data *be = edata(b);
    flagged_element_data *re = edata(r);
    if (ae->zero_flag == ZERO || be->zero_flag == ZERO) {
        re->zero_flag = ZERO;
        return;
    }
    P(re->limbs, ae->limbs, be->limbs, fdata(r));
    re->zero_flag = NONZERO;
}

void fp_square(element *r, element *a) {
    element_check_same("square", r, a);
    const flagged_element_data *ae = edata(a);
    flagged_element_data *re = edata(r);
    if (ae->zero_flag == ZERO) {
        re->zero_flag = ZERO;
        return;
    }
    const mont_field_data *d = fdata(r);
    d->square(re->limbs, ae->limbs, ae->limbs, d);
    re->zero_flag = NONZERO;
}

struct mont_mul_choice {
    mont_product_fn product;
    fp_mul_fn mul;        // the mul slot, with product inlined
    fp_mul_fn unchecked;  // the same without the operand check
};

template <mont_product_fn P>
constexpr mont_mul_choice choice() {
    return {P, fp_mul_with<P>, fp_mul_with<P, false>};
}

// The spare-bit products: for p < R/2, inputs below p give a window that
// never needs a carry limb and an output below 2p, brought below p by one
// masked subtraction, so the slot's elements stay canonical.

template <int N, bool ADX>
[[gnu::always_inline]] inline void mont_product_spare(mp_limb_t *r, const mp_limb_t *a,
                                                      const mp_limb_t *b,
                                                      const mont_field_data *d) {
#if MONT_REG_PRODUCTS
#if defined(__OPTIMIZE__)
    if constexpr (ADX && N == 6) {
        mp_limb_t t[6];
        mont_reg::mont_spare6_in_place(t, a, b, d->prime_limbs, d->neg_p_inv);
        limb_ops::subtract_p_once<6>(r, t, d->prime_limbs);
        return;
    }
#endif
    if constexpr (ADX) {
        // The subtraction on the registers the product leaves: cmovs, where
        // a choice by masks in C is taken apart by the vectoriser.
        mp_limb_t t[N];
        mont_spare::mul_lazy<N, true>(t, a, b, d->prime_limbs, d->neg_p_inv);
        limb_ops::subtract_p_once<N>(r, t, d->prime_limbs);
        return;
    }
#endif
    mont_spare::mul<N, ADX>(r, a, b, d->prime_limbs, d->neg_p_inv);
}

// Products sized for n limbs: 2..8 column by column, and with BMI2 and ADX
// row by row in registers for 3..5 and over a window in memory for 6..32
// (the column product is still the faster one at two limbs); above that
// the full product and a separate reduction; the general row-by-row
// product for every other n. With the top bit of p free (spare), 4 and 6
// limbs get the spare-bit products.
mont_mul_choice mont_mul_for(int n, bool adx, bool spare) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (adx && spare) {
        switch (n) {
        case 4: return choice<mont_product_spare<4, true>>();
        case 6: return choice<mont_product_spare<6, true>>();
        default: break;
        }
    }
    if (adx) {
        switch (n) {
#if MONT_REG_PRODUCTS
        case 3: return choice<mont_product_reg<3>>();
        case 4: return choice<mont_product_reg<4>>();
        case 5: return choice<mont_product_reg<5>>();
#else
        case 3: return choice<mont_product_adx<3>>();
        case 4: return choice<mont_product_adx<4>>();
        case 5: return choice<mont_product_adx<5>>();
#endif
        case 6: return choice<mont_product_adx<6>>();
        case 7: return choice<mont_product_adx<7>>();
        case 8: return choice<mont_product_adx<8>>();
        case 9: return choice<mont_product_adx<9>>();
        case 10: return choice<mont_product_adx<10>>();
        case 11: return choice<mont_product_adx<11>>();
        case 12: return choice<mont_product_adx<12>>();
        case 13: return choice<mont_product_adx<13>>();
        case 14: return choice<mont_product_adx<14>>();
        case 15: return choice<mont_product_adx<15>>();
        case 16: return choice<mont_product_adx<16>>();
        case 17: return choice<mont_product_adx<17>>();
        case 18: return choice<mont_product_adx<18>>();
        case 19: return choice<mont_product_adx<19>>();
        case 20: return choice<mont_product_adx<20>>();
        case 21: return choice<mont_product_adx<21>>();
        case 22: return choice<mont_product_adx<22>>();
        case 23: return choice<mont_product_adx<23>>();
        case 24: return choice<mont_product_adx<24>>();
        case 25: return choice<mont_product_adx<25>>();
        case 26: return choice<mont_product_adx<26>>();
        case 27: return choice<mont_product_adx<27>>();
        case 28: return choice<mont_product_adx<28>>();
        case 29: return choice<mont_product_adx<29>>();
        case 30: return choice<mont_product_adx<30>>();
        case 31: return choice<mont_product_adx<31>>();
        case 32: return choice<mont_product_adx<32>>();
        default: return choice<mont_product_split<addmul_row_adx>>();
        }
    }
#else
    (void)adx;
#endif
    if (spare) {
        switch (n) {
        case 4: return choice<mont_product_spare<4, false>>();
        case 6: return choice<mont_product_spare<6, false>>();
        default: break;
        }
    }
    switch (n) {
    case 2: return choice<mont_product_fixed<2>>();
    case 3: return choice<mont_product_fixed<3>>();
    case 4: return choice<mont_product_fixed<4>>();
    case 5: return choice<mont_product_fixed<5>>();
    case 6: return choice<mont_product_fixed<6>>();
    case 7: return choice<mont_product_fixed<7>>();
    case 8: return choice<mont_product_fixed<8>>();
    default:
        if (n > 32) return choice<mont_product_split<addmul_row_generic>>();
        return {mont_product_general, fp_mul, fp_mul_unchecked};
    }
}

// The squaring: the full square and the separate reduction from SQUARE_SPLIT
// limbs on, where mpn_sqr's savings outweigh the fused product's; below, the
// product itself. With BMI2 and ADX, 16 to 32 limbs take the squaring rows.
constexpr int SQUARE_SPLIT = 20;

#if defined(__x86_64__) && defined(__GNUC__)
// The squarings of rows that take each product once, or null for n outside
// 16..32: below, the product's rows are as fast; above, the full square
// (mpn_sqr's Karatsuba and Toom ranges) and the separate reduction.
mont_product_fn mont_square_adx_for(int n) {
    switch (n) {
    case 16: return mont_square_adx<16>;
    case 17: return mont_square_adx<17>;
    case 18: return mont_square_adx<18>;
    case 19: return mont_square_adx<19>;
    case 20: return mont_square_adx<20>;
    case 21: return mont_square_adx<21>;
    case 22: return mont_square_adx<22>;
    case 23: return mont_square_adx<23>;
    case 24: return mont_square_adx<24>;
    case 25: return mont_square_adx<25>;
    case 26: return mont_square_adx<26>;
    case 27: return mont_square_adx<27>;
    case 28: return mont_square_adx<28>;
    case 29: return mont_square_adx<29>;
    case 30: return mont_square_adx<30>;
    case 31: return mont_square_adx<31>;
    case 32: return mont_square_adx<32>;
    default: return nullptr;
    }
}
#endif

mont_product_fn mont_square_for(int n, bool adx, mont_product_fn product) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (adx && mont_square_adx_for(n)) return mont_square_adx_for(n);
#endif
    if (n < SQUARE_SPLIT) return product;
#if defined(__x86_64__) && defined(__GNUC__)
    if (adx) return mont_product_split<addmul_row_adx>;
#else
    (void)adx;
#endif
    return mont_product_split<addmul_row_generic>;
}

// Whether this CPU runs mulx (BMI2), adcx and adox (ADX).
bool cpu_has_bmi2_adx() { return limb_ops::cpu_has_adx(); }

void fp_double(element *r, element *a) {
    element_check_same("dbl", r, a);
    flagged_element_data *re = edata(r);
    const flagged_element_data *ae = edata(a);
    if (ae->zero_flag == ZERO) {
        re->zero_flag = ZERO;
        return;
    }
    const mont_field_data *d = fdata(r);
    const int n = d->limb_count;
    reduce_sum(re, mpn_lshift(re->limbs, ae->limbs, n, 1), d);
}

// For odd p, an odd form a becomes the even a + p before the shift; the
// choice is a mask.
void fp_halve(element *r, element *a) {
    element_check_same("halve", r, a);
    flagged_element_data *re = edata(r);
    const flagged_element_data *ae = edata(a);
    if (ae->zero_flag == ZERO) {
        re->zero_flag = ZERO;
        return;
    }
    const mont_field_data *d = fdata(r);
    const int n = d->limb_count;
    mp_limb_t *q = SCRATCH_LIMBS(n);
    masked_prime(q, mp_limb_t(0) - (ae->limbs[0] & 1), d);
    const mp_limb_t c = mpn_add_n(re->limbs, ae->limbs, q, n);
    mpn_rshift(re->limbs, re->limbs, n, 1);
    re->limbs[n - 1] |= c << (GMP_NUMB_BITS - 1);
    re->zero_flag = NONZERO;
}

// Bits of window for an exponent of the given length: the table of 2^(w-1)
// odd powers against one product in every w + 1 bits or so.
int pow_window(size_t bits) {
    if (bits <= 8) return 1;
    if (bits <= 24) return 2;
    if (bits <= 80) return 3;
    if (bits <= 240) return 4;
    if (bits <= 672) return 5;
    if (bits <= 1792) return 6;
    return 7;
}

void fp_invert(element *r, element *a);

// Left to right with sliding windows on the Montgomery forms, through the
// field's own product and squaring; a negative n inverts first. 0^n is 0
// for every n, 0 included. For public exponents only: the windows, and so
// the time, follow the bits of n (element_pow_secret is the constant-time
// form).
void fp_pow_mpz(element *r, element *a, mpz_t z) {
    element_check_same("pow_mpz", r, a);
    const flagged_element_data *ae = edata(a);
    flagged_element_data *re = edata(r);
    if (ae->zero_flag == ZERO) {
        re->zero_flag = ZERO;
        return;
    }
    if (mpz_sgn(z) == 0) {
        fp_set1(r);
        return;
    }
    if (mpz_sgn(z) < 0) {
        element inv;
        element_init(&inv, r->field);
        fp_invert(&inv, a);
        mpz_t e;
        mpz_init(e);
        mpz_neg(e, z);
        fp_pow_mpz(r, &inv, e);
        mpz_clear(e);
        element_clear(&inv);
        return;
    }
    const mont_field_data *d = fdata(r);
    const int n = d->limb_count;
    const size_t bits = mpz_sizeinbase(z, 2);
    const int w = pow_window(bits);
    const size_t row = static_cast<size_t>(n);
    // odd[k] = a^(2k+1), for k < 2^(w-1).
    mp_limb_t *odd =
        static_cast<mp_limb_t *>(std::malloc(sizeof(mp_limb_t) * row << (w - 1)));
    mp_limb_t *acc = SCRATCH_LIMBS(n);
    limbs_copy(odd, ae->limbs, n);
    if (w > 1) {
        d->square(acc, ae->limbs, ae->limbs, d);
        for (int k = 1; k < 1 << (w - 1); k++) {
            d->product(odd + row * k, odd + row * (k - 1), acc, d);
        }
    }
    // The bits straight from the limbs, without a call per bit.
    const mp_limb_t *zl = mpz_limbs_read(z);
    auto bit = [zl](long j) -> unsigned long {
        return (zl[j / GMP_NUMB_BITS] >> (j % GMP_NUMB_BITS)) & 1;
    };
    // The top bit is set: the first window starts there.
    long i = static_cast<long>(bits) - 1;
    bool started = false;
    while (i >= 0) {
        if (!bit(i)) {
            d->square(acc, acc, acc, d);
            i--;
            continue;
        }
        // The longest window of at most w bits from i down that ends in a 1.
        long low = i - w + 1 < 0 ? 0 : i - w + 1;
        while (!bit(low)) low++;
        unsigned long v = 0;
        for (long j = i; j >= low; j--) v = 2 * v + bit(j);
        if (started) {
            for (long j = i; j >= low; j--) d->square(acc, acc, acc, d);
            d->product(acc, acc, odd + row * (v >> 1), d);
        } else {
            limbs_copy(acc, odd + row * (v >> 1), n);
            started = true;
        }
        i = low - 1;
    }
    std::free(odd);
    limbs_copy(re->limbs, acc, n);
    // Only a modulus with zero divisors can take a nonzero a to zero.
    re->zero_flag = mpn_zero_p(acc, n) ? ZERO : NONZERO;
}

// Inverting zero gives zero; the limbs of a zero element are not read.
void fp_invert(element *r, element *a) {
    element_check_same("invert", r, a);
    const flagged_element_data *ae = edata(a);
    flagged_element_data *re = edata(r);
    if (ae->zero_flag == ZERO) {
        re->zero_flag = ZERO;
        return;
    }
    const mont_field_data *d = fdata(r);
    const int n = d->limb_count;
    mp_limb_t *s = SCRATCH_LIMBS(n);
    mpz_t t;
    mpz_init(t);
    // (aR)^-1 = a^-1 R^-1; one product with R^3 brings it to a^-1 R.
    mpz_import(t, static_cast<size_t>(n), -1, sizeof(mp_limb_t), 0, 0, ae->limbs);
    mpz_invert(t, t, r->field->order);
    export_limbs(s, t, n);
    mpz_clear(t);
    d->product(re->limbs, s, d->r3_limbs, d);
    re->zero_flag = NONZERO;
}

void fp_neg(element *r, element *a) {
    element_check_same("neg", r, a);
    flagged_element_data *re = edata(r);
    const flagged_element_data *ae = edata(a);
    if (ae->zero_flag == ZERO) {
        re->zero_flag = ZERO;
        return;
    }
    const mont_field_data *d = fdata(r);
    mpn_sub_n(re->limbs, d->prime_limbs, ae->limbs, d->limb_count);
    re->zero_flag = NONZERO;
}

// Orders nonzero elements by their Montgomery forms, not their values.
int fp_cmp(element *a, element *b) {
    element_check_same("cmp", a, b);
    const flagged_element_data *ae = edata(a);
    const flagged_element_data *be = edata(b);
    if (ae->zero_flag == ZERO) return be->zero_flag == ZERO ? 0 : -1;
    if (be->zero_flag == ZERO) return 1;
    return limbs_cmp(ae->limbs, be->limbs, fdata(a)->limb_count);
}

void fp_random(element *x) {
    mpz_t t;
    mpz_init(t);
    vek_mpz_random(t, x->field->order);
    if (mpz_sgn(t) == 0) {
        edata(x)->zero_flag = ZERO;
    } else {
        enter(x, t);
    }
    mpz_clear(t);
}

// The bytes are one integer, least significant byte first, reduced mod p.
void fp_from_hash(element *x, int length, const void *data) {
    mpz_t h;
    mpz_init(h);
    if (length > 0) mpz_import(h, static_cast<size_t>(length), -1, 1, -1, 0, data);
    if (mpz_sgn(h) == 0) {
        edata(x)->zero_flag = ZERO;
    } else {
        enter(x, h);
    }
    mpz_clear(h);
}

int fp_is1(element *x) {
    const flagged_element_data *e = edata(x);
    if (e->zero_flag == ZERO) return 0;
    const mont_field_data *d = fdata(x);
    return limbs_cmp(e->limbs, d->r_limbs, d->limb_count) == 0;
}

int fp_is0(element *x) { return edata(x)->zero_flag == ZERO; }

// For odd p, x and p - x differ in parity, so x and -x get opposite signs.
int fp_sgn_odd(element *x) {
    if (edata(x)->zero_flag == ZERO) return 0;
    mpz_t t;
    mpz_init(t);
    value_of(t, x);
    int s = mpz_odd_p(t) ? 1 : -1;
    mpz_clear(t);
    return s;
}

int fp_sgn_even(element *x) {
    if (edata(x)->zero_flag == ZERO) return 0;
    mpz_t t;
    mpz_init(t);
    value_of(t, x);
    mpz_add(t, t, t);
    int s = mpz_cmp(t, x->field->order);
    mpz_clear(t);
    return s;
}

int fp_is_sqr(element *x) {
    if (edata(x)->zero_flag == ZERO) return 1;
    mpz_t t;
    mpz_init(t);
    value_of(t, x);
    int s = mpz_jacobi(t, x->field->order) == 1;
    mpz_clear(t);
    return s;
}

// Fixed length, least significant byte first.
int fp_to_bytes(unsigned char *buf, element *x) {
    const int len = x->field->fixed_length_in_bytes;
    const flagged_element_data *e = edata(x);
    if (e->zero_flag == ZERO) {
        std::memset(buf, 0, static_cast<size_t>(len));
        return len;
    }
    const mont_field_data *d = fdata(x);
    const int n = d->limb_count;
    mp_limb_t *T = SCRATCH_LIMBS(2 * n);
    mp_limb_t *v = SCRATCH_LIMBS(n);
    std::memcpy(T, e->limbs, sizeof(mp_limb_t) * static_cast<size_t>(n));
    std::memset(T + n, 0, sizeof(mp_limb_t) * static_cast<size_t>(n));
    mont_reduce(v, T, d);
    for (int i = 0; i < len; i++) {
        buf[i] = static_cast<unsigned char>(v[i / 8] >> (8 * (i % 8)));
    }
    return len;
}

// Encodings of integers >= p are reduced, so p itself decodes to zero.
int fp_from_bytes(element *x, const unsigned char *buf) {
    const int len = x->field->fixed_length_in_bytes;
    fp_from_hash(x, len, buf);
    return len;
}

void fp_to_mpz(mpz_t z, element *x) { value_of(z, x); }

int fp_print_info(FILE *stream, field *f) {
    return element_fprintf(stream, "F_p: Montgomery representation,\nmodulus = %Zd\n",
                           f->order);
}

// Stops the process like a failed assertion, in every build type.
[[noreturn]] void precondition_failed(const char *expr, const char *file, int line,
                                      const char *func) {
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func, expr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void field_init_mont_fp(field *f, mpz_t prime) {
    fp_require_modulus("field_init_mont_fp", prime, true);
    if (mpz_size(prime) < 2) {
        precondition_failed("!mpz_fits_ulong_p(prime)", __FILE__, __LINE__, __func__);
    }
    const int n = static_cast<int>(mpz_size(prime));
    const bool adx = cpu_has_bmi2_adx();
    const bool spare = mpz_sizeinbase(prime, 2) < 64 * static_cast<size_t>(n);
    const mont_mul_choice chosen = mont_mul_for(n, adx, spare);
    const mont_add_choice adds = mont_add_for(n);
    const prime_field_ops ops = {
        .field_clear = fp_field_clear,
        .init = fp_init,
        .clear = fp_clear,
        .set_si = fp_set_si,
        .set_mpz = fp_set_mpz,
        .set = fp_set,
        .set0 = fp_set0,
        .set1 = fp_set1,
        .out_str = fp_out_str,
        .add = adds.add,
        .sub = adds.sub,
        .mul = chosen.mul,
        .square = fp_square,
        .dbl = fp_double,
        .pow_mpz = fp_pow_mpz,
        .invert = fp_invert,
        .neg = fp_neg,
        .cmp = fp_cmp,
        .random = fp_random,
        .from_hash = fp_from_hash,
        .is1 = fp_is1,
        .is0 = fp_is0,
        .sign_odd = fp_sgn_odd,
        .sign_even = fp_sgn_even,
        .is_sqr = fp_is_sqr,
        .to_bytes = fp_to_bytes,
        .from_bytes = fp_from_bytes,
        .to_mpz = fp_to_mpz,
        .halve = fp_halve,
        .print_info = fp_print_info,
    };
    mont_field_data *d = static_cast<mont_field_data *>(std::malloc(sizeof(mont_field_data)));
    prime_field_install(f, FIELD_MONT_FP, ops, prime, d);
    d->limb_count = n;
    d->byte_count = n * static_cast<int>(sizeof(mp_limb_t));
    const size_t bytes = static_cast<size_t>(d->byte_count);
    d->prime_limbs = static_cast<mp_limb_t *>(std::malloc(bytes));
    export_limbs(d->prime_limbs, prime, n);
    d->product = chosen.product;
    d->square = mont_square_for(n, adx, chosen.product);

    d->r_limbs = static_cast<mp_limb_t *>(std::malloc(bytes));
    d->r3_limbs = static_cast<mp_limb_t *>(std::malloc(bytes));
    mpz_t t;
    mpz_init(t);
    mpz_setbit(t, 8 * static_cast<mp_bitcnt_t>(d->byte_count));
    mpz_mod(t, t, f->order);
    export_limbs(d->r_limbs, t, n);
    mpz_powm_ui(t, t, 3, f->order);
    export_limbs(d->r3_limbs, t, n);

    mpz_set_ui(t, 0);
    mpz_setbit(t, 8 * static_cast<mp_bitcnt_t>(d->byte_count));
    // An even modulus has no inverse modulo R; m' is then 0.
    d->neg_p_inv = mpz_invert(t, f->order, t) ? -mpz_getlimbn(t, 0) : 0;
    mpz_clear(t);
}

// For tests only: switches f to the row-by-row product whatever its size,
// so that the products sized for fixed limb counts can be held against it.
void mont_fp_use_general_product(field *f) {
    mont_field_data *d = static_cast<mont_field_data *>(f->data);
    d->product = mont_product_general;
    d->square = mont_product_general;
    f->mul = fp_mul;
}

// For tests only: switches f to the products it would get on a CPU without
// BMI2 and ADX, so that both sets of sized products are tested on one.
void mont_fp_use_product_without_adx(field *f) {
    mont_field_data *d = static_cast<mont_field_data *>(f->data);
    const bool spare = (d->prime_limbs[d->limb_count - 1] >> (GMP_NUMB_BITS - 1)) == 0;
    const mont_mul_choice c = mont_mul_for(d->limb_count, false, spare);
    d->product = c.product;
    d->square = mont_square_for(d->limb_count, false, c.product);
    f->mul = c.mul;
}

// For the benchmark only: the mul slot f has, without the check of its
// operands' field, so that one run can time both.
void mont_fp_drop_mul_check(field *f) {
    mont_field_data *d = static_cast<mont_field_data *>(f->data);
    const bool spare = (d->prime_limbs[d->limb_count - 1] >> (GMP_NUMB_BITS - 1)) == 0;
    f->mul = mont_mul_for(d->limb_count, cpu_has_bmi2_adx(), spare).unchecked;
}

// The flag record and its limbs side by side in the owner's storage.
static_assert(sizeof(flagged_element_data) % sizeof(mp_limb_t) == 0, "limbs stay aligned");

size_t mont_fp_inline_size(const field *f) {
    return sizeof(flagged_element_data) +
           static_cast<size_t>(static_cast<const mont_field_data *>(f->data)->byte_count);
}

void mont_fp_init_inline(element *x, field *f, void *storage) {
    auto *e = static_cast<flagged_element_data *>(storage);
    e->zero_flag = ZERO;
    e->limbs = reinterpret_cast<mp_limb_t *>(e + 1);
    x->field = f;
    x->data = e;
}

// Limb access for code that computes on Montgomery limbs directly (see
// montfp_internal.h).
int mont_fp_get_limbs(mp_limb_t *dst, const element *x) {
    if (x->field->kind != FIELD_MONT_FP) return 0;
    const int n = fdata(x)->limb_count;
    const flagged_element_data *e = edata(x);
    if (e->zero_flag == ZERO) {
        std::memset(dst, 0, sizeof(mp_limb_t) * static_cast<size_t>(n));
    } else {
        limbs_copy(dst, e->limbs, n);
    }
    return n;
}

int mont_fp_set_limbs(element *x, const mp_limb_t *src) {
    if (x->field->kind != FIELD_MONT_FP) return 0;
    const int n = fdata(x)->limb_count;
    flagged_element_data *e = edata(x);
    mp_limb_t any = 0;
    for (int i = 0; i < n; i++) any |= src[i];
    if (!any) {
        e->zero_flag = ZERO;
    } else {
        limbs_copy(e->limbs, src, n);
        e->zero_flag = NONZERO;
    }
    return n;
}

// Forms for code that must not branch on values (montfp_internal.h).
bool mont_fp_ct_constants_of(const field *f, mont_fp_ct_constants *k) {
    if (f->kind != FIELD_MONT_FP) return false;
    const mont_field_data *d = static_cast<const mont_field_data *>(f->data);
    k->limb_count = d->limb_count;
    k->prime = d->prime_limbs;
    k->neg_p_inv = d->neg_p_inv;
    k->one = d->r_limbs;
    k->r_cubed = d->r3_limbs;
    k->f = f;
    return true;
}

void mont_fp_ct_product(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b, const field *f) {
    const mont_field_data *d = static_cast<const mont_field_data *>(f->data);
    d->product(r, a, b, d);
}

// The flag is 0 or 2: the mask is all ones exactly when it is 2.
void mont_fp_ct_get_form(mp_limb_t *dst, const element *e) {
    const flagged_element_data *ed = edata(e);
    const mp_limb_t keep = 0 - (static_cast<mp_limb_t>(ed->zero_flag) >> 1 & 1);
    const int n = fdata(e)->limb_count;
    for (int i = 0; i < n; i++) dst[i] = ed->limbs[i] & keep;
}

void mont_fp_ct_set_form(element *e, const mp_limb_t *src) {
    flagged_element_data *ed = edata(e);
    const int n = fdata(e)->limb_count;
    mp_limb_t any = 0;
    for (int i = 0; i < n; i++) {
        ed->limbs[i] = src[i];
        any |= src[i];
    }
    // (any | -any) has its top bit set exactly when any is nonzero.
    const mp_limb_t nonzero = (any | (0 - any)) >> (GMP_NUMB_BITS - 1);
    ed->zero_flag = static_cast<int>(nonzero << 1);
}

}  // namespace vek
