// The F_p of BLS12-381 and BN254 as a member of limb_field.h's family that
// runs the pairing tower's products (fast_curves.h): p and -p^-1 fixed at
// compile time, and each product of F_p(i) kept wide per coefficient and
// reduced once. Every result is fully
// reduced, as every member's is, so the limbs are the same whichever member
// computes them and the points, hashes and secret multiples of the named
// curves run on the tower's arithmetic. Internal to the library.
#pragma once

#include <type_traits>

#include "fast_curves.h"
#include "limb_field.h"

namespace vek {
namespace limbfield {
namespace {

template <class C>
struct tower_product {
    template <class F>
    [[gnu::always_inline]] static void mul(const F &, typename F::el &r, const typename F::el &a,
                                           const typename F::el &b) {
        limb t[C::N];
        mont_spare::mul_lazy_fixed<C::N, C::ADX, C::p, C::m>(t, a.v, b.v);
        limb_ops::subtract_p_once<C::N>(r.v, t, C::p);
    }
    template <class F>
    [[gnu::always_inline]] static void sqr(const F &f, typename F::el &r,
                                           const typename F::el &a) {
        mul(f, r, a, a);
    }

    // Where the wide kernels run. Unlike the tower's values below 2p, these
    // are below p, so 2p < R is all mul_i needs, which both primes meet.
    static constexpr bool wide_i = C::ADX;
    static_assert(C::p[C::N - 1] >> 63 == 0, "2p < R");

    // (a0 + a1 i)(b0 + b1 i) for canonical inputs by the tower's wide
    // product, then one subtraction per coefficient; r may alias them.
    template <class F>
    static void mul_i(const F &, typename F::el &r0, typename F::el &r1, const typename F::el &a0,
                      const typename F::el &a1, const typename F::el &b0,
                      const typename F::el &b1) {
        limb u0[C::N], u1[C::N];
        fast::mul_wide_i<C>(u0, u1, a0.v, a1.v, b0.v, b1.v);
        limb_ops::subtract_p_once<C::N>(r0.v, u0, C::p);
        limb_ops::subtract_p_once<C::N>(r1.v, u1, C::p);
    }
};

template <class C>
using tower_fp = fp_family<C::N, tower_product<C>>;

// Calls fn(std::type_identity<T>{}), T the tower_fp of mk's prime, and
// returns true when that prime is BLS12-381's or BN254's and the CPU has
// the mulx/adcx/adox kernels; else false, and the register forms of
// limb_field.h serve.
template <int N, class Fn>
bool with_tower_fp(const mont_fp_ct_constants &mk, Fn &&fn) {
    if (!limb_ops::cpu_has_adx()) return false;
    if constexpr (N == 6) {
        if (prime_is<6>(mk, fast::bls12_381<true>::p)) {
            fn(std::type_identity<tower_fp<fast::bls12_381<true>>>{});
            return true;
        }
    }
    if constexpr (N == 4) {
        if (prime_is<4>(mk, fast::bn254<true>::p)) {
            fn(std::type_identity<tower_fp<fast::bn254<true>>>{});
            return true;
        }
    }
    return false;
}

}  // namespace
}  // namespace limbfield
}  // namespace vek
