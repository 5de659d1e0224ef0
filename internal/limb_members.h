// Which member of the limb F_p family (limb_field.h, tower_fp.h) serves the
// coordinates of a curve, chosen once here for every variable-time user:
// the tower member for the pairing primes, the special reductions of P-256
// and secp256k1, a register kernel, else the field's own product; over
// F_p(sqrt d) the same choice for the base. Internal to the library.
#pragma once

#include "fieldquadratic_internal.h"
#include "limb_field.h"
#include "tower_fp.h"
#include "vek/curve.h"

namespace vek {
namespace limbfield {

// Calls op(k) with k the member over the prime field of mk (base null) or
// over F_p(sqrt d) of the curve's quadratic coordinate field.
template <int N, class Op>
void with_member_sized(curve *c, field *base, const mont_fp_ct_constants &mk, Op &&op) {
    const int kind = limb_product_for<N>(mk);
    if (!base) {
        if (with_tower_fp<N>(mk, [&](auto t) {
                const typename decltype(t)::type f(mk);
                op(f);
            }))
            return;
        if constexpr (N == 4) {
            const int special = special_prime_of(mk);
            if (special == PRIME_P256) {
                const special_fp<PRIME_P256> f(mk);
                op(f);
                return;
            }
            if (special == PRIME_SECP256K1) {
                const special_fp<PRIME_SECP256K1> f(mk);
                op(f);
                return;
            }
        }
        if constexpr (has_kernel<N, PRODUCT_SPARE>()) {
            if (kind == PRODUCT_SPARE) {
                const inline_fp<N, PRODUCT_SPARE> f(mk);
                op(f);
                return;
            }
        }
        if constexpr (has_kernel<N, PRODUCT_REG>()) {
            if (kind == PRODUCT_REG) {
                const inline_fp<N, PRODUCT_REG> f(mk);
                op(f);
                return;
            }
        }
        const ct_fp<N> f(mk);
        op(f);
        return;
    }
    const element *d = quadratic_d_of(c->field);
    bool done = with_tower_fp<N>(mk, [&](auto t) {
        const ct_fp2<N, typename decltype(t)::type> f2(mk, d);
        op(f2);
    });
    if constexpr (has_kernel<N, PRODUCT_SPARE>()) {
        if (!done && kind == PRODUCT_SPARE) {
            const ct_fp2<N, inline_fp<N, PRODUCT_SPARE>> f2(mk, d);
            op(f2);
            done = true;
        }
    }
    if constexpr (has_kernel<N, PRODUCT_REG>()) {
        if (!done && kind == PRODUCT_REG) {
            const ct_fp2<N, inline_fp<N, PRODUCT_REG>> f2(mk, d);
            op(f2);
            done = true;
        }
    }
    if (!done) {
        const ct_fp2<N> f2(mk, d);
        op(f2);
    }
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
    switch (mk.limb_count) {
    case 2: with_member_sized<2>(c, base, mk, op); return true;
    case 3: with_member_sized<3>(c, base, mk, op); return true;
    case 4: with_member_sized<4>(c, base, mk, op); return true;
    case 5: with_member_sized<5>(c, base, mk, op); return true;
    case 6: with_member_sized<6>(c, base, mk, op); return true;
    case 7: with_member_sized<7>(c, base, mk, op); return true;
    case 8: with_member_sized<8>(c, base, mk, op); return true;
    default: return false;
    }
}

}  // namespace limbfield
}  // namespace vek
