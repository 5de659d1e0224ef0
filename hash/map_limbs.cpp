// Hashing to curves on limb forms: the simplified SWU map in the RFC 9380
// straight-line form, sqrt_ratio by fixed exponentiations (the RFC's
// q = 3 mod 4 variant in F_p; in F_p(i) a root through the norm, by two
// exponentiations in F_p where the RFC's method takes one in F_p(i) of
// twice the length, at three times the cost per step), the two points
// summed on E' in Jacobian coordinates and carried through the isogeny once,
// on x = X/Z^2 (no inversion: the isogeny is a homomorphism and its
// polynomials are evaluated homogeneously; where the denominators are the
// square and cube of the kernel polynomial, only the numerators and that
// polynomial), and the cofactor clearing (psi on G2) in Jacobian
// coordinates with affine addends on an isomorphic curve, with one
// inversion at the end. On BLS12-381's p the forms are the pairing tower's,
// below 2p between reductions, and hash_to_field's bytes enter them
// directly.
//
// Every choice on the values is a selection by masks and every exponent is a
// public constant, so the field operations run the same sequence for every
// message; the point additions are complete by selection too (the doubling
// computed and chosen by mask), and the scalar multiples are of public
// constants. Only the point at infinity of the result becomes a flag.
#include "../internal/map_limbs.h"

#include <gmp.h>

#include <cstring>
#include <vector>

#include "../internal/fieldquadratic_internal.h"
#include "../internal/montfp_internal.h"
#include "../internal/limb_members.h"
#include "../internal/limb_ops.h"
#include "../internal/point_formulas.h"
#include "vek/curve.h"
#include "vek/fieldquadratic.h"

namespace vek {
namespace h2c {

namespace {

using limbfield::limb;

thread_local int slot_only_depth = 0;

// An mpz_t that a vector can hold.
struct mpz_class_like {
    mpz_t z;
    mpz_class_like() { mpz_init(z); }
    ~mpz_class_like() { mpz_clear(z); }
    mpz_class_like(const mpz_class_like &) = delete;
    mpz_class_like &operator=(const mpz_class_like &) = delete;
};

// The suite's constants as Montgomery forms of n limbs (F_p(i): the c0
// form, then the c1 form), and the exponents as limbs.
struct forms {
    int n = 0;
    std::vector<limb> Z, A, B, sqrt_minus_z, psi_x, psi_y, psi2_x;
    std::vector<limb> iso[4];
    // An isogeny whose denominators are h^2 and h^3 (h monic, the kernel's
    // polynomial, as for any isogeny of odd degree): h's coefficients below
    // its leading 1, else empty.
    std::vector<limb> kernel;
    int kernel_degree = 0;
    std::vector<limb> e_big;  // F_p: (p - 3)/4
    std::vector<limb> h_eff, x_abs;
    // F_p(i): (p + 1)/4 and (p - 3)/4, and in F_p the forms of 1/2 and of
    // sqrt(-N(Z)), N the norm to F_p.
    std::vector<limb> e_sqrt, e_isqrt, half, sqrt_minus_nz;
    bool x_negative = false;

    void push(std::vector<limb> &out, mpz_srcptr c, mpz_srcptr p) const {
        mpz_t t;
        mpz_init(t);
        mpz_mul_2exp(t, c, 64 * static_cast<mp_bitcnt_t>(n));
        mpz_mod(t, t, p);
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n), 0);
        size_t count = 0;
        mpz_export(out.data() + at, &count, -1, sizeof(limb), 0, 0, t);
        mpz_clear(t);
    }
    void push(std::vector<limb> &out, const fconst &c, const suite &s) const {
        push(out, c.c0, s.p);
        if (s.m == 2) push(out, c.c1, s.p);
    }
    static std::vector<limb> limbs_of(mpz_srcptr e) {
        std::vector<limb> v(mpz_size(e) ? mpz_size(e) : 1, 0);
        size_t count = 0;
        mpz_export(v.data(), &count, -1, sizeof(limb), 0, 0, e);
        return v;
    }

    // The monic h with h^2 = x_den, taken from the top coefficient down
    // (in F_p or F_p(i), as pairs c0 + c1 i of integers), kept only when
    // h^2 and h^3 are exactly x_den and y_den and the numerators have the
    // degrees 2 deg h + 1 and 3 deg h that iso's short output relies on.
    void find_kernel(const suite &s) {
        const int d2 = s.iso_len[1], d3 = s.iso_len[3];
        if (d2 % 2 || d3 != 3 * d2 / 2 || s.iso_len[0] != d2 + 2 || s.iso_len[2] != d3 + 1) return;
        const int d = d2 / 2;
        const size_t hn = static_cast<size_t>(d) + 1;
        std::vector<mpz_class_like> h(2 * hn), sq(2 * (2 * hn - 1)), cube(2 * (3 * hn - 2));
        mpz_t half;
        mpz_init(half);
        mpz_add_ui(half, s.p, 1);
        mpz_fdiv_q_2exp(half, half, 1);
        // r += sign * a b in F_p(i) (i^2 = -1; c1 stays 0 in F_p).
        auto mul_acc = [&](mpz_t r0, mpz_t r1, const mpz_class_like *a, const mpz_class_like *b, int sign) {
            auto acc = sign > 0 ? mpz_addmul : mpz_submul;
            auto dec = sign > 0 ? mpz_submul : mpz_addmul;
            acc(r0, a[0].z, b[0].z);
            dec(r0, a[1].z, b[1].z);
            acc(r1, a[0].z, b[1].z);
            acc(r1, a[1].z, b[0].z);
        };
        mpz_set_ui(h[2 * hn - 2].z, 1);
        // The coefficient of x^(2d - k) in h^2 is 2 h_(d-k) plus products
        // of the coefficients already found.
        for (int k = 1; k <= d; k++) {
            mpz_class_like *out = &h[2 * static_cast<size_t>(d - k)];
            mpz_set(out[0].z, s.iso[1][2 * d - k].c0);
            mpz_set(out[1].z, s.iso[1][2 * d - k].c1);
            for (int a = d - k + 1; a < d; a++) {
                const int b = 2 * d - k - a;
                if (b > d - k && b < d)
                    mul_acc(out[0].z, out[1].z, &h[2 * static_cast<size_t>(a)],
                            &h[2 * static_cast<size_t>(b)], -1);
            }
            for (int c = 0; c < 2; c++) {
                mpz_mul(out[c].z, out[c].z, half);
                mpz_mod(out[c].z, out[c].z, s.p);
            }
        }
        auto times = [&](std::vector<mpz_class_like> &r, const std::vector<mpz_class_like> &a) {
            for (auto &c : r) mpz_set_ui(c.z, 0);
            for (size_t x = 0; x < a.size() / 2; x++)
                for (size_t y = 0; y < hn; y++)
                    if (x + y < r.size() / 2)
                        mul_acc(r[2 * (x + y)].z, r[2 * (x + y) + 1].z, &a[2 * x], &h[2 * y], 1);
            for (auto &c : r) mpz_mod(c.z, c.z, s.p);
        };
        times(sq, h);
        times(cube, sq);
        auto equal = [&](const mpz_class_like *a, const fconst &c) {
            return mpz_cmp(a[0].z, c.c0) == 0 && mpz_cmp(a[1].z, c.c1) == 0;
        };
        auto is_one = [](const mpz_class_like *a) {
            return mpz_cmp_ui(a[0].z, 1) == 0 && mpz_sgn(a[1].z) == 0;
        };
        bool ok = is_one(&sq[2 * static_cast<size_t>(d2)]) && is_one(&cube[2 * static_cast<size_t>(d3)]);
        for (int x = 0; x < d2; x++) ok = ok && equal(&sq[2 * static_cast<size_t>(x)], s.iso[1][x]);
        for (int x = 0; x < d3; x++) ok = ok && equal(&cube[2 * static_cast<size_t>(x)], s.iso[3][x]);
        if (ok) {
            for (int x = 0; x < d; x++) {
                push(kernel, h[2 * static_cast<size_t>(x)].z, s.p);
                if (s.m == 2) push(kernel, h[2 * static_cast<size_t>(x) + 1].z, s.p);
            }
            kernel_degree = d;
        }
        mpz_clear(half);
    }

    void build(const suite &s) {
        n = static_cast<int>(mpz_size(s.p));
        push(Z, s.Z, s);
        push(A, s.A, s);
        push(B, s.B, s);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < s.iso_len[i]; j++) push(iso[i], s.iso[i][j], s);
        if (s.iso_len[0]) find_kernel(s);
        mpz_t e, t;
        mpz_init(e);
        mpz_init(t);
        if (s.m == 1) {
            // sqrt(-Z), a square when q = 3 mod 4 and Z is not; either root
            // serves, the sign of y is fixed afterwards.
            mpz_neg(t, s.Z.c0);
            mpz_mod(t, t, s.p);
            mpz_add_ui(e, s.p, 1);
            mpz_fdiv_q_2exp(e, e, 2);
            mpz_powm(t, t, e, s.p);
            push(sqrt_minus_z, t, s.p);
            mpz_sub_ui(e, s.p, 3);
            mpz_fdiv_q_2exp(e, e, 2);
            e_big = limbs_of(e);
        } else {
            mpz_add_ui(e, s.p, 1);
            mpz_fdiv_q_2exp(e, e, 2);
            e_sqrt = limbs_of(e);
            mpz_sub_ui(t, s.p, 3);
            mpz_fdiv_q_2exp(t, t, 2);
            e_isqrt = limbs_of(t);
            mpz_add_ui(t, s.p, 1);
            mpz_fdiv_q_2exp(t, t, 1);
            push(half, t, s.p);
            // N(Z) is not a square, as Z is not, so -N(Z) is.
            mpz_mul(t, s.Z.c0, s.Z.c0);
            mpz_addmul(t, s.Z.c1, s.Z.c1);
            mpz_neg(t, t);
            mpz_mod(t, t, s.p);
            mpz_powm(t, t, e, s.p);
            push(sqrt_minus_nz, t, s.p);
            push(psi_x, s.psi_x, s);
            push(psi_y, s.psi_y, s);
            push(psi2_x, s.psi2_x, s);
            mpz_abs(t, s.bls_x);
            x_abs = limbs_of(t);
            x_negative = mpz_sgn(s.bls_x) < 0;
        }
        h_eff = limbs_of(s.h_eff);
        mpz_clear(e);
        mpz_clear(t);
    }
};

// The kinds that have a suite, each with its forms, built once.
constexpr int suite_kinds[] = {CURVE_GROUP_P256, CURVE_GROUP_SECP256K1, CURVE_GROUP_BLS12_381_G1,
                               CURVE_GROUP_BLS12_381_G2};
constexpr int kind_count = sizeof(suite_kinds) / sizeof(suite_kinds[0]);

const forms *forms_of(const suite &s) {
    struct table {
        forms f[kind_count];
        table() {
            for (int i = 0; i < kind_count; i++)
                if (const suite *t = suite_for_kind(suite_kinds[i])) f[i].build(*t);
        }
    };
    static const table t;
    for (int i = 0; i < kind_count; i++)
        if (suite_kinds[i] == s.kind) return t.f[i].n ? &t.f[i] : nullptr;
    return nullptr;
}

template <class K>
constexpr bool is_ext = requires { typename K::bel; };

// The two coordinates of an element of F_p(i), whichever member holds it
// (ct_fp2's x + y i, the tower's c0 + c1 u).
template <class E>
auto &re(E &e) {
    if constexpr (requires { e.c0; })
        return e.c0;
    else
        return e.x;
}
template <class E>
auto &im(E &e) {
    if constexpr (requires { e.c1; })
        return e.c1;
    else
        return e.y;
}

// The tower's F_p of the curve constants C (fast_tower.h) as a limb field:
// its products skip the last subtraction, so values lie below 2p, and only
// the tests on them (is_zero_mask) and what leaves (to_element, parity)
// reduce to the forms below p that every other member holds; the limbs that
// come out are the same. Constant time as the tower's F_p is.
template <class C>
struct lazy_fp {
    using el = fast::fp<C>;
    static constexpr int N = C::N;
    limbfield::tower_fp<C> canon;  // element I/O
    el one, r3;  // R and R^3 mod p, as forms

    explicit lazy_fp(const mont_fp_ct_constants &mk) : canon(mk), r3(r_cubed()) {
        std::memcpy(one.v, canon.one.v, sizeof one.v);
    }
    static const el &r_cubed() {
        static const el r = [] {
            el t;
            fast::mul(t, C::constants().r2, C::constants().r2);
            return t;
        }();
        return r;
    }
    // The parity of the integer of a form: its Montgomery reduction alone,
    // half a product.
    limb parity(const el &a) const {
        limb t[2 * N] = {};
        std::memcpy(t, a.v, sizeof a.v);
        el x;
        mont_spare::redc_fixed<N, C::ADX, C::p, C::m>(x.v, t);
        fast::reduce(x, x);
        return x.v[0] & 1;
    }
    // r = the form of the big-endian integer of len <= 64 bytes modulo p:
    // its Montgomery reduction (the integer is below 2^512 < pR) times R^3.
    void from_bytes(el &r, const unsigned char *b, size_t len) const {
        limb t[2 * N] = {};
        for (size_t i = 0; i < len; i++) {
            const size_t at = len - 1 - i;  // byte i from the low end
            t[at / 8] |= static_cast<limb>(b[i]) << (8 * (at % 8));
        }
        el x;
        mont_spare::redc_fixed<N, C::ADX, C::p, C::m>(x.v, t);
        fast::mul(r, x, r3);
    }
    [[gnu::always_inline]] void zero(el &r) const { r = el{}; }
    [[gnu::always_inline]] void set(el &r, const el &a) const { r = a; }
    [[gnu::always_inline]] void select(el &r, const el &a, const el &b, limb mask) const {
        limb_ops::select_n<N>(r.v, a.v, b.v, mask);
    }
    [[gnu::always_inline]] void add(el &r, const el &a, const el &b) const { fast::add(r, a, b); }
    [[gnu::always_inline]] void sub(el &r, const el &a, const el &b) const { fast::sub(r, a, b); }
    [[gnu::always_inline]] void neg(el &r, const el &a) const { fast::neg(r, a); }
    [[gnu::always_inline]] void mul(el &r, const el &a, const el &b) const { fast::mul(r, a, b); }
    [[gnu::always_inline]] void sqr(el &r, const el &a) const { fast::sqr(r, a); }
    [[gnu::always_inline]] limb is_zero_mask(const el &a) const {
        el t;
        fast::reduce(t, a);
        limb any = 0;
        for (int j = 0; j < N; j++) any |= t.v[j];
        return ~limb_ops::mask_nonzero(any);
    }
    void inv(el &r, const el &a) const { fast::inv(r, a); }
    void from_element(el &r, const element *e) const { mont_fp_ct_get_form(r.v, e); }
    void to_element(element *e, const el &a) const {
        el t;
        fast::reduce(t, a);
        mont_fp_ct_set_form(e, t.v);
    }
};

// F_p(i) over it, by the tower's products of F_p^2.
template <class C>
struct lazy_fp2 {
    using base = lazy_fp<C>;
    using bel = fast::fp<C>;
    using el = fast::fp2<C>;
    base f;
    el one;

    explicit lazy_fp2(const mont_fp_ct_constants &mk) : f(mk) {
        one.c0 = f.one;
        one.c1 = bel{};
    }
    void zero(el &r) const { r = el{}; }
    void set(el &r, const el &a) const { r = a; }
    void select(el &r, const el &a, const el &b, limb mask) const {
        f.select(r.c0, a.c0, b.c0, mask);
        f.select(r.c1, a.c1, b.c1, mask);
    }
    void add(el &r, const el &a, const el &b) const { fast::add(r, a, b); }
    void sub(el &r, const el &a, const el &b) const { fast::sub(r, a, b); }
    void neg(el &r, const el &a) const { fast::neg(r, a); }
    void mul(el &r, const el &a, const el &b) const { fast::mul(r, a, b); }
    void sqr(el &r, const el &a) const { fast::sqr(r, a); }
    limb is_zero_mask(const el &a) const { return f.is_zero_mask(a.c0) & f.is_zero_mask(a.c1); }
    void inv(el &r, const el &a) const { fast::inv(r, a); }
    void from_element(el &r, const element *e) const {
        const fq_element_data *q = static_cast<const fq_element_data *>(e->data);
        f.from_element(r.c0, &q->x);
        f.from_element(r.c1, &q->y);
    }
    void from_bytes(el &r, const unsigned char *b, size_t len) const {
        f.from_bytes(r.c0, b, len);
        f.from_bytes(r.c1, b + len, len);
    }
    void to_element(element *e, const el &a) const {
        fq_element_data *q = static_cast<fq_element_data *>(e->data);
        f.to_element(&q->x, a.c0);
        f.to_element(&q->y, a.c1);
    }
};

// The point formulas' policy over K: limb_ops, told that squares pay in
// F_p(i) whichever names its coordinates carry.
template <class K>
struct ops_of : pf::limb_ops<K> {
    using pf::limb_ops<K>::limb_ops;
    static constexpr bool square_trick = is_ext<K>;
};

// r = x^e in any of the limb fields for a public exponent of limbs e, by
// sliding windows of up to 5 bits over its bits (which are public, so the
// steps do not depend on x); r may be x.
template <class B>
void pow_fixed(const B &fb, typename B::el &r, const typename B::el &x, const std::vector<limb> &e) {
    auto bit = [&](int i) { return static_cast<int>((e[static_cast<size_t>(i / 64)] >> (i % 64)) & 1); };
    typename B::el odd[16], x2, acc;  // odd[j] = x^(2j + 1)
    fb.set(odd[0], x);
    fb.sqr(x2, x);
    for (int j = 1; j < 16; j++) fb.mul(odd[j], odd[j - 1], x2);
    int i = static_cast<int>(e.size()) * 64 - 1;
    bool started = false;
    while (i >= 0) {
        if (!bit(i)) {
            if (started) fb.sqr(acc, acc);
            i--;
            continue;
        }
        int lo = i - 4 > 0 ? i - 4 : 0;
        while (!bit(lo)) lo++;
        int window = 0;
        for (int b = i; b >= lo; b--) window = (window << 1) | bit(b);
        if (started) {
            for (int b = i; b >= lo; b--) fb.sqr(acc, acc);
            fb.mul(acc, acc, odd[window >> 1]);
        } else {
            fb.set(acc, odd[window >> 1]);
            started = true;
        }
        i = lo - 1;
    }
    if (!started) fb.set(acc, fb.one);
    fb.set(r, acc);
}

// The computation for one field of limb forms K (ct_fp, inline_fp or ct_fp2
// over one of them).
template <class K>
struct mapper {
    using el = typename K::el;
    using jpt = coords::jacobian<el>;

    const K &k;
    const suite &s;
    const forms &f;
    // The point formulas' policy over k, with the curve's a (public).
    ops_of<K> ops;

    void load(el &r, const limb *src) const {
        if constexpr (is_ext<K>) {
            std::memcpy(re(r).v, src, sizeof(limb) * static_cast<size_t>(f.n));
            std::memcpy(im(r).v, src + f.n, sizeof(limb) * static_cast<size_t>(f.n));
        } else {
            std::memcpy(r.v, src, sizeof(limb) * static_cast<size_t>(f.n));
        }
    }
    el constant(const std::vector<limb> &v, int index = 0) const {
        el r;
        load(r, v.data() + static_cast<size_t>(index) * static_cast<size_t>(s.m * f.n));
        return r;
    }

    void sqr(el &r, const el &x) const { k.sqr(r, x); }

    // The short doubling for a = 0 or a = -3, the general one otherwise.
    void set_a_kind() {
        el m3;
        k.add(m3, k.one, k.one);
        k.add(m3, m3, k.one);
        k.add(m3, m3, ops.a_);
        ops.kind = k.is_zero_mask(ops.a_) ? JAC_A_ZERO : k.is_zero_mask(m3) ? JAC_A_MINUS3 : JAC_A_GENERAL;
    }

    limb eq_mask(const el &x, const el &y) const {
        el d;
        k.sub(d, x, y);
        return k.is_zero_mask(d);
    }

    // The parity of the integer of a base form: the member's own, else by
    // its product with 1, which is the integer itself.
    template <class B>
    static limb parity(const B &fb, const typename B::el &x) {
        if constexpr (requires { fb.parity(x); }) {
            return fb.parity(x);
        } else {
            typename B::el one_int, c;
            fb.zero(one_int);
            one_int.v[0] = 1;
            fb.mul(c, x, one_int);
            return c.v[0] & 1;
        }
    }

    // sgn0 of the RFC, without a branch.
    limb sgn0(const el &x) const {
        if constexpr (is_ext<K>) {
            const limb sign_0 = parity(k.f, re(x));
            const limb zero_0 = k.f.is_zero_mask(re(x)) & 1;
            const limb sign_1 = parity(k.f, im(x));
            return sign_0 | (zero_0 & sign_1);
        } else {
            return parity(k, x);
        }
    }

    // y = sqrt(u/v) and all ones when u/v is a square, else y = sqrt(Z*u/v)
    // and 0; v is nonzero.
    limb sqrt_ratio(el &y, const el &u, const el &v) const {
        if constexpr (!is_ext<K>) {
            // q = 3 mod 4: y1 = (u v)(u v^3)^((q - 3)/4).
            el tv1, tv2, y1, y2, tv3;
            sqr(tv1, v);
            k.mul(tv2, u, v);
            k.mul(tv1, tv1, tv2);
            pow_fixed(k, y1, tv1, f.e_big);
            k.mul(y1, y1, tv2);
            k.mul(y2, y1, constant(f.sqrt_minus_z));
            sqr(tv3, y1);
            k.mul(tv3, tv3, v);
            const limb is_qr = eq_mask(tv3, u);
            k.select(y, y2, y1, is_qr);
            return is_qr;
        } else {
            return sqrt_ratio_fi(y, u, v);
        }
    }

    // sqrt_ratio in F_p(i), p = 3 mod 4, by two exponentiations in F_p
    // instead of one in F_p(i): u/v = W/N^2 with N = N(v), W = u conj(v) N;
    // W (or Z W when W is not a square, which its norm tells) has the root
    // x0 + x1 i with x0^2 = t = (a + s)/2, s^2 = N(W), x1 = b/(2 x0); and
    // z = (t N^2)^((p-3)/4) gives x0/N and x1/N without an inversion, also
    // when t is not a square and (a - s)/2 is.
    limb sqrt_ratio_fi(el &y, const el &u, const el &v) const {
        if constexpr (is_ext<K>) {
            using bel = typename K::bel;
            const auto &fb = k.f;
            bel N, t0, half, c;
            std::memcpy(half.v, f.half.data(), sizeof(limb) * static_cast<size_t>(f.n));
            std::memcpy(c.v, f.sqrt_minus_nz.data(), sizeof(limb) * static_cast<size_t>(f.n));
            fb.sqr(N, re(v));
            fb.sqr(t0, im(v));
            fb.add(N, N, t0);
            el cv, W;
            fb.set(re(cv), re(v));
            fb.neg(im(cv), im(v));
            k.mul(W, u, cv);
            fb.mul(re(W), re(W), N);
            fb.mul(im(W), im(W), N);
            bel n, sr;
            fb.sqr(n, re(W));
            fb.sqr(t0, im(W));
            fb.add(n, n, t0);
            pow_fixed(fb, sr, n, f.e_sqrt);
            fb.sqr(t0, sr);
            fb.sub(t0, t0, n);
            const limb is_qr = fb.is_zero_mask(t0);
            // Otherwise sr^2 = -n, and Z W has the norm n N(Z), whose root
            // is sr sqrt(-N(Z)).
            el ZW;
            k.mul(ZW, W, constant(f.Z));
            k.select(W, ZW, W, is_qr);
            fb.mul(t0, sr, c);
            fb.select(sr, t0, sr, is_qr);
            // t = (a + s)/2, or a where that is 0 (then b = 0 and s = -a).
            bel t, T, z;
            fb.add(t, re(W), sr);
            fb.mul(t, t, half);
            fb.select(t, t, re(W), fb.is_zero_mask(t));
            fb.sqr(T, N);
            fb.mul(T, T, t);
            pow_fixed(fb, z, T, f.e_isqrt);
            // z^2 T is 1 when T is a square, else -1 (and z^2 = -1/T).
            fb.sqr(t0, z);
            fb.mul(t0, t0, T);
            fb.sub(t0, t0, fb.one);
            const limb t_square = fb.is_zero_mask(t0) | fb.is_zero_mask(T);
            bel zt, bz;
            fb.mul(zt, z, t);
            fb.mul(bz, z, im(W));
            fb.mul(bz, bz, half);
            el y1, y2;
            fb.set(re(y1), zt);
            fb.set(im(y1), bz);
            fb.set(re(y2), bz);
            fb.neg(im(y2), zt);
            k.select(y, y2, y1, t_square);
            return is_qr;
        } else {
            (void)y, (void)u, (void)v;
            return 0;
        }
    }

    // The simplified SWU map of u onto E': x = xn/xd (xd nonzero) and y.
    void sswu(el &xn, el &xd, el &y, const el &u) const {
        const el A = constant(f.A), B = constant(f.B), Z = constant(f.Z);
        el tv1, tv2, tv3, tv4, tv5, tv6, y1, t;
        sqr(tv1, u);
        k.mul(tv1, Z, tv1);
        sqr(tv2, tv1);
        k.add(tv2, tv2, tv1);
        k.add(tv3, tv2, k.one);
        k.mul(tv3, B, tv3);
        k.neg(t, tv2);
        k.select(tv4, t, Z, k.is_zero_mask(tv2));
        k.mul(tv4, A, tv4);
        sqr(tv2, tv3);
        sqr(tv6, tv4);
        k.mul(tv5, A, tv6);
        k.add(tv2, tv2, tv5);
        k.mul(tv2, tv2, tv3);
        k.mul(tv6, tv6, tv4);
        k.mul(tv5, B, tv6);
        k.add(tv2, tv2, tv5);
        k.mul(xn, tv1, tv3);
        const limb is_gx1_square = sqrt_ratio(y1, tv2, tv6);
        k.mul(y, tv1, u);
        k.mul(y, y, y1);
        k.select(xn, xn, tv3, is_gx1_square);
        k.select(y, y, y1, is_gx1_square);
        const limb e1 = limb_ops::mask_eq(sgn0(u), sgn0(y));
        k.neg(t, y);
        k.select(y, t, y, e1);
        k.set(xd, tv4);
    }

    // r = d^deg * poly(n/d) by Horner on the homogeneous form; dpow[j] =
    // d^j. The listed coefficients run from the constant term up; a monic
    // poly has its leading 1 left out of them.
    void poly(el &r, int which, const el &n, const el *dpow) const {
        poly(r, f.iso[which], s.iso_len[which], which == 1 || which == 3, n, dpow);
    }
    void poly(el &r, const std::vector<limb> &coeffs, int len, bool monic, const el &n,
              const el *dpow) const {
        int j = len - 1;
        if (monic) {
            k.set(r, k.one);
        } else {
            r = constant(coeffs, j);
            j--;
        }
        for (int steps = 1; j >= 0; j--, steps++) {
            el c = constant(coeffs, j), t;
            k.mul(r, r, n);
            k.mul(t, c, dpow[steps]);
            k.add(r, r, t);
        }
    }

    static int degree(const suite &s, int which) {
        return s.iso_len[which] - ((which == 1 || which == 3) ? 0 : 1);
    }

    // P = the SWU point of u on E' in Jacobian coordinates: (xn/xd, y) =
    // (xn xd : y xd^3 : xd).
    void sswu_point(jpt &P, const el &u) const {
        el xn, xd, y, t;
        sswu(xn, xd, y, u);
        k.mul(P.X, xn, xd);
        sqr(t, xd);
        k.mul(t, t, xd);
        k.mul(P.Y, y, t);
        k.set(P.Z, xd);
    }

    // P = the isogeny E' -> E at P, in place, on x = X/d with d = Z^2 and
    // y = Y/Z^3: no inversion. Z = 0 comes out where the denominators
    // vanish and for O.
    void iso(jpt &P) const {
        if (!s.iso_len[0]) return;
        int deg[4], top = 0;
        for (int i = 0; i < 4; i++) {
            deg[i] = degree(s, i);
            if (deg[i] > top) top = deg[i];
        }
        el dpow[max_iso_terms + 1];
        k.set(dpow[0], k.one);
        sqr(dpow[1], P.Z);
        for (int j = 2; j <= top; j++) k.mul(dpow[j], dpow[j - 1], dpow[1]);
        el h[4];
        poly(h[0], 0, P.X, dpow);
        poly(h[2], 2, P.X, dpow);
        if (f.kernel_degree) {
            // x_den = h^2 and y_den = h^3 of degree 2e and 3e, x_num and
            // y_num of degree 2e + 1 and 3e; with the homogeneous forms
            // (of d = Z^2) N = d^(2e+1) x_num(x), M = d^(3e) y_num(x) and
            // H = d^e h(x), the image is (N / (H^2 d), Y M / (Z H)^3): the
            // Jacobian (N : Y M : Z H), with no Horner chains for the
            // denominators and two products after.
            el hk;
            poly(hk, f.kernel, f.kernel_degree, true, P.X, dpow);
            k.set(P.X, h[0]);
            k.mul(P.Y, P.Y, h[2]);
            k.mul(P.Z, P.Z, hk);
            return;
        }
        poly(h[1], 1, P.X, dpow);
        poly(h[3], 3, P.X, dpow);
        // x = h0 d^deg1 / (h1 d^deg0), y = Y h2 d^deg3 / (Z^3 h3 d^deg2),
        // the common powers of d cancelled.
        el nx, dx, ny, dy;
        k.set(nx, h[0]);
        k.set(dx, h[1]);
        if (deg[1] > deg[0]) k.mul(nx, nx, dpow[deg[1] - deg[0]]);
        if (deg[0] > deg[1]) k.mul(dx, dx, dpow[deg[0] - deg[1]]);
        k.mul(ny, P.Y, h[2]);
        k.mul(dy, dpow[1], P.Z);
        k.mul(dy, dy, h[3]);
        if (deg[3] > deg[2]) k.mul(ny, ny, dpow[deg[3] - deg[2]]);
        if (deg[2] > deg[3]) k.mul(dy, dy, dpow[deg[2] - deg[3]]);
        // (nx/dx, ny/dy) = (nx dy t : ny dx^2 dy t : t) with t = dx dy.
        el t, w;
        k.mul(t, dx, dy);
        k.mul(P.X, nx, dy);
        k.mul(P.X, P.X, t);
        sqr(w, dx);
        k.mul(w, w, dy);
        k.mul(w, w, t);
        k.mul(P.Y, ny, w);
        k.set(P.Z, t);
    }

    // R = 2P and R = P + Q (any P and Q, given D = 2P) by the shared
    // branch-free Jacobian formulas, on the curve of ops.
    void dbl(jpt &R, const jpt &P) const { pf::jac_dbl(ops, R, P); }
    void add_given(jpt &R, const jpt &P, const jpt &Q, const jpt &D) const { pf::jac_add(ops, R, P, Q, D); }

    // R = P + Q for any P and Q; R may be P or Q.
    void add(jpt &R, const jpt &P, const jpt &Q) const {
        jpt D;
        dbl(D, P);
        add_given(R, P, Q, D);
    }

    void neg(jpt &R, const jpt &P) const {
        k.set(R.X, P.X);
        k.neg(R.Y, P.Y);
        k.set(R.Z, P.Z);
    }

    // R = Q + (ax, ay) for any Q and a finite affine addend whose double is
    // D: 7M + 4S (8M + 3S in F_p) where the Jacobian sum takes 11M + 5S,
    // the cases it misses chosen by mask (D for Q = the addend, the addend
    // for Q = O); Q = -addend gives Z = 0 by itself. R may be Q.
    void add_affine_given(jpt &R, const jpt &Q, const el &ax, const el &ay, const jpt &D) const {
        el z1z1, h, r, hh, i, j, v, w;
        jpt S;
        sqr(z1z1, Q.Z);
        k.mul(h, ax, z1z1);
        k.sub(h, h, Q.X);
        k.mul(r, ay, Q.Z);
        k.mul(r, r, z1z1);
        k.sub(r, r, Q.Y);
        k.add(r, r, r);
        const limb same = k.is_zero_mask(h) & k.is_zero_mask(r);
        const limb q_inf = k.is_zero_mask(Q.Z);
        sqr(hh, h);
        k.add(i, hh, hh);
        k.add(i, i, i);
        k.mul(j, h, i);
        k.mul(v, Q.X, i);
        // Z3 = 2 Z1 H, by a square where squares are cheaper.
        if constexpr (is_ext<K>) {
            k.add(w, Q.Z, h);
            sqr(w, w);
            k.sub(w, w, z1z1);
            k.sub(S.Z, w, hh);
        } else {
            k.mul(w, Q.Z, h);
            k.add(S.Z, w, w);
        }
        sqr(w, r);
        k.sub(w, w, j);
        k.sub(w, w, v);
        k.sub(S.X, w, v);
        k.sub(v, v, S.X);
        k.mul(v, v, r);
        k.mul(j, Q.Y, j);
        k.add(j, j, j);
        k.sub(S.Y, v, j);
        select(S, S, D, same & ~q_inf);
        jpt A;
        k.set(A.X, ax);
        k.set(A.Y, ay);
        k.set(A.Z, k.one);
        select(S, S, A, q_inf);
        R = S;
    }

    void select(jpt &R, const jpt &P, const jpt &Q, limb mask) const {
        k.select(R.X, P.X, Q.X, mask);
        k.select(R.Y, P.Y, Q.Y, mask);
        k.select(R.Z, P.Z, Q.Z, mask);
    }

    // R = e*P for a public e >= 1 of the given limbs, bit by bit from the
    // top; D = 2P.
    //
    // With a = 0, P = (X : Y : Z) is the affine (X, Y) of y^2 = x^3 + b Z^6,
    // which (x, y) -> (x Z^2, y Z^3) makes isomorphic to E; the doubling
    // formulas do not read b, so the multiple is taken there with affine
    // addends, and Z times the result's Z brings it back to E. P = O (Z = 0)
    // comes out as O that way too.
    void mul_public(jpt &R, jpt &D, const jpt &P, const std::vector<limb> &e) const {
        int i = static_cast<int>(e.size()) * 64 - 1;
        while (i > 0 && !((e[static_cast<size_t>(i / 64)] >> (i % 64)) & 1)) i--;
        if (ops.kind == JAC_A_ZERO) {
            jpt acc;
            k.set(acc.X, P.X);
            k.set(acc.Y, P.Y);
            k.set(acc.Z, k.one);
            dbl(D, acc);
            // The first doubling is D.
            for (int top = i--; i >= 0; i--) {
                if (i == top - 1)
                    acc = D;
                else
                    dbl(acc, acc);
                if ((e[static_cast<size_t>(i / 64)] >> (i % 64)) & 1) add_affine_given(acc, acc, P.X, P.Y, D);
            }
            k.mul(acc.Z, acc.Z, P.Z);
            k.mul(D.Z, D.Z, P.Z);
            R = acc;
            return;
        }
        // The addend is always P: its double once.
        jpt acc = P;
        dbl(D, P);
        for (int top = i--; i >= 0; i--) {
            if (i == top - 1)
                acc = D;
            else
                dbl(acc, acc);
            if ((e[static_cast<size_t>(i / 64)] >> (i % 64)) & 1) add_given(acc, acc, P, D);
        }
        R = acc;
    }

    // R = x*P for the curve parameter x; D = 2P.
    void mul_x(jpt &R, jpt &D, const jpt &P) const {
        mul_public(R, D, P, f.x_abs);
        if (f.x_negative) neg(R, R);
    }

    // psi(X : Y : Z) = (psi_x conj X : psi_y conj Y : conj Z), since psi
    // acts on the affine x and y as multiplication after conjugation.
    void psi(jpt &R, const jpt &P) const {
        if constexpr (is_ext<K>) {
            el t;
            k.f.set(re(t), re(P.X));
            k.f.neg(im(t), im(P.X));
            k.mul(R.X, t, constant(f.psi_x));
            k.f.set(re(t), re(P.Y));
            k.f.neg(im(t), im(P.Y));
            k.mul(R.Y, t, constant(f.psi_y));
            k.f.set(re(R.Z), re(P.Z));
            k.f.neg(im(R.Z), im(P.Z));
        } else {
            R = P;
        }
    }

    // psi2(X : Y : Z) = (psi2_x X : -Y : Z).
    void psi2(jpt &R, const jpt &P) const {
        k.mul(R.X, P.X, constant(f.psi2_x));
        k.neg(R.Y, P.Y);
        k.set(R.Z, P.Z);
    }

    void clear(jpt &Q, const jpt &P) const {
        if (s.kind == CURVE_GROUP_BLS12_381_G2) {
            // h_eff P = [x^2 - x - 1]P + [x - 1]psi(P) + psi2(2P)
            //         = (x t - t) + (psi2(2P) - P), t = x P + psi(P):
            // four sums, three of them with a first operand whose double
            // is at hand (psi(2P), -2t, -2P), which complete sums need.
            jpt p2, d, t1, t, n, a, b;
            dbl(p2, P);
            mul_x(t1, d, P);
            psi(t, P);
            psi(d, p2);
            add_given(t, t, t1, d);
            mul_x(a, d, t);
            neg(n, t);
            neg(d, d);
            add_given(a, n, a, d);
            psi2(b, p2);
            neg(n, P);
            neg(d, p2);
            add_given(b, n, b, d);
            add(Q, a, b);
            return;
        }
        if (f.h_eff.size() == 1 && f.h_eff[0] == 1) {
            Q = P;
            return;
        }
        jpt d;
        mul_public(Q, d, P, f.h_eff);
    }

    void from_point(jpt &R, const point *p) const {
        k.from_element(R.X, &p->x);
        k.from_element(R.Y, &p->y);
        el z;
        k.zero(z);
        k.select(R.Z, k.one, z, limb_ops::mask_nonzero(static_cast<limb>(p->inf_flag)));
    }

    // r = 1/x, 0 for 0, in constant time by the member's divsteps (through
    // the norm for F_p(i)).
    void inv(el &r, const el &x) const { k.inv(r, x); }

    void to_point(point *p, const jpt &P) const {
        el zi, zi2, x, y;
        inv(zi, P.Z);
        sqr(zi2, zi);
        k.mul(x, P.X, zi2);
        k.mul(zi2, zi2, zi);
        k.mul(y, P.Y, zi2);
        k.to_element(&p->x, x);
        k.to_element(&p->y, y);
        p->inf_flag = static_cast<int>(k.is_zero_mask(P.Z) & 1);
    }
};

template <class K>
mapper<K> mapper_for(const K &k, const suite &s, const forms &f, curve *E) {
    mapper<K> m{k, s, f, ops_of<K>(k)};
    k.from_element(m.ops.a_, &static_cast<cc_curve_data *>(E->data)->a);
    m.set_a_kind();
    return m;
}

// What to run: the map (count, clear) of the elements u or of the field
// elements in bytes, or the clearing alone (in).
struct job {
    point *out;
    element *const *u;
    int count;
    bool clear;
    point *in;
    const unsigned char *bytes = nullptr;
};

template <class K>
void run(const K &k, const suite &s, const forms &f, curve *E, const job &j) {
    const mapper<K> m = mapper_for(k, s, f, E);
    typename mapper<K>::jpt P;
    if (j.in) {
        m.from_point(P, j.in);
    } else {
        // The isogeny is a homomorphism: the two points are summed on E'
        // (its own a in the doublings) and mapped once.
        mapper<K> on_e1 = m;
        on_e1.ops.a_ = m.constant(f.A);
        on_e1.set_a_kind();
        typename mapper<K>::el u;
        auto load_u = [&](int i) {
            if constexpr (requires { k.from_bytes(u, j.bytes, s.L); }) {
                if (j.bytes) {
                    k.from_bytes(u, j.bytes + static_cast<size_t>(i * s.m) * s.L, s.L);
                    return;
                }
            }
            k.from_element(u, j.u[i]);
        };
        load_u(0);
        m.sswu_point(P, u);
        if (j.count == 2) {
            typename mapper<K>::jpt Q;
            load_u(1);
            m.sswu_point(Q, u);
            on_e1.add(P, P, Q);
        }
        m.iso(P);
        if (!j.clear) {
            m.to_point(j.out, P);
            return;
        }
    }
    m.clear(P, P);
    m.to_point(j.out, P);
}

// F_p on the limb member of its prime (limb_members.h), or F_p(i) over it
// when Ext.
template <int N, bool Ext>
void run_sized(const mont_fp_ct_constants &mk, const suite &s, const forms &f, curve *E, const job &j) {
    auto go = [&](const auto &k) { run(k, s, f, E, j); };
    if constexpr (Ext)
        limbfield::with_fp2_member<N>(mk, nullptr, go);
    else
        limbfield::with_fp_member<N>(mk, go);
}

int dispatch(const suite &s, curve *E, const job &j) {
    const forms *f = forms_of(s);
    if (!f) return 0;
    field *F = E->field;
    mont_fp_ct_constants mk;
    if (s.m == 1) {
        if (!mont_fp_ct_constants_of(F, &mk)) return 0;
    } else {
        field *base = quadratic_base_of(F);
        if (!base || !mont_fp_ct_constants_of(base, &mk) ||
            quadratic_d_of(F) != nullptr)  // F_p(i), the basis of the suites' constants
            return 0;
    }
    // Both square roots need p = 3 mod 4, which every suite's p is.
    if (mk.limb_count != f->n || mpz_size(s.p) != static_cast<size_t>(f->n) || (mk.prime[0] & 3) != 3 ||
        mpn_cmp(mk.prime, mpz_limbs_read(s.p), f->n) != 0)
        return 0;
    // BLS12-381's p where the tower's kernels run: its lazy forms, which
    // also read the bytes of hash_to_field (of 64 bytes each, below pR).
    if (f->n == 6 && limb_ops::cpu_has_adx() && limbfield::prime_is<6>(mk, fast::bls12_381<true>::p) &&
        (!j.bytes || s.L <= 64)) {
        using C = fast::bls12_381<true>;
        if (s.m == 1)
            run(lazy_fp<C>(mk), s, *f, E, j);
        else
            run(lazy_fp2<C>(mk), s, *f, E, j);
        return 1;
    }
    if (j.bytes) return 0;
    if (s.m == 1 && f->n == 4) {
        run_sized<4, false>(mk, s, *f, E, j);
        return 1;
    }
    if (f->n == 6) {
        if (s.m == 1)
            run_sized<6, false>(mk, s, *f, E, j);
        else
            run_sized<6, true>(mk, s, *f, E, j);
        return 1;
    }
    return 0;
}

}  // namespace

int limb_map(const suite &s, curve *E, point *out, element *const *u, int count, bool clear) {
    return dispatch(s, E, job{out, u, count, clear, nullptr});
}

int limb_hash_bytes(const suite &s, curve *E, point *out, const unsigned char *bytes, int count) {
    return dispatch(s, E, job{out, nullptr, count, true, nullptr, bytes});
}

int limb_clear(const suite &s, curve *E, point *out, point *in) {
    return dispatch(s, E, job{out, nullptr, 1, true, in});
}

slot_only_scope::slot_only_scope() { slot_only_depth++; }
slot_only_scope::~slot_only_scope() { slot_only_depth--; }
bool slot_only() { return slot_only_depth != 0; }

}  // namespace h2c
}  // namespace vek
