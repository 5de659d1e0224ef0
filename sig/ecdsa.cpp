// ECDSA on secp256k1 and P-256: RFC 6979 nonces, constant-time signing,
// verification, recovery, DER; and the scalar helpers it shares with BIP-340.
// HMAC is built on libcrypto's SHA-256 contexts: the key's padded blocks
// are hashed once per key and copied per message, where the one-shot HMAC()
// would set up a context per call (a fifth of a signature's time).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "vek/ecdsa.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../internal/ecdsa_internal.h"
#include "../internal/jacobian.h"
#include "../internal/montfp_internal.h"
#include "../internal/secret_blinding.h"
#include "vek/curve.h"
#include "vek/named_curves.h"
#include "vek/secret.h"

namespace vek {
namespace ecdsa_internal {
namespace {

// Enough for mpn_sec_mul and mpn_sec_div_r on four limbs
// (checked when the groups are built).
constexpr size_t scratch_limbs = 64;

struct built_group : group {
    explicit built_group(int curve) {
        if (mpn_sec_mul_itch(limbs, limbs) > static_cast<mp_size_t>(scratch_limbs) ||
            mpn_sec_div_r_itch(2 * limbs, limbs) > static_cast<mp_size_t>(scratch_limbs)) {
            std::fprintf(stderr, "ecdsa: GMP needs more scratch space than this build gives\n");
            std::abort();
        }
        if (curve == ECDSA_SECP256K1) curve_group_init_secp256k1(&G);
        else curve_group_init_p256(&G);
        element_init(&g, &G);
        curve_group_generator(&g);
        mpz_init_set(n, G.order);
        mpz_init(half_n);
        mpz_fdiv_q_2exp(half_n, n, 1);
        point *pt = static_cast<point *>(g.data);
        mpz_init_set(p, pt->x.field->order);
        mpz_export_limbs(n_limbs, n);
        mpz_export_limbs(half_limbs, half_n);
        mpz_export_limbs(p_limbs, p);
    }
    static void mpz_export_limbs(scalar out, mpz_t z) {
        for (int i = 0; i < limbs; i++) out[i] = mpz_getlimbn(z, i);
    }
};

}  // namespace

// Built on first use and never released: threads may still sign at exit.
const group *group_of(int curve) {
    static const built_group *k1 = new built_group(ECDSA_SECP256K1);
    static const built_group *r1 = new built_group(ECDSA_P256);
    if (curve == ECDSA_SECP256K1) return k1;
    if (curve == ECDSA_P256) return r1;
    return nullptr;
}

void scalar_from_bytes(scalar a, const unsigned char b[32]) {
    for (int i = 0; i < limbs; i++) {
        mp_limb_t v = 0;
        for (int j = 0; j < 8; j++) v = (v << 8) | b[(limbs - 1 - i) * 8 + j];
        a[i] = v;
    }
}

void scalar_to_bytes(unsigned char b[32], const scalar a) {
    for (int i = 0; i < limbs; i++)
        for (int j = 0; j < 8; j++)
            b[(limbs - 1 - i) * 8 + j] = static_cast<unsigned char>(a[i] >> (56 - 8 * j));
}

// 1 when a is in [1, bound), else 0, without a branch on a.
mp_limb_t scalar_below(const scalar a, const mp_limb_t *bound) {
    scalar t;
    mp_limb_t below = mpn_cnd_sub_n(1, t, a, bound, limbs);  // 1 when a < bound
    mp_limb_t any = a[0] | a[1] | a[2] | a[3];
    mp_limb_t nonzero = (any | (0 - any)) >> (GMP_LIMB_BITS - 1);
    return below & nonzero;
}

mp_limb_t scalar_in_range(const group *c, const scalar a) { return scalar_below(a, c->n_limbs); }

void scalar_reduce_once(const group *c, scalar a) {
    scalar t;
    mp_limb_t below = mpn_cnd_sub_n(1, t, a, c->n_limbs, limbs);
    mpn_cnd_swap(below ^ 1, a, t, limbs);
}

void scalar_add(const group *c, scalar r, const scalar a, const scalar b) {
    mp_limb_t carry = mpn_cnd_add_n(1, r, a, b, limbs);
    scalar t;
    mp_limb_t borrow = mpn_cnd_sub_n(1, t, r, c->n_limbs, limbs);
    // The sum is n or more when it carried out or its subtraction did not borrow.
    mpn_cnd_swap(carry | (borrow ^ 1), r, t, limbs);
}

void scalar_mul(const group *c, scalar r, const scalar a, const scalar b) {
    mp_limb_t prod[2 * limbs];
    mp_limb_t scratch[scratch_limbs];
    mpn_sec_mul(prod, a, limbs, b, limbs, scratch);
    mpn_sec_div_r(prod, 2 * limbs, c->n_limbs, limbs, scratch);
    std::memcpy(r, prod, sizeof(scalar));
    OPENSSL_cleanse(prod, sizeof prod);
    OPENSSL_cleanse(scratch, sizeof scratch);
}

void scalar_cond_neg(const group *c, scalar a, mp_limb_t cond) {
    mp_limb_t any = a[0] | a[1] | a[2] | a[3];
    mp_limb_t nonzero = (any | (0 - any)) >> (GMP_LIMB_BITS - 1);
    scalar t;
    mpn_cnd_sub_n(1, t, c->n_limbs, a, limbs);
    mpn_cnd_swap(cond & nonzero, a, t, limbs);
    OPENSSL_cleanse(t, sizeof t);
}

void scalar_wipe(scalar a) { OPENSSL_cleanse(a, sizeof(scalar)); }

// Bytes from the operating system, drawn 1 KiB at a time per thread (one
// system call serves 32 signatures); each byte is handed out once and wiped.
bool os_bytes(unsigned char *out, size_t n) {
    thread_local unsigned char pool[1024];
    thread_local size_t left = 0;
    while (n) {
        if (!left) {
            size_t got = 0;
            while (got < sizeof pool) {
                ssize_t r = getrandom(pool + got, sizeof pool - got, 0);
                if (r < 0) {
                    if (errno == EINTR) continue;
                    return false;
                }
                got += static_cast<size_t>(r);
            }
            left = sizeof pool;
        }
        size_t take = n < left ? n : left;
        unsigned char *from = pool + (sizeof pool - left);
        std::memcpy(out, from, take);
        OPENSSL_cleanse(from, take);
        out += take;
        n -= take;
        left -= take;
    }
    return true;
}

// b = a uniform value in [1, bound) from the operating system, or false
// without entropy (the orders and primes are all within 2^-32 of 2^256, so
// 64 draws all fail with negligible probability).
bool os_scalar_below(scalar b, const mp_limb_t *bound) {
    unsigned char buf[32];
    for (int tries = 0; tries < 64; tries++) {
        if (!os_bytes(buf, sizeof buf)) return false;
        scalar_from_bytes(b, buf);
        OPENSSL_cleanse(buf, sizeof buf);
        if (scalar_below(b, bound)) return true;
    }
    return false;
}

void mul_generator_secret(const group *c, element *x, const scalar k) {
    // A GMP view of k at its full length, not normalised, so that
    // element_pow_secret reads four limbs whatever their values.
    scalar copy;
    std::memcpy(copy, k, sizeof copy);
    __mpz_struct z;
    z._mp_alloc = limbs;
    z._mp_size = limbs;
    z._mp_d = copy;
    scalar beta;  // a value of the coordinates' field
    if (os_scalar_below(beta, c->p_limbs)) {
        const secret_blinding blind{beta, declassify};
        element_pow_secret_blinded(x, const_cast<element *>(&c->g), &z, &blind);
    } else {
        element_pow_secret(x, const_cast<element *>(&c->g), &z);
    }
    OPENSSL_cleanse(copy, sizeof copy);
    OPENSSL_cleanse(beta, sizeof beta);
}

void point_x_bytes(unsigned char out[32], element *e) {
    point *pt = static_cast<point *>(e->data);
    mpz_t z;
    mpz_init(z);
    pt->x.field->to_mpz(z, &pt->x);
    // x < p < 2^256.
    std::memset(out, 0, 32);
    if (mpz_sgn(z)) mpz_export(out + 32 - (mpz_sizeinbase(z, 2) + 7) / 8, nullptr, 1, 1, 1, 0, z);
    mpz_clear(z);
}

int point_y_odd(element *e) {
    point *pt = static_cast<point *>(e->data);
    mpz_t z;
    mpz_init(z);
    pt->y.field->to_mpz(z, &pt->y);
    int odd = mpz_odd_p(z) ? 1 : 0;
    mpz_clear(z);
    return odd;
}

void double_mul_var(const group *c, element *x, mpz_t u1, element *Q, mpz_t u2) {
    element *G = const_cast<element *>(&c->g);
    const jac_endo *e = curve_group_endo(G);
    point *r = curve_group_point(x);
    point *q = curve_group_point(Q);
    point *g = curve_group_point(G);
    if (!r || !q || !g) {
        element_pow2_mpz(x, G, u1, Q, u2);
        return;
    }
    // u2 Q by interleaved windows, through the endomorphism where the group
    // has one (b0 Q + b1 phi(Q), each part about half as long: half the
    // doublings), and u1 G from the generator's table of 8-bit windows added
    // into the same sum, without doublings.
    const int slot = curve_group_kind_of(&c->G) == CURVE_GROUP_P256 ? 0 : 1;
    mpz_t k[2];
    mpz_inits(k[0], k[1], nullptr);
    point pq;
    point_init(&pq, q->curve);
    point *ps[2] = {q, &pq};
    mpz_srcptr ns[2] = {k[0], k[1]};
    int terms = 1;
    if (e && e->dim == 2) {
        jac_endo_split(k, u2, e);
        e->phi(&pq, q, e);
        terms = 2;
    } else {
        mpz_set(k[0], u2);
    }
    if (!jac_generator_mul_add(r, u1, g, c->n, slot, ps, ns, terms)) element_pow2_mpz(x, G, u1, Q, u2);
    point_clear(&pq);
    mpz_clears(k[0], k[1], nullptr);
}

}  // namespace ecdsa_internal

using namespace ecdsa_internal;

namespace {

// HMAC-SHA-256 under one 32-byte key: the states after the key's inner and
// outer blocks.
struct hmac_sha256 {
    SHA256_CTX inner, outer;

    void set_key(const unsigned char key[32]) {
        unsigned char pad[64];
        std::memset(pad, 0x36, 64);
        for (int i = 0; i < 32; i++) pad[i] ^= key[i];
        SHA256_Init(&inner);
        SHA256_Update(&inner, pad, 64);
        std::memset(pad, 0x5c, 64);
        for (int i = 0; i < 32; i++) pad[i] ^= key[i];
        SHA256_Init(&outer);
        SHA256_Update(&outer, pad, 64);
        OPENSSL_cleanse(pad, sizeof pad);
    }
    // out = HMAC(key, a || [sep] || b || c); sep < 0 for none. out may alias a.
    void mac(unsigned char out[32], const unsigned char *a, size_t a_len, int sep,
             const unsigned char *b = nullptr, size_t b_len = 0, const unsigned char *c = nullptr,
             size_t c_len = 0) const {
        SHA256_CTX h = inner;
        SHA256_Update(&h, a, a_len);
        if (sep >= 0) {
            unsigned char one = static_cast<unsigned char>(sep);
            SHA256_Update(&h, &one, 1);
        }
        if (b_len) SHA256_Update(&h, b, b_len);
        if (c_len) SHA256_Update(&h, c, c_len);
        unsigned char t[32];
        SHA256_Final(t, &h);
        h = outer;
        SHA256_Update(&h, t, 32);
        SHA256_Final(out, &h);
        OPENSSL_cleanse(t, sizeof t);
        OPENSSL_cleanse(&h, sizeof h);
    }
    ~hmac_sha256() {
        OPENSSL_cleanse(&inner, sizeof inner);
        OPENSSL_cleanse(&outer, sizeof outer);
    }
};

// The deterministic nonces of RFC 6979 (section 3.2) for a 256-bit order and
// HMAC-SHA-256: qlen = hlen = 256, so bits2int reads 32 bytes as they are.
struct rfc6979 {
    unsigned char K[32], V[32];
    hmac_sha256 h;

    void init(const unsigned char x[32], const unsigned char h1[32]) {
        std::memset(V, 0x01, 32);
        std::memset(K, 0x00, 32);
        h.set_key(K);
        h.mac(K, V, 32, 0x00, x, 32, h1, 32);
        h.set_key(K);
        h.mac(V, V, 32, -1);
        h.mac(K, V, 32, 0x01, x, 32, h1, 32);
        h.set_key(K);
        h.mac(V, V, 32, -1);
    }
    // The next candidate T (one block: hlen = qlen).
    void next(unsigned char T[32]) {
        h.mac(V, V, 32, -1);
        std::memcpy(T, V, 32);
    }
    // After a candidate that was refused.
    void reseed() {
        h.mac(K, V, 32, 0x00);
        h.set_key(K);
        h.mac(V, V, 32, -1);
    }
    ~rfc6979() {
        OPENSSL_cleanse(K, sizeof K);
        OPENSSL_cleanse(V, sizeof V);
    }
};

// r = k^-1 mod n through a blinding factor b from the operating system:
// k b is uniform and independent of k, so its inverse may take GMP's fast,
// variable-time path; r = b (k b)^-1. False when the system gives no
// entropy.
bool blinded_inverse(const group *c, scalar r, const scalar k) {
    scalar b, t;
    if (!os_scalar_below(b, c->n_limbs)) return false;
    scalar_mul(c, t, k, b);
    declassify(t, sizeof t);
    mpz_t z;
    mpz_init(z);
    mpz_import(z, limbs, -1, sizeof(mp_limb_t), 0, 0, t);
    bool ok = mpz_invert(z, z, c->n) != 0;
    for (int i = 0; i < limbs; i++) t[i] = mpz_getlimbn(z, i);
    mpz_clear(z);
    if (ok) scalar_mul(c, r, b, t);
    scalar_wipe(b);
    return ok;
}

// The signing core: r || s and the recovery id, or false for a key out of
// range. Everything before r and s are known is constant time in sk and k.
bool sign_core(const group *c, unsigned char sig[64], int *recid, const unsigned char sk[32],
               const unsigned char digest[32], bool low_s) {
    scalar d, z, k, kinv, r, s;
    scalar_from_bytes(d, sk);
    mp_limb_t valid = scalar_in_range(c, d);
    declassify(&valid, sizeof valid);
    bool ok = false;
    if (valid) {
        scalar_from_bytes(z, digest);
        scalar_reduce_once(c, z);
        unsigned char h1[32];
        scalar_to_bytes(h1, z);
        rfc6979 gen;
        unsigned char T[32];
        point_var R(c);
        gen.init(sk, h1);
        for (;;) {
            gen.next(T);
            scalar_from_bytes(k, T);
            mp_limb_t usable = scalar_in_range(c, k);
            declassify(&usable, sizeof usable);
            if (usable) {
                // R is public from here on: r is its x and the recovery id
                // tells the parity of its y.
                mul_generator_secret(c, &R.e, k);
                declassify_point(&R.e);
                unsigned char rx[32];
                point_x_bytes(rx, &R.e);
                scalar_from_bytes(r, rx);
                scalar t;
                mp_limb_t x_ge_n = mpn_cnd_sub_n(1, t, r, c->n_limbs, limbs) ^ 1;
                scalar_reduce_once(c, r);
                // Only a recovery id needs y's parity.
                const int y_odd = recid ? point_y_odd(&R.e) : 0;
                // s = k^-1 (z + r d)
                if (!blinded_inverse(c, kinv, k)) break;
                scalar_mul(c, s, r, d);
                scalar_add(c, s, s, z);
                scalar_mul(c, s, s, kinv);
                declassify(s, sizeof s);
                declassify(r, sizeof r);
                bool r_zero = !(r[0] | r[1] | r[2] | r[3]);
                bool s_zero = !(s[0] | s[1] | s[2] | s[3]);
                if (!r_zero && !s_zero) {
                    int id = y_odd | static_cast<int>(x_ge_n << 1);
                    // s > n/2 exactly when n/2 - s borrows.
                    if (low_s && mpn_cnd_sub_n(1, t, c->half_limbs, s, limbs)) {
                        scalar_cond_neg(c, s, 1);
                        id ^= 1;
                    }
                    scalar_to_bytes(sig, r);
                    scalar_to_bytes(sig + 32, s);
                    if (recid) *recid = id;
                    ok = true;
                    break;
                }
            }
            gen.reseed();
        }
        OPENSSL_cleanse(T, sizeof T);
        OPENSSL_cleanse(h1, sizeof h1);
    }
    scalar_wipe(d);
    scalar_wipe(k);
    scalar_wipe(kinv);
    scalar_wipe(z);
    if (!ok) {
        std::memset(sig, 0, 64);
        if (recid) *recid = 0;
    }
    return ok;
}

// z = the 32 bytes b as an integer (big-endian).
void mpz_from32(mpz_t z, const unsigned char *b) { mpz_import(z, 32, 1, 1, 1, 0, b); }

void mpz_to32(unsigned char *b, mpz_t z) {
    std::memset(b, 0, 32);
    if (mpz_sgn(z) == 0) return;
    size_t count = (mpz_sizeinbase(z, 2) + 7) / 8;
    mpz_export(b + 32 - count, nullptr, 1, 1, 1, 0, z);
}

struct mpzs {
    mpz_t r, s, z, w, u1, u2;
    mpzs() { mpz_inits(r, s, z, w, u1, u2, nullptr); }
    ~mpzs() { mpz_clears(r, s, z, w, u1, u2, nullptr); }
    mpzs(const mpzs &) = delete;
    mpzs &operator=(const mpzs &) = delete;
};

bool in_range(const group *c, mpz_t v) { return mpz_sgn(v) > 0 && mpz_cmp(v, c->n) < 0; }

// One strict DER INTEGER at der[*at, end) into the 32 bytes out.
bool der_integer(unsigned char out[32], const unsigned char *der, size_t *at, size_t end) {
    size_t i = *at;
    if (end - i < 2 || der[i] != 0x02) return false;
    size_t len = der[i + 1];
    i += 2;
    // Lengths of 128 or more take the long form, which no 256-bit integer needs.
    if (len == 0 || len > 0x7f || len > end - i) return false;
    const unsigned char *v = der + i;
    if (v[0] & 0x80) return false;                              // negative
    if (len > 1 && v[0] == 0x00 && !(v[1] & 0x80)) return false;  // a superfluous zero
    *at = i + len;
    if (len > 1 && v[0] == 0x00) {
        v++;
        len--;
    }
    if (len > 32) return false;
    std::memset(out, 0, 32);
    std::memcpy(out + 32 - len, v, len);
    return true;
}

// Parses the signature bytes of ecdsa_verify into r and s.
bool read_signature(mpzs &m, const unsigned char *sig, size_t sig_len, int flags) {
    unsigned char rs[64];
    if (flags & ECDSA_DER) {
        if (!ecdsa_signature_from_der(rs, sig, sig_len)) return false;
    } else {
        if (sig_len != 64) return false;
        std::memcpy(rs, sig, 64);
    }
    mpz_from32(m.r, rs);
    mpz_from32(m.s, rs + 32);
    return true;
}

}  // namespace

void sha256(unsigned char out[32], const void *data, size_t len) {
    static const unsigned char empty = 0;
    unsigned int out_len = 0;
    if (!EVP_Digest(data ? data : &empty, len, out, &out_len, EVP_sha256(), nullptr)) {
        // libcrypto fails here only when out of memory.
        std::memset(out, 0, 32);
    }
}

int ecdsa_keygen(unsigned char sk[32], int curve) {
    const group *c = group_of(curve);
    if (!c) {
        std::memset(sk, 0, 32);
        return 0;
    }
    // Rejection sampling: n > 2^255 for both curves, so most draws are kept.
    for (int tries = 0; tries < 128; tries++) {
        size_t got = 0;
        while (got < 32) {
            ssize_t r = getrandom(sk + got, 32 - got, 0);
            if (r < 0) {
                if (errno == EINTR) continue;
                std::memset(sk, 0, 32);
                return 0;
            }
            got += static_cast<size_t>(r);
        }
        scalar d;
        scalar_from_bytes(d, sk);
        mp_limb_t ok = scalar_in_range(c, d);
        scalar_wipe(d);
        declassify(&ok, sizeof ok);
        if (ok) return 1;
    }
    std::memset(sk, 0, 32);
    return 0;
}

int ecdsa_public_key(unsigned char *pub, int curve, const unsigned char sk[32], int compressed) {
    const group *c = group_of(curve);
    if (!c) return 0;
    scalar d;
    scalar_from_bytes(d, sk);
    mp_limb_t ok = scalar_in_range(c, d);
    declassify(&ok, sizeof ok);
    int written = 0;
    if (ok) {
        point_var P(c);
        mul_generator_secret(c, &P.e, d);
        declassify_point(&P.e);
        written = element_to_bytes_sec1(pub, &P.e, compressed);
    }
    scalar_wipe(d);
    return written;
}

int ecdsa_sign(unsigned char sig[64], int curve, const unsigned char sk[32],
               const unsigned char digest[32], int low_s) {
    const group *c = group_of(curve);
    if (!c) {
        std::memset(sig, 0, 64);
        return 0;
    }
    return sign_core(c, sig, nullptr, sk, digest, low_s != 0) ? 1 : 0;
}

int ecdsa_sign_recoverable(unsigned char sig[64], int *recovery_id, const unsigned char sk[32],
                           const unsigned char digest[32]) {
    int id = 0;
    bool ok = sign_core(group_of(ECDSA_SECP256K1), sig, &id, sk, digest, true);
    if (recovery_id) *recovery_id = id;
    return ok ? 1 : 0;
}

int ecdsa_verify(int curve, const unsigned char *pub, size_t pub_len,
                 const unsigned char digest[32], const unsigned char *sig, size_t sig_len,
                 int flags) {
    const group *c = group_of(curve);
    if (!c || !pub || !digest || !sig) return 0;
    mpzs m;
    if (!read_signature(m, sig, sig_len, flags)) return 0;
    if (!in_range(c, m.r) || !in_range(c, m.s)) return 0;
    if ((flags & ECDSA_LOW_S) && mpz_cmp(m.s, c->half_n) > 0) return 0;
    point_var Q(c);
    // SEC1 decoding checks the prefix, the length, canonical coordinates and
    // the curve equation; the single byte 0x00 (infinity) is refused here.
    if (pub_len < 2 || element_from_bytes_sec1(&Q.e, pub, pub_len) != static_cast<int>(pub_len))
        return 0;
    if (Q.pt()->inf_flag) return 0;
    mpz_from32(m.z, digest);
    mpz_mod(m.z, m.z, c->n);
    mpz_invert(m.w, m.s, c->n);
    mpz_mul(m.u1, m.z, m.w);
    mpz_mod(m.u1, m.u1, c->n);
    mpz_mul(m.u2, m.r, m.w);
    mpz_mod(m.u2, m.u2, c->n);
    point_var X(c);
    double_mul_var(c, &X.e, m.u1, &Q.e, m.u2);
    if (X.pt()->inf_flag) return 0;
    X.pt()->x.field->to_mpz(m.w, &X.pt()->x);
    mpz_mod(m.w, m.w, c->n);
    return mpz_cmp(m.w, m.r) == 0 ? 1 : 0;
}

int ecdsa_recover(unsigned char pub[65], const unsigned char digest[32],
                  const unsigned char sig[64], int recovery_id) {
    std::memset(pub, 0, 65);
    const group *c = group_of(ECDSA_SECP256K1);
    if (!digest || !sig || recovery_id < 0 || recovery_id > 3) return 0;
    mpzs m;
    mpz_from32(m.r, sig);
    mpz_from32(m.s, sig + 32);
    if (!in_range(c, m.r) || !in_range(c, m.s)) return 0;
    // R's x: r, or r + n for ids 2 and 3; it must be a coordinate below p.
    mpz_set(m.w, m.r);
    if (recovery_id & 2) mpz_add(m.w, m.w, c->n);
    if (mpz_cmp(m.w, c->p) >= 0) return 0;
    unsigned char rb[33];
    rb[0] = static_cast<unsigned char>(0x02 | (recovery_id & 1));
    mpz_to32(rb + 1, m.w);
    point_var R(c);
    if (element_from_bytes_sec1(&R.e, rb, sizeof rb) != static_cast<int>(sizeof rb)) return 0;
    // Q = r^-1 (s R - z G) = (-z / r) G + (s / r) R.
    mpz_from32(m.z, digest);
    mpz_invert(m.w, m.r, c->n);
    mpz_mul(m.u1, m.z, m.w);
    mpz_neg(m.u1, m.u1);
    mpz_mod(m.u1, m.u1, c->n);
    mpz_mul(m.u2, m.s, m.w);
    mpz_mod(m.u2, m.u2, c->n);
    point_var Q(c);
    double_mul_var(c, &Q.e, m.u1, &R.e, m.u2);
    if (Q.pt()->inf_flag) return 0;
    return element_to_bytes_sec1(pub, &Q.e, 0) == 65 ? 1 : 0;
}

size_t ecdsa_signature_to_der(unsigned char der[72], const unsigned char sig[64]) {
    unsigned char body[70];
    size_t len = 0;
    for (int half = 0; half < 2; half++) {
        const unsigned char *v = sig + 32 * half;
        size_t skip = 0;
        while (skip < 32 && v[skip] == 0) skip++;
        if (skip == 32) return 0;
        size_t n = 32 - skip;
        bool pad = v[skip] & 0x80;
        body[len++] = 0x02;
        body[len++] = static_cast<unsigned char>(n + pad);
        if (pad) body[len++] = 0x00;
        std::memcpy(body + len, v + skip, n);
        len += n;
    }
    der[0] = 0x30;
    der[1] = static_cast<unsigned char>(len);
    std::memcpy(der + 2, body, len);
    return len + 2;
}

int ecdsa_signature_from_der(unsigned char sig[64], const unsigned char *der, size_t len) {
    std::memset(sig, 0, 64);
    if (!der || len < 2 || der[0] != 0x30) return 0;
    // A SEQUENCE of two INTEGERs of at most 33 bytes each takes the short length form.
    if (der[1] > 0x7f || static_cast<size_t>(der[1]) != len - 2) return 0;
    size_t at = 2;
    unsigned char rs[64];
    if (!der_integer(rs, der, &at, len) || !der_integer(rs + 32, der, &at, len) || at != len)
        return 0;
    std::memcpy(sig, rs, 64);
    return 1;
}

int ecdsa_signature_normalize(unsigned char out[64], int curve, const unsigned char sig[64]) {
    if (out != sig) std::memmove(out, sig, 64);
    const group *c = group_of(curve);
    if (!c) return 0;
    scalar s;
    scalar_from_bytes(s, sig + 32);
    if (!scalar_in_range(c, s)) return 0;
    scalar t;
    if (!mpn_cnd_sub_n(1, t, c->half_limbs, s, limbs)) return 0;
    scalar_cond_neg(c, s, 1);
    scalar_to_bytes(out + 32, s);
    return 1;
}

}  // namespace vek
