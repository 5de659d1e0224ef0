// The constant-time inversion by divsteps (ct_inverse.h) against GMP's
// mpz_invert on primes of 2 to 70 words (the widths, the primes just
// below and above a word boundary, the pairing and named curves' primes)
// and on the values where a fault would show: 0, 1, 2, p - 1, p - 2,
// powers of two, and random ones; and the limb family's inv against its
// Fermat reference and GMP's inverse on every member the library picks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../internal/ct_inverse.h"
#include "../internal/fast_curves.h"
#include "../internal/limb_field.h"
#include "../internal/limb_members.h"
#include "../internal/montfp_internal.h"
#include "vek/vek.h"

using namespace vek;

namespace {

struct mpz {
    mpz_t v;
    mpz() { mpz_init(v); }
    explicit mpz(const char *hex) { mpz_init_set_str(v, hex, 16); }
    ~mpz() { mpz_clear(v); }
    mpz(const mpz &) = delete;
    mpz &operator=(const mpz &) = delete;
};

const char *const kNamedPrimes[] = {
    "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab",
    "30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd47",
    "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff",
    "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f",
    "73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001",
};

// The values tried for p: edges, then count random ones below p.
std::vector<std::string> values_for(mpz_t p, gmp_randstate_t rs, int count) {
    std::vector<std::string> out;
    mpz a;
    auto keep = [&] {
        char *s = mpz_get_str(nullptr, 16, a.v);
        out.push_back(s);
        free(s);
    };
    for (long small : {0L, 1L, 2L, 3L}) {
        mpz_set_ui(a.v, static_cast<unsigned long>(small));
        keep();
    }
    for (unsigned long back : {1UL, 2UL}) {
        mpz_sub_ui(a.v, p, back);
        keep();
    }
    const size_t bits = mpz_sizeinbase(p, 2);
    for (size_t b = 1; b + 1 < bits; b += 61) {
        mpz_set_ui(a.v, 0);
        mpz_setbit(a.v, b);
        keep();
    }
    for (int i = 0; i < count; i++) {
        mpz_urandomm(a.v, rs, p);
        keep();
    }
    return out;
}

void check_against_gmp(mpz_t p, gmp_randstate_t rs, int count) {
    const int n = static_cast<int>((mpz_sizeinbase(p, 2) + 63) / 64);
    std::vector<mp_limb_t> P(static_cast<size_t>(n)), A(P.size()), R(P.size());
    mpz_export(P.data(), nullptr, -1, sizeof(mp_limb_t), 0, 0, p);
    mp_limb_t pinv = P[0];
    for (int i = 0; i < 6; i++) pinv *= 2 - P[0] * pinv;
    mpz a, got, want;
    for (const std::string &hex : values_for(p, rs, count)) {
        mpz_set_str(a.v, hex.c_str(), 16);
        std::fill(A.begin(), A.end(), 0);
        mpz_export(A.data(), nullptr, -1, sizeof(mp_limb_t), 0, 0, a.v);
        ctinv::inverse(R.data(), A.data(), P.data(), pinv, n);
        mpz_import(got.v, R.size(), -1, sizeof(mp_limb_t), 0, 0, R.data());
        if (mpz_sgn(a.v) == 0)
            mpz_set_ui(want.v, 0);
        else
            ASSERT_TRUE(mpz_invert(want.v, a.v, p));
        ASSERT_EQ(mpz_cmp(got.v, want.v), 0)
            << "1/" << hex << " mod a prime of " << mpz_sizeinbase(p, 2) << " bits";
        // Over its input.
        ctinv::inverse(A.data(), A.data(), P.data(), pinv, n);
        ASSERT_EQ(A, R) << "over the input, " << hex;
    }
}

TEST(CtInverse, AgainstGmpOnPrimesOfEveryWidth) {
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 32);
    for (const char *hex : kNamedPrimes) {
        mpz p(hex);
        SCOPED_TRACE(hex);
        check_against_gmp(p.v, rs, 200);
    }
    // Random primes just below and above word boundaries, up to 1,024 bits.
    mpz p;
    for (int bits : {65, 127, 128, 129, 191, 192, 255, 256, 320, 383, 384, 448, 512, 521, 1024}) {
        for (int top : {0, 1}) {
            mpz_urandomb(p.v, rs, static_cast<mp_bitcnt_t>(bits));
            mpz_setbit(p.v, static_cast<mp_bitcnt_t>(bits - 1));
            if (top) mpz_setbit(p.v, static_cast<mp_bitcnt_t>(bits - 2));
            mpz_nextprime(p.v, p.v);
            SCOPED_TRACE(std::to_string(bits) + " bits");
            check_against_gmp(p.v, rs, 40);
        }
    }
    // Mersenne primes, whose words are all ones, up to 70 words.
    for (int e : {127, 521, 607, 1279, 4423}) {
        mpz_set_ui(p.v, 0);
        mpz_setbit(p.v, static_cast<mp_bitcnt_t>(e));
        mpz_sub_ui(p.v, p.v, 1);
        SCOPED_TRACE("2^" + std::to_string(e) + " - 1");
        check_against_gmp(p.v, rs, 40);
    }
    gmp_randclear(rs);
}

// inv of the limb family (divsteps) against inv_fermat_reference and inv_vartime,
// on forms of a mont_fp field, for the generic member and the library's.
template <class K>
void member_inverses(const K &k, field *F, gmp_randstate_t rs, const std::string &what) {
    using el = typename K::el;
    mpz p;
    mpz_set(p.v, F->order);
    element e;
    element_init(&e, F);
    for (const std::string &hex : values_for(p.v, rs, 50)) {
        mpz a;
        mpz_set_str(a.v, hex.c_str(), 16);
        F->set_mpz(&e, a.v);
        el x, r, want, fermat;
        k.from_element(x, &e);
        k.inv(r, x);
        k.inv_vartime(want, x);
        k.inv_fermat_reference(fermat, x);
        for (int j = 0; j < k.n(); j++) {
            ASSERT_EQ(r.v[j], want.v[j]) << what << ": 1/" << hex << ", limb " << j;
            ASSERT_EQ(fermat.v[j], want.v[j]) << what << ": Fermat, 1/" << hex << ", limb " << j;
        }
    }
    element_clear(&e);
}

TEST(CtInverse, EveryMemberOfTheLimbFamily) {
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 7);
    auto over = [&](const char *hex, auto member) {
        mpz p(hex);
        field F;
        field_init_mont_fp(&F, p.v);
        mont_fp_ct_constants mk;
        ASSERT_TRUE(mont_fp_ct_constants_of(&F, &mk));
        member(F, mk);
        field_clear(&F);
    };
    for (const char *hex : kNamedPrimes) {
        over(hex, [&](field &F, const mont_fp_ct_constants &mk) {
            if (mk.limb_count == 6) {
                member_inverses(limbfield::ct_fp<6>(mk), &F, rs, "generic, 6 limbs");
                limbfield::with_fp_member<6>(
                    mk, [&](const auto &k) { member_inverses(k, &F, rs, "chosen, 6 limbs"); });
            } else {
                member_inverses(limbfield::ct_fp<4>(mk), &F, rs, "generic, 4 limbs");
                limbfield::with_fp_member<4>(
                    mk, [&](const auto &k) { member_inverses(k, &F, rs, "chosen, 4 limbs"); });
            }
            member_inverses(limbfield::ct_fp<0>(mk), &F, rs, "run-time limb count");
        });
    }
    // 2^521 - 1: nine limbs, at a run-time count.
    over("1ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
         [&](field &F, const mont_fp_ct_constants &mk) {
             member_inverses(limbfield::ct_fp<0>(mk), &F, rs, "9 limbs");
         });
    gmp_randclear(rs);
}

// The tower's F_p (values below 2p): inv by divsteps against its Fermat
// reference, on 0, p (a second form of 0), 1, p + 1, p - 1, 2p - 1 and
// random forms below 2p, for both kernel sets of each pairing prime.
template <class C>
void tower_inverses(const char *what) {
    constexpr int N = C::N;
    mpz p, p2, a;
    mpz_import(p.v, N, -1, sizeof(mp_limb_t), 0, 0, C::p);
    mpz_mul_2exp(p2.v, p.v, 1);
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 9);
    for (int i = 0; i < 60; i++) {
        switch (i) {
        case 0: mpz_set_ui(a.v, 0); break;
        case 1: mpz_set(a.v, p.v); break;
        case 2: mpz_set_ui(a.v, 1); break;
        case 3: mpz_add_ui(a.v, p.v, 1); break;
        case 4: mpz_sub_ui(a.v, p.v, 1); break;
        case 5: mpz_sub_ui(a.v, p2.v, 1); break;
        default: mpz_urandomm(a.v, rs, p2.v);
        }
        fast::fp<C> x{}, r, want;
        mpz_export(x.v, nullptr, -1, sizeof(mp_limb_t), 0, 0, a.v);
        fast::inv(r, x);
        fast::inv_fermat_reference(want, x);
        fast::reduce(r, r);
        fast::reduce(want, want);
        for (int j = 0; j < N; j++) ASSERT_EQ(r.v[j], want.v[j]) << what << ", value " << i << ", limb " << j;
    }
    gmp_randclear(rs);
}

TEST(CtInverse, TheTowersFp) {
    if (limb_ops::cpu_has_adx()) {
        tower_inverses<fast::bls12_381<true>>("BLS12-381, mulx kernels");
        tower_inverses<fast::bn254<true>>("BN254, mulx kernels");
    }
    tower_inverses<fast::bls12_381<false>>("BLS12-381, portable kernels");
    tower_inverses<fast::bn254<false>>("BN254, portable kernels");
}

}  // namespace
