// BLS signatures on BLS12-381 as draft-irtf-cfrg-bls-signature-05 defines
// them: keys and signatures in the compressed ZCash form through the pairing
// record's checked decoder, so that every point that enters a verification
// is canonical, on its curve and in the group of order r. The verifiers work
// on decoded records; the byte verifiers decode into records and call them.
//
// The secret never steers a branch or an address: KeyGen reduces with
// mpn_sec_div_r and writes the key at a fixed length, secret keys are read
// into limbs of our own (no GMP integer holds them, so nothing is left in
// GMP's allocations) and every buffer that held one is wiped; the scalar
// multiplications by it run in constant time (element_pow_secret), the
// public ones use the group's faster pow_mpz.
#include "vek/bls.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <sys/random.h>

#include <gmp.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../internal/declassify.h"
#include "../internal/montfp_internal.h"
#include "../internal/jacobian.h"
#include "../internal/scratch.h"
#include "../internal/shared_pairings.h"
#include "vek/curve.h"
#include "vek/field.h"
#include "vek/fieldquadratic.h"
#include "vek/hash_to_curve.h"
#include "vek/pairing.h"
#include "vek/secret.h"

namespace vek {
namespace {

constexpr int g1_bytes = 48;  // compressed
constexpr int g2_bytes = 96;
constexpr int sk_bytes = BLS_SK_LENGTH;
constexpr int sk_limbs = sk_bytes / static_cast<int>(sizeof(mp_limb_t));
static_assert(sk_limbs * sizeof(mp_limb_t) == sk_bytes, "64-bit limbs");

pairing *the_pairing() { return shared_bls12_381_pairing(); }

[[noreturn]] void stop(const char *fn, const char *what) {
    std::fprintf(stderr, "%s: %s\n", fn, what);
    std::fflush(stderr);
    std::abort();
}

// n elements of one field in one array, as pairing_product reads them.
struct elts {
    std::vector<element> v;
    elts(field *f, size_t n) : v(n) {
        for (element &e : v) element_init(&e, f);
    }
    ~elts() {
        for (element &e : v) element_clear(&e);
    }
    elts(const elts &) = delete;
    elts &operator=(const elts &) = delete;
    element *operator[](size_t i) { return &v[i]; }
};

// A secret scalar in limbs of our own, wiped when released, and a GMP view
// of them for element_pow_secret: a fixed size of sk_limbs, not normalised
// (its top limbs may be zero), which element_pow_secret reads at that
// length without a branch on the value.
struct secret {
    mp_limb_t d[sk_limbs] = {};
    __mpz_struct z;
    secret() {
        z._mp_alloc = sk_limbs;
        z._mp_size = sk_limbs;
        z._mp_d = d;
    }
    ~secret() { OPENSSL_cleanse(d, sizeof d); }
    secret(const secret &) = delete;
    secret &operator=(const secret &) = delete;
    mpz_ptr k() { return &z; }
};

// Where the keys and the signatures of a variant live, and their DSTs.
struct layout {
    field *pk_group;
    field *sig_group;
    int pk_len;
    int sig_len;
    bool min_pk;
};

int layout_of(layout *l, bls_variant v) {
    if (v != BLS_MIN_PK && v != BLS_MIN_SIG) return 0;
    pairing *p = the_pairing();
    if (v == BLS_MIN_PK)
        *l = layout{p->G1, p->G2, g1_bytes, g2_bytes, true};
    else
        *l = layout{p->G2, p->G1, g2_bytes, g1_bytes, false};
    return 1;
}

// The ciphersuite DST: the signature group's hash-to-curve suite and the
// scheme's tag.
std::string sig_dst(bls_variant v, bls_scheme s) {
    std::string d = v == BLS_MIN_PK ? "BLS_SIG_BLS12381G2_XMD:SHA-256_SSWU_RO_"
                                    : "BLS_SIG_BLS12381G1_XMD:SHA-256_SSWU_RO_";
    return d + (s == BLS_BASIC ? "NUL_" : s == BLS_AUG ? "AUG_" : "POP_");
}

std::string pop_dst(bls_variant v) {
    return v == BLS_MIN_PK ? "BLS_POP_BLS12381G2_XMD:SHA-256_SSWU_RO_POP_"
                           : "BLS_POP_BLS12381G1_XMD:SHA-256_SSWU_RO_POP_";
}

int scheme_ok(bls_scheme s) { return s == BLS_BASIC || s == BLS_AUG || s == BLS_POP; }

bool is_identity(element *e) {
    scratch_element one(e->field);
    one.e.field->set1(one);
    return e->field->cmp(e, one) == 0;
}

// r of BLS12-381, big-endian.
const unsigned char r_bytes[sk_bytes] = {
    0x73, 0xed, 0xa7, 0x53, 0x29, 0x9d, 0x7d, 0x48, 0x33, 0x39, 0xd8, 0x08, 0x09, 0xa1, 0xd8, 0x05,
    0x53, 0xbd, 0xa4, 0x02, 0xff, 0xfe, 0x5b, 0xfe, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01};

// The n limbs of the 8n big-endian bytes b, the lowest limb first.
void limbs_of(mp_limb_t *d, const unsigned char *b, int n) {
    for (int i = 0; i < n; i++) {
        mp_limb_t v = 0;
        for (int j = 0; j < 8; j++) v = v << 8 | b[8 * (n - 1 - i) + j];
        d[i] = v;
    }
}

// k = sk as limbs; 0 unless sk_len is 32 and 0 < k < r. The range is checked
// on the bytes without a branch on them (sk < r exactly when sk - r borrows)
// and only its outcome, which the caller sees anyway, steers a branch.
int scalar_of(secret &k, const unsigned char *sk, size_t sk_len) {
    if (!sk || sk_len != static_cast<size_t>(sk_bytes)) return 0;
    unsigned borrow = 0, any = 0;
    for (int i = sk_bytes - 1; i >= 0; i--) {
        borrow = (static_cast<unsigned>(sk[i]) - r_bytes[i] - borrow) >> 8 & 1;
        any |= sk[i];
    }
    unsigned in_range = borrow & ((any + 0xff) >> 8);
    declassify(&in_range, sizeof in_range);
    if (!in_range) return 0;
    limbs_of(k.d, sk, sk_limbs);
    return 1;
}

// e = the point encoded in exactly len bytes, refused (0) unless it decodes
// fully; the identity is refused when no_identity is set.
int decode(element *e, const unsigned char *buf, size_t len, int want, bool no_identity) {
    if (!buf || len != static_cast<size_t>(want)) return 0;
    if (pairing_element_from_bytes(e, buf, len) != want) return 0;
    return !(no_identity && is_identity(e));
}

int encode(unsigned char *out, size_t out_len, element *e, int len) {
    if (!out || out_len < static_cast<size_t>(len)) return 0;
    return pairing_element_to_bytes(out, e, 1) == len ? len : 0;
}

// The message a scheme signs: PK || msg for the augmented scheme.
std::vector<unsigned char> signed_message(const unsigned char *pk, int pk_len, const void *msg,
                                          size_t msg_len, bls_scheme s) {
    std::vector<unsigned char> m;
    if (s == BLS_AUG) m.assign(pk, pk + pk_len);
    const unsigned char *b = static_cast<const unsigned char *>(msg);
    if (msg_len) m.insert(m.end(), b, b + msg_len);
    return m;
}

// sig = k * hash_to_curve(msg, dst) in the signature group.
int core_sign(unsigned char *sig, size_t sig_len, secret &k, const layout &l,
              const std::vector<unsigned char> &msg, const std::string &dst) {
    if (!sig || sig_len < static_cast<size_t>(l.sig_len)) return 0;
    scratch_element Q(l.sig_group);
    if (!hash_to_curve(Q, msg.data(), msg.size(), dst.data(), dst.size())) return 0;
    element_pow_secret(Q, Q, k.k());
    declassify_point(Q);
    return encode(sig, sig_len, Q, l.sig_len);
}

int public_key(unsigned char *pk, size_t pk_len, secret &k, const layout &l) {
    pairing *p = the_pairing();
    scratch_element P(l.pk_group);
    if (l.min_pk)
        pairing_g1_generator(P, p);
    else
        pairing_g2_generator(P, p);
    element_pow_secret(P, P, k.k());
    declassify_point(P);
    return encode(pk, pk_len, P, l.pk_len);
}

// The pairs of a verification: pk-side points A[i] paired with sig-side
// points B[i], arranged as G1 x G2 whichever variant; the product of all
// n pairings (one multi-pairing: a shared Miller loop and one final
// exponentiation) must be 1.
struct pairs {
    const layout &l;
    elts pk_side, sig_side;
    pairs(const layout &lay, size_t n) : l(lay), pk_side(lay.pk_group, n), sig_side(lay.sig_group, n) {}
    int product_is_one() {
        pairing *p = the_pairing();
        scratch_element out(p->GT);
        int n = static_cast<int>(pk_side.v.size());
        if (l.min_pk)
            pairing_product(out, pk_side[0], sig_side[0], n, p);
        else
            pairing_product(out, sig_side[0], pk_side[0], n, p);
        return is_identity(out) ? 1 : 0;
    }
    // The last pair: (-g, sig), so that the product reads
    // prod e(pk_i, H(m_i)) / e(g, sig).
    void set_generator_pair(size_t i, element *sig) {
        pairing *p = the_pairing();
        if (l.min_pk)
            pairing_g1_generator(pk_side[i], p);
        else
            pairing_g2_generator(pk_side[i], p);
        l.pk_group->invert(pk_side[i], pk_side[i]);
        l.sig_group->set(sig_side[i], sig);
    }
};

element *point_of(const bls_public_key *pk) { return const_cast<element *>(&pk->point); }
element *point_of(const bls_signature *sig) { return const_cast<element *>(&sig->point); }

// A record fit for a verification of variant v.
bool usable(const bls_public_key *pk, bls_variant v) { return pk && pk->valid && pk->variant == v; }
bool usable(const bls_signature *sig, bls_variant v) { return sig && sig->valid && sig->variant == v; }

// CoreAggregateVerify on decoded keys (not the identity) and a decoded
// signature; n >= 1 messages, msgs[i] signed under pks[i].
int core_aggregate_verify(const layout &l, const bls_public_key *const *pks,
                          const std::vector<std::vector<unsigned char>> &msgs,
                          const bls_signature *sig, const std::string &dst) {
    const size_t n = msgs.size();
    if (n == 0) return 0;
    pairs pr(l, n + 1);
    for (size_t i = 0; i < n; i++) {
        l.pk_group->set(pr.pk_side[i], point_of(pks[i]));
        if (!hash_to_curve(pr.sig_side[i], msgs[i].data(), msgs[i].size(), dst.data(), dst.size()))
            return 0;
    }
    pr.set_generator_pair(n, point_of(sig));
    return pr.product_is_one();
}

// sum = the sum of n points of sum's group, in Jacobian coordinates with one
// inversion at the end (the group's mul inverts at every step).
template <class R>
void sum_points(element *sum, const R *const *recs, size_t n) {
    std::vector<point *> pts(n);
    point *out = curve_group_point(sum);
    for (size_t i = 0; i < n && out; i++) pts[i] = curve_group_point(point_of(recs[i]));
    for (size_t i = 0; i < n && out; i++)
        if (!pts[i]) out = nullptr;
    if (out && n <= static_cast<size_t>(INT_MAX)) {
        jac_sum(out, pts.data(), static_cast<int>(n));
        return;
    }
    sum->field->set1(sum);
    for (size_t i = 0; i < n; i++) sum->field->mul(sum, sum, point_of(recs[i]));
}

// Fills buf from the OS; 0 on failure.
int os_random(unsigned char *buf, size_t len) {
    while (len) {
        ssize_t got = getrandom(buf, len, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        buf += got;
        len -= static_cast<size_t>(got);
    }
    return 1;
}

// n records of one kind, initialised for a variant and cleared together,
// with the pointer array the verifiers take.
template <class R, void (*Init)(R *, bls_variant), void (*Clear)(R *)>
struct records {
    std::vector<R> v;
    std::vector<const R *> ptrs;
    records(size_t n, bls_variant var) : v(n), ptrs(n) {
        for (size_t i = 0; i < n; i++) {
            Init(&v[i], var);
            ptrs[i] = &v[i];
        }
    }
    ~records() {
        for (R &r : v) Clear(&r);
    }
    records(const records &) = delete;
    records &operator=(const records &) = delete;
};
using key_records = records<bls_public_key, bls_public_key_init, bls_public_key_clear>;
using sig_records = records<bls_signature, bls_signature_init, bls_signature_clear>;

// Decodes n keys (and their lengths) into ks; 0 if any fails.
int decode_keys(key_records &ks, const unsigned char *const *pks, const size_t *pk_lens, size_t n) {
    if (!pks || !pk_lens) return 0;
    for (size_t i = 0; i < n; i++)
        if (!bls_public_key_from_bytes(&ks.v[i], pks[i], pk_lens[i])) return 0;
    return 1;
}

int decode_sigs(sig_records &ss, const unsigned char *const *sigs, const size_t *sig_lens, size_t n) {
    if (!sigs || !sig_lens) return 0;
    for (size_t i = 0; i < n; i++)
        if (!bls_signature_from_bytes(&ss.v[i], sigs[i], sig_lens[i])) return 0;
    return 1;
}

// One decoded key and signature, for the byte verifiers of one of each.
struct key_and_sig {
    bls_public_key pk;
    bls_signature sig;
    int ok;
    key_and_sig(const unsigned char *pk_bytes, size_t pk_len, const unsigned char *sig_bytes,
                size_t sig_len, bls_variant v) {
        bls_public_key_init(&pk, v);
        bls_signature_init(&sig, v);
        ok = bls_public_key_from_bytes(&pk, pk_bytes, pk_len) &&
             bls_signature_from_bytes(&sig, sig_bytes, sig_len);
    }
    ~key_and_sig() {
        bls_public_key_clear(&pk);
        bls_signature_clear(&sig);
    }
    key_and_sig(const key_and_sig &) = delete;
    key_and_sig &operator=(const key_and_sig &) = delete;
};

}  // namespace

int bls_pk_length(bls_variant v) {
    return v == BLS_MIN_PK ? g1_bytes : v == BLS_MIN_SIG ? g2_bytes : 0;
}

int bls_sig_length(bls_variant v) {
    return v == BLS_MIN_PK ? g2_bytes : v == BLS_MIN_SIG ? g1_bytes : 0;
}

// The salt loop's HKDF runs in libcrypto on the secret IKM and PRK (SHA-256
// and HMAC, whose work does not depend on the bytes); the 48 bytes of OKM
// are reduced modulo r by mpn_sec_div_r in buffers of our own.
int bls_keygen(unsigned char *sk, size_t sk_len, const unsigned char *ikm, size_t ikm_len,
               const unsigned char *info, size_t info_len) {
    if (!sk || sk_len < static_cast<size_t>(sk_bytes) || !ikm || ikm_len < 32 || (!info && info_len))
        return 0;
    // libcrypto takes the lengths as int.
    if (ikm_len > INT_MAX - 1 || info_len > INT_MAX - 2) return 0;
    constexpr size_t L = 48;  // ceil(3 * ceil(log2 r) / 16)
    constexpr int okm_limbs = static_cast<int>(L / sizeof(mp_limb_t));
    unsigned char salt[32];
    size_t salt_len = 20;
    std::memcpy(salt, "BLS-SIG-KEYGEN-SALT-", salt_len);
    // IKM || I2OSP(0, 1), sized once so that no reallocation leaves a copy.
    std::vector<unsigned char> key(ikm_len + 1, 0);
    std::memcpy(key.data(), ikm, ikm_len);
    std::vector<unsigned char> key_info;
    if (info_len) key_info.assign(info, info + info_len);
    key_info.push_back(0);  // || I2OSP(L, 2)
    key_info.push_back(static_cast<unsigned char>(L));
    const mp_limb_t *r = mpz_limbs_read(the_pairing()->r);
    std::vector<mp_limb_t> scratch(static_cast<size_t>(mpn_sec_div_r_itch(okm_limbs, sk_limbs)));
    unsigned char okm[L];
    mp_limb_t n[okm_limbs];
    int ok = 1;
    for (;;) {
        unsigned int got = 0;
        ok = EVP_Digest(salt, salt_len, salt, &got, EVP_sha256(), nullptr);
        salt_len = got;
        EVP_PKEY_CTX *ctx = ok ? EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr) : nullptr;
        size_t out_len = L;
        ok = ctx && EVP_PKEY_derive_init(ctx) > 0 &&
             EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()) > 0 &&
             EVP_PKEY_CTX_set1_hkdf_salt(ctx, salt, static_cast<int>(salt_len)) > 0 &&
             EVP_PKEY_CTX_set1_hkdf_key(ctx, key.data(), static_cast<int>(key.size())) > 0 &&
             EVP_PKEY_CTX_add1_hkdf_info(ctx, key_info.data(), static_cast<int>(key_info.size())) > 0 &&
             EVP_PKEY_derive(ctx, okm, &out_len) > 0 && out_len == L;
        EVP_PKEY_CTX_free(ctx);
        if (!ok) break;
        limbs_of(n, okm, okm_limbs);
        mpn_sec_div_r(n, okm_limbs, r, sk_limbs, scratch.data());
        mp_limb_t any = 0;
        for (int i = 0; i < sk_limbs; i++) any |= n[i];
        // Only "the key is zero" (about 2^-255) leaves the computation.
        unsigned zero = static_cast<unsigned>(((any | (0 - any)) >> 63) ^ 1);
        declassify(&zero, sizeof zero);
        if (!zero) break;
    }
    if (ok) {
        for (int i = 0; i < sk_bytes; i++)
            sk[sk_bytes - 1 - i] = static_cast<unsigned char>(n[i / 8] >> (8 * (i % 8)));
    }
    OPENSSL_cleanse(okm, sizeof okm);
    OPENSSL_cleanse(n, sizeof n);
    OPENSSL_cleanse(scratch.data(), scratch.size() * sizeof(mp_limb_t));
    OPENSSL_cleanse(key.data(), key.size());
    return ok;
}

int bls_sk_to_pk(unsigned char *pk, size_t pk_len, const unsigned char *sk, size_t sk_len,
                 bls_variant v) {
    layout l;
    secret k;
    if (!pk || !layout_of(&l, v) || pk_len < static_cast<size_t>(l.pk_len) || !scalar_of(k, sk, sk_len))
        return 0;
    return public_key(pk, pk_len, k, l);
}

int bls_key_validate(const unsigned char *pk, size_t pk_len, bls_variant v) {
    layout l;
    if (!layout_of(&l, v)) return 0;
    scratch_element P(l.pk_group);
    return decode(P, pk, pk_len, l.pk_len, true);
}

int bls_sign(unsigned char *sig, size_t sig_len, const unsigned char *sk, size_t sk_len,
             const void *msg, size_t msg_len, bls_variant v, bls_scheme s) {
    layout l;
    secret k;
    if (!layout_of(&l, v) || !scheme_ok(s) || (!msg && msg_len) || !scalar_of(k, sk, sk_len))
        return 0;
    unsigned char pk[g2_bytes];
    if (s == BLS_AUG && !public_key(pk, sizeof pk, k, l)) return 0;
    return core_sign(sig, sig_len, k, l, signed_message(pk, l.pk_len, msg, msg_len, s), sig_dst(v, s));
}

int bls_verify(const unsigned char *pk, size_t pk_len, const void *msg, size_t msg_len,
               const unsigned char *sig, size_t sig_len, bls_variant v, bls_scheme s) {
    layout l;
    if (!layout_of(&l, v) || !scheme_ok(s)) return 0;
    key_and_sig d(pk, pk_len, sig, sig_len, v);
    return d.ok && bls_verify_decoded(&d.pk, msg, msg_len, &d.sig, s);
}

int bls_aggregate(unsigned char *out, size_t out_len, const unsigned char *const *sigs,
                  const size_t *sig_lens, size_t n, bls_variant v) {
    layout l;
    if (!out || !sigs || !sig_lens || n == 0 || !layout_of(&l, v)) return 0;
    sig_records ss(n, v);
    if (!decode_sigs(ss, sigs, sig_lens, n)) return 0;
    bls_signature sum;
    bls_signature_init(&sum, v);
    int written = bls_aggregate_decoded(&sum, ss.ptrs.data(), n) &&
                  bls_signature_to_bytes(out, out_len, &sum);
    bls_signature_clear(&sum);
    return written ? l.sig_len : 0;
}

int bls_aggregate_verify(const unsigned char *const *pks, const size_t *pk_lens,
                         const void *const *msgs, const size_t *msg_lens, size_t n,
                         const unsigned char *sig, size_t sig_len, bls_variant v, bls_scheme s) {
    layout l;
    if (!layout_of(&l, v) || !scheme_ok(s) || n == 0) return 0;
    key_records ks(n, v);
    bls_signature S;
    bls_signature_init(&S, v);
    int ok = decode_keys(ks, pks, pk_lens, n) && bls_signature_from_bytes(&S, sig, sig_len) &&
             bls_aggregate_verify_decoded(ks.ptrs.data(), msgs, msg_lens, n, &S, s);
    bls_signature_clear(&S);
    return ok;
}

int bls_fast_aggregate_verify(const unsigned char *const *pks, const size_t *pk_lens, size_t n,
                              const void *msg, size_t msg_len, const unsigned char *sig,
                              size_t sig_len, bls_variant v) {
    layout l;
    if (!layout_of(&l, v) || n == 0) return 0;
    key_records ks(n, v);
    bls_signature S;
    bls_signature_init(&S, v);
    int ok = decode_keys(ks, pks, pk_lens, n) && bls_signature_from_bytes(&S, sig, sig_len) &&
             bls_fast_aggregate_verify_decoded(ks.ptrs.data(), n, msg, msg_len, &S);
    bls_signature_clear(&S);
    return ok;
}

int bls_pop_prove(unsigned char *proof, size_t proof_len, const unsigned char *sk, size_t sk_len,
                  bls_variant v) {
    layout l;
    secret k;
    if (!layout_of(&l, v) || !scalar_of(k, sk, sk_len)) return 0;
    unsigned char pk[g2_bytes];
    if (!public_key(pk, sizeof pk, k, l)) return 0;
    return core_sign(proof, proof_len, k, l, std::vector<unsigned char>(pk, pk + l.pk_len), pop_dst(v));
}

int bls_pop_verify(const unsigned char *pk, size_t pk_len, const unsigned char *proof,
                   size_t proof_len, bls_variant v) {
    layout l;
    if (!layout_of(&l, v)) return 0;
    key_and_sig d(pk, pk_len, proof, proof_len, v);
    return d.ok && bls_pop_verify_decoded(&d.pk, &d.sig);
}

int bls_batch_verify(const unsigned char *const *pks, const size_t *pk_lens,
                     const void *const *msgs, const size_t *msg_lens,
                     const unsigned char *const *sigs, const size_t *sig_lens, size_t n,
                     bls_variant v, bls_scheme s) {
    layout l;
    if (!layout_of(&l, v) || !scheme_ok(s) || n == 0) return 0;
    key_records ks(n, v);
    sig_records ss(n, v);
    return decode_keys(ks, pks, pk_lens, n) && decode_sigs(ss, sigs, sig_lens, n) &&
           bls_batch_verify_decoded(ks.ptrs.data(), msgs, msg_lens, ss.ptrs.data(), n, s);
}

const char *bls_dst(bls_variant v, bls_scheme s) {
    if (v != BLS_MIN_PK && v != BLS_MIN_SIG) return nullptr;
    const bool pk = v == BLS_MIN_PK;
    switch (s) {
    case BLS_BASIC: return pk ? BLS_DST_MIN_PK_BASIC : BLS_DST_MIN_SIG_BASIC;
    case BLS_AUG: return pk ? BLS_DST_MIN_PK_AUG : BLS_DST_MIN_SIG_AUG;
    case BLS_POP: return pk ? BLS_DST_MIN_PK_POP : BLS_DST_MIN_SIG_POP;
    }
    return nullptr;
}

const char *bls_pop_dst(bls_variant v) {
    if (v != BLS_MIN_PK && v != BLS_MIN_SIG) return nullptr;
    return v == BLS_MIN_PK ? BLS_DST_MIN_PK_POP_PROOF : BLS_DST_MIN_SIG_POP_PROOF;
}

// The forms on contiguous items: n items of one length each, one after
// the other, viewed as the pointer-per-item forms take them.
namespace {

struct flat_view {
    std::vector<const unsigned char *> ptrs;
    std::vector<size_t> lens;
    // Empty views when items is null (the callee then refuses).
    flat_view(const unsigned char *items, size_t n, int len) {
        if (!items || len <= 0) return;
        for (size_t i = 0; i < n; i++) {
            ptrs.push_back(items + i * static_cast<size_t>(len));
            lens.push_back(static_cast<size_t>(len));
        }
    }
    const unsigned char *const *p() const { return ptrs.empty() ? nullptr : ptrs.data(); }
    const size_t *l() const { return lens.empty() ? nullptr : lens.data(); }
};

}  // namespace

int bls_aggregate_flat(unsigned char *out, size_t out_len, const unsigned char *sigs, size_t n,
                       bls_variant v) {
    flat_view s(sigs, n, bls_sig_length(v));
    return bls_aggregate(out, out_len, s.p(), s.l(), n, v);
}

int bls_aggregate_public_keys(unsigned char *out, size_t out_len, const unsigned char *pks, size_t n,
                              bls_variant v) {
    layout l;
    if (!out || !pks || n == 0 || !layout_of(&l, v)) return 0;
    flat_view k(pks, n, l.pk_len);
    key_records ks(n, v);
    if (!decode_keys(ks, k.p(), k.l(), n)) return 0;
    scratch_element sum(l.pk_group);
    sum_points(&sum.e, ks.ptrs.data(), n);
    // A sum at O is no key: it would pass no KeyValidate.
    if (is_identity(&sum.e)) return 0;
    return encode(out, out_len, &sum.e, l.pk_len);
}

int bls_aggregate_verify_flat(const unsigned char *pks, const void *const *msgs, const size_t *msg_lens,
                              size_t n, const unsigned char *sig, size_t sig_len, bls_variant v,
                              bls_scheme s) {
    flat_view k(pks, n, bls_pk_length(v));
    return bls_aggregate_verify(k.p(), k.l(), msgs, msg_lens, n, sig, sig_len, v, s);
}

int bls_fast_aggregate_verify_flat(const unsigned char *pks, size_t n, const void *msg, size_t msg_len,
                                   const unsigned char *sig, size_t sig_len, bls_variant v) {
    flat_view k(pks, n, bls_pk_length(v));
    return bls_fast_aggregate_verify(k.p(), k.l(), n, msg, msg_len, sig, sig_len, v);
}

int bls_batch_verify_flat(const unsigned char *pks, const void *const *msgs, const size_t *msg_lens,
                          const unsigned char *sigs, size_t n, bls_variant v, bls_scheme s) {
    flat_view k(pks, n, bls_pk_length(v)), g(sigs, n, bls_sig_length(v));
    return bls_batch_verify(k.p(), k.l(), msgs, msg_lens, g.p(), g.l(), n, v, s);
}

// The decoded records.

void bls_public_key_init(bls_public_key *pk, bls_variant v) {
    layout l;
    if (!layout_of(&l, v)) stop("bls_public_key_init", "unknown variant");
    pk->variant = v;
    pk->valid = 0;
    std::memset(pk->bytes, 0, sizeof pk->bytes);
    element_init(&pk->point, l.pk_group);
}

void bls_public_key_clear(bls_public_key *pk) { element_clear(&pk->point); }

void bls_signature_init(bls_signature *sig, bls_variant v) {
    layout l;
    if (!layout_of(&l, v)) stop("bls_signature_init", "unknown variant");
    sig->variant = v;
    sig->valid = 0;
    element_init(&sig->point, l.sig_group);
}

void bls_signature_clear(bls_signature *sig) { element_clear(&sig->point); }

int bls_public_key_from_bytes(bls_public_key *pk, const unsigned char *buf, size_t len) {
    layout l;
    pk->valid = 0;
    if (!layout_of(&l, pk->variant)) return 0;
    if (!decode(&pk->point, buf, len, l.pk_len, true)) return 0;
    std::memcpy(pk->bytes, buf, len);
    pk->valid = 1;
    return 1;
}

int bls_signature_from_bytes(bls_signature *sig, const unsigned char *buf, size_t len) {
    layout l;
    sig->valid = 0;
    if (!layout_of(&l, sig->variant)) return 0;
    if (!decode(&sig->point, buf, len, l.sig_len, false)) return 0;
    sig->valid = 1;
    return 1;
}

int bls_public_key_to_bytes(unsigned char *out, size_t out_len, const bls_public_key *pk) {
    const int len = bls_pk_length(pk->variant);
    if (!pk->valid || !out || out_len < static_cast<size_t>(len)) return 0;
    std::memcpy(out, pk->bytes, static_cast<size_t>(len));
    return len;
}

int bls_signature_to_bytes(unsigned char *out, size_t out_len, const bls_signature *sig) {
    if (!sig->valid) return 0;
    return encode(out, out_len, point_of(sig), bls_sig_length(sig->variant));
}

int bls_aggregate_decoded(bls_signature *out, const bls_signature *const *sigs, size_t n) {
    layout l;
    out->valid = 0;
    if (!layout_of(&l, out->variant)) return 0;
    if (!sigs || n == 0) return 0;
    for (size_t i = 0; i < n; i++)
        if (!usable(sigs[i], out->variant)) return 0;
    sum_points(&out->point, sigs, n);
    out->valid = 1;
    return 1;
}

int bls_verify_decoded(const bls_public_key *pk, const void *msg, size_t msg_len,
                       const bls_signature *sig, bls_scheme s) {
    if (!pk || !sig) return 0;
    const bls_variant v = pk->variant;
    layout l;
    if (!layout_of(&l, v) || !scheme_ok(s) || !usable(pk, v) || !usable(sig, v) || (!msg && msg_len))
        return 0;
    std::vector<std::vector<unsigned char>> msgs{signed_message(pk->bytes, l.pk_len, msg, msg_len, s)};
    return core_aggregate_verify(l, &pk, msgs, sig, sig_dst(v, s));
}

int bls_aggregate_verify_decoded(const bls_public_key *const *pks, const void *const *msgs,
                                 const size_t *msg_lens, size_t n, const bls_signature *sig,
                                 bls_scheme s) {
    if (!sig || n == 0 || !pks || !msgs || !msg_lens) return 0;
    const bls_variant v = sig->variant;
    layout l;
    if (!layout_of(&l, v) || !scheme_ok(s) || !usable(sig, v)) return 0;
    std::vector<std::vector<unsigned char>> m(n);
    for (size_t i = 0; i < n; i++) {
        if (!usable(pks[i], v) || (!msgs[i] && msg_lens[i])) return 0;
        m[i] = signed_message(pks[i]->bytes, l.pk_len, msgs[i], msg_lens[i], s);
    }
    // The basic scheme is sound only for distinct messages.
    if (s == BLS_BASIC) {
        for (size_t i = 0; i < n; i++)
            for (size_t j = i + 1; j < n; j++)
                if (m[i] == m[j]) return 0;
    }
    return core_aggregate_verify(l, pks, m, sig, sig_dst(v, s));
}

int bls_fast_aggregate_verify_decoded(const bls_public_key *const *pks, size_t n,
                                      const void *msg, size_t msg_len, const bls_signature *sig) {
    if (!sig || n == 0 || !pks || (!msg && msg_len)) return 0;
    const bls_variant v = sig->variant;
    layout l;
    if (!layout_of(&l, v) || !usable(sig, v)) return 0;
    for (size_t i = 0; i < n; i++)
        if (!usable(pks[i], v)) return 0;
    pairs pr(l, 2);
    sum_points(pr.pk_side[0], pks, n);
    // The aggregate key must pass KeyValidate too: it may not be O.
    if (is_identity(pr.pk_side[0])) return 0;
    const std::string dst = sig_dst(v, BLS_POP);
    if (!hash_to_curve(pr.sig_side[0], msg, msg_len, dst.data(), dst.size())) return 0;
    pr.set_generator_pair(1, point_of(sig));
    return pr.product_is_one();
}

int bls_pop_verify_decoded(const bls_public_key *pk, const bls_signature *proof) {
    if (!pk || !proof) return 0;
    const bls_variant v = pk->variant;
    layout l;
    if (!layout_of(&l, v) || !usable(pk, v) || !usable(proof, v)) return 0;
    std::vector<std::vector<unsigned char>> msgs{std::vector<unsigned char>(pk->bytes, pk->bytes + l.pk_len)};
    return core_aggregate_verify(l, &pk, msgs, proof, pop_dst(v));
}

// With random c_i, prod e(c_i*pk_i, H(m_i)) = e(g, sum c_i*sig_i) holds for
// all i at once; a forged sig_i passes only if the c_i happen to cancel its
// error, with probability about 2^-128.
int bls_batch_verify_decoded(const bls_public_key *const *pks, const void *const *msgs,
                             const size_t *msg_lens, const bls_signature *const *sigs, size_t n,
                             bls_scheme s) {
    if (n == 0 || !pks || !msgs || !msg_lens || !sigs || !pks[0]) return 0;
    const bls_variant v = pks[0]->variant;
    layout l;
    if (!layout_of(&l, v) || !scheme_ok(s)) return 0;
    for (size_t i = 0; i < n; i++)
        if (!usable(pks[i], v) || !usable(sigs[i], v) || (!msgs[i] && msg_lens[i])) return 0;
    const std::string dst = sig_dst(v, s);
    pairs pr(l, n + 1);
    scratch_element sum(l.sig_group), S(l.sig_group);
    mpz_t c;
    mpz_init(c);
    int ok = 1;
    for (size_t i = 0; ok && i < n; i++) {
        std::vector<unsigned char> m = signed_message(pks[i]->bytes, l.pk_len, msgs[i], msg_lens[i], s);
        ok = hash_to_curve(pr.sig_side[i], m.data(), m.size(), dst.data(), dst.size());
        unsigned char r[16];
        ok = ok && os_random(r, sizeof r);
        if (!ok) break;
        mpz_import(c, sizeof r, 1, 1, 1, 0, r);
        mpz_setbit(c, 128);  // never 0
        l.pk_group->pow_mpz(pr.pk_side[i], point_of(pks[i]), c);
        l.sig_group->pow_mpz(S, point_of(sigs[i]), c);
        l.sig_group->mul(sum, sum, S);
    }
    mpz_clear(c);
    if (!ok) return 0;
    pr.set_generator_pair(n, sum);
    return pr.product_is_one();
}

}  // namespace vek
