// The constant-time check: run under valgrind's memcheck with the exponent
// marked undefined, element_pow_secret must make no conditional jump and no
// memory access whose address depends on it (memcheck reports either as an
// error). The results, declassified afterwards, must equal pow_mpz's.
// `make test-ct` runs it; without valgrind it only checks the results. The
// BLS key operations, ECDSA and BIP-340 signing run the same way with the key
// material undefined.
#include <valgrind/memcheck.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../internal/limb_field.h"
#include "../internal/limb_members.h"
#include "../internal/montfp_internal.h"
#include "../internal/secret_internal.h"
#include "holders.h"
#include "standard_curves.h"
#include "vek/vek.h"

using namespace vek;
using vek_testing::digits_of;

namespace {

int failures = 0;

void secret(mpz_t n) {
    VALGRIND_MAKE_MEM_UNDEFINED(n->_mp_d, sizeof(mp_limb_t) * static_cast<size_t>(n->_mp_alloc));
    VALGRIND_MAKE_MEM_UNDEFINED(&n->_mp_size, sizeof n->_mp_size);
}

void public_again(mpz_t n) {
    VALGRIND_MAKE_MEM_DEFINED(n->_mp_d, sizeof(mp_limb_t) * static_cast<size_t>(n->_mp_alloc));
    VALGRIND_MAKE_MEM_DEFINED(&n->_mp_size, sizeof n->_mp_size);
}

// The forms of a coordinate (one or two prime-field elements), declassified.
std::vector<mp_limb_t> forms(element *e, field *prime) {
    mont_fp_ct_constants k;
    mont_fp_ct_constants_of(prime, &k);
    std::vector<element *> parts;
    if (e->field == prime) {
        parts.push_back(e);
    } else {
        auto *q = static_cast<fq_element_data *>(e->data);
        parts.push_back(&q->x);
        parts.push_back(&q->y);
    }
    std::vector<mp_limb_t> out;
    for (element *p : parts) {
        std::vector<mp_limb_t> v(static_cast<size_t>(k.limb_count));
        mont_fp_ct_get_form(v.data(), p);
        VALGRIND_MAKE_MEM_DEFINED(v.data(), sizeof(mp_limb_t) * v.size());
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

// A point's flag and coordinates, declassified (stale coordinates of O are
// not compared).
std::vector<mp_limb_t> point_value(element *e, field *prime) {
    point *p = static_cast<point *>(e->data);
    VALGRIND_MAKE_MEM_DEFINED(&p->inf_flag, sizeof p->inf_flag);
    std::vector<mp_limb_t> out = {static_cast<mp_limb_t>(p->inf_flag != 0)};
    if (p->inf_flag) return out;
    std::vector<mp_limb_t> x = forms(&p->x, prime), y = forms(&p->y, prime);
    out.insert(out.end(), x.begin(), x.end());
    out.insert(out.end(), y.begin(), y.end());
    return out;
}

// Exponents: 0, 1, order - 1, a negative one, and random ones of the
// order's length and longer.
std::vector<std::string> exponents(mpz_t order) {
    std::vector<std::string> out = {"0", "1", "-5"};
    mpz_t t;
    mpz_init(t);
    mpz_sub_ui(t, order, 1);
    out.push_back(digits_of(t, 16));
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 99);
    for (int i = 0; i < 2; i++) {
        mpz_urandomm(t, rs, order);
        out.push_back(digits_of(t, 16));
    }
    mpz_urandomb(t, rs, 2 * mpz_sizeinbase(order, 2));
    out.push_back(digits_of(t, 16));
    gmp_randclear(rs);
    mpz_clear(t);
    return out;
}

// element_pow_secret on a (of G, coordinates over prime or its quadratic
// extension) for every exponent, against pow_mpz; with choices o instead
// of its own when given.
void check_point(const char *name, field *G, element *a, field *prime, const secret_options *o = nullptr) {
    element x, want;
    element_init(&x, G);
    element_init(&want, G);
    for (const std::string &e : exponents(G->order)) {
        mpz_t n;
        mpz_init_set_str(n, e.c_str(), 16);
        G->pow_mpz(&want, a, n);
        secret(n);
        if (o)
            element_pow_secret_with(&x, a, n, *o);
        else
            element_pow_secret(&x, a, n);
        public_again(n);
        if (point_value(&x, prime) != point_value(&want, prime)) {
            std::printf("%s: n = %s differs from pow_mpz\n", name, e.c_str());
            failures++;
        }
        mpz_clear(n);
    }
    std::printf("%s: checked\n", name);
    element_clear(&x);
    element_clear(&want);
}

// A caller's group over a standard curve: the plain ladder.
void check_curve(stdcurves::which w) {
    stdcurves::group g(w);
    element a;
    element_init(&a, &g.G);
    g.G.random(&a);
    check_point(stdcurves::name_of(w), &g.G, &a, &g.F);
    element_clear(&a);
}

// The prime field under a point's coordinates.
field *prime_under(element *a) {
    element *x = &static_cast<point *>(a->data)->x;
    mont_fp_ct_constants k;
    if (mont_fp_ct_constants_of(x->field, &k)) return x->field;
    return static_cast<fq_element_data *>(x->data)->x.field;
}

// A named group: a random point (the split by its endomorphism, if it has
// one) and its standard generator (the fixed-base tables), each with the
// tables read four limbs to a vector where the processor has AVX2 (the
// default) and two to a vector.
void check_named(const std::string &name, field *G) {
    const secret_options sse2 = {secret_options_default.window, secret_options_default.comb, SECRET_PICK_PAIRS,
                                 secret_options_default.jacobian_doublings};
    element a;
    element_init(&a, G);
    G->random(&a);
    check_point((name + ", random point").c_str(), G, &a, prime_under(&a));
    check_point((name + ", random point, SSE2 reads").c_str(), G, &a, prime_under(&a), &sse2);
    if (curve_group_generator(&a)) {
        check_point((name + ", generator").c_str(), G, &a, prime_under(&a));
        check_point((name + ", generator, SSE2 reads").c_str(), G, &a, prime_under(&a), &sse2);
    }
    element_clear(&a);
}

void check_prime_field(const char *hex) {
    mpz_t p, pm1;
    mpz_init_set_str(p, hex, 16);
    mpz_init(pm1);
    mpz_sub_ui(pm1, p, 1);
    field F;
    field_init_mont_fp(&F, p);
    element a, x, want;
    element_init(&a, &F);
    element_init(&x, &F);
    element_init(&want, &F);
    F.random(&a);
    for (const std::string &e : exponents(pm1)) {
        mpz_t n;
        mpz_init_set_str(n, e.c_str(), 16);
        if (mpz_sgn(n) < 0) {
            mpz_t m;
            mpz_init(m);
            mpz_neg(m, n);
            F.invert(&want, &a);
            F.pow_mpz(&want, &want, m);
            mpz_clear(m);
        } else {
            F.pow_mpz(&want, &a, n);
        }
        secret(n);
        element_pow_secret(&x, &a, n);
        public_again(n);
        if (forms(&x, &F) != forms(&want, &F)) {
            std::printf("F_p of %zu bits: n = %s differs from pow_mpz\n", mpz_sizeinbase(p, 2), e.c_str());
            failures++;
        }
        mpz_clear(n);
    }
    std::printf("F_p of %zu bits: checked\n", mpz_sizeinbase(p, 2));
    element_clear(&a);
    element_clear(&x);
    element_clear(&want);
    field_clear(&F);
    mpz_clears(p, pm1, nullptr);
}

// BLS key generation, SkToPk, Sign and PopProve with the keying material
// or the secret key marked undefined: their outputs (public, declassified
// here) must equal those of the same calls on defined inputs, and KeyGen's
// a known answer (computed separately from the draft's HKDF loop).
void check_bls() {
    unsigned char ikm[32], sk[32];
    for (int i = 0; i < 32; i++) ikm[i] = static_cast<unsigned char>(i);
    VALGRIND_MAKE_MEM_UNDEFINED(ikm, sizeof ikm);
    const int made = bls_keygen(sk, sizeof sk, ikm, sizeof ikm, nullptr, 0);
    VALGRIND_MAKE_MEM_DEFINED(sk, sizeof sk);
    std::string hex;
    for (unsigned char c : sk) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    if (made != 1 || hex != "23360db7e337b0a32b264e06bc11c1b474d16f55665373de1ce93cf15ddb3456") {
        std::printf("bls_keygen: %d, %s\n", made, hex.c_str());
        failures++;
    }
    const char msg[] = "a message";
    for (bls_variant v : {BLS_MIN_PK, BLS_MIN_SIG}) {
        using out = std::vector<unsigned char>;
        // want: pk, the signatures of the basic and augmented schemes, the proof.
        auto run = [&](bool hidden) {
            std::vector<out> r(4, out(96));
            std::vector<int> lens(4);
            if (hidden) VALGRIND_MAKE_MEM_UNDEFINED(sk, sizeof sk);
            lens[0] = bls_sk_to_pk(r[0].data(), r[0].size(), sk, sizeof sk, v);
            lens[1] = bls_sign(r[1].data(), r[1].size(), sk, sizeof sk, msg, sizeof msg - 1, v, BLS_BASIC);
            lens[2] = bls_sign(r[2].data(), r[2].size(), sk, sizeof sk, msg, sizeof msg - 1, v, BLS_AUG);
            lens[3] = bls_pop_prove(r[3].data(), r[3].size(), sk, sizeof sk, v);
            VALGRIND_MAKE_MEM_DEFINED(sk, sizeof sk);
            for (int i = 0; i < 4; i++) {
                VALGRIND_MAKE_MEM_DEFINED(r[i].data(), r[i].size());
                VALGRIND_MAKE_MEM_DEFINED(&lens[i], sizeof lens[i]);
                r[i].resize(static_cast<size_t>(lens[i] > 0 ? lens[i] : 0));
            }
            return r;
        };
        const std::vector<out> want = run(false), got = run(true);
        const char *names[] = {"bls_sk_to_pk", "bls_sign basic", "bls_sign aug", "bls_pop_prove"};
        for (int i = 0; i < 4; i++) {
            if (want[i].empty() || got[i] != want[i]) {
                std::printf("%s (%s): differs or fails\n", names[i], v == BLS_MIN_PK ? "min-pk" : "min-sig");
                failures++;
            }
        }
    }
    std::printf("BLS keygen, sk_to_pk, sign, pop_prove: checked\n");
}

// element_pow_secret_bytes with the bytes undefined: 32-byte exponents,
// leading zero bytes included, on BLS12-381's G1.
void check_bytes(field *G) {
    element a, x, want;
    element_init(&a, G);
    element_init(&x, G);
    element_init(&want, G);
    G->random(&a);
    const unsigned char patterns[] = {0x00, 0x01, 0x5a, 0xff};
    for (unsigned char fill : patterns) {
        unsigned char n[32];
        for (int i = 0; i < 32; i++) n[i] = i < 3 ? 0 : static_cast<unsigned char>(fill ^ i);
        mpz_t z;
        mpz_init(z);
        mpz_import(z, sizeof n, 1, 1, 1, 0, n);
        G->pow_mpz(&want, &a, z);
        VALGRIND_MAKE_MEM_UNDEFINED(n, sizeof n);
        element_pow_secret_bytes(&x, &a, n, sizeof n);
        VALGRIND_MAKE_MEM_DEFINED(n, sizeof n);
        if (point_value(&x, prime_under(&a)) != point_value(&want, prime_under(&a))) {
            std::printf("element_pow_secret_bytes: pattern %02x differs from pow_mpz\n", fill);
            failures++;
        }
        mpz_clear(z);
    }
    std::printf("element_pow_secret_bytes on BLS12-381 G1: checked\n");
    element_clear(&a);
    element_clear(&x);
    element_clear(&want);
}

// ECDSA signing (both curves, and the recoverable form), public keys and
// BIP-340 signing with the secret key marked undefined: the outputs,
// declassified, must equal those of the same calls on defined keys.
void check_ecdsa_schnorr() {
    unsigned char sk[32], digest[32], aux[32];
    for (int i = 0; i < 32; i++) {
        sk[i] = static_cast<unsigned char>(0x40 + i);
        digest[i] = static_cast<unsigned char>(3 * i);
        aux[i] = static_cast<unsigned char>(i);
    }
    using out = std::vector<unsigned char>;
    auto run = [&](bool hidden) {
        std::vector<out> r(7, out(65));
        int id = -1;
        if (hidden) VALGRIND_MAKE_MEM_UNDEFINED(sk, sizeof sk);
        int ok = ecdsa_sign(r[0].data(), ECDSA_SECP256K1, sk, digest, 1);
        ok &= ecdsa_sign(r[1].data(), ECDSA_P256, sk, digest, 0);
        ok &= ecdsa_sign_recoverable(r[2].data(), &id, sk, digest);
        ok &= ecdsa_public_key(r[3].data(), ECDSA_SECP256K1, sk, 0) == 65;
        ok &= ecdsa_public_key(r[4].data(), ECDSA_P256, sk, 1) == 33;
        ok &= schnorr_public_key(r[5].data(), sk);
        ok &= schnorr_sign(r[6].data(), sk, digest, sizeof digest, aux);
        VALGRIND_MAKE_MEM_DEFINED(sk, sizeof sk);
        for (out &o : r) VALGRIND_MAKE_MEM_DEFINED(o.data(), o.size());
        VALGRIND_MAKE_MEM_DEFINED(&ok, sizeof ok);
        VALGRIND_MAKE_MEM_DEFINED(&id, sizeof id);
        r.push_back(out{static_cast<unsigned char>(ok), static_cast<unsigned char>(id)});
        return r;
    };
    const auto want = run(false);
    const auto got = run(true);
    if (want != got || want.back()[0] != 1) {
        std::printf("ECDSA and Schnorr signing: differs or fails\n");
        failures++;
    }
    std::printf("ECDSA sign (secp256k1, P-256, recoverable), public keys, BIP-340 sign: checked\n");
}

}  // namespace

// The divsteps inverse of the limb family on a secret form: the generic
// member and the library's choice (the tower's, the special reductions,
// the register kernels), over values that include 0, 1 and p - 1; each
// result declassified and held to GMP's inverse.
template <int N>
void check_inverse_members(const char *hex) {
    mpz_t p;
    mpz_init_set_str(p, hex, 16);
    field F;
    field_init_mont_fp(&F, p);
    mont_fp_ct_constants mk;
    mont_fp_ct_constants_of(&F, &mk);
    auto run = [&](const auto &k, const char *which) {
        using el = typename std::remove_cvref_t<decltype(k)>::el;
        element e;
        element_init(&e, &F);
        for (int i = 0; i < 6; i++) {
            if (i < 3)
                F.set_si(&e, i - 1);  // -1, 0, 1
            else
                F.random(&e);
            el x, r, want;
            k.from_element(x, &e);
            k.inv_vartime(want, x);
            VALGRIND_MAKE_MEM_UNDEFINED(x.v, sizeof(mp_limb_t) * static_cast<size_t>(k.n()));
            k.inv(r, x);
            VALGRIND_MAKE_MEM_DEFINED(r.v, sizeof(mp_limb_t) * static_cast<size_t>(k.n()));
            for (int j = 0; j < k.n(); j++)
                if (r.v[j] != want.v[j]) {
                    std::printf("inverse at %zu bits (%s), value %d: differs\n", mpz_sizeinbase(p, 2), which, i);
                    failures++;
                    break;
                }
        }
        element_clear(&e);
    };
    run(limbfield::ct_fp<N>(mk), "generic");
    limbfield::with_fp_member<N>(mk, [&](const auto &k) { run(k, "chosen"); });
    run(limbfield::ct_fp<0>(mk), "run-time count");
    std::printf("inverse by divsteps at %zu bits: checked\n", mpz_sizeinbase(p, 2));
    field_clear(&F);
    mpz_clear(p);
}

int main() {
    check_inverse_members<6>(stdcurves::bls_p);
    check_inverse_members<4>("30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd47");
    check_inverse_members<4>("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff");
    check_inverse_members<4>("fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f");
    for (stdcurves::which w : {stdcurves::P256, stdcurves::SECP256K1, stdcurves::BLS12_381_G1,
                               stdcurves::BLS12_381_G2})
        check_curve(w);
    for (int which : {0, 1}) {
        field G;
        if (which == 0)
            curve_group_init_p256(&G);
        else
            curve_group_init_secp256k1(&G);
        check_named(which == 0 ? "named P-256" : "named secp256k1", &G);
        field_clear(&G);
    }
    for (int which : {0, 1}) {
        pairing p;
        if (which == 0)
            pairing_init_bls12_381(&p);
        else
            pairing_init_bn254(&p);
        const std::string name = which == 0 ? "BLS12-381" : "BN254";
        check_named(name + " G1", p.G1);
        check_named(name + " G2", p.G2);
        if (which == 0) check_bytes(p.G1);
        pairing_clear(&p);
    }
    check_prime_field("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff");
    check_prime_field(stdcurves::bls_p);
    check_bls();
    check_ecdsa_schnorr();
    if (failures) std::printf("%d results differ\n", failures);
    return failures ? 1 : 0;
}
