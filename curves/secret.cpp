// Exponentiation by a secret exponent with no branch and no memory address
// that depends on it: the Montgomery field's forms in fixed-size limb
// arrays, products that end in a masked subtraction, fixed windows whose
// table entries are all read and chosen by masks, GMP's mpn_sec_div_r for
// the reduction of the exponent and the limb family's constant-time
// inversion by divsteps (ct_inverse.h) for the final one. On curves of
// prime order the additions are mixed Jacobian ones of affine entries
// wherever bounds on the partial sums rule out their exceptions, and the
// complete projective formulas of Renes, Costello and Batina past them (in
// groups that may not be of prime order, everywhere, with the doublings in
// Jacobian coordinates where a is 0 or -3). The widths, the ways of reading
// the tables and the kind of additions are options (secret_internal.h), the
// former ones kept for tests.
#include "vek/secret.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "../internal/fieldquadratic_internal.h"
#include "../internal/montfp_internal.h"
#include "../internal/jacobian.h"
#include "../internal/limb_field.h"
#include "../internal/limb_members.h"
#include "../internal/secret_blinding.h"
#include "../internal/secret_internal.h"
#include "vek/curve.h"
#include "vek/fieldquadratic.h"

namespace vek {
namespace {

using namespace limbfield;

[[noreturn]] void unsupported(const char *what) {
    std::fprintf(stderr, "element_pow_secret: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// The exponent: |n| in `count` limbs, read in a fixed length, and its sign
// as a mask. Only the allocation of n (not its value) decides which limbs
// are read.
struct secret_scalar {
    std::vector<limb> e;
    limb negative;

    secret_scalar() : negative(0) {}

    secret_scalar(mpz_srcptr n, int count) {
        const limb size = static_cast<limb>(static_cast<long>(n->_mp_size));
        negative = 0 - (size >> 63);
        const limb abs_size = (size ^ negative) - negative;
        const int alloc = n->_mp_alloc;
        e.assign(static_cast<size_t>(count > alloc ? count : alloc), 0);
        for (int i = 0; i < alloc; i++) {
            // i < abs_size, both below 2^62.
            const limb below = (value_barrier(static_cast<limb>(i)) - abs_size) >> 63;
            e[static_cast<size_t>(i)] = n->_mp_d[i] & (0 - below);
        }
    }

    // e = e mod m (m has `count` limbs, its top limb nonzero).
    void reduce(const limb *m, int count) {
        const int len = static_cast<int>(e.size());
        std::vector<limb> mod(m, m + count);
        std::vector<limb> scratch(static_cast<size_t>(mpn_sec_div_r_itch(len, count)));
        mpn_sec_div_r(e.data(), len, mod.data(), count, scratch.data());
        e.resize(static_cast<size_t>(count));
    }

    // Signed digits of w bits, d_i in [-2^(w-1), 2^(w-1)], the lowest first;
    // bits / w + 1 of them cover e < 2^bits (every limb by default) and the
    // last carry.
    std::vector<int> signed_digits(int w, int bits = 0) const {
        if (bits == 0) bits = 64 * static_cast<int>(e.size());
        const int count = bits / w + 1;
        std::vector<int> d(static_cast<size_t>(count));
        limb carry = 0;
        for (int i = 0; i < count; i++) {
            limb v = window(i * w, w) + carry;
            // carry = v > 2^(w-1), by the sign of 2^(w-1) - v.
            carry = ((limb(1) << (w - 1)) - v) >> 63;
            d[static_cast<size_t>(i)] = static_cast<int>(v - (carry << w));
        }
        return d;
    }

    // Bits [i, i + w) of e, zeros beyond it; the positions are public.
    limb window(int i, int w) const {
        const int bits = 64 * static_cast<int>(e.size());
        if (i >= bits) return 0;
        const int l = i / 64, s = i % 64;
        limb v = e[static_cast<size_t>(l)] >> s;
        if (s + w > 64 && l + 1 < static_cast<int>(e.size())) v |= e[static_cast<size_t>(l) + 1] << (64 - s);
        return v & ((limb(1) << w) - 1);
    }
};

// out = entry index - 1 of the count entries of W limbs at t, or zeros for
// index 0: every entry is read whole, and the masks, one of them all ones
// at most, keep one. Vectors of V limbs with the mask broadcast (left to
// itself the compiler vectorizes across entries, shuffling every load),
// the last W % V limbs one at a time.
using limb_x2 = limb __attribute__((vector_size(16)));
using limb_x4 = limb __attribute__((vector_size(32)));
template <size_t W, class vec>
[[gnu::always_inline]] inline void pick_entry_by(limb *out, const limb *t, size_t count, limb index) {
    constexpr size_t V = sizeof(vec) / sizeof(limb);
    constexpr size_t nv = W / V, tail = W % V;
    vec acc[nv > 0 ? nv : 1] = {};
    limb rest[tail > 0 ? tail : 1] = {};
    for (size_t j = 0; j < count; j++) {
        const limb hit = mask_eq(index, static_cast<limb>(j + 1));
        vec h;
        for (size_t l = 0; l < V; l++) h[l] = hit;
        const limb *e = t + j * W;
        for (size_t l = 0; l < nv; l++) {
            vec v;
            std::memcpy(&v, e + V * l, sizeof v);
            acc[l] |= v & h;
        }
        for (size_t l = 0; l < tail; l++) rest[l] |= e[V * nv + l] & hit;
    }
    std::memcpy(out, acc, sizeof(limb) * V * nv);
    std::memcpy(out + V * nv, rest, sizeof(limb) * tail);
}

template <size_t W>
[[gnu::target("avx2")]] void pick_entry_avx2(limb *out, const limb *t, size_t count, limb index) {
    pick_entry_by<W, limb_x4>(out, t, count, index);
}

// The former reading, one limb at a time: the reference.
template <size_t W>
void pick_entry_by_limb(limb *out, const limb *t, size_t count, limb index) {
    limb acc[W] = {};
    for (size_t j = 0; j < count; j++) {
        const limb hit = mask_eq(index, static_cast<limb>(j + 1));
        limb v[W];
        std::memcpy(v, t + j * W, sizeof v);
        for (size_t l = 0; l < W; l++) acc[l] |= v[l] & hit;
    }
    std::memcpy(out, acc, sizeof acc);
}

template <size_t W>
void pick_entry(limb *out, const limb *t, size_t count, limb index, secret_pick pick) {
    // The processor's features are public.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (pick == SECRET_PICK_LIMBS)
        pick_entry_by_limb<W>(out, t, count, index);
    else if (pick == SECRET_PICK_WIDEST && avx2)
        pick_entry_avx2<W>(out, t, count, index);
    else
        pick_entry_by<W, limb_x2>(out, t, count, index);
}

// The split of jac_endo_split on fixed-length limbs: e = s (reduced mod n,
// nonnegative) as sum k_i lambda^i with |k_i| < 2^bits, each k_i returned
// as its magnitude in ceil(bits / 64) limbs and its sign as a mask. The
// lengths and the branches follow the public constants only.
std::vector<secret_scalar> endo_split_secret(const secret_scalar &s, const jac_endo *E) {
    const int m = E->dim;
    const mp_size_t L = static_cast<mp_size_t>(s.e.size());
    auto limbs_of = [](mpz_srcptr z) { return static_cast<mp_size_t>(mpz_size(z)); };
    mp_size_t GL = 1, BL = 1;
    for (int j = 0; j < m; j++) {
        GL = std::max(GL, limbs_of(E->g[j]));
        for (int i = 0; i < m; i++) BL = std::max(BL, limbs_of(E->b[j][i]));
    }
    auto padded = [](mpz_srcptr z, mp_size_t len) {
        std::vector<limb> v(static_cast<size_t>(len), 0);
        const mp_size_t n = static_cast<mp_size_t>(mpz_size(z));
        for (mp_size_t i = 0; i < n; i++) v[static_cast<size_t>(i)] = mpz_getlimbn(z, i);
        return v;
    };
    const size_t sh = E->shift;
    const mp_size_t PL = L + GL;
    const mp_size_t CL = PL - static_cast<mp_size_t>(sh / 64);
    const mp_size_t W = std::max(L, CL + BL) + 1;
    std::vector<std::vector<limb>> acc(static_cast<size_t>(m), std::vector<limb>(static_cast<size_t>(W), 0));
    for (mp_size_t i = 0; i < L; i++) acc[0][static_cast<size_t>(i)] = s.e[static_cast<size_t>(i)];
    std::vector<limb> scratch(static_cast<size_t>(
        std::max({mpn_sec_mul_itch(std::max(L, GL), std::min(L, GL)), mpn_sec_mul_itch(CL, BL),
                  mpn_sec_mul_itch(BL, CL), mpn_sec_add_1_itch(PL)})));
    std::vector<limb> prod(static_cast<size_t>(PL)), c(static_cast<size_t>(CL)),
        term(static_cast<size_t>(W));
    for (int j = 0; j < m; j++) {
        std::vector<limb> g = padded(E->g[j], GL);
        if (L >= GL)
            mpn_sec_mul(prod.data(), s.e.data(), L, g.data(), GL, scratch.data());
        else
            mpn_sec_mul(prod.data(), g.data(), GL, s.e.data(), L, scratch.data());
        // + 2^(shift - 1), then >> shift.
        const mp_size_t at = static_cast<mp_size_t>((sh - 1) / 64);
        mpn_sec_add_1(prod.data() + at, prod.data() + at, PL - at, limb(1) << ((sh - 1) % 64),
                      scratch.data());
        const mp_size_t from = static_cast<mp_size_t>(sh / 64);
        if (sh % 64)
            mpn_rshift(c.data(), prod.data() + from, CL, static_cast<unsigned>(sh % 64));
        else
            std::memcpy(c.data(), prod.data() + from, sizeof(limb) * static_cast<size_t>(CL));
        for (int i = 0; i < m; i++) {
            const int sign = mpz_sgn(E->g[j]) * mpz_sgn(E->b[j][i]);
            if (sign == 0) continue;
            std::vector<limb> b = padded(E->b[j][i], BL);
            std::fill(term.begin(), term.end(), 0);
            if (CL >= BL)
                mpn_sec_mul(term.data(), c.data(), CL, b.data(), BL, scratch.data());
            else
                mpn_sec_mul(term.data(), b.data(), BL, c.data(), CL, scratch.data());
            // k_i -= c_j b[j][i], c_j carrying the sign of g_j.
            limb *a = acc[static_cast<size_t>(i)].data();
            if (sign > 0)
                mpn_sub_n(a, a, term.data(), W);
            else
                mpn_add_n(a, a, term.data(), W);
        }
    }
    const size_t out_limbs = (E->bits + 63) / 64;
    std::vector<secret_scalar> out(static_cast<size_t>(m));
    for (int i = 0; i < m; i++) {
        std::vector<limb> &a = acc[static_cast<size_t>(i)];
        const limb neg = 0 - (a[static_cast<size_t>(W) - 1] >> 63);
        // |a| = (a ^ neg) + (neg & 1), in two's complement.
        limb carry = neg & 1;
        for (limb &v : a) {
            const limb x = v ^ neg;
            v = x + carry;
            carry = static_cast<limb>(v < x);
        }
        out[static_cast<size_t>(i)].negative = neg;
        out[static_cast<size_t>(i)].e.assign(a.begin(), a.begin() + static_cast<long>(out_limbs));
    }
    return out;
}

// x = a^n in F_p: fixed windows of 4 bits over the exponent reduced modulo
// p - 1, a negative one replaced by p - 1 - |n| mod (p - 1).
template <int N>
void fp_pow_secret(element *x, element *a, mpz_srcptr n, const mont_fp_ct_constants &k) {
    using F = ct_fp<N>;
    using el = typename F::el;
    F f(k);
    const int L = k.limb_count;
    std::vector<limb> m(k.prime, k.prime + L);
    m[0] -= 1;  // p is odd
    int mlen = L;
    while (m[static_cast<size_t>(mlen) - 1] == 0) mlen--;
    secret_scalar s(n, mlen);
    s.reduce(m.data(), mlen);
    // e' = m - e when n < 0.
    std::vector<limb> alt(static_cast<size_t>(mlen));
    mpn_sub_n(alt.data(), m.data(), s.e.data(), mlen);
    for (int i = 0; i < mlen; i++)
        s.e[static_cast<size_t>(i)] ^= (s.e[static_cast<size_t>(i)] ^ alt[static_cast<size_t>(i)]) & s.negative;

    el base;
    f.from_element(base, a);
    std::vector<el> table(16);
    f.set(table[0], f.one);
    for (int j = 1; j < 16; j++) f.mul(table[static_cast<size_t>(j)], table[static_cast<size_t>(j) - 1], base);
    auto lookup = [&](el &r, limb d) {
        f.zero(r);
        for (int j = 0; j < 16; j++) f.select(r, r, table[static_cast<size_t>(j)], mask_eq(d, static_cast<limb>(j)));
    };
    const int digits = 16 * mlen;
    el acc, t;
    lookup(acc, s.window(4 * (digits - 1), 4));
    for (int i = digits - 2; i >= 0; i--) {
        for (int j = 0; j < 4; j++) f.sqr(acc, acc);
        lookup(t, s.window(4 * i, 4));
        f.mul(acc, acc, t);
    }
    // 0^n is 0 for every n, as in the field's pow_mpz.
    el z;
    f.zero(z);
    f.select(acc, acc, z, f.is_zero_mask(base));
    f.to_element(x, acc);
}

// Projective points (X : Y : Z), (x, y) = (X/Z, Y/Z), O = (0 : 1 : 0), and
// the complete formulas of point_formulas.h on the limb forms, complete on
// curves with no point of order 2.
template <class K>
struct proj_curve {
    using el = typename K::el;
    using pt = coords::projective<el>;

    const K &k;
    pf::limb_ops<K> f;

    proj_curve(const K &kk, int kind, const element *ea, const element *eb) : k(kk), f(kk) {
        f.kind = kind;
        k.from_element(f.a_, ea);
        k.from_element(f.b_, eb);
        k.add(f.b3_, f.b_, f.b_);
        k.add(f.b3_, f.b3_, f.b_);
    }

    void select(pt &r, const pt &p, const pt &q, limb mask) const { pf::proj_select(f, r, p, q, mask); }
    void set_inf(pt &r) const { pf::proj_set_inf(f, r); }
    void add(pt &R, const pt &P, const pt &Q) const { pf::proj_add(f, R, P, Q); }
    // Q.Z = 1 (Q not O); P may be O.
    void add_affine(pt &R, const pt &P, const pt &Q) const { pf::proj_add_affine(f, R, P, Q); }
    void dbl(pt &R, const pt &P) const { pf::proj_dbl(f, R, P); }
};

// P = 2^count P for P projective on a curve with a = 0 or a = -3: the
// doublings in Jacobian coordinates (jac_dbl, with no branch on values),
// (X : Y : Z) -> (XZ : YZ^2 : Z) and back by (XZ : Y : Z^3), at 2M + 5S
// (a = 0) or 3M + 5S (a = -3) each against the complete formulas' 6M + 2S
// or 8M + 3S. They are exception-free in a group of odd order: Z = 0
// stays 0 (O becomes (0 : 0 : 0), put back to (0 : 1 : 0) by a mask).
// Not inlined: inlined into the chain, BN254's G1 measured 1.07 times the
// former path's time instead of 0.95.
template <class R, class P>
[[gnu::noinline]] void jacobian_doublings(const R &E, P &acc, int count) {
    const auto &k = E.k;
    typename R::el t;
    P j;
    k.sqr(t, acc.Z);
    k.mul(j.X, acc.X, acc.Z);
    k.mul(j.Y, acc.Y, t);
    k.set(j.Z, acc.Z);
    for (int i = 0; i < count; i++) pf::jac_dbl(E.f, j, j);
    k.sqr(t, j.Z);
    k.mul(acc.X, j.X, j.Z);
    k.set(acc.Y, j.Y);
    k.mul(acc.Z, t, j.Z);
    k.select(acc.Y, acc.Y, k.one, k.is_zero_mask(acc.Z));
}

template <class E>
struct is_fixed_fp_el : std::false_type {};
template <int N>
struct is_fixed_fp_el<limbfield::fp_el<N>> : std::bool_constant<(N > 0)> {};

// r = (X/Z, Y/Z), and O exactly when Z = 0. With a blinding factor (over a
// prime field of a fixed limb count), Z's inverse is beta (beta Z)^-1, beta
// Z uniform and independent of Z, so the fast variable-time inversion may
// take it once blind->reveal has marked it public; else the constant-time
// inversion.
template <class K, class P>
void store_affine(point *r, const P &acc, const K &k, const secret_blinding *blind = nullptr) {
    typename K::el zi, x, y;
    if constexpr (is_fixed_fp_el<typename K::el>::value) {
        if (blind) {
            typename K::el b, zb;
            std::memcpy(b.v, blind->beta, sizeof b.v);
            k.mul(zb, acc.Z, b);
            blind->reveal(&zb, sizeof zb);
            k.inv_vartime(zi, zb);
            k.mul(zi, zi, b);
        } else {
            k.inv(zi, acc.Z);
        }
    } else {
        (void)blind;
        k.inv(zi, acc.Z);
    }
    k.mul(x, acc.X, zi);
    k.mul(y, acc.Y, zi);
    k.to_element(&r->x, x);
    k.to_element(&r->y, y);
    r->inf_flag = static_cast<int>(k.is_zero_mask(acc.Z) & 1);
}

// R = P + q for an affine q, without a branch: the formulas of
// jac_add_affine_var for every input, 7M + 4S. Right for finite P != +-q
// and O (Z3 = 0) for P = -q; wrong for P = O and P = q, which the callers
// rule out by bounds on the partial sums or choose away by masks. R may
// be P.
// With zr, also Z3 / Z1 = 2H there.
template <class F, class P, class A>
[[gnu::always_inline]] inline void jac_madd_ct(const F &f, P &R, const P &p, const A &q,
                                               typename F::el *zr = nullptr) {
    typename F::el z1z1, h, r, hh, i, j, v, y1j, w;
    pf::jac_madd_head(f, z1z1, h, r, p, q);
    if (zr) f.dbl(*zr, h);
    pf::jac_madd_tail(f, R, p, h, r, z1z1, hh, i, j, v, y1j, w);
}

// Jacobian (X, Y, Z) to projective (XZ : Y : Z^3), O (Z = 0) to (0 : 1 : 0).
template <class K, class P>
void jac_to_proj(const K &k, P &a) {
    typename K::el t;
    k.sqr(t, a.Z);
    k.mul(t, t, a.Z);
    k.mul(a.X, a.X, a.Z);
    k.set(a.Z, t);
    k.select(a.Y, a.Y, k.one, k.is_zero_mask(a.Z));
}

// r = (n mod order)*g for the standard generator g of a named group: signed
// windows of C bits, window w adding an entry chosen by masks from the
// affine multiples (j + 1) 2^(Cw) g, j < 2^(C-1), and negated by a mask; no
// doubling. Wider windows save additions and cost more in reading every
// entry; secret_options_default holds the measured best. The table of each
// kind of group and width is built once per process, on the first call,
// from the g of that call. Returns false, writing nothing, when g is not
// the point the kind's table was built from.
template <class K>
bool generator_pow_secret(point *r, point *g, mpz_srcptr n, const K &k, int a_kind,
                          const field *group, int kind, int C, secret_pick pick, const secret_blinding *blind,
                          bool mixed) {
    using R = proj_curve<K>;
    using pt = typename R::pt;
    using el = typename K::el;
    constexpr int min_c = 4, max_c = 8;
    static std::once_flag built[8][max_c - min_c + 1];
    static std::vector<limb> tables[8][max_c - min_c + 1];
    if (kind <= 0 || kind >= 8 || C < min_c || C > max_c) return false;
    const size_t half = size_t(1) << (C - 1);
    cc_curve_data *cd = static_cast<cc_curve_data *>(g->curve->data);
    R E(k, a_kind, &cd->a, &cd->b);
    const int L = static_cast<int>(mpz_size(group->order));
    const size_t windows = static_cast<size_t>(64 * L / C + 1);
    constexpr size_t entry = 2 * sizeof(el);
    static_assert(entry % sizeof(limb) == 0, "an entry is whole limbs");
    constexpr size_t el_limbs = entry / sizeof(limb);
    std::vector<limb> &table = tables[kind][C - min_c];
    std::call_once(built[kind][C - min_c], [&] {
        pt base;
        k.from_element(base.X, &g->x);
        k.from_element(base.Y, &g->y);
        k.set(base.Z, k.one);
        std::vector<pt> T(half);
        table.resize(windows * half * el_limbs);
        for (size_t w = 0; w < windows; w++) {
            T[0] = base;
            for (size_t j = 1; j < half; j++) E.add(T[j], T[j - 1], base);
            E.dbl(base, T[half - 1]);  // 2^C times the window's base
            // The 1/Z of the window's entries by one inversion (none is O:
            // each is below the order times g).
            std::vector<el> prefix(half), zinv(half);
            k.set(prefix[0], T[0].Z);
            for (size_t j = 1; j < half; j++) k.mul(prefix[j], prefix[j - 1], T[j].Z);
            el u;
            k.inv(u, prefix[half - 1]);
            for (size_t j = half; j-- > 1;) {
                k.mul(zinv[j], u, prefix[j - 1]);
                k.mul(u, u, T[j].Z);
            }
            zinv[0] = u;
            for (size_t j = 0; j < half; j++) {
                el x, y;
                const el &zi = zinv[j];
                k.mul(x, T[j].X, zi);
                k.mul(y, T[j].Y, zi);
                unsigned char *at = reinterpret_cast<unsigned char *>(&table[(w * half + j) * el_limbs]);
                std::memcpy(at, &x, sizeof(el));
                std::memcpy(at + sizeof(el), &y, sizeof(el));
            }
        }
    });
    if (table.size() != windows * half * el_limbs) return false;
    el gx, gy;
    k.from_element(gx, &g->x);
    k.from_element(gy, &g->y);
    const unsigned char *first = reinterpret_cast<const unsigned char *>(table.data());
    if (std::memcmp(first, &gx, sizeof(el)) != 0 || std::memcmp(first + sizeof(el), &gy, sizeof(el)) != 0)
        return false;

    secret_scalar s(n, L);
    s.reduce(mpz_limbs_read(group->order), L);
    const std::vector<int> digits = s.signed_digits(C);
    pt acc, q;
    E.set_inf(acc);
    // With mixed additions, the windows w with 2^(C + Cw) <= 2^(bits - 1) <=
    // n add in Jacobian coordinates: there the sum V of the windows below
    // has |V| < 2^(Cw) (2/3) and the entry is d 2^(Cw), 1 <= |d| <= 2^(C-1),
    // so V -+ d 2^(Cw) is nonzero and below n in size, and acc is never +-q;
    // acc is O exactly while every digit so far was 0 (signed digits of
    // that range have no other way to sum to 0), chosen by a mask. The
    // windows above add by the complete formulas.
    const size_t order_bits = mpz_sizeinbase(group->order, 2);
    bool jac = mixed;
    limb acc_inf = ~limb(0);
    const limb *rows = table.data();
    for (size_t w = 0; w < windows; w++) {
        const limb dl = static_cast<limb>(static_cast<long>(digits[w]));
        const limb sign = 0 - (dl >> 63);
        const limb abs_d = (dl ^ sign) - sign;
        const limb none = mask_eq(abs_d, 0);
        limb xy[el_limbs];
        pick_entry<el_limbs>(xy, rows + w * half * el_limbs, half, abs_d, pick);
        std::memcpy(&q.X, xy, sizeof(el));
        std::memcpy(&q.Y, reinterpret_cast<const unsigned char *>(xy) + sizeof(el), sizeof(el));
        // The digit 0 keeps acc: the entry read is then (0, 0), which the
        // affine addition's result for it, dropped by a mask, does not mind.
        k.set(q.Z, k.one);
        el t;
        k.neg(t, q.Y);
        k.select(q.Y, q.Y, t, sign);
        pt sum;
        if (jac && static_cast<size_t>(C) * (w + 1) + 1 > order_bits) {
            jac_to_proj(k, acc);
            jac = false;
        }
        if (jac) {
            struct {
                el x, y;
            } qa{q.X, q.Y};
            jac_madd_ct(E.f, sum, acc, qa);
            E.select(sum, sum, q, acc_inf);
            acc_inf &= none;
        } else {
            E.add_affine(sum, acc, q);
        }
        E.select(acc, sum, acc, none);
    }
    if (jac) jac_to_proj(k, acc);
    el t;
    k.neg(t, acc.Y);
    k.select(acc.Y, acc.Y, t, s.negative);
    store_affine(r, acc, k, blind);
    return true;
}

// The constants of phi on coordinates, (x, y) -> (cx s(x), cy s(y)), in the
// forms of k (jac_endo's cx, cy; s is endo_conj).
template <class K>
void endo_constants(typename K::el &cx, typename K::el &cy, const K &k, field *cf, const jac_endo *endo) {
    element e;
    element_init(&e, cf);
    auto constant = [&](typename K::el &out, const mpz_t *c) {
        if (!quadratic_base_of(cf)) {
            cf->set_mpz(&e, const_cast<mpz_ptr>(c[0]));
        } else {
            fq_element_data *q = static_cast<fq_element_data *>(e.data);
            q->x.field->set_mpz(&q->x, const_cast<mpz_ptr>(c[0]));
            q->y.field->set_mpz(&q->y, const_cast<mpz_ptr>(c[1]));
        }
        k.from_element(out, &e);
    };
    constant(cx, endo->cx);
    constant(cy, endo->cy);
    element_clear(&e);
}

// r = s(a): the conjugation of F_p(sqrt d) where the endomorphism has it,
// else a copy.
template <class K, class El>
void endo_conj(const K &k, const jac_endo *endo, El &r, const El &a) {
    if constexpr (requires { a.y; }) {
        if (endo->conj) {
            k.f.set(r.x, a.x);
            k.f.neg(r.y, a.y);
            return;
        }
    }
    k.set(r, a);
}

// r = (n mod order)*p: signed windows of w bits over the limbs of the order,
// each step w doublings and one addition of an entry chosen by masks from
// 1p..2^(w-1)p and negated by a mask. With the group's endomorphism the reduced
// scalar is split first, and each step adds one entry from the table of
// each phi^i(p), over a quarter or half as many digits.
template <class K>
void curve_pow_secret(point *r, point *p, mpz_srcptr n, const K &k, int a_kind,
                      const field *group, const jac_endo *endo, int w, secret_pick pick, bool jacobian) {
    using R = proj_curve<K>;
    using pt = typename R::pt;
    using el = typename K::el;
    cc_curve_data *cd = static_cast<cc_curve_data *>(p->curve->data);
    R E(k, a_kind, &cd->a, &cd->b);

    const int L = static_cast<int>(mpz_size(group->order));
    secret_scalar s(n, L);
    s.reduce(mpz_limbs_read(group->order), L);

    // The terms: scalars and their bit length.
    std::vector<secret_scalar> parts;
    int bits = 0;
    if (endo) {
        parts = endo_split_secret(s, endo);
        bits = static_cast<int>(endo->bits);
    } else {
        parts.push_back(s);
        parts[0].negative = 0;
    }
    const size_t m = parts.size();

    const size_t half = size_t(1) << (w - 1);
    pt inf;
    E.set_inf(inf);
    std::vector<std::vector<pt>> tables(m, std::vector<pt>(half));
    std::vector<std::vector<int>> digits(m);
    // The base, O as (0 : 1 : 0), and 1p..2^(w-1)p; negated when n < 0 or the
    // term's part is.
    {
        pt base;
        k.from_element(base.X, &p->x);
        k.from_element(base.Y, &p->y);
        k.set(base.Z, k.one);
        E.select(base, base, inf, 0 - static_cast<limb>(p->inf_flag != 0));
        std::vector<pt> &T = tables[0];
        T[0] = base;
        // (j + 1)p: doubled from its half when even (a doubling is cheaper).
        for (size_t j = 1; j < half; j++) {
            if (j % 2)
                E.dbl(T[j], T[j / 2]);
            else
                E.add(T[j], T[j - 1], T[0]);
        }
    }
    // phi^i(jp) for the other terms, by phi on each entry.
    el cx, cy;
    if (m > 1) endo_constants(cx, cy, k, p->curve->field, endo);
    auto conj = [&](el &r, const el &a) { endo_conj(k, endo, r, a); };
    for (size_t i = 1; i < m; i++)
        for (size_t j = 0; j < half; j++) {
            const pt &a = tables[i - 1][j];
            pt &b = tables[i][j];
            conj(b.X, a.X);
            k.mul(b.X, b.X, cx);
            conj(b.Y, a.Y);
            k.mul(b.Y, b.Y, cy);
            conj(b.Z, a.Z);
        }
    for (size_t i = 0; i < m; i++) {
        const limb negate = s.negative ^ parts[i].negative;
        for (pt &q : tables[i]) {
            el ny;
            k.neg(ny, q.Y);
            k.select(q.Y, q.Y, ny, negate);
        }
        digits[i] = parts[i].signed_digits(w, bits);
    }

    static_assert(sizeof(pt) % sizeof(limb) == 0, "a point is whole limbs");
    constexpr size_t pl = sizeof(pt) / sizeof(limb);
    // The tables as limbs, each read whole by pick_entry.
    std::vector<limb> flat(m * half * pl);
    for (size_t i = 0; i < m; i++)
        for (size_t j = 0; j < half; j++) std::memcpy(&flat[(i * half + j) * pl], &tables[i][j], sizeof(pt));
    auto lookup = [&](pt &q, size_t i, int d) {
        const limb dl = static_cast<limb>(static_cast<long>(d));
        const limb sign = 0 - (dl >> 63);
        const limb abs_d = (dl ^ sign) - sign;
        limb v[pl];
        pick_entry<pl>(v, &flat[i * half * pl], half, abs_d, pick);
        std::memcpy(&q, v, sizeof(pt));
        // O = (0 : 1 : 0) stands for the digit 0.
        k.select(q.Y, q.Y, k.one, mask_eq(abs_d, 0));
        el t;
        k.neg(t, q.Y);
        k.select(q.Y, q.Y, t, sign);
    };

    pt acc, t;
    const size_t count = digits[0].size();
    lookup(acc, 0, digits[0].back());
    for (size_t i = 1; i < m; i++) {
        lookup(t, i, digits[i].back());
        E.add(acc, acc, t);
    }
    for (size_t at = count - 1; at-- > 0;) {
        if (jacobian)
            jacobian_doublings(E, acc, w);
        else
            for (int j = 0; j < w; j++) E.dbl(acc, acc);
        for (size_t i = 0; i < m; i++) {
            lookup(t, i, digits[i][at]);
            E.add(acc, acc, t);
        }
    }

    store_affine(r, acc, k);
}

// log2 of a lower bound on the shortest nonzero vector, in its largest
// entry, of the lattice of the (v_i) with sum v_i lambda^i = 0 mod n: the
// least Gram-Schmidt length of the basis (no nonzero vector is shorter),
// over sqrt(dim) for the largest entry, less a margin for the doubles'
// rounding. Public: the group's constants.
double lattice_floor_log2(const jac_endo *E) {
    const int m = E->dim;
    double g[4][4];
    double least = 0;
    for (int j = 0; j < m; j++) {
        for (int i = 0; i < m; i++) g[j][i] = mpz_get_d(E->b[j][i]);
        for (int l = 0; l < j; l++) {
            double dot = 0, norm = 0;
            for (int i = 0; i < m; i++) {
                dot += g[j][i] * g[l][i];
                norm += g[l][i] * g[l][i];
            }
            for (int i = 0; i < m; i++) g[j][i] -= dot / norm * g[l][i];
        }
        double norm = 0;
        for (int i = 0; i < m; i++) norm += g[j][i] * g[j][i];
        const double len = std::sqrt(norm);
        if (j == 0 || len < least) least = len;
    }
    return std::log2(least / std::sqrt(static_cast<double>(m))) - 0.01;
}

// r = (n mod order)*p by mixed additions: the reduced scalar (split by the
// endomorphism where the group has one) in parts e_i, each made odd as
// e_i | 1 (the parts that were even corrected at the end), recoded in odd
// digits d in +-[1, 2^w - 1] (e = sum d_l 2^(wl), no zero digit, the top one
// positive), and the table of odd multiples p, 3p, .., (2^w - 1)p (and their
// images by the endomorphism) made affine by one inversion. Each step is w
// Jacobian doublings (exception-free: there is no point of order 2) and one
// addition of an affine entry per part.
//
// Before the addition of part j at step l the accumulator is sum c_i
// phi^i(p), each |c_i| at most 2^(B - wl) + 2^w (B the parts' bits), and it
// equals +-q, or O, only when a vector of entries below E(l) = 2^(B - wl) +
// 2^(w+1), not zero (part j's entry is 2^w c -+ d with c >= 1 odd and |d| <
// 2^w), lies in the lattice of the endomorphism's relations (the multiples
// of n with no endomorphism). Where the bounds rule that out the additions run the
// Jacobian formulas with no exception; the steps where they do not (the
// last ones) and the corrections run the complete formulas. n must be
// prime, above 2^w, and p not O: no entry of the table is O.
template <class K>
void curve_pow_secret_mixed(point *r, point *p, mpz_srcptr n, const K &k, int a_kind, const field *group,
                            const jac_endo *endo, int w, secret_pick pick) {
    using R = proj_curve<K>;
    using pt = typename R::pt;
    using el = typename K::el;
    using aff = coords::affine<el>;
    cc_curve_data *cd = static_cast<cc_curve_data *>(p->curve->data);
    R E(k, a_kind, &cd->a, &cd->b);

    const int L = static_cast<int>(mpz_size(group->order));
    secret_scalar s(n, L);
    s.reduce(mpz_limbs_read(group->order), L);
    std::vector<secret_scalar> parts;
    int B;
    if (endo) {
        parts = endo_split_secret(s, endo);
        B = static_cast<int>(endo->bits);
    } else {
        parts.push_back(s);
        parts[0].negative = 0;
        B = static_cast<int>(mpz_sizeinbase(group->order, 2));
    }
    const size_t m = parts.size();
    const int D = B / w + 1;  // (e >> w(D - 1)) | 1 < 2^(w - 1)
    std::vector<limb> even(m);
    std::vector<std::vector<int>> digits(m, std::vector<int>(static_cast<size_t>(D)));
    for (size_t i = 0; i < m; i++) {
        secret_scalar &t = parts[i];
        even[i] = (t.e[0] & 1) - 1;
        t.e[0] |= 1;
        // The remainder after l digits is (e >> wl) | 1, odd; its digit is
        // its low w + 1 bits less 2^w.
        for (int l = 0; l < D; l++) {
            const int v = static_cast<int>(t.window(l * w, w + 1) | 1);
            digits[i][static_cast<size_t>(l)] = l + 1 < D ? v - (1 << w) : v;
        }
    }

    // Whether step l's additions are free of exceptions (public: the bounds
    // follow the group's constants and w only).
    const double floor_log2 = endo ? lattice_floor_log2(endo) : 0;
    mpz_t bound;
    mpz_init(bound);
    auto safe = [&](int l) {
        if (endo) return std::max(B - w * l, w + 1) + 1 < floor_log2;
        mpz_set_ui(bound, 0);
        mpz_setbit(bound, static_cast<mp_bitcnt_t>(B - w * l));
        mpz_setbit(bound, static_cast<mp_bitcnt_t>(w + 1));
        return mpz_cmp(bound, group->order) < 0;
    };

    const size_t half = size_t(1) << (w - 1);
    std::vector<aff> A(m * half);
    // With a = 0 the entries are affine on an isomorphic curve instead, u^2 x
    // and u^3 y for a u the chain itself gives (no inversion): the
    // doublings and mixed additions do not read b, the complete formulas
    // take b u^6, and the result comes back by (Xu : Y : Zu^3). phi commutes
    // with the isomorphism where u is fixed by phi's conjugation.
    const bool iso = a_kind == JAC_A_ZERO;
    R E2 = E;
    el u;
    if (iso) {
        // 2p = (X2, Y2, Z2) in Jacobian coordinates; on the curve of u = Z2
        // p is (x Z2^2, y Z2^3) and 2p is (X2, Y2), both affine; the odd
        // multiples by mixed additions of 2p (none is +-2p or O: n > 2^w),
        // entry j with Z_j = prod of the ratios 2H, and all brought to the
        // last one's Z, which joins u.
        pt P1, D;
        k.from_element(P1.X, &p->x);
        k.from_element(P1.Y, &p->y);
        k.set(P1.Z, k.one);
        pf::jac_dbl(E.f, D, P1);
        el zz, zzz;
        k.sqr(zz, D.Z);
        k.mul(zzz, zz, D.Z);
        std::vector<pt> T(half);
        std::vector<el> ratio(half);
        k.mul(T[0].X, P1.X, zz);
        k.mul(T[0].Y, P1.Y, zzz);
        k.set(T[0].Z, k.one);
        // T[j] = T[j - 1] + 2p by the co-Z addition (5M + 2S), which leaves
        // 2p at T[j]'s Z: X2 - X1 is the ratio of the Zs.
        pt two{D.X, D.Y, T[0].Z};
        for (size_t j = 1; j < half; j++) {
            el a, b, c, dy, e;
            const pt &q = T[j - 1];
            k.sub(ratio[j], q.X, two.X);
            k.sqr(a, ratio[j]);
            k.mul(b, two.X, a);
            k.mul(c, q.X, a);
            k.sub(dy, q.Y, two.Y);
            k.sub(e, c, b);
            k.mul(e, e, two.Y);
            pt &R3 = T[j];
            k.sqr(R3.X, dy);
            k.sub(R3.X, R3.X, b);
            k.sub(R3.X, R3.X, c);
            k.sub(R3.Y, b, R3.X);
            k.mul(R3.Y, R3.Y, dy);
            k.sub(R3.Y, R3.Y, e);
            k.mul(R3.Z, q.Z, ratio[j]);
            k.set(two.X, b);
            k.set(two.Y, e);
            k.set(two.Z, R3.Z);
        }
        k.mul(u, D.Z, T[half - 1].Z);
        // sc = Z_last / Z_j, times s(u) where phi conjugates, which makes
        // the common factor u s(u), in F_p.
        el sc, s2, s3;
        k.set(sc, k.one);
        if constexpr (requires { u.y; }) {
            if (endo && endo->conj) {
                endo_conj(k, endo, sc, u);
                k.mul(u, u, sc);
            }
        }
        for (size_t j = half; j-- > 0;) {
            k.sqr(s2, sc);
            k.mul(s3, s2, sc);
            k.mul(A[j].x, T[j].X, s2);
            k.mul(A[j].y, T[j].Y, s3);
            if (j > 0) k.mul(sc, sc, ratio[j]);
        }
        el u6;
        k.sqr(u6, u);
        k.mul(u6, u6, u);
        k.sqr(u6, u6);
        k.mul(E2.f.b_, E.f.b_, u6);
        k.add(E2.f.b3_, E2.f.b_, E2.f.b_);
        k.add(E2.f.b3_, E2.f.b3_, E2.f.b_);
    } else {
        // The odd multiples, projective by the complete formulas, then
        // affine by one inversion.
        std::vector<pt> T(half);
        k.from_element(T[0].X, &p->x);
        k.from_element(T[0].Y, &p->y);
        k.set(T[0].Z, k.one);
        pt twice;
        E.dbl(twice, T[0]);
        for (size_t j = 1; j < half; j++) E.add(T[j], T[j - 1], twice);
        std::vector<el> prefix(half);
        prefix[0] = T[0].Z;
        for (size_t j = 1; j < half; j++) k.mul(prefix[j], prefix[j - 1], T[j].Z);
        el v, zi;
        k.inv(v, prefix[half - 1]);
        for (size_t j = half; j-- > 0;) {
            if (j > 0) {
                k.mul(zi, v, prefix[j - 1]);
                k.mul(v, v, T[j].Z);
            } else {
                k.set(zi, v);
            }
            k.mul(A[j].x, T[j].X, zi);
            k.mul(A[j].y, T[j].Y, zi);
        }
    }
    if (m > 1) {
        el cx, cy;
        endo_constants(cx, cy, k, p->curve->field, endo);
        // phi^2 with the conjugation is (N(cx) x, N(cy) y), the norms in
        // F_p: the entries of phi^2 and phi^3 by products with F_p.
        bool by_norms = false;
        el nx, ny;
        if constexpr (requires { cx.y; }) {
            if (endo->conj && m == 4) {
                by_norms = true;
                endo_conj(k, endo, nx, cx);
                k.mul(nx, nx, cx);
                endo_conj(k, endo, ny, cy);
                k.mul(ny, ny, cy);
            }
        }
        for (size_t i = 1; i < m; i++)
            for (size_t j = 0; j < half; j++) {
                aff &b = A[i * half + j];
                if constexpr (requires { cx.y; }) {
                    if (by_norms && i >= 2) {
                        const aff &a = A[(i - 2) * half + j];
                        k.f.mul(b.x.x, a.x.x, nx.x);
                        k.f.mul(b.x.y, a.x.y, nx.x);
                        k.f.mul(b.y.x, a.y.x, ny.x);
                        k.f.mul(b.y.y, a.y.y, ny.x);
                        continue;
                    }
                }
                const aff &a = A[(i - 1) * half + j];
                endo_conj(k, endo, b.x, a.x);
                k.mul(b.x, b.x, cx);
                endo_conj(k, endo, b.y, a.y);
                k.mul(b.y, b.y, cy);
            }
    }
    for (size_t i = 0; i < m; i++) {
        const limb negate = s.negative ^ parts[i].negative;
        for (size_t j = 0; j < half; j++) {
            aff &q = A[i * half + j];
            el ny;
            k.neg(ny, q.y);
            k.select(q.y, q.y, ny, negate);
        }
    }
    static_assert(sizeof(aff) % sizeof(limb) == 0, "an entry is whole limbs");
    constexpr size_t al = sizeof(aff) / sizeof(limb);
    const limb *flat = reinterpret_cast<const limb *>(A.data());
    auto lookup = [&](aff &q, size_t i, int d) {
        const limb dl = static_cast<limb>(static_cast<long>(d));
        const limb sign = 0 - (dl >> 63);
        const limb abs_d = (dl ^ sign) - sign;
        limb v[al];
        pick_entry<al>(v, flat + i * half * al, half, (abs_d + 1) >> 1, pick);
        std::memcpy(&q, v, sizeof q);
        el t;
        k.neg(t, q.y);
        k.select(q.y, q.y, t, sign);
    };
    // The complete addition of an affine q.
    auto add_complete = [&](pt &acc, const aff &q) {
        pt Q;
        k.set(Q.X, q.x);
        k.set(Q.Y, q.y);
        k.set(Q.Z, k.one);
        E2.add_affine(acc, acc, Q);
    };
    const bool jac_kind = a_kind == JAC_A_ZERO || a_kind == JAC_A_MINUS3;

    pt acc;
    aff q;
    bool jac = safe(D - 1);
    lookup(q, 0, digits[0][static_cast<size_t>(D) - 1]);
    k.set(acc.X, q.x);
    k.set(acc.Y, q.y);
    k.set(acc.Z, k.one);
    for (size_t i = 1; i < m; i++) {
        lookup(q, i, digits[i][static_cast<size_t>(D) - 1]);
        if (jac)
            jac_madd_ct(E.f, acc, acc, q);
        else
            add_complete(acc, q);
    }
    for (int l = D - 2; l >= 0; l--) {
        if (jac) {
            for (int j = 0; j < w; j++) pf::jac_dbl(E.f, acc, acc);
            if (!safe(l)) {
                jac_to_proj(k, acc);
                jac = false;
            }
        } else if (jac_kind) {
            jacobian_doublings(E2, acc, w);
        } else {
            for (int j = 0; j < w; j++) E2.dbl(acc, acc);
        }
        for (size_t i = 0; i < m; i++) {
            lookup(q, i, digits[i][static_cast<size_t>(l)]);
            if (jac)
                jac_madd_ct(E.f, acc, acc, q);
            else
                add_complete(acc, q);
        }
    }
    mpz_clear(bound);
    if (jac) jac_to_proj(k, acc);
    // e_i = (e_i | 1) - 1 for the parts that were even: the entry p (or
    // phi^i(p)) subtracted, kept by a mask.
    for (size_t i = 0; i < m; i++) {
        aff c = A[i * half];
        k.neg(c.y, c.y);
        pt sum = acc;
        add_complete(sum, c);
        E.select(acc, acc, sum, even[i]);
    }
    if (iso) {
        el u3;
        k.sqr(u3, u);
        k.mul(u3, u3, u);
        k.mul(acc.X, acc.X, u);
        k.mul(acc.Z, acc.Z, u3);
    }
    store_affine(r, acc, k);
}

// Whether a plain group's order is prime, tested once per order (public)
// and remembered for the process: the mixed additions' bounds hold in a
// group of prime order only.
bool order_is_prime(mpz_srcptr order) {
    static std::mutex lock;
    static std::vector<std::pair<std::vector<mp_limb_t>, bool>> known;
    const size_t size = mpz_size(order);
    const mp_limb_t *d = mpz_limbs_read(order);
    std::lock_guard<std::mutex> hold(lock);
    for (const auto &[limbs, prime] : known)
        if (limbs.size() == size && std::equal(limbs.begin(), limbs.end(), d)) return prime;
    const bool prime = mpz_probab_prime_p(order, 40) != 0;
    // A bounded memory: past it every order is tested again.
    if (known.size() < 64) known.emplace_back(std::vector<mp_limb_t>(d, d + size), prime);
    return prime;
}

// Whether K is the special reduction of P-256's or secp256k1's p.
template <class K>
constexpr bool special_member = false;
template <int P>
constexpr bool special_member<fp_family<4, special_reduction<P>>> = true;

// The generator's tables where they serve, else the ladder (split by the
// endomorphism where the group has one).
template <class K>
void curve_secret(point *r, point *p, mpz_srcptr n, const K &k, const field *group,
                  const jac_endo *endo, int generator_kind, secret_options o) {
    const int a_kind = a_kind_on_limbs(k, p->curve);
    // Over F_p^2 an addition costs about three times as much beside the
    // bytes of an entry, which moves the best comb one bit wider.
    constexpr bool quadratic = requires(typename K::el e) { e.y; };
    const int comb = o.comb ? o.comb : (quadratic ? 8 : 7);
    if (generator_kind &&
        generator_pow_secret(r, p, n, k, a_kind, group, generator_kind, comb, o.pick, o.blind, o.mixed_additions))
        return;
    const int window = o.window ? o.window
                                : secret_window_for(endo ? endo->dim : 1,
                                                    endo ? static_cast<int>(endo->bits)
                                                         : 64 * static_cast<int>(mpz_size(group->order)));
    // Measured: the Jacobian doublings gain on every named group but
    // BN254's G1 (a = 0 over a 4-limb prime with the general product),
    // where they lose 5%; such curves keep the complete doublings.
    constexpr bool four_limb_general = !quadratic && sizeof(typename K::el) == 4 * sizeof(limb) &&
                                       !special_member<K>;
    const bool jacobian = o.jacobian_doublings && (a_kind == JAC_A_MINUS3 ||
                                                   (a_kind == JAC_A_ZERO && !four_limb_general));
    // The mixed additions need a prime order above 2^window (every entry of
    // the table finite) and a finite p: all public.
    const bool prime = endo || o.prime_order ||
                       static_cast<const curve_group_data *>(group->data)->kind != CURVE_GROUP_PLAIN ||
                       order_is_prime(group->order);
    if (o.mixed_additions && prime && !p->inf_flag &&
        mpz_sizeinbase(group->order, 2) > static_cast<size_t>(window)) {
        curve_pow_secret_mixed(r, p, n, k, a_kind, group, endo, window, o.pick);
        return;
    }
    curve_pow_secret(r, p, n, k, a_kind, group, endo, window, o.pick, jacobian);
}

// The coordinates' limb member (limb_members.h): every member is free of
// branches on values, as the slots' products are.
template <int N>
void curve_dispatch(point *r, point *p, mpz_srcptr n, const field *group, const jac_endo *endo,
                    int generator_kind, secret_options w) {
    field *cf = p->curve->field;
    auto run = [&](const auto &k) { curve_secret(r, p, n, k, group, endo, generator_kind, w); };
    mont_fp_ct_constants k;
    if (mont_fp_ct_constants_of(cf, &k)) {
        limbfield::with_fp_member<N>(k, run);
        return;
    }
    mont_fp_ct_constants_of(quadratic_base_of(cf), &k);
    limbfield::with_fp2_member<N>(k, quadratic_d_of(cf), run);
}

// The kind of a named group when p is its standard generator (both public),
// else 0.
int generator_kind_of(point *p, field *group) {
    const curve_group_data *d = static_cast<const curve_group_data *>(group->data);
    const point *g = d->generator;
    if (d->kind == CURVE_GROUP_PLAIN || !g || p->inf_flag || g->inf_flag) return 0;
    field *f = p->x.field;
    if (f->cmp(&p->x, const_cast<element *>(&g->x)) || f->cmp(&p->y, const_cast<element *>(&g->y))) return 0;
    return d->kind;
}

template <int N>
void fp_dispatch(element *x, element *a, mpz_srcptr n, const mont_fp_ct_constants &k) {
    fp_pow_secret<N>(x, a, n, k);
}

// The limb count of the coordinates' prime field, when the curve group lies
// over the Montgomery field or a quadratic extension of it; else 0.
int mont_limbs_under(field *cf) {
    mont_fp_ct_constants k;
    if (mont_fp_ct_constants_of(cf, &k)) return k.limb_count;
    field *base = quadratic_base_of(cf);
    if (base && mont_fp_ct_constants_of(base, &k)) return k.limb_count;
    return 0;
}

}  // namespace

int secret_window_for(int terms, int bits) {
    int best = 4;
    long best_cost = -1;
    for (int w = 3; w <= 6; w++) {
        const long digits = bits / w + 1, half = 1L << (w - 1);
        const long cost = 100 * (terms * digits + half - 1) + 60 * w * (digits - 1) + terms * digits * half;
        if (best_cost < 0 || cost < best_cost) {
            best = w;
            best_cost = cost;
        }
    }
    return best;
}

void element_pow_secret(element *x, element *a, mpz_t n) {
    element_pow_secret_with(x, a, n, secret_options_default);
}

void element_pow_secret_blinded(element *x, element *a, mpz_t n, const secret_blinding *blind) {
    secret_options o = secret_options_default;
    o.blind = blind;
    element_pow_secret_with(x, a, n, o);
}

void element_pow_secret_bytes(element *x, const element *a, const unsigned char *n, size_t len) {
    // A GMP view of fixed size, not normalised (its top limbs may be zero),
    // which element_pow_secret reads at that size without a branch on it.
    const size_t count = std::max<size_t>(1, (len + 7) / 8);
    std::vector<mp_limb_t> d(count, 0);
    for (size_t i = 0; i < len; i++) {
        const size_t from_low = len - 1 - i;  // byte position from the least significant
        d[from_low / 8] |= static_cast<mp_limb_t>(n[i]) << (8 * (from_low % 8));
    }
    __mpz_struct z;
    z._mp_alloc = static_cast<int>(count);
    z._mp_size = static_cast<int>(count);
    z._mp_d = d.data();
    element_pow_secret(x, const_cast<element *>(a), &z);
    volatile mp_limb_t *wipe = d.data();
    for (size_t i = 0; i < count; i++) wipe[i] = 0;
}

void element_pow_secret_with(element *x, element *a, mpz_t n, secret_options w) {
    if (x->field != a->field) unsupported("x and a belong to different fields");
    mont_fp_ct_constants k;
    if (mont_fp_ct_constants_of(a->field, &k)) {
        switch (k.limb_count) {
        case 2: fp_dispatch<2>(x, a, n, k); return;
        case 3: fp_dispatch<3>(x, a, n, k); return;
        case 4: fp_dispatch<4>(x, a, n, k); return;
        case 5: fp_dispatch<5>(x, a, n, k); return;
        case 6: fp_dispatch<6>(x, a, n, k); return;
        case 7: fp_dispatch<7>(x, a, n, k); return;
        case 8: fp_dispatch<8>(x, a, n, k); return;
        default:
            if (k.limb_count > max_limbs) unsupported("the prime has more than 8192 bits");
            fp_dispatch<0>(x, a, n, k);
            return;
        }
    }
    point *p = curve_group_point(a);
    point *r = curve_group_point(x);
    if (!p || !r) unsupported("the field is neither the Montgomery field nor a curve group of cc curves");
    if (mpz_sgn(a->field->order) == 0) unsupported("the curve group has no order");
    if ((w.window && (w.window < 2 || w.window > 7)) || (w.comb && (w.comb < 4 || w.comb > 8)))
        unsupported("window widths out of range");
    // The record says whether every element lies in the subgroup that the
    // endomorphism serves.
    const jac_endo *endo = static_cast<const curve_group_data *>(a->field->data)->endo;
    const int gen = generator_kind_of(p, a->field);
    // The computation writes r only at the end, so x may be a.
    switch (mont_limbs_under(p->curve->field)) {
    case 2: curve_dispatch<2>(r, p, n, a->field, endo, gen, w); return;
    case 3: curve_dispatch<3>(r, p, n, a->field, endo, gen, w); return;
    case 4: curve_dispatch<4>(r, p, n, a->field, endo, gen, w); return;
    case 5: curve_dispatch<5>(r, p, n, a->field, endo, gen, w); return;
    case 6: curve_dispatch<6>(r, p, n, a->field, endo, gen, w); return;
    case 7: curve_dispatch<7>(r, p, n, a->field, endo, gen, w); return;
    case 8: curve_dispatch<8>(r, p, n, a->field, endo, gen, w); return;
    case 0: unsupported("the curve's coordinates are not over the Montgomery field");
    default: curve_dispatch<0>(r, p, n, a->field, endo, gen, w); return;
    }
}

}  // namespace vek
