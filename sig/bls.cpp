// BLS signatures on BLS12-381 as draft-irtf-cfrg-bls-signature-05 defines
// them, over bytes: keys and signatures in the compressed ZCash form through
// the pairing record's checked decoder, so that every point that enters a
// verification is canonical, on its curve and in the group of order r.
//
// The secret scalar multiplications (SkToPk, Sign, PopProve) run in constant
// time (element_pow_secret); the public ones use the group's faster pow_mpz.
#include "vek/bls.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <sys/random.h>

#include <gmp.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "../curves/scratch.h"
#include "vek/field.h"
#include "vek/hash_to_curve.h"
#include "vek/pairing.h"
#include "vek/secret.h"

namespace vek {
namespace {

constexpr int g1_bytes = 48;  // compressed
constexpr int g2_bytes = 96;
constexpr int sk_bytes = 32;

// The pairing record, built on first use and shared by every thread.
struct bls_pairing {
    pairing p;
    bls_pairing() { pairing_init_bls12_381(&p); }
    ~bls_pairing() { pairing_clear(&p); }
};

pairing *the_pairing() {
    static bls_pairing b;
    return &b.p;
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

// A scalar that is wiped before it is released.
struct secret {
    mpz_t k;
    secret() { mpz_init(k); }
    ~secret() {
        size_t n = mpz_size(k);
        if (n) OPENSSL_cleanse(mpz_limbs_modify(k, static_cast<mp_size_t>(n)), n * sizeof(mp_limb_t));
        mpz_clear(k);
    }
    secret(const secret &) = delete;
    secret &operator=(const secret &) = delete;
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

// k = sk as an integer; 0 unless 0 < k < r. The range is checked on the
// bytes without a branch on them: sk < r exactly when sk - r borrows.
int scalar_of(secret &k, const unsigned char *sk) {
    if (!sk) return 0;
    unsigned borrow = 0, any = 0;
    for (int i = sk_bytes - 1; i >= 0; i--) {
        borrow = (static_cast<unsigned>(sk[i]) - r_bytes[i] - borrow) >> 8 & 1;
        any |= sk[i];
    }
    const unsigned nonzero = (any + 0xff) >> 8;
    if (!(borrow & nonzero)) return 0;
    mpz_import(k.k, sk_bytes, 1, 1, 1, 0, sk);
    return 1;
}

// e = the point encoded in exactly len bytes, refused (0) unless it decodes
// fully; the identity is refused when no_identity is set.
int decode(element *e, const unsigned char *buf, int len, bool no_identity) {
    if (!buf) return 0;
    if (pairing_element_from_bytes(e, buf, static_cast<size_t>(len)) != len) return 0;
    return !(no_identity && is_identity(e));
}

int encode(unsigned char *out, element *e, int len) {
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
int core_sign(unsigned char *sig, secret &k, const layout &l, const std::vector<unsigned char> &msg,
              const std::string &dst) {
    if (!sig) return 0;
    scratch_element Q(l.sig_group);
    if (!hash_to_curve(Q, msg.data(), msg.size(), dst.data(), dst.size())) return 0;
    element_pow_secret(Q, Q, k.k);
    return encode(sig, Q, l.sig_len);
}

int public_key(unsigned char *pk, secret &k, const layout &l) {
    pairing *p = the_pairing();
    scratch_element P(l.pk_group);
    if (l.min_pk)
        pairing_g1_generator(P, p);
    else
        pairing_g2_generator(P, p);
    element_pow_secret(P, P, k.k);
    return encode(pk, P, l.pk_len);
}

// The pairs of a verification: pk-side points A[i] paired with sig-side
// points B[i], arranged as G1 x G2 whichever variant; the product of all
// n pairings must be 1.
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

// CoreAggregateVerify: pks[i] decoded (not the identity) and hashed with
// msgs[i]; sig decoded; n >= 1.
int core_aggregate_verify(const layout &l, const unsigned char *const *pks,
                          const std::vector<std::vector<unsigned char>> &msgs,
                          const unsigned char *sig, const std::string &dst) {
    const size_t n = msgs.size();
    if (n == 0) return 0;
    pairs pr(l, n + 1);
    scratch_element S(l.sig_group);
    if (!decode(S, sig, l.sig_len, false)) return 0;
    for (size_t i = 0; i < n; i++) {
        if (!decode(pr.pk_side[i], pks[i], l.pk_len, true)) return 0;
        if (!hash_to_curve(pr.sig_side[i], msgs[i].data(), msgs[i].size(), dst.data(), dst.size()))
            return 0;
    }
    pr.set_generator_pair(n, S);
    return pr.product_is_one();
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

}  // namespace

int bls_pk_length(bls_variant v) {
    return v == BLS_MIN_PK ? g1_bytes : v == BLS_MIN_SIG ? g2_bytes : 0;
}

int bls_sig_length(bls_variant v) {
    return v == BLS_MIN_PK ? g2_bytes : v == BLS_MIN_SIG ? g1_bytes : 0;
}

int bls_keygen(unsigned char sk[32], const unsigned char *ikm, size_t ikm_len,
               const unsigned char *info, size_t info_len) {
    if (!sk || !ikm || ikm_len < 32 || (!info && info_len)) return 0;
    // libcrypto takes the lengths as int.
    if (ikm_len > INT_MAX - 1 || info_len > INT_MAX - 2) return 0;
    constexpr size_t L = 48;  // ceil(3 * ceil(log2 r) / 16)
    unsigned char salt[32];
    size_t salt_len = 20;
    std::memcpy(salt, "BLS-SIG-KEYGEN-SALT-", salt_len);
    std::vector<unsigned char> key(ikm, ikm + ikm_len), key_info;
    key.push_back(0);  // IKM || I2OSP(0, 1)
    if (info_len) key_info.assign(info, info + info_len);
    key_info.push_back(0);  // || I2OSP(L, 2)
    key_info.push_back(static_cast<unsigned char>(L));
    unsigned char okm[L];
    secret k;
    int ok = 1;
    do {
        unsigned int n = 0;
        ok = EVP_Digest(salt, salt_len, salt, &n, EVP_sha256(), nullptr);
        salt_len = n;
        EVP_PKEY_CTX *ctx = ok ? EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr) : nullptr;
        size_t out_len = L;
        ok = ctx && EVP_PKEY_derive_init(ctx) > 0 &&
             EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()) > 0 &&
             EVP_PKEY_CTX_set1_hkdf_salt(ctx, salt, static_cast<int>(salt_len)) > 0 &&
             EVP_PKEY_CTX_set1_hkdf_key(ctx, key.data(), static_cast<int>(key.size())) > 0 &&
             EVP_PKEY_CTX_add1_hkdf_info(ctx, key_info.data(), static_cast<int>(key_info.size())) > 0 &&
             EVP_PKEY_derive(ctx, okm, &out_len) > 0 && out_len == L;
        EVP_PKEY_CTX_free(ctx);
        if (ok) {
            mpz_import(k.k, L, 1, 1, 1, 0, okm);
            mpz_mod(k.k, k.k, the_pairing()->r);
        }
    } while (ok && mpz_sgn(k.k) == 0);
    OPENSSL_cleanse(okm, L);
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok) return 0;
    std::memset(sk, 0, sk_bytes);
    size_t count = 0;
    mpz_export(sk + sk_bytes - (mpz_sizeinbase(k.k, 2) + 7) / 8, &count, 1, 1, 1, 0, k.k);
    return 1;
}

int bls_sk_to_pk(unsigned char *pk, const unsigned char sk[32], bls_variant v) {
    layout l;
    secret k;
    if (!pk || !layout_of(&l, v) || !scalar_of(k, sk)) return 0;
    return public_key(pk, k, l);
}

int bls_key_validate(const unsigned char *pk, bls_variant v) {
    layout l;
    if (!layout_of(&l, v)) return 0;
    scratch_element P(l.pk_group);
    return decode(P, pk, l.pk_len, true);
}

int bls_sign(unsigned char *sig, const unsigned char sk[32], const void *msg, size_t msg_len,
             bls_variant v, bls_scheme s) {
    layout l;
    secret k;
    if (!layout_of(&l, v) || !scheme_ok(s) || !scalar_of(k, sk) || (!msg && msg_len)) return 0;
    unsigned char pk[g2_bytes];
    if (s == BLS_AUG && !public_key(pk, k, l)) return 0;
    return core_sign(sig, k, l, signed_message(pk, l.pk_len, msg, msg_len, s), sig_dst(v, s));
}

int bls_verify(const unsigned char *pk, const void *msg, size_t msg_len, const unsigned char *sig,
               bls_variant v, bls_scheme s) {
    layout l;
    if (!layout_of(&l, v) || !scheme_ok(s) || !pk || (!msg && msg_len)) return 0;
    std::vector<std::vector<unsigned char>> msgs{signed_message(pk, l.pk_len, msg, msg_len, s)};
    return core_aggregate_verify(l, &pk, msgs, sig, sig_dst(v, s));
}

int bls_aggregate(unsigned char *out, const unsigned char *const *sigs, size_t n, bls_variant v) {
    layout l;
    if (!out || !sigs || n == 0 || !layout_of(&l, v)) return 0;
    scratch_element sum(l.sig_group), next(l.sig_group);
    for (size_t i = 0; i < n; i++) {
        if (!decode(next, sigs[i], l.sig_len, false)) return 0;
        l.sig_group->mul(sum, sum, next);
    }
    return encode(out, sum, l.sig_len);
}

int bls_aggregate_verify(const unsigned char *const *pks, const void *const *msgs,
                         const size_t *msg_lens, size_t n, const unsigned char *sig,
                         bls_variant v, bls_scheme s) {
    layout l;
    if (!layout_of(&l, v) || !scheme_ok(s) || n == 0 || !pks || !msgs || !msg_lens) return 0;
    std::vector<std::vector<unsigned char>> m(n);
    for (size_t i = 0; i < n; i++) {
        if (!pks[i] || (!msgs[i] && msg_lens[i])) return 0;
        m[i] = signed_message(pks[i], l.pk_len, msgs[i], msg_lens[i], s);
    }
    // The basic scheme is sound only for distinct messages.
    if (s == BLS_BASIC) {
        for (size_t i = 0; i < n; i++)
            for (size_t j = i + 1; j < n; j++)
                if (m[i] == m[j]) return 0;
    }
    return core_aggregate_verify(l, pks, m, sig, sig_dst(v, s));
}

int bls_fast_aggregate_verify(const unsigned char *const *pks, size_t n, const void *msg,
                              size_t msg_len, const unsigned char *sig, bls_variant v) {
    layout l;
    if (!layout_of(&l, v) || n == 0 || !pks || (!msg && msg_len)) return 0;
    pairs pr(l, 2);
    scratch_element next(l.pk_group), S(l.sig_group);
    for (size_t i = 0; i < n; i++) {
        if (!decode(next, pks[i], l.pk_len, true)) return 0;
        l.pk_group->mul(pr.pk_side[0], pr.pk_side[0], next);
    }
    // The aggregate key must pass KeyValidate too: it may not be O.
    if (is_identity(pr.pk_side[0]) || !decode(S, sig, l.sig_len, false)) return 0;
    const std::string dst = sig_dst(v, BLS_POP);
    if (!hash_to_curve(pr.sig_side[0], msg, msg_len, dst.data(), dst.size())) return 0;
    pr.set_generator_pair(1, S);
    return pr.product_is_one();
}

int bls_pop_prove(unsigned char *proof, const unsigned char sk[32], bls_variant v) {
    layout l;
    secret k;
    if (!layout_of(&l, v) || !scalar_of(k, sk)) return 0;
    unsigned char pk[g2_bytes];
    if (!public_key(pk, k, l)) return 0;
    return core_sign(proof, k, l, std::vector<unsigned char>(pk, pk + l.pk_len), pop_dst(v));
}

int bls_pop_verify(const unsigned char *pk, const unsigned char *proof, bls_variant v) {
    layout l;
    if (!layout_of(&l, v) || !pk) return 0;
    std::vector<std::vector<unsigned char>> msgs{std::vector<unsigned char>(pk, pk + l.pk_len)};
    return core_aggregate_verify(l, &pk, msgs, proof, pop_dst(v));
}

// With random c_i, prod e(c_i*pk_i, H(m_i)) = e(g, sum c_i*sig_i) holds for
// all i at once; a forged sig_i passes only if the c_i happen to cancel its
// error, with probability about 2^-128.
int bls_batch_verify(const unsigned char *const *pks, const void *const *msgs,
                     const size_t *msg_lens, const unsigned char *const *sigs, size_t n,
                     bls_variant v, bls_scheme s) {
    layout l;
    if (!layout_of(&l, v) || !scheme_ok(s) || n == 0 || !pks || !msgs || !msg_lens || !sigs)
        return 0;
    const std::string dst = sig_dst(v, s);
    pairs pr(l, n + 1);
    scratch_element sum(l.sig_group), S(l.sig_group);
    mpz_t c;
    mpz_init(c);
    int ok = 1;
    for (size_t i = 0; ok && i < n; i++) {
        ok = pks[i] && (msgs[i] || !msg_lens[i]) && decode(pr.pk_side[i], pks[i], l.pk_len, true) &&
             decode(S, sigs[i], l.sig_len, false);
        if (!ok) break;
        std::vector<unsigned char> m = signed_message(pks[i], l.pk_len, msgs[i], msg_lens[i], s);
        ok = hash_to_curve(pr.sig_side[i], m.data(), m.size(), dst.data(), dst.size());
        unsigned char r[16];
        ok = ok && os_random(r, sizeof r);
        if (!ok) break;
        mpz_import(c, sizeof r, 1, 1, 1, 0, r);
        mpz_setbit(c, 128);  // never 0
        l.pk_group->pow_mpz(pr.pk_side[i], pr.pk_side[i], c);
        l.sig_group->pow_mpz(S, S, c);
        l.sig_group->mul(sum, sum, S);
    }
    mpz_clear(c);
    if (!ok) return 0;
    pr.set_generator_pair(n, sum);
    return pr.product_is_one();
}

}  // namespace vek
