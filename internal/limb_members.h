// Which member of the limb F_p family (limb_field.h) serves a Montgomery
// field, chosen once here for every user of the limb forms: the pairing
// tower's kernels on the fixed pairing primes, the special reductions of P-256 and
// secp256k1, a register kernel, else the field's own product; F_p(sqrt d)
// over the same choice. Every member gives the same limbs and none
// branches on values (except inv_vartime), so the secret path takes the
// same choice. Internal to the library.
#pragma once

#include <type_traits>

#include "fast_curves.h"
#include "fieldquadratic_internal.h"
#include "limb_field.h"
#include "point_formulas.h"
#include "vek/curve.h"

namespace vek {
namespace limbfield {
namespace {

// The member on the pairing prime of C (fast_curves.h), values below p.
template <class C>
using tower_fp = fixed_member<C>;

// Calls fn(std::type_identity<T>{}), T the tower_fp of mk's prime, and
// returns true when that prime is BLS12-381's or BN254's and the CPU has
// the mulx/adcx/adox kernels; else false, and the register forms serve.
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

// Calls fn(std::type_identity<B>{}), B the member for the prime field of mk
// (N = 0: a run-time limb count).
template <int N, class Fn>
void with_fp_type(const mont_fp_ct_constants &mk, Fn &&fn) {
    if (with_tower_fp<N>(mk, fn)) return;
    if constexpr (N == 4) {
        const int special = special_prime_of(mk);
        if (special == PRIME_P256) return fn(std::type_identity<special_fp<PRIME_P256>>{});
        if (special == PRIME_SECP256K1) return fn(std::type_identity<special_fp<PRIME_SECP256K1>>{});
    }
    const int kind = limb_product_for<N>(mk);
    if constexpr (has_kernel<N, PRODUCT_SPARE>()) {
        if (kind == PRODUCT_SPARE) return fn(std::type_identity<inline_fp<N, PRODUCT_SPARE>>{});
    }
    if constexpr (has_kernel<N, PRODUCT_REG>()) {
        if (kind == PRODUCT_REG) return fn(std::type_identity<inline_fp<N, PRODUCT_REG>>{});
    }
    fn(std::type_identity<ct_fp<N>>{});
}

// op(k), k that member for the prime field of mk.
template <int N, class Op>
void with_fp_member(const mont_fp_ct_constants &mk, Op &&op) {
    with_fp_type<N>(mk, [&](auto t) {
        const typename decltype(t)::type k(mk);
        op(k);
    });
}

// op(k), k F_p(sqrt d) over that member (d null for F_p(i)).
template <int N, class Op>
void with_fp2_member(const mont_fp_ct_constants &mk, const element *d, Op &&op) {
    with_fp_type<N>(mk, [&](auto t) {
        const ct_fp2<N, typename decltype(t)::type> k(mk, d);
        op(k);
    });
}

// jac_a_kind of a curve of curve_init_cc_ab, read from its a in the forms of
// k without a temporary element: a curve whose doubling ignores a doubles
// with a = 0, as the affine code does.
template <class K>
int a_kind_on_limbs(const K &k, curve *c) {
    if (curve_kind_of(c) == CURVE_KIND_CC_A0) return JAC_A_ZERO;
    typename K::el a, t;
    k.from_element(a, &static_cast<cc_curve_data *>(c->data)->a);
    if (k.is_zero_mask(a)) return JAC_A_ZERO;
    k.add(t, a, k.one);
    k.add(t, t, k.one);
    k.add(t, t, k.one);
    return k.is_zero_mask(t) ? JAC_A_MINUS3 : JAC_A_GENERAL;
}

// Runs op on the member for c's coordinates and returns true when they lie
// over the Montgomery field of 2 to 8 limbs, or over F_p(i) or F_p(sqrt d)
// built on it; else returns false.
template <class Op>
bool with_member(curve *c, Op &&op) {
    field *cf = c->field;
    field *base = nullptr;
    mont_fp_ct_constants mk;
    if (!mont_fp_ct_constants_of(cf, &mk)) {
        base = quadratic_base_of(cf);
        if (!base || !mont_fp_ct_constants_of(base, &mk)) return false;
    }
    const element *d = base ? quadratic_d_of(cf) : nullptr;
    auto sized = [&](auto n) {
        constexpr int N = decltype(n)::value;
        if (base)
            with_fp2_member<N>(mk, d, op);
        else
            with_fp_member<N>(mk, op);
    };
    switch (mk.limb_count) {
    case 2: sized(std::integral_constant<int, 2>{}); return true;
    case 3: sized(std::integral_constant<int, 3>{}); return true;
    case 4: sized(std::integral_constant<int, 4>{}); return true;
    case 5: sized(std::integral_constant<int, 5>{}); return true;
    case 6: sized(std::integral_constant<int, 6>{}); return true;
    case 7: sized(std::integral_constant<int, 7>{}); return true;
    case 8: sized(std::integral_constant<int, 8>{}); return true;
    default: return false;
    }
}

}  // namespace limbfield
}  // namespace vek
