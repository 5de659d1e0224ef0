// The two signature precompiles: ECRECOVER (secp256k1 key recovery to an
// address) and P256VERIFY (EIP-7951), on the library's curve groups. Every
// value here is public, so the variable-time sums serve.
#include <gmp.h>

#include <cstring>

#include "vek/evm.h"
#include "vek/field.h"
#include "vek/keccak.h"
#include "vek/multi_pow.h"
#include "vek/named_curves.h"

namespace vek {

namespace {

struct group {
    field G;
    element g;
    explicit group(bool k1) {
        if (k1) curve_group_init_secp256k1(&G);
        else curve_group_init_p256(&G);
        element_init(&g, &G);
        curve_group_generator(&g);
    }
};

// Built on first use and kept for the process.
group &secp256k1() {
    static group *g = new group(true);
    return *g;
}

group &p256() {
    static group *g = new group(false);
    return *g;
}

struct Z {
    mpz_t z;
    Z() { mpz_init(z); }
    ~Z() { mpz_clear(z); }
    Z(const Z &) = delete;
    Z &operator=(const Z &) = delete;
    operator mpz_ptr() { return z; }
};

struct E {
    element e;
    explicit E(field *f) { element_init(&e, f); }
    ~E() { element_clear(&e); }
    E(const E &) = delete;
    E &operator=(const E &) = delete;
    element *operator&() { return &e; }
};

void read32(mpz_t z, const unsigned char *b) { mpz_import(z, 32, 1, 1, 1, 0, b); }

// 1 <= v < n.
bool in_range(mpz_t v, mpz_t n) { return mpz_sgn(v) > 0 && mpz_cmp(v, n) < 0; }

// x ‖ y of a finite point, 32 bytes each; false for O.
bool affine(unsigned char xy[64], element *P) {
    unsigned char b[65];
    if (element_to_bytes_sec1(b, P, 0) != 65) return false;
    std::memcpy(xy, b + 1, 64);
    return true;
}

// x = a*P + b*Q.
void sum2(element *x, element *P, mpz_t a, element *Q, mpz_t b) {
    element bases[2];
    element_init(&bases[0], P->field);
    element_init(&bases[1], P->field);
    P->field->set(&bases[0], P);
    P->field->set(&bases[1], Q);
    mpz_t exps[2];
    mpz_init_set(exps[0], a);
    mpz_init_set(exps[1], b);
    element_multi_pow(x, bases, exps, 2);
    mpz_clear(exps[0]);
    mpz_clear(exps[1]);
    element_clear(&bases[0]);
    element_clear(&bases[1]);
}

}  // namespace

int evm_ecrecover(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    if (!out_len || !out || *out_len < 32) return EVM_ERR_BUFFER;
    unsigned char b[128] = {0};
    if (in_len) std::memcpy(b, in, in_len < 128 ? in_len : 128);
    *out_len = 0;
    // v is a 32-byte integer: 27 or 28, nothing else.
    for (int i = 32; i < 63; i++)
        if (b[i]) return EVM_OK;
    if (b[63] != 27 && b[63] != 28) return EVM_OK;
    group &k1 = secp256k1();
    mpz_ptr n = k1.G.order;
    Z e, r, s;
    read32(e, b);
    read32(r, b + 64);
    read32(s, b + 96);
    if (!in_range(r, n) || !in_range(s, n)) return EVM_OK;
    // R = the point with x = r and y of v's parity (r < n < p; x = r + n is
    // not reachable through v = 27/28).
    unsigned char sec1[33];
    sec1[0] = b[63] == 27 ? 0x02 : 0x03;
    std::memcpy(sec1 + 1, b + 64, 32);
    E R(&k1.G);
    if (element_from_bytes_sec1(&R, sec1, sizeof sec1) != static_cast<int>(sizeof sec1))
        return EVM_OK;
    // Q = r^-1 (s R - e G).
    Z ri, a, c;
    mpz_invert(ri, r, n);
    mpz_mul(a, s, ri);
    mpz_mod(a, a, n);
    mpz_mul(c, e, ri);
    mpz_neg(c, c);
    mpz_mod(c, c, n);
    E Q(&k1.G);
    sum2(&Q, &R, a, &k1.g, c);
    unsigned char xy[64], h[32];
    if (!affine(xy, &Q)) return EVM_OK;
    keccak256(h, xy, sizeof xy);
    std::memset(out, 0, 12);
    std::memcpy(out + 12, h + 12, 20);
    *out_len = 32;
    return EVM_OK;
}

int evm_p256verify(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    if (!out_len || !out || *out_len < 32) return EVM_ERR_BUFFER;
    *out_len = 0;
    if (in_len != 160) return EVM_OK;
    group &g = p256();
    mpz_ptr n = g.G.order;
    Z h, r, s;
    read32(h, in);
    read32(r, in + 32);
    read32(s, in + 64);
    if (!in_range(r, n) || !in_range(s, n)) return EVM_OK;
    // The key: SEC1's decoder checks qx, qy < p and the curve; (0, 0) is not
    // on P-256, so the encoded infinity fails there too.
    unsigned char sec1[65];
    sec1[0] = 0x04;
    std::memcpy(sec1 + 1, in + 96, 64);
    E Q(&g.G);
    if (element_from_bytes_sec1(&Q, sec1, sizeof sec1) != static_cast<int>(sizeof sec1))
        return EVM_OK;
    Z si, u1, u2, x;
    mpz_invert(si, s, n);
    mpz_mul(u1, h, si);
    mpz_mod(u1, u1, n);
    mpz_mul(u2, r, si);
    mpz_mod(u2, u2, n);
    E R(&g.G);
    sum2(&R, &g.g, u1, &Q, u2);
    unsigned char xy[64];
    if (!affine(xy, &R)) return EVM_OK;
    read32(x, xy);
    mpz_mod(x, x, n);
    if (mpz_cmp(x, r) != 0) return EVM_OK;
    std::memset(out, 0, 32);
    out[31] = 1;
    *out_len = 32;
    return EVM_OK;
}

}  // namespace vek
