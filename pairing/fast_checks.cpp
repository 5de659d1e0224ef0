// The checks of fast_checks.h on the tower of fast_tower.h, with the point
// formulas and fixed exponentiations of limb_points.h.
#include "../internal/fast_checks.h"

#include "../internal/fast_curves.h"
#include "../internal/limb_points.h"
#include "vek/decode.h"

namespace vek {
namespace {

using fast::limb;

// The field of the coordinates: F_p for G1, F_p^2 for G2.
template <class C, int D>
struct coord;
template <class C>
struct coord<C, 1> {
    using type = fast::fp<C>;
};
template <class C>
struct coord<C, 2> {
    using type = fast::fp2<C>;
};
template <class C, int D>
using coord_t = typename coord<C, D>::type;

// The group's scalars: BLS12-381's x = -0xd201000000010000, BN254's
// 6u^2 with u = 0x44e992b44a6909f1.
constexpr unsigned __int128 bls_x_abs = 0xd201000000010000;
constexpr unsigned __int128 bn_u = 0x44e992b44a6909f1;
constexpr fast::signed_digits digits_x = fast::scalar_digits(bls_x_abs);
// With u about 0.27 * 2^64, 6u^2 stays below 2^127, so the product does not wrap in 128 bits.
constexpr fast::signed_digits digits_6u2 = fast::scalar_digits(6 * bn_u * bn_u);

// x^3 + b.
template <class T>
void curve_rhs(T &r, const T &x, const T &b) {
    T t;
    sqr(t, x);
    mul(t, t, x);
    add(r, t, b);
}

template <class C>
void conj_mul(fast::fp2<C> &r, const fast::fp2<C> &a, const fast::fp2<C> &k) {
    // Conjugation is the p-th power map of F_p^2; in_subgroup applies it to x and y, with one
    // constant for each, to build psi. The temporary lets r be the same object as a.
    fast::fp2<C> t;
    fast::conj(t, a);
    fast::mul(r, t, k);
}

// The tests of fast_in_subgroup; p finite and on the curve.
template <class C, int D>
bool in_subgroup(const fast_group &g, const fast::affine<coord_t<C, D>> &p) {
    using T = coord_t<C, D>;
    fast::jacobian<T> r;
    fast::affine<T> want;
    if constexpr (D == 1) {
        // BN254's G1 has cofactor 1, so a point on the curve is already in the group.
        if (!g.bls) return true;
        // [x^2]P = -sigma(P) = (beta x, -y), as [|x|]([|x|]P).
        fast::fp<C> beta;
        fast::load(beta, g.beta);
        fast::mul(want.x, p.x, beta);
        fast::neg(want.y, p.y);
        // The sign of x drops out of x^2, so two multiplications by |x| are enough.
        fast::mul_var(r, p, digits_x);
        fast::mul_var(r, r, digits_x);
    } else {
        T px, py;
        fast::load(px, g.psi_x);
        fast::load(py, g.psi_y);
        conj_mul(want.x, p.x, px);
        conj_mul(want.y, p.y, py);
        if (g.bls) {
            // [|x|]Q = -psi(Q), x < 0.
            fast::neg(want.y, want.y);
            fast::mul_var(r, p, digits_x);
        } else {
            // On the subgroup psi multiplies by p, and p = r + t - 1 with trace t = 6u^2 + 1, so p
            // is 6u^2 modulo r.
            fast::mul_var(r, p, digits_6u2);
        }
    }
    return fast::equal_var(r, want);
}

// a from 8N big-endian bytes; false when it is not below p.
template <class C>
bool from_be(fast::fp<C> &r, const unsigned char *b) {
    constexpr int N = C::N;
    limb raw[N];
    for (int i = 0; i < N; i++) {
        // Limbs run from the least significant up while the bytes run down: with N = 6, limb 0
        // comes from bytes 40 to 47.
        const unsigned char *c = b + 8 * (N - 1 - i);
        limb v = 0;
        for (int k = 0; k < 8; k++) v = (v << 8) | c[k];
        raw[i] = v;
    }
    // The highest limb that differs from p decides. Rejecting values from p upwards leaves each
    // residue a single encoding.
    for (int i = N - 1; i >= 0; i--) {
        if (raw[i] != C::p[i]) {
            if (raw[i] > C::p[i]) return false;
            break;
        }
        if (i == 0) return false;  // equal to p
    }
    fast::fp<C> t;
    std::memcpy(t.v, raw, sizeof raw);
    // A Montgomery product divides by R, so a * R^2 / R = aR is the Montgomery form of a.
    fast::mul(r, t, C::constants().r2);
    return true;
}

template <class C>
bool from_be(fast::fp2<C> &r, const unsigned char *b) {
    // The encoding puts c1 first. A failure can leave r partly written, so the caller must drop
    // it.
    return from_be(r.c1, b) && from_be(r.c0, b + 8 * C::N);
}

// Whether the integer of a is above (p - 1)/2.
template <class C>
bool larger(const fast::fp<C> &a) {
    constexpr int N = C::N;
    fast::fp<C> one{}, t;
    one.v[0] = 1;
    fast::mul(t, a, one);  // out of the Montgomery form
    // The comparison needs the unique representative below p.
    fast::reduce(t, t);
    for (int i = N - 1; i >= 0; i--) {
        // p is odd, so p >> 1 is (p - 1)/2, with the low bit of the next limb shifted in at the
        // top. For p = 13 the half is 6: 7 is larger, 6 is not.
        const limb half = (C::p[i] >> 1) | (i + 1 < N ? C::p[i + 1] << 63 : 0);
        if (t.v[i] != half) return t.v[i] > half;
    }
    return false;
}

template <class C>
bool larger(const fast::fp2<C> &a) {
    // Negation flips c1 unless it is zero, so for nonzero y exactly one of y and -y is larger.
    return fast::is_zero(a.c1) ? larger(a.c0) : larger(a.c1);
}

// A null yb means the compressed form, where want_larger picks the root; with yb given it is
// ignored. xy is written after the last check, so a failure leaves it untouched.
template <class C, int D>
int decode(const fast_group &g, limb *xy, const unsigned char *xb, const unsigned char *yb,
           bool want_larger, bool subgroup) {
    using T = coord_t<C, D>;
    fast::affine<T> p;
    T b, rhs, t;
    if (!from_be(p.x, xb)) return VEK_DECODE_NOT_CANONICAL;
    fast::load(b, g.b);
    curve_rhs(rhs, p.x, b);
    if (!yb) {
        if (!fast::sqrt(p.y, rhs)) return VEK_DECODE_NOT_ON_CURVE;
        if (larger(p.y) != want_larger) fast::neg(p.y, p.y);
    } else {
        if (!from_be(p.y, yb)) return VEK_DECODE_NOT_CANONICAL;
        fast::sqr(t, p.y);
        if (!fast::equal(t, rhs)) return VEK_DECODE_NOT_ON_CURVE;
    }
    if (subgroup && !in_subgroup<C, D>(g, p)) return VEK_DECODE_NOT_IN_SUBGROUP;
    fast::store(xy, p.x);
    // y follows the D * N limbs of x: in BLS12-381's G2 it starts at limb 12 of 24.
    fast::store(xy + D * C::N, p.y);
    return 0;
}

template <class C, int D>
bool on_curve(const fast_group &g, const limb *xy) {
    using T = coord_t<C, D>;
    T x, y, b, rhs, t;
    fast::load(x, xy);
    fast::load(y, xy + D * C::N);
    fast::load(b, g.b);
    curve_rhs(rhs, x, b);
    fast::sqr(t, y);
    return fast::equal(t, rhs);
}

template <class C, int D>
bool sqrt_of(limb *r, const limb *a) {
    coord_t<C, D> x, y;
    fast::load(x, a);
    const bool ok = fast::sqrt(y, x);
    // The store happens even when there is no root, so r means something only if the result is
    // true. Since a was loaded first, r may overlap it.
    fast::store(r, y);
    return ok;
}

// Runs f on the curve type of g.bls for this CPU and the degree of g.
template <class F>
auto on_group(bool bls, int degree, F &&f) {
    using R = decltype(f(fast::bls12_381<false>{}, std::integral_constant<int, 1>{}));
    // The result leaves run through out, so R must be default-constructible and assignable.
    R out{};
    auto run = [&](auto c) {
        if (degree == 1)
            out = f(c, std::integral_constant<int, 1>{});
        else
            out = f(c, std::integral_constant<int, 2>{});
    };
    if (bls)
        fast::on_this_cpu<fast::bls12_381>(run);
    else
        fast::on_this_cpu<fast::bn254>(run);
    return out;
}

}  // namespace

bool fast_sqrt(bool bls, int degree, std::uint64_t *r, const std::uint64_t *a) {
    // The value of d is part of its type, which is why d() can be a template argument inside the
    // lambda.
    return on_group(bls, degree, [&](auto c, auto d) { return sqrt_of<decltype(c), d()>(r, a); });
}

bool fast_on_curve(const fast_group &g, const std::uint64_t *xy) {
    return on_group(g.bls, g.degree, [&](auto c, auto d) { return on_curve<decltype(c), d()>(g, xy); });
}

// The caller must rule out infinity and check the curve equation first; for BN254's G1 the answer
// is true whatever xy holds.
bool fast_in_subgroup(const fast_group &g, const std::uint64_t *xy) {
    return on_group(g.bls, g.degree, [&](auto c, auto d) {
        using C = decltype(c);
        constexpr int D = d();
        fast::affine<coord_t<C, D>> p;
        fast::load(p.x, xy);
        fast::load(p.y, xy + D * C::N);
        return in_subgroup<C, D>(g, p);
    });
}

// The caller handles infinity and clears flag bits beforehand, since a flag left in the first byte
// would be read as part of x.
int fast_decode_point(const fast_group &g, std::uint64_t *xy, const unsigned char *xb,
                      const unsigned char *yb, bool larger, bool subgroup) {
    return on_group(g.bls, g.degree, [&](auto c, auto d) {
        return decode<decltype(c), d()>(g, xy, xb, yb, larger, subgroup);
    });
}

}  // namespace vek
