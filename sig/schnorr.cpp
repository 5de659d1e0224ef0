// BIP-340 Schnorr signatures on secp256k1.
#include "vek/schnorr.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <initializer_list>

#include "../internal/ecdsa_internal.h"
#include "vek/curve.h"
#include "vek/ecdsa.h"
#include "vek/named_curves.h"

namespace vek {

using namespace ecdsa_internal;

namespace {

// Signs and verifies messages with 32-byte x-only public keys, where a key or nonce point is known
// by its x alone and its y is taken as even. Hashing goes through tagged, which takes its input as
// a list of borrowed byte ranges that must stay alive during the call. Signing derives the key
// point, then the nonce, then the challenge, and finally runs its own result through
// verify_lifted, the same check that schnorr_verify reaches after lifting the key.
struct part {
    const unsigned char *p;
    size_t n;
};

// The tagged hash of the concatenation of parts.
bool tagged(unsigned char out[32], const char *tag, size_t tag_len, std::initializer_list<part> parts) {
    unsigned char th[32];
    // The tag's hash goes in twice below, 64 bytes or exactly one SHA-256 block, which separates
    // the uses of the hash by tag.
    sha256(th, tag, tag_len);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) &&
              EVP_DigestUpdate(ctx, th, 32) && EVP_DigestUpdate(ctx, th, 32);
    // Empty ranges are skipped, so a null message of length 0 never reaches OpenSSL.
    for (const part &q : parts)
        if (ok && q.n) ok = EVP_DigestUpdate(ctx, q.p, q.n);
    unsigned int len = 0;
    // On false, out may hold no digest, so callers must test the result before reading it.
    ok = ok && EVP_DigestFinal_ex(ctx, out, &len) && len == 32;
    EVP_MD_CTX_free(ctx);
    return ok;
}

bool tagged(unsigned char out[32], const char *tag, std::initializer_list<part> parts) {
    return tagged(out, tag, std::strlen(tag), parts);
}


// The verification of BIP-340 once pk is lifted to P (even y).
bool verify_lifted(const group *c, element *P, const unsigned char pk[32], const unsigned char *msg,
                   size_t msg_len, const unsigned char sig[64]) {
    mpz_t r, s, e;
    mpz_inits(r, s, e, nullptr);
    mpz_import(r, 32, 1, 1, 1, 0, sig);
    mpz_import(s, 32, 1, 1, 1, 0, sig + 32);
    bool result = false;
    unsigned char h[32];
    // Only reduced values pass; otherwise s and s + n would both be accepted for one signature
    // whenever s + n fits in 32 bytes.
    if (mpz_cmp(r, c->p) < 0 && mpz_cmp(s, c->n) < 0 &&
        tagged(h, "BIP0340/challenge", {{sig, 32}, {pk, 32}, {msg, msg_len}})) {
        mpz_import(e, 32, 1, 1, 1, 0, h);
        mpz_mod(e, e, c->n);
        // e lies in [0, n), so this gives 1 to n. For e = 3 the factor n - 3 acts as -3, and for e
        // = 0 the factor n takes P to infinity, which adds nothing.
        mpz_sub(e, c->n, e);  // R = s G + (n - e) P
        point_var R(c);
        double_mul_var(c, &R.e, s, P, e);
        // Infinity has no coordinates, so it is ruled out before the parity and x are read.
        if (!R.pt()->inf_flag && !point_y_odd(&R.e)) {
            // e has done its work as the challenge and is reused for R's x.
            R.pt()->x.field->to_mpz(e, &R.pt()->x);
            result = mpz_cmp(e, r) == 0;
        }
    }
    mpz_clears(r, s, e, nullptr);
    return result;
}

}  // namespace

void bip340_tagged_hash(unsigned char out[32], const char *tag, size_t tag_len,
                        const unsigned char *data, size_t len) {
    if (!tagged(out, tag, tag_len, {{data, len}})) std::memset(out, 0, 32);
}

int schnorr_public_key(unsigned char pk[32], const unsigned char sk[32]) {
    const group *c = group_of(ECDSA_SECP256K1);
    scalar d;
    scalar_from_bytes(d, sk);
    mp_limb_t ok = scalar_in_range(c, d);
    // Only the outcome of the range check and the resulting point are declassified, not d.
    declassify(&ok, sizeof ok);
    if (ok) {
        point_var P(c);
        mul_generator_secret(c, &P.e, d);
        declassify_point(&P.e);
        point_x_bytes(pk, &P.e);
    } else {
        std::memset(pk, 0, 32);
    }
    scalar_wipe(d);
    return ok ? 1 : 0;
}

int schnorr_sign(unsigned char sig[64], const unsigned char sk[32], const unsigned char *msg,
                 size_t msg_len, const unsigned char aux_rand[32]) {
    const group *c = group_of(ECDSA_SECP256K1);
    // Early returns thus leave a zero signature. As this precedes the reading of the inputs, sig
    // must not overlap sk, msg or aux_rand.
    std::memset(sig, 0, 64);
    if (!msg && msg_len) return 0;
    unsigned char aux[32];
    if (aux_rand) std::memcpy(aux, aux_rand, 32);
    else if (!os_bytes(aux, 32)) return 0;
    scalar d, k, e, s;
    scalar_from_bytes(d, sk);
    mp_limb_t valid = scalar_in_range(c, d);
    declassify(&valid, sizeof valid);
    bool ok = false;
    if (valid) {
        point_var P(c), R(c);
        unsigned char px[32], rx[32], t[32], h[32];
        mul_generator_secret(c, &P.e, d);
        declassify_point(&P.e);
        point_x_bytes(px, &P.e);
        // d = n - d' when P's y is odd, so that d * G has even y; P, public,
        // becomes the lifted key that the final check takes.
        const int p_odd = point_y_odd(&P.e);
        scalar_cond_neg(c, d, static_cast<mp_limb_t>(p_odd));
        if (p_odd) c->G.invert(&P.e, &P.e);
        bool hashed = tagged(h, "BIP0340/aux", {{aux, 32}});
        scalar_to_bytes(t, d);
        // The key is masked with the hash of aux before it enters the nonce hash, which also
        // covers px and the message, so a repeated aux does not repeat the nonce for another
        // message.
        for (int i = 0; i < 32; i++) t[i] ^= h[i];
        hashed = hashed && tagged(h, "BIP0340/nonce", {{t, 32}, {px, 32}, {msg, msg_len}});
        scalar_from_bytes(k, h);
        // One subtraction is enough because 2^256 < 2n: a hash equal to n + 5 becomes 5.
        scalar_reduce_once(c, k);
        mp_limb_t k_ok = scalar_in_range(c, k);
        declassify(&k_ok, sizeof k_ok);
        if (hashed && k_ok) {
            mul_generator_secret(c, &R.e, k);
            declassify_point(&R.e);
            point_x_bytes(rx, &R.e);
            // The verifier assumes an even y for R, so k changes sign when y is odd. R itself can
            // stay, since negation keeps x and only rx is used from here on.
            scalar_cond_neg(c, k, static_cast<mp_limb_t>(point_y_odd(&R.e)));
            if (tagged(h, "BIP0340/challenge", {{rx, 32}, {px, 32}, {msg, msg_len}})) {
                scalar_from_bytes(e, h);
                scalar_reduce_once(c, e);
                scalar_mul(c, s, e, d);
                // s = k + e d, so the verifier's s G - e P comes back to k G = R.
                scalar_add(c, s, s, k);
                declassify(s, sizeof s);
                std::memcpy(sig, rx, 32);
                scalar_to_bytes(sig + 32, s);
                // The signature is released only if it verifies, so a computation gone wrong
                // yields zeros and 0 instead of a bad signature.
                ok = verify_lifted(c, &P.e, px, msg, msg_len, sig);
            }
        }
        // t holds the masked key and h has held the hash that unmasks it, so both are wiped.
        OPENSSL_cleanse(t, sizeof t);
        OPENSSL_cleanse(h, sizeof h);
    }
    scalar_wipe(d);
    scalar_wipe(k);
    OPENSSL_cleanse(aux, sizeof aux);
    if (!ok) std::memset(sig, 0, 64);
    return ok ? 1 : 0;
}

int schnorr_verify(const unsigned char pk[32], const unsigned char *msg, size_t msg_len,
                   const unsigned char sig[64]) {
    if (!pk || !sig || (!msg && msg_len)) return 0;
    const group *c = group_of(ECDSA_SECP256K1);
    // lift_x: the point with x = pk and even y; SEC1 checks x < p and the curve.
    unsigned char enc[33];
    // Prefix 2 marks a compressed SEC1 point with even y, which is the y that BIP-340 prescribes.
    enc[0] = 0x02;
    std::memcpy(enc + 1, pk, 32);
    point_var P(c);
    // Success is the full count of 33 bytes read; any other result rejects the key.
    if (element_from_bytes_sec1(&P.e, enc, sizeof enc) != static_cast<int>(sizeof enc)) return 0;
    return verify_lifted(c, &P.e, pk, msg, msg_len, sig) ? 1 : 0;
}

}  // namespace vek
