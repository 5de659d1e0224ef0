// Inversion modulo an odd prime in constant time by divsteps (the safegcd
// of Bernstein and Yang): batches of 62 divsteps on the low words of f and
// g give a 2x2 transition matrix, which is then applied to the full f, g
// and to the cofactors d, e modulo p. The number of batches depends only
// on the limb count, and every choice is made by masks, so no branch and
// no address depends on the input. Several times cheaper than Fermat's
// a^(p-2). Internal to the library.
//
// Values are in signed radix 2^62: limbs 0..L-2 in [0, 2^62), the top one
// signed. Invariants: f odd and |f|, |g| <= p; d, e in (-2p, 2p) with
// f = d a and g = e a (mod p).
#pragma once

#include <gmp.h>

#include <cstdint>

namespace vek {
namespace ctinv {

using limb = mp_limb_t;
using i64 = std::int64_t;
using u64 = std::uint64_t;
using i128 = __int128;
using u128 = unsigned __int128;

constexpr i64 M62 = (i64(1) << 62) - 1;

// The limbs of radix 2^62 for n words of 64 bits: room for 3p with a sign.
constexpr int signed_limbs(int n) { return (64 * n + 3 + 61) / 62; }
constexpr int max_words = 128;  // limb_field.h's max_limbs
constexpr int max_signed = signed_limbs(max_words);

// x (L limbs of 62 bits) = the n words of a.
inline void to62(i64 *x, const limb *a, int n, int L) {
    u128 acc = 0;
    int bits = 0, j = 0;
    for (int i = 0; i < L; i++) {
        if (bits < 62 && j < n) {
            acc |= u128(a[j++]) << bits;
            bits += 64;
        }
        x[i] = i64(u64(acc) & u64(M62));
        acc >>= 62;
        bits -= 62;
    }
}

// The n words of x, a value in [0, 2^(64n)).
inline void from62(limb *a, const i64 *x, int n, int L) {
    u128 acc = 0;
    int bits = 0, j = 0;
    for (int i = 0; i < L && j < n; i++) {
        acc |= u128(u64(x[i]) & u64(M62)) << bits;
        bits += 62;
        if (bits >= 64) {
            a[j++] = limb(acc);
            acc >>= 64;
            bits -= 64;
        }
    }
    while (j < n) {
        a[j++] = limb(acc);
        acc >>= 64;
    }
}

// Brings limbs 0..L-2 back to [0, 2^62), the value kept.
inline void carry(i64 *x, int L) {
    i64 c = 0;
    for (int i = 0; i < L - 1; i++) {
        c += x[i];
        x[i] = c & M62;
        c >>= 62;
    }
    x[L - 1] += c;
}

inline i64 sign_mask(const i64 *x, int L) { return x[L - 1] >> 63; }

// x += m & y.
inline void add_masked(i64 *x, const i64 *y, i64 m, int L) {
    for (int i = 0; i < L; i++) x[i] += y[i] & m;
    carry(x, L);
}

// x = -x where m is all ones.
inline void neg_masked(i64 *x, i64 m, int L) {
    for (int i = 0; i < L; i++) x[i] = (x[i] ^ m) - m;
    carry(x, L);
}

// x -= p unless that makes it negative.
inline void sub_if_not_below(i64 *x, const i64 *p, int L) {
    i64 t[max_signed];
    for (int i = 0; i < L; i++) t[i] = x[i] - p[i];
    carry(t, L);
    const i64 keep = sign_mask(t, L);  // t < 0: keep x
    for (int i = 0; i < L; i++) x[i] = (x[i] & keep) | (t[i] & ~keep);
}

struct matrix {
    i64 u, v, q, r;
};

// 62 divsteps on the low words of f (odd) and g; returns the matrix M with
// 2^62 (f', g') = M (f, g), and updates delta.
inline matrix divsteps62(i64 &delta, u64 f, u64 g) {
    i64 u = 1, v = 0, q = 0, r = 1;
    for (int i = 0; i < 62; i++) {
        // delta > 0 and g odd: (f, g) = (g, -f), delta = -delta.
        const i64 c = ((-delta) >> 63) & -i64(g & 1);
        u64 t = (f ^ g) & u64(c);
        f ^= t;
        g ^= t;
        g = (g ^ u64(c)) - u64(c);
        i64 s = (u ^ q) & c;
        u ^= s;
        q ^= s;
        q = (q ^ c) - c;
        s = (v ^ r) & c;
        v ^= s;
        r ^= s;
        r = (r ^ c) - c;
        delta = (delta ^ c) - c;
        // g odd: g += f. Then g /= 2, kept exact by doubling f's row.
        const i64 odd = -i64(g & 1);
        g += f & u64(odd);
        q += u & odd;
        r += v & odd;
        delta += 1;
        g = u64(i64(g) >> 1);
        u = i64(u64(u) << 1);
        v = i64(u64(v) << 1);
    }
    return {u, v, q, r};
}

// (f, g) = M (f, g) / 2^62, exactly.
inline void apply_fg(i64 *f, i64 *g, const matrix &m, int L) {
    i128 cf = i128(m.u) * f[0] + i128(m.v) * g[0];
    i128 cg = i128(m.q) * f[0] + i128(m.r) * g[0];
    cf >>= 62;
    cg >>= 62;
    for (int i = 1; i < L; i++) {
        cf += i128(m.u) * f[i] + i128(m.v) * g[i];
        cg += i128(m.q) * f[i] + i128(m.r) * g[i];
        f[i - 1] = i64(cf) & M62;
        g[i - 1] = i64(cg) & M62;
        cf >>= 62;
        cg >>= 62;
    }
    f[L - 1] = i64(cf);
    g[L - 1] = i64(cg);
}

// (d, e) = M (d, e) / 2^62 mod p, back in (-2p, 2p): d and e taken in
// [0, 2p) first, a multiple of p below 2^62 p added to make the sums
// divisible by 2^62, and p subtracted once where the result reaches p.
inline void apply_de(i64 *d, i64 *e, const matrix &m, const i64 *p, const i64 *p2, u64 pinv, int L) {
    add_masked(d, p2, sign_mask(d, L), L);
    add_masked(e, p2, sign_mask(e, L), L);
    i128 cd = i128(m.u) * d[0] + i128(m.v) * e[0];
    i128 ce = i128(m.q) * d[0] + i128(m.r) * e[0];
    const i64 md = i64((0 - u64(cd) * pinv) & u64(M62));
    const i64 me = i64((0 - u64(ce) * pinv) & u64(M62));
    cd += i128(md) * p[0];
    ce += i128(me) * p[0];
    cd >>= 62;
    ce >>= 62;
    for (int i = 1; i < L; i++) {
        cd += i128(m.u) * d[i] + i128(m.v) * e[i] + i128(md) * p[i];
        ce += i128(m.q) * d[i] + i128(m.r) * e[i] + i128(me) * p[i];
        d[i - 1] = i64(cd) & M62;
        e[i - 1] = i64(ce) & M62;
        cd >>= 62;
        ce >>= 62;
    }
    d[L - 1] = i64(cd);
    e[L - 1] = i64(ce);
    sub_if_not_below(d, p, L);
    sub_if_not_below(e, p, L);
}

// The batches for primes of up to 64n bits: the divsteps bound
// floor((49 b + 57) / 17) for b-bit inputs, b = 64n + 1, rounded up to
// whole batches.
constexpr int batches(int n) { return ((49 * (64 * n + 1) + 57) / 17 + 61) / 62; }

// r = a^-1 mod p, 0 for a = 0; a < p, p an odd prime of n words (1 <= n <=
// max_words), pinv = p^-1 mod 2^64. r may be a.
inline void inverse(limb *r, const limb *a, const limb *prime, u64 pinv, int n) {
    const int L = signed_limbs(n);
    i64 f[max_signed], g[max_signed], d[max_signed] = {}, e[max_signed] = {}, p[max_signed],
        p2[max_signed];
    to62(p, prime, n, L);
    to62(f, prime, n, L);
    to62(g, a, n, L);
    for (int i = 0; i < L; i++) p2[i] = 2 * p[i];
    carry(p2, L);
    e[0] = 1;
    i64 delta = 1;
    const u64 pinv62 = pinv & u64(M62);
    for (int b = batches(n); b > 0; b--) {
        const u64 flo = u64(f[0]) | (u64(f[1]) << 62), glo = u64(g[0]) | (u64(g[1]) << 62);
        const matrix m = divsteps62(delta, flo, glo);
        apply_fg(f, g, m, L);
        apply_de(d, e, m, p, p2, pinv62, L);
    }
    // Now g = 0 and f = gcd = +-1: a^-1 = d f.
    neg_masked(d, sign_mask(f, L), L);
    add_masked(d, p, sign_mask(d, L), L);
    add_masked(d, p, sign_mask(d, L), L);
    sub_if_not_below(d, p, L);
    from62(r, d, n, L);
}

}  // namespace ctinv
}  // namespace vek
