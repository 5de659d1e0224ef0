// Ethereum's precompiles: the framing, the gas and the failure rules over
// the library's decoders, maps, pairings and KZG verifier.
#include "vek/evm.h"

#include <gmp.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "vek/decode.h"
#include "vek/field.h"
#include "vek/hash_to_curve.h"
#include "vek/multi_pow.h"
#include "vek/pairing.h"

#include "../internal/evm_gas.h"
#include "../internal/shared_pairings.h"

namespace vek {

namespace {

// Answers calls to Ethereum's precompiled contracts, chosen by address. evm_run finds the address
// in one static table, stores the price that evm_gas works out from the input, then calls the
// function in the table. The functions here share a shape: check the output buffer, check the
// input's length or pad it, decode into library elements, compute, write the result, and set
// *out_len last. The curve operations use two shared pairings, and point evaluation also needs a
// setup given beforehand through evm_set_kzg_settings. Gas is only reported, never compared with a
// limit.
pairing *bls() { return shared_bls12_381_pairing(); }
pairing *bn() { return shared_bn254_pairing(); }

// Holds only the pointer: nothing here copies or frees the settings, so they must outlive each
// point evaluation that loads them. Null means no setup. The atomic covers the pointer itself, not
// what it points to.
std::atomic<const kzg_settings *> kzg_setup{nullptr};

// An element that clears itself.
struct E {
    element e;
    explicit E(field *f) { element_init(&e, f); }
    ~E() { element_clear(&e); }
    // A copy would clear the same element twice, so copying is disabled.
    E(const E &) = delete;
    E &operator=(const E &) = delete;
    // Lets &x on the wrapper go straight to library calls that take an element pointer.
    element *operator&() { return &e; }
};

// mpz_t integers that clear themselves.
struct Mpzs {
    std::unique_ptr<mpz_t[]> z;
    size_t n;
    explicit Mpzs(size_t count) : z(new mpz_t[count]), n(count) {
        for (size_t i = 0; i < n; i++) mpz_init(z[i]);
    }
    // The destructor body runs before z is released, so each integer is cleared while its array
    // still exists.
    ~Mpzs() {
        for (size_t i = 0; i < n; i++) mpz_clear(z[i]);
    }
};

// Elements of one field that clear themselves.
struct Es {
    std::vector<element> v;
    // The vector gets its full size before any element is initialised and does not grow here, so
    // pointers from v.data() stay valid for the batch calls.
    Es(field *f, size_t n) : v(n) {
        for (auto &e : v) element_init(&e, f);
    }
    ~Es() {
        for (auto &e : v) element_clear(&e);
    }
};

// Callers pass negative codes only. A code without its own case is reported as an encoding error,
// and so would a success code be.
int from_decode(int code) {
    switch (code) {
        case VEK_DECODE_LENGTH: return EVM_ERR_LENGTH;
        case VEK_DECODE_NOT_ON_CURVE: return EVM_ERR_NOT_ON_CURVE;
        case VEK_DECODE_NOT_IN_SUBGROUP: return EVM_ERR_NOT_IN_SUBGROUP;
        default: return EVM_ERR_ENCODING;
    }
}

// Room for n bytes at out; on success the caller sets *out_len.
bool room(unsigned char *out, size_t *out_len, size_t n) {
    // *out_len holds the capacity on entry. A null out is accepted only when nothing is to be
    // written, as when evm_identity gets empty input.
    return out_len && (n == 0 || out) && *out_len >= n;
}

void read_scalar(mpz_t z, const unsigned char *b, size_t len) {
    // Reads most significant byte first and does not reduce: a 32-byte scalar may exceed the group
    // order, so callers apply mpz_mod afterwards.
    mpz_import(z, len, 1, 1, 1, 0, b);
}

void write_be(unsigned char *out, size_t width, const mpz_t z) {
    std::memset(out, 0, width);
    // mpz_export writes only the significant bytes, so they are placed at the right end of the
    // zeroed field. For 4096, 13 bits give n = (13 + 7) / 8 = 2, and with width 32 the bytes start
    // at offset 30. Zero has a reported size of one bit, hence the separate sign test below.
    size_t n = (mpz_sizeinbase(z, 2) + 7) / 8;
    if (mpz_sgn(z) == 0 || n > width) return;
    mpz_export(out + width - n, nullptr, 1, 1, 1, 0, z);
}

// Rounds up to whole 32-byte words: 0 bytes give 0, 32 give 1, 33 give 2. Widening before the
// addition keeps the sum in 64 bits.
std::uint64_t words(size_t len) { return (static_cast<std::uint64_t>(len) + 31) / 32; }

int digest(unsigned char *md, const EVP_MD *type, const unsigned char *in, size_t in_len) {
    // Empty input may come with a null pointer, so the hash is given a real address together with
    // length 0.
    static const unsigned char none = 0;
    return type && EVP_Digest(in_len ? in : &none, in_len, md, nullptr, type, nullptr) == 1;
}

// EIP-196's framing: the input cut to len bytes, short inputs padded with
// zeros.
std::vector<unsigned char> padded(const unsigned char *in, size_t in_len, size_t len) {
    std::vector<unsigned char> b(len, 0);
    // Bytes past len are ignored, not refused. With len = 128, a 70-byte input keeps its 70 bytes
    // and gains 58 zeros.
    if (in_len) std::memcpy(b.data(), in, in_len < len ? in_len : len);
    return b;
}

// EIP-2537's discount tables (per mille) for k = 1 .. 128 pairs.
const unsigned short g1_discount[128] = {
    1000, 949, 848, 797, 764, 750, 738, 728, 719, 712, 705, 698, 692, 687, 682, 677, 673, 669, 665,
    661,  658, 654, 651, 648, 645, 642, 640, 637, 635, 632, 630, 627, 625, 623, 621, 619, 617, 615,
    613,  611, 609, 608, 606, 604, 603, 601, 599, 598, 596, 595, 593, 592, 591, 589, 588, 586, 585,
    584,  582, 581, 580, 579, 577, 576, 575, 574, 573, 572, 570, 569, 568, 567, 566, 565, 564, 563,
    562,  561, 560, 559, 558, 557, 556, 555, 554, 553, 552, 551, 550, 549, 548, 547, 547, 546, 545,
    544,  543, 542, 541, 540, 540, 539, 538, 537, 536, 536, 535, 534, 533, 532, 532, 531, 530, 529,
    528,  528, 527, 526, 525, 525, 524, 523, 522, 522, 521, 520, 520, 519};
const unsigned short g2_discount[128] = {
    1000, 1000, 923, 884, 855, 832, 812, 796, 782, 770, 759, 749, 740, 732, 724, 717, 711, 704, 699,
    693,  688,  683, 679, 674, 670, 666, 663, 659, 655, 652, 649, 646, 643, 640, 637, 634, 632, 629,
    627,  624,  622, 620, 618, 615, 613, 611, 609, 607, 606, 604, 602, 600, 598, 597, 595, 593, 592,
    590,  589,  587, 586, 584, 583, 582, 580, 579, 578, 576, 575, 574, 573, 571, 570, 569, 568, 567,
    566,  565,  563, 562, 561, 560, 559, 558, 557, 556, 555, 554, 553, 552, 552, 551, 550, 549, 548,
    547,  546,  545, 545, 544, 543, 542, 541, 541, 540, 539, 538, 537, 537, 536, 535, 535, 534, 533,
    532,  532,  531, 530, 530, 529, 528, 528, 527, 526, 526, 525, 524, 524};

// Price of k pairs: k * mul_cost * discount / 1000, dividing last so that no precision is lost
// early. Two G1 pairs are 320 bytes, so k = 320 / 160 = 2 and the gas is 2 * 12000 * 949 / 1000 =
// 22776. A trailing partial pair is not counted here; bls_msm refuses such a length.
std::uint64_t msm_gas(size_t in_len, size_t pair_len, std::uint64_t mul_cost,
                      const unsigned short *table) {
    const std::uint64_t k = in_len / pair_len;
    if (k == 0) return 0;
    // The tables start at one pair, hence k - 1. Past 128 pairs the last discount keeps applying.
    const std::uint64_t d = k <= 128 ? table[k - 1] : table[127];
    return k * mul_cost * d / 1000;
}

// Sizes in bytes. Each base field coordinate takes 64, so a G1 point has two of them and a G2
// point, over the quadratic extension, has four.
constexpr size_t BLS_G1 = 128, BLS_G2 = 256, SCALAR = 32;

// An EIP-2537 point of G1 (g2 = 0) or G2 into e, subgroup-checked or not.
int bls_point(element *e, const unsigned char *b, int g2, bool subgroup) {
    const size_t n = g2 ? BLS_G2 : BLS_G1;
    // Additions skip the subgroup check, while multi-scalar multiplication and the pairing check
    // ask for it. The unchecked form must not feed code that relies on the point having order r.
    const int code = subgroup ? pairing_element_from_bytes_eip2537(e, b, n)
                              : pairing_element_from_bytes_eip2537_unchecked_subgroup(e, b, n);
    return code < 0 ? from_decode(code) : EVM_OK;
}

int bls_add(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len, int g2) {
    const size_t n = g2 ? BLS_G2 : BLS_G1;
    // The buffer is checked before the input, so a call wrong in both ways reports EVM_ERR_BUFFER.
    // Error returns leave *out_len as it was.
    if (!room(out, out_len, n)) return EVM_ERR_BUFFER;
    if (in_len != 2 * n) return EVM_ERR_LENGTH;
    pairing *p = bls();
    // The library treats a curve group as a field object written multiplicatively: its mul is
    // point addition and its powers are scalar multiples.
    field *G = g2 ? p->G2 : p->G1;
    E a(G), b(G);
    int rc = bls_point(&a, in, g2, false);
    // The second point is decoded only if the first was accepted, so the first failure is the one
    // reported.
    if (rc == EVM_OK) rc = bls_point(&b, in + n, g2, false);
    if (rc != EVM_OK) return rc;
    // Addition is the curve's, right outside the subgroup too.
    G->mul(&a, &a, &b);
    pairing_element_to_bytes_eip2537(out, &a);
    *out_len = n;
    return EVM_OK;
}

int bls_msm(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len, int g2) {
    const size_t n = g2 ? BLS_G2 : BLS_G1;
    const size_t item = n + SCALAR;
    if (!room(out, out_len, n)) return EVM_ERR_BUFFER;
    if (in_len == 0 || in_len % item) return EVM_ERR_LENGTH;
    const size_t k = in_len / item;
    // The library takes the count as an int, so larger counts are refused before the cast below.
    if (k > static_cast<size_t>(INT32_MAX)) return EVM_ERR_LENGTH;
    pairing *p = bls();
    field *G = g2 ? p->G2 : p->G1;
    Es bases(G, k);
    Mpzs exps(k);
    for (size_t i = 0; i < k; i++) {
        const unsigned char *at = in + i * item;
        // Subgroup points only: the group's multiples use its endomorphism.
        const int rc = bls_point(&bases.v[i], at, g2, true);
        // Returning in mid-loop leaks nothing: bases and exps initialised all k entries up front
        // and clear them in their destructors.
        if (rc != EVM_OK) return rc;
        read_scalar(exps.z[i], at + n, SCALAR);
        // Any 32-byte scalar is accepted. Reducing it leaves the multiple unchanged because the
        // point just passed the subgroup check and so has order dividing r: r + 5 and 5 give the
        // same result.
        mpz_mod(exps.z[i], exps.z[i], p->r);
    }
    E sum(G);
    // In multiplicative notation this is the product of powers, that is, the sum of each scalar
    // times its point.
    element_multi_pow(&sum, bases.v.data(), exps.z.get(), static_cast<int>(k));
    pairing_element_to_bytes_eip2537(out, &sum);
    *out_len = n;
    return EVM_OK;
}

void write_bool(unsigned char *out, bool v) {
    std::memset(out, 0, 32);
    out[31] = v ? 1 : 0;
}

// Whether the product of e(P_i, Q_i) over the pairs is 1, for points decoded
// by the caller.
bool product_is_one(pairing *p, Es &g1, Es &g2) {
    // An empty product is 1. Only the BN254 check gets here with no pairs, since the BLS12-381 one
    // refuses empty input. Otherwise both vectors must have equal length, and the callers have
    // already bounded it to fit an int.
    if (g1.v.empty()) return true;
    E f(p->GT);
    pairing_product(&f, g1.v.data(), g2.v.data(), static_cast<int>(g1.v.size()), p);
    return p->GT->is1(&f) != 0;
}

}  // namespace

const char *evm_error_text(int code) {
    switch (code) {
        case EVM_OK: return "ok";
        case EVM_ERR_LENGTH: return "invalid input length";
        case EVM_ERR_ENCODING: return "invalid field element encoding";
        case EVM_ERR_NOT_ON_CURVE: return "point is not on the curve";
        case EVM_ERR_NOT_IN_SUBGROUP: return "point is not in the subgroup";
        case EVM_ERR_KZG: return "point evaluation failed";
        case EVM_ERR_NO_SETUP: return "no trusted setup loaded";
        case EVM_ERR_ADDRESS: return "no precompile at that address";
        case EVM_ERR_BUFFER: return "output buffer too small";
        case EVM_ERR_INTERNAL: return "hash unavailable";
        default: return "unknown error";
    }
}

// Null takes the setup away again. An evaluation that has already loaded the old pointer goes on
// using it, so the old settings must stay alive until such calls end.
void evm_set_kzg_settings(const kzg_settings *s) { kzg_setup.store(s); }

int evm_sha256(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    if (!room(out, out_len, 32)) return EVM_ERR_BUFFER;
    if (!digest(out, EVP_sha256(), in, in_len)) return EVM_ERR_INTERNAL;
    *out_len = 32;
    return EVM_OK;
}

int evm_ripemd160(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    if (!room(out, out_len, 32)) return EVM_ERR_BUFFER;
    unsigned char md[EVP_MAX_MD_SIZE];
    // Hashing goes to a scratch buffer because the 20-byte digest has to sit at the right of a
    // 32-byte word, after 12 zeros. OpenSSL 3 may have no provider loaded for RIPEMD-160, in which
    // case this is the error returned.
    if (!digest(md, EVP_ripemd160(), in, in_len)) return EVM_ERR_INTERNAL;
    std::memset(out, 0, 12);
    std::memcpy(out + 12, md, 20);
    *out_len = 32;
    return EVM_OK;
}

int evm_identity(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    if (!room(out, out_len, in_len)) return EVM_ERR_BUFFER;
    // memmove allows the output to overlap the input. The length test keeps a null pointer away
    // from it on empty input.
    if (in_len) std::memmove(out, in, in_len);
    *out_len = in_len;
    return EVM_OK;
}

int evm_bn254_add(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    if (!room(out, out_len, 64)) return EVM_ERR_BUFFER;
    // Any input length is accepted. With 64 bytes or fewer the second point is all zeros, which
    // EIP-196 defines as the point at infinity.
    const auto b = padded(in, in_len, 128);
    pairing *p = bn();
    E x(p->G1), y(p->G1);
    int code = pairing_element_from_bytes(&x, b.data(), 64);
    if (code >= 0) code = pairing_element_from_bytes(&y, b.data() + 64, 64);
    if (code < 0) return from_decode(code);
    p->G1->mul(&x, &x, &y);
    pairing_element_to_bytes(out, &x, 0);
    *out_len = 64;
    return EVM_OK;
}

int evm_bn254_mul(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    if (!room(out, out_len, 64)) return EVM_ERR_BUFFER;
    // A 64-byte point, then a 32-byte scalar. Padding goes on the right, so a scalar cut short
    // keeps its high bytes: a 65-byte input ending in 02 means 2 * 256^31, not 2.
    const auto b = padded(in, in_len, 96);
    pairing *p = bn();
    E x(p->G1);
    const int code = pairing_element_from_bytes(&x, b.data(), 64);
    if (code < 0) return from_decode(code);
    Mpzs s(1);
    read_scalar(s.z[0], b.data() + 64, SCALAR);
    // G1 of BN254 has cofactor 1, so every point on the curve has order r.
    mpz_mod(s.z[0], s.z[0], p->r);
    p->G1->pow_mpz(&x, &x, s.z[0]);
    pairing_element_to_bytes(out, &x, 0);
    *out_len = 64;
    return EVM_OK;
}

int evm_bn254_pairing(unsigned char *out, size_t *out_len, const unsigned char *in,
                      size_t in_len) {
    if (!room(out, out_len, 32)) return EVM_ERR_BUFFER;
    // Empty input passes this test, gives k = 0 and yields true.
    if (in_len % 192) return EVM_ERR_LENGTH;
    const size_t k = in_len / 192;
    if (k > static_cast<size_t>(INT32_MAX)) return EVM_ERR_LENGTH;
    pairing *p = bn();
    Es g1(p->G1, k), g2(p->G2, k);
    for (size_t i = 0; i < k; i++) {
        int code = pairing_element_from_bytes(&g1.v[i], in + 192 * i, 64);
        // Each 192-byte item is a G1 point of 64 bytes followed by a G2 point of 128.
        if (code >= 0) code = pairing_element_from_bytes(&g2.v[i], in + 192 * i + 64, 128);
        if (code < 0) return from_decode(code);
    }
    // A product other than 1 is still a successful call: it returns EVM_OK with 32 zero bytes.
    // Error codes are for input that cannot be decoded or framed.
    write_bool(out, product_is_one(p, g1, g2));
    *out_len = 32;
    return EVM_OK;
}

int evm_point_evaluation(unsigned char *out, size_t *out_len, const unsigned char *in,
                         size_t in_len) {
    if (!room(out, out_len, 64)) return EVM_ERR_BUFFER;
    if (in_len != 192) return EVM_ERR_LENGTH;
    // Loaded once, so the null test and the verification use the same settings even if another
    // thread stores new ones in between.
    const kzg_settings *s = kzg_setup.load();
    if (!s) return EVM_ERR_NO_SETUP;
    const unsigned char *hash = in, *z = in + 32, *y = in + 64, *commitment = in + 96,
                        *proof = in + 144;
    unsigned char h[32];
    if (!digest(h, EVP_sha256(), commitment, 48)) return EVM_ERR_INTERNAL;
    // The versioned hash is the commitment's SHA-256 with its first byte replaced by the version.
    // Comparing it first ties the commitment to the hash in the input before the costlier proof
    // check runs.
    h[0] = 0x01;  // VERSIONED_HASH_VERSION_KZG
    if (std::memcmp(h, hash, 32) != 0) return EVM_ERR_KZG;
    int ok = 0;
    // A verifier error and a proof that is merely false end in the same code, so callers cannot
    // tell them apart.
    if (kzg_verify_kzg_proof(&ok, commitment, 48, z, 32, y, 32, proof, 48, s) != KZG_OK || !ok)
        return EVM_ERR_KZG;
    mpz_t v;
    mpz_init_set_ui(v, KZG_FIELD_ELEMENTS_PER_BLOB);
    // The output on success does not depend on the input: the number of field elements in a blob,
    // then the BLS12-381 group order, each as a 32-byte big-endian word.
    write_be(out, 32, v);
    write_be(out + 32, 32, bls()->r);
    mpz_clear(v);
    *out_len = 64;
    return EVM_OK;
}

int evm_bls12_g1add(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    return bls_add(out, out_len, in, in_len, 0);
}

int evm_bls12_g2add(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    return bls_add(out, out_len, in, in_len, 1);
}

int evm_bls12_g1msm(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    return bls_msm(out, out_len, in, in_len, 0);
}

int evm_bls12_g2msm(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    return bls_msm(out, out_len, in, in_len, 1);
}

int evm_bls12_pairing_check(unsigned char *out, size_t *out_len, const unsigned char *in,
                            size_t in_len) {
    constexpr size_t item = BLS_G1 + BLS_G2;
    if (!room(out, out_len, 32)) return EVM_ERR_BUFFER;
    // Unlike the BN254 check, empty input is an error here.
    if (in_len == 0 || in_len % item) return EVM_ERR_LENGTH;
    const size_t k = in_len / item;
    if (k > static_cast<size_t>(INT32_MAX)) return EVM_ERR_LENGTH;
    pairing *p = bls();
    Es g1(p->G1, k), g2(p->G2, k);
    for (size_t i = 0; i < k; i++) {
        int rc = bls_point(&g1.v[i], in + i * item, 0, true);
        // Both points of a pair are checked for the subgroup, and G2 starts right after the 128
        // bytes of G1.
        if (rc == EVM_OK) rc = bls_point(&g2.v[i], in + i * item + BLS_G1, 1, true);
        if (rc != EVM_OK) return rc;
    }
    write_bool(out, product_is_one(p, g1, g2));
    *out_len = 32;
    return EVM_OK;
}

namespace {

int bls_map(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len, int g2) {
    const size_t n = g2 ? BLS_G2 : BLS_G1;
    if (!room(out, out_len, n)) return EVM_ERR_BUFFER;
    if (in_len != (g2 ? 128u : 64u)) return EVM_ERR_LENGTH;
    pairing *p = bls();
    // The input is a field element, not a point: one 64-byte coordinate for G1, or two for G2's
    // extension field.
    E u(pairing_coordinate_field(p, g2));
    const int code = element_from_bytes_be_checked(&u, in, in_len, 64);
    if (code < 0) return from_decode(code);
    E P(g2 ? p->G2 : p->G1);
    // The order matters: the map yields a point on the curve that may lie outside the subgroup,
    // and clearing the cofactor then moves it in.
    if (!map_to_curve(&P, &u) || !clear_cofactor(&P, &P)) return EVM_ERR_INTERNAL;
    pairing_element_to_bytes_eip2537(out, &P);
    *out_len = n;
    return EVM_OK;
}

}  // namespace

int evm_bls12_map_fp_to_g1(unsigned char *out, size_t *out_len, const unsigned char *in,
                           size_t in_len) {
    return bls_map(out, out_len, in, in_len, 0);
}

int evm_bls12_map_fp2_to_g2(unsigned char *out, size_t *out_len, const unsigned char *in,
                            size_t in_len) {
    return bls_map(out, out_len, in, in_len, 1);
}

namespace {

using precompile_fn = int (*)(unsigned char *, size_t *, const unsigned char *, size_t);

struct entry {
    unsigned address;
    precompile_fn run;
    size_t output;  // fixed output size; SIZE_MAX for the input's own length
};

// The table is static, so the returned entry stays valid. An address added here also needs a case
// in evm_gas; otherwise it would run with a reported price of 0.
const entry *find(unsigned address) {
    static const entry table[] = {
        {EVM_ECRECOVER, evm_ecrecover, 32},
        {EVM_SHA256, evm_sha256, 32},
        {EVM_RIPEMD160, evm_ripemd160, 32},
        {EVM_IDENTITY, evm_identity, SIZE_MAX},
        {EVM_MODEXP, evm_modexp, 1024},
        {EVM_BN254_ADD, evm_bn254_add, 64},
        {EVM_BN254_MUL, evm_bn254_mul, 64},
        {EVM_BN254_PAIRING, evm_bn254_pairing, 32},
        {EVM_BLAKE2F, evm_blake2f, 64},
        {EVM_POINT_EVALUATION, evm_point_evaluation, 64},
        {EVM_BLS12_G1ADD, evm_bls12_g1add, BLS_G1},
        {EVM_BLS12_G1MSM, evm_bls12_g1msm, BLS_G1},
        {EVM_BLS12_G2ADD, evm_bls12_g2add, BLS_G2},
        {EVM_BLS12_G2MSM, evm_bls12_g2msm, BLS_G2},
        {EVM_BLS12_PAIRING_CHECK, evm_bls12_pairing_check, 32},
        {EVM_BLS12_MAP_FP_TO_G1, evm_bls12_map_fp_to_g1, BLS_G1},
        {EVM_BLS12_MAP_FP2_TO_G2, evm_bls12_map_fp2_to_g2, BLS_G2},
        {EVM_P256VERIFY, evm_p256verify, 32},
    };
    for (const auto &e : table)
        if (e.address == address) return &e;
    return nullptr;
}

}  // namespace

int evm_has_precompile(unsigned address) { return find(address) != nullptr; }

size_t evm_output_size(unsigned address, size_t in_len) {
    const entry *e = find(address);
    // 0 is also the answer for the identity precompile on empty input, so use evm_has_precompile
    // to tell an unknown address apart. The size is what to allocate, not what will be written:
    // evm_ecrecover and evm_p256verify can succeed with no bytes.
    if (!e) return 0;
    return e->output == SIZE_MAX ? in_len : e->output;
}

// Prices the call without validating it, so malformed input still gets a figure. gas may be null,
// which leaves just the address check.
int evm_gas(std::uint64_t *gas, unsigned address, const unsigned char *in, size_t in_len) {
    std::uint64_t g = 0;
    switch (address) {
        case EVM_ECRECOVER: g = 3000; break;
        // For 33 bytes, two words: 60 + 12 * 2 = 84.
        case EVM_SHA256: g = 60 + 12 * words(in_len); break;
        case EVM_RIPEMD160: g = 600 + 120 * words(in_len); break;
        case EVM_IDENTITY: g = 15 + 3 * words(in_len); break;
        case EVM_MODEXP: g = evm_modexp_gas(in, in_len); break;
        case EVM_BLAKE2F: g = evm_blake2f_gas(in, in_len); break;
        case EVM_BN254_ADD: g = 150; break;
        case EVM_BN254_MUL: g = 6000; break;
        // Two pairs, 384 bytes, cost 45000 + 34000 * 2 = 113000.
        case EVM_BN254_PAIRING: g = 45000 + 34000 * static_cast<std::uint64_t>(in_len / 192); break;
        case EVM_POINT_EVALUATION: g = 50000; break;
        case EVM_BLS12_G1ADD: g = 375; break;
        case EVM_BLS12_G1MSM: g = msm_gas(in_len, BLS_G1 + SCALAR, 12000, g1_discount); break;
        case EVM_BLS12_G2ADD: g = 600; break;
        case EVM_BLS12_G2MSM: g = msm_gas(in_len, BLS_G2 + SCALAR, 22500, g2_discount); break;
        case EVM_BLS12_PAIRING_CHECK:
            g = 37700 + 32600 * static_cast<std::uint64_t>(in_len / (BLS_G1 + BLS_G2));
            break;
        case EVM_BLS12_MAP_FP_TO_G1: g = 5500; break;
        case EVM_BLS12_MAP_FP2_TO_G2: g = 23800; break;
        case EVM_P256VERIFY: g = 6900; break;
        default:
            if (gas) *gas = 0;
            return EVM_ERR_ADDRESS;
    }
    if (gas) *gas = g;
    return EVM_OK;
}

int evm_run(unsigned char *out, size_t *out_len, std::uint64_t *gas, unsigned address,
            const unsigned char *in, size_t in_len) {
    const entry *e = find(address);
    // Runs before the precompile, so the price is set even when the call then fails. Its return
    // code can be dropped because the null test on e below covers an unknown address, for which
    // the gas is set to 0.
    evm_gas(gas, address, in, in_len);
    if (!e) return EVM_ERR_ADDRESS;
    return e->run(out, out_len, in, in_len);
}

}  // namespace vek
