// The KZG module's shared pieces: the scalar field's constants, the roots of
// unity and the FFT, the group helpers and the Fiat-Shamir hashes.
#include <openssl/evp.h>

#include <cstring>
#include <algorithm>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "../internal/ct_inverse.h"
#include "../internal/jacobian.h"
#include "../internal/kzg_internal.h"
#include "../internal/thread_shares.h"
#include "../internal/shared_pairings.h"
#include "vek/curve.h"
#include "vek/multi_pow.h"

namespace vek {

namespace kzgfr {

// R is 2^256, so shifting 1 left by 256, 512 and 768 bits and reducing gives R, R^2 and R^3 mod r.
// These cannot come from the field's own conversions, which need the constants first.
consts::consts() {
    // R mod r and R^2 mod r through GMP, once.
    mpz_t m, t;
    mpz_inits(m, t, nullptr);
    mpz_import(m, 4, -1, sizeof(u64), 0, 0, R_MOD);
    auto store = [&](fr &out) {
        // mpz_export writes only the words the value occupies, so the limbs are zeroed first;
        // otherwise a value with a zero top limb would keep garbage there. Word order -1 puts the
        // least significant limb in v[0].
        std::memset(out.v, 0, sizeof out.v);
        size_t count = 0;
        mpz_export(out.v, &count, -1, sizeof(u64), 0, 0, t);
    };
    mpz_set_ui(t, 1);
    mpz_mul_2exp(t, t, 256);
    mpz_mod(t, t, m);
    store(one);
    mpz_set_ui(t, 1);
    mpz_mul_2exp(t, t, 512);
    mpz_mod(t, t, m);
    store(r2);
    mpz_set_ui(t, 1);
    mpz_mul_2exp(t, t, 768);
    mpz_mod(t, t, m);
    store(r3);
    mpz_clears(m, t, nullptr);
}

const consts &k() {
    // Built by the first caller; the language makes this initialisation happen once even when
    // several threads arrive together.
    static const consts c;
    return c;
}

fr inv(const fr &a) {
    // (aR)^-1 = a^-1 R^-1; the product with R^3 gives a^-1 R.
    fr x;
    ctinv::inverse(x.v, a.v, R_MOD, 0 - R_INV, 4);
    mul(x, x, k().r3);
    return x;
}

// Inverts all non-zero entries in place with a single inversion and leaves zeros as zeros.
// prefix[i] holds the product of the non-zero entries before i, and the backward pass peels one
// factor off the total's inverse at a time. For {2, 0, 5}: prefix is {1, 2, 2} and t starts at
// 1/10; entry 2 becomes 2/10 = 1/5, t becomes 5/10 = 1/2, the zero is skipped, and entry 0 becomes
// 1/2.
void batch_inv(fr *a, size_t n) {
    std::vector<fr> prefix(n);
    fr acc = one();
    for (size_t i = 0; i < n; i++) {
        prefix[i] = acc;
        if (!is_zero(a[i])) mul(acc, acc, a[i]);
    }
    fr t = inv(acc);
    for (size_t i = n; i-- > 0;) {
        if (is_zero(a[i])) continue;
        fr ai;
        mul(ai, t, prefix[i]);
        // t takes in the old a[i] before it is overwritten; that cancels a[i] and leaves the
        // inverse of the product of the entries before i.
        mul(t, t, a[i]);
        a[i] = ai;
    }
}

}  // namespace kzgfr

namespace kzgimpl {

pairing *the_pairing() { return shared_bls12_381_pairing(); }

// Old values are not kept: every element is cleared and n fresh ones are initialised in f. The
// storage may move, so element pointers taken earlier must not be used afterwards.
void elems::resize(field *f, size_t n) {
    for (element &e : v) element_clear(&e);
    v.assign(n, element{nullptr, nullptr});
    for (element &e : v) element_init(&e, f);
}

elems::~elems() {
    for (element &e : v) element_clear(&e);
}

settings_data::~settings_data() {
    delete g1_gen;
    delete neg_g2_gen;
}

// Fills the tables that every transform reads. It may use inv, mul and k(), but nothing that calls
// the_domain(), because that object is still being constructed here.
domain::domain() : roots(N2), inv_roots(N2), blob_brp(N), coset_shift(N) {
    using namespace kzgfr;
    // omega = 7^((r - 1) / 8192); r - 1 = 2^32 t, so the exponent is 2^19 t.
    mpz_t m, e;
    mpz_inits(m, e, nullptr);
    mpz_import(m, 4, -1, sizeof(u64), 0, 0, R_MOD);
    mpz_sub_ui(e, m, 1);
    mpz_divexact_ui(e, e, N2);
    fr w = from_u64(7), acc = one();
    // Square-and-multiply over the mpz exponent's bits.
    for (size_t i = mpz_sizeinbase(e, 2); i-- > 0;) {
        // Bits are taken from the top: square for each, then multiply by 7 when the bit is set. An
        // exponent of 5 (binary 101) takes acc through 7, 7^2, 7^4 and 7^5.
        sqr(acc, acc);
        if (mpz_tstbit(e, i)) mul(acc, acc, w);
    }
    mpz_clears(m, e, nullptr);
    roots[0] = one();
    for (size_t i = 1; i < N2; i++) mul(roots[i], roots[i - 1], acc);
    inv_roots[0] = one();
    // omega^8192 = 1, so omega^-i is omega^(8192 - i) and no inversion is needed. Index 0 is set
    // apart because roots[N2] would be past the end.
    for (size_t i = 1; i < N2; i++) inv_roots[i] = roots[N2 - i];
    // Even powers of omega are the 4096th roots of unity, here in the blob's bit-reversed order.
    // For i = 1, the 12-bit reversal is 2048, which picks omega^4096 = -1.
    for (size_t i = 0; i < N; i++) blob_brp[i] = roots[2 * reverse_bits(i, 12)];
    const fr inv_n = inv(from_u64(N));
    // omega^i / 4096 in one factor: it moves coefficient i onto the odd half of the extended
    // domain and also supplies the division that fft_from_brp leaves out.
    for (size_t i = 0; i < N; i++) mul(coset_shift[i], roots[i], inv_n);
    // inv_n is stored as R/4096, so the Montgomery product with R^2 gives R^2/4096. Multiplying a
    // plain value 4096 c by that yields c R, which is c in Montgomery form with the 4096 gone.
    mul(plain_4096_to_mont, inv_n, k().r2);
}

const domain &the_domain() {
    static const domain d;
    return d;
}

// In-place transform with natural order on both sides. n must be a power of two no greater than
// N2, since the bit reversal and the stride into the root table depend on it. The inverse
// direction includes the factor 1/n, unlike fft_to_brp and fft_from_brp.
void fft(fr *a, size_t n, bool inverse) {
    using namespace kzgfr;
    unsigned bits = 0;
    while ((size_t(1) << bits) < n) bits++;
    for (size_t i = 0; i < n; i++) {
        size_t j = reverse_bits(i, bits);
        // Swapping only when i < j handles each pair once; a second swap from the other side would
        // undo the first.
        if (i < j) std::swap(a[i], a[j]);
    }
    const std::vector<fr> &w = inverse ? the_domain().inv_roots : the_domain().roots;
    for (size_t len = 2; len <= n; len <<= 1) {
        // The table holds powers of the 8192nd root, so a stride of N2 / len gives the powers of a
        // len-th root: for len = 8 the step is 1024.
        const size_t half = len / 2, step = N2 / len;
        for (size_t start = 0; start < n; start += len) {
            for (size_t j = 0; j < half; j++) {
                fr t;
                mul(t, a[start + half + j], w[j * step]);
                fr u = a[start + j];
                add(a[start + j], u, t);
                sub(a[start + half + j], u, t);
            }
        }
    }
    if (inverse) {
        fr ninv = inv(from_u64(n));
        for (size_t i = 0; i < n; i++) mul(a[i], a[i], ninv);
    }
}

// Takes natural order and leaves the result in bit-reversed order, running from the longest blocks
// down so that no permutation pass is needed. No 1/n is applied in the inverse direction. The
// roots are in Montgomery form, so each product keeps its input's form and plain values stay
// plain.
void fft_to_brp(fr *a, size_t n, bool inverse) {
    using namespace kzgfr;
    const std::vector<fr> &w = inverse ? the_domain().inv_roots : the_domain().roots;
    for (size_t len = n; len >= 2; len >>= 1) {
        const size_t half = len / 2, step = N2 / len;
        for (size_t start = 0; start < n; start += len) {
            fr *lo = a + start, *hi = lo + half;
            // The first butterfly of a block has twiddle 1, so it is done apart without a
            // multiplication.
            fr u = lo[0];
            add(lo[0], u, hi[0]);
            sub(hi[0], u, hi[0]);
            for (size_t j = 1; j < half; j++) {
                u = lo[j];
                fr t;
                sub(t, u, hi[j]);
                add(lo[j], u, hi[j]);
                mul(hi[j], t, w[j * step]);
            }
        }
    }
}

// The mirror of fft_to_brp: bit-reversed input, natural order output, blocks growing from 2 to n.
// The inverse also omits 1/n, so for a blob it yields 4096 times each coefficient, and the caller
// has to divide that out.
void fft_from_brp(fr *a, size_t n, bool inverse) {
    using namespace kzgfr;
    const std::vector<fr> &w = inverse ? the_domain().inv_roots : the_domain().roots;
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len / 2, step = N2 / len;
        for (size_t start = 0; start < n; start += len) {
            fr *lo = a + start, *hi = lo + half;
            fr u = lo[0];
            add(lo[0], u, hi[0]);
            sub(hi[0], u, hi[0]);
            for (size_t j = 1; j < half; j++) {
                fr t;
                mul(t, hi[j], w[j * step]);
                u = lo[j];
                add(lo[j], u, t);
                sub(hi[j], u, t);
            }
        }
    }
}

void lincomb(element *out, element *points, const fr *scalars, size_t n, unsigned threads) {
    std::vector<element *> p(n);
    for (size_t i = 0; i < n; i++) p[i] = &points[i];
    lincomb_ptrs(out, p.data(), scalars, n, threads);
}

void lincomb_ptrs(element *out, element *const *points, const fr *scalars, size_t n,
                  unsigned threads) {
    // The bases as one array of shallow copies: element_multi_pow only reads
    // them, and the owners keep their storage.
    std::vector<element> bases;
    std::vector<mpz_t> exps(n);
    bases.reserve(n);
    size_t m = 0;
    for (size_t i = 0; i < n; i++) {
        // Zero scalars add nothing and are dropped. bases and exps advance together, so entry m of
        // one always belongs to entry m of the other, and only the first m exponents are
        // initialised and later cleared.
        if (kzgfr::is_zero(scalars[i])) continue;
        bases.push_back(*points[i]);
        mpz_init(exps[m]);
        kzgfr::to_mpz(exps[m], scalars[i]);
        m++;
    }
    if (m == 0) {
        // With no terms left the sum is the group's identity, which set1 writes because the group
        // interface is multiplicative.
        out->field->set1(out);
    } else if (threads > 1 && m >= 1024) {
        // Below a thousand terms a share is too small to pay for its thread.
        element_multi_pow_threads(out, bases.data(), exps.data(), static_cast<int>(m),
                                  static_cast<int>(threads));
    } else {
        element_multi_pow(out, bases.data(), exps.data(), static_cast<int>(m));
    }
    for (size_t i = 0; i < m; i++) mpz_clear(exps[i]);
}

void g1_table::clear() {
    // The split table is freed through the group that made it, so group may only be reset after
    // this call.
    if (split) group->multi_pow_table_free(split);
    element_multi_pow_fixed_clear(&plain);
    split = nullptr;
    group = nullptr;
    endo = nullptr;
    n = 0;
}

// Replaces whatever the table held. It ends with either the split table or the plain one, and
// lincomb_fixed tells them apart by whether split is set. A count of zero leaves both unbuilt with
// n = 0.
void g1_table::build(element *bases, size_t count, unsigned threads, bool want_split) {
    clear();
    n = count;
    if (count == 0) return;
    field *G = bases[0].field;
    const curve_group_data *gd =
        field_is_curve_group(G) ? static_cast<const curve_group_data *>(G->data) : nullptr;
    if (want_split && gd && gd->endo && gd->endo->dim == 2 && G->multi_pow_table_new) {
        std::vector<element *> p(count);
        for (size_t i = 0; i < count; i++) p[i] = &bases[i];
        split = G->multi_pow_table_new(p.data(), static_cast<int>(count), gd->endo->bits,
                                       static_cast<int>(std::max(threads, 1u)));
        // A null result is not an error; control falls through to the plain table, which needs no
        // endomorphism.
        if (split) {
            group = G;
            endo = gd->endo;
            return;
        }
    }
    element_multi_pow_fixed_init_threads(&plain, bases, static_cast<int>(count),
                                         static_cast<int>(std::max(threads, 1u)));
}

void lincomb_fixed(element *out, const g1_table *t, const fr *scalars, size_t n,
                   unsigned threads) {
    // Scalars beyond the number of bases in the table are ignored.
    n = std::min(n, t->n);
    if (!t->split) {
        std::vector<mpz_t> exps(n);
        for (size_t i = 0; i < n; i++) {
            mpz_init(exps[i]);
            // mpz_init already sets zero. Unlike in lincomb_ptrs, a zero scalar must keep its
            // slot, because exponent i is matched with the table's base i.
            if (!kzgfr::is_zero(scalars[i])) kzgfr::to_mpz(exps[i], scalars[i]);
        }
        element_multi_pow_fixed_threads(out, const_cast<multi_pow_table *>(&t->plain), exps.data(),
                                        static_cast<int>(n), static_cast<int>(std::max(threads, 1u)));
        for (mpz_t &e : exps) mpz_clear(e);
        return;
    }
    // k = k0 + k1 lambda with |k0|, |k1| < 2^bits, and sum k1_i phi(B_i) =
    // phi(sum k1_i B_i): two passes over the one table.
    std::vector<mpz_t> parts(2 * n);
    std::vector<mpz_srcptr> e0(n), e1(n);
    for (size_t i = 0; i < n; i++) {
        mpz_init(parts[2 * i]);
        mpz_init(parts[2 * i + 1]);
        if (!kzgfr::is_zero(scalars[i])) g1_split(parts[2 * i], parts[2 * i + 1], scalars[i], t->endo);
        e0[i] = parts[2 * i];
        e1[i] = parts[2 * i + 1];
    }
    const int th = static_cast<int>(std::max(threads, 1u));
    elem hi(t->group);
    t->group->multi_pow_table_pow(out, t->split, e0.data(), static_cast<int>(n), th);
    t->group->multi_pow_table_pow(&hi, t->split, e1.data(), static_cast<int>(n), th);
    point *h = curve_group_point(&hi);
    // The endomorphism is applied once, to the finished second sum, and not to each base. The
    // group's mul then adds the two points.
    t->endo->phi(h, h, t->endo);
    t->group->mul(out, out, &hi);
    for (mpz_t &v : parts) mpz_clear(v);
}

// Runs body(i) for each i below n in contiguous chunks, inline when one share is enough. Bodies
// may run at the same time, so each should write only to state belonging to its own index.
void parallel_for(size_t n, unsigned threads, const std::function<void(size_t)> &body) {
    const size_t t = std::min<size_t>(std::max(threads, 1u), std::max<size_t>(n, 1));
    if (t <= 1) {
        for (size_t i = 0; i < n; i++) body(i);
        return;
    }
    // An exception of a body (an allocation that fails) reaches the caller
    // once every thread has joined, never std::terminate.
    const size_t chunk = (n + t - 1) / t;
    run_shares(t, [&](size_t k) {
        // Both ends are clamped because rounding the chunk up can leave late shares empty. With n
        // = 5 and t = 4 the chunk is 2 and the shares are [0,2), [2,4), [4,5) and [5,5).
        const size_t lo = std::min(n, k * chunk), hi = std::min(n, lo + chunk);
        for (size_t i = lo; i < hi; i++) body(i);
    });
}

bool decode_g1(element *e, const unsigned char *b) {
    return pairing_element_from_bytes(e, b, G1_BYTES) == static_cast<int>(G1_BYTES);
}

void encode_g1(unsigned char *b, element *e) { pairing_element_to_bytes(b, e, 1); }

// Tests e(a1, b1) e(a2, b2) = 1. To check that two pairings are equal, the caller negates one
// input, as verify_cell_batch does by passing the negated G2 generator. The inputs are copied
// because pairing_product takes each side as a contiguous array.
bool pairing_check2(element *a1, element *b1, element *a2, element *b2) {
    pairing *p = the_pairing();
    elems g1(p->G1, 2), g2(p->G2, 2);
    p->G1->set(g1[0], a1);
    p->G1->set(g1[1], a2);
    p->G2->set(g2[0], b1);
    p->G2->set(g2[1], b2);
    elem t(p->GT);
    pairing_product(&t, g1[0], g2[0], 2, p);
    return p->GT->is1(&t) != 0;
}

// A SHA-256 digest can exceed r, so it is reduced here, whereas read_scalars refuses such a value.
fr hash_to_field(const unsigned char *data, size_t len) {
    unsigned char h[32];
    unsigned int hl = 0;
    EVP_Digest(data, len, h, &hl, EVP_sha256(), nullptr);
    return kzgfr::from_bytes_reduce(h);
}

namespace {

// Appends x big-endian, padded on the left with zeros to width bytes. The i < 8 test avoids
// shifting a 64-bit value by 64 or more, which is undefined. 4096 at width 16 becomes 14 zero
// bytes, then 0x10 and 0x00.
void put_u64(std::vector<unsigned char> &v, std::uint64_t x, size_t width) {
    for (size_t i = width; i-- > 0;) v.push_back(i < 8 ? static_cast<unsigned char>(x >> (8 * i)) : 0);
}

void put(std::vector<unsigned char> &v, const unsigned char *b, size_t n) { v.insert(v.end(), b, b + n); }

}  // namespace

// Hashes the tag, N in 16 bytes, the blob and the commitment. Prover and verifier must hash
// identical bytes, so changing the order or a width changes every challenge.
fr challenge(const unsigned char *blob, const unsigned char *commitment) {
    std::vector<unsigned char> data;
    data.reserve(16 + 16 + KZG_BYTES_PER_BLOB + G1_BYTES);
    put(data, reinterpret_cast<const unsigned char *>("FSBLOBVERIFY_V1_"), 16);
    put_u64(data, N, 16);
    put(data, blob, KZG_BYTES_PER_BLOB);
    put(data, commitment, G1_BYTES);
    return hash_to_field(data.data(), data.size());
}

void compute_challenge(unsigned char out[32], const unsigned char *blob,
                       const unsigned char *commitment) {
    kzgfr::to_bytes(out, challenge(blob, commitment));
}

void compute_verify_cell_kzg_proof_batch_challenge(
    unsigned char out[32], const unsigned char *commitments, size_t n_commitments,
    const std::uint64_t *commitment_indices, const std::uint64_t *cell_indices,
    const unsigned char *cosets_evals, const unsigned char *proofs, size_t n) {
    std::vector<unsigned char> data;
    // The header's 48 bytes are the 16-byte tag and four 8-byte integers; each entry's 16 are its
    // two 8-byte indices. N takes 8 bytes here, not the 16 used in challenge.
    data.reserve(48 + n_commitments * G1_BYTES + n * (16 + KZG_BYTES_PER_CELL + G1_BYTES));
    put(data, reinterpret_cast<const unsigned char *>("RCKZGCBATCH__V1_"), 16);
    put_u64(data, N, 8);
    put_u64(data, L, 8);
    put_u64(data, n_commitments, 8);
    put_u64(data, n, 8);
    put(data, commitments, n_commitments * G1_BYTES);
    for (size_t k = 0; k < n; k++) {
        put_u64(data, commitment_indices[k], 8);
        put_u64(data, cell_indices[k], 8);
        put(data, cosets_evals + k * KZG_BYTES_PER_CELL, KZG_BYTES_PER_CELL);
        put(data, proofs + k * G1_BYTES, G1_BYTES);
    }
    kzgfr::to_bytes(out, hash_to_field(data.data(), data.size()));
}

// An empty list may be null. An item's length is tested before its pointer, so one that is wrong
// in both reports wrong_length.
int check_list(const kzg_bytes *items, size_t n, size_t len, int wrong_length) {
    if (n && !items) return KZG_ERR_NULL;
    for (size_t i = 0; i < n; i++) {
        if (items[i].len != len) return wrong_length;
        if (!items[i].data) return KZG_ERR_NULL;
    }
    return KZG_OK;
}

int pack(std::vector<unsigned char> &out, const kzg_bytes *items, size_t n, size_t len, int wrong_length) {
    // Checked first, so that a refused list takes nothing in proportion to n.
    if (int rc = check_list(items, n, len, wrong_length)) return rc;
    // Dividing instead of multiplying keeps n * len from wrapping round to a small size that the
    // copies below would overrun.
    if (len && n > out.max_size() / len) return KZG_ERR_LENGTH;
    out.resize(n * len);
    for (size_t i = 0; i < n; i++) std::memcpy(&out[i * len], items[i].data, len);
    return KZG_OK;
}

// Stops at the first value that is refused; entries before it are already written, so out is
// meaningful only on KZG_OK.
int read_scalars(fr *out, const unsigned char *b, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (!kzgfr::from_bytes(out[i], b + i * FE_BYTES)) return KZG_ERR_SCALAR;
    return KZG_OK;
}

// Loads the integers as they are, without conversion to Montgomery form. Multiplying one by a
// Montgomery-form table entry gives a plain product, which lets blob_cells_and_proofs work on them
// directly.
int read_scalars_plain(fr *out, const unsigned char *b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const unsigned char *c = b + i * FE_BYTES;
        for (int l = 0; l < 4; l++) {
            kzgfr::u64 w = 0;
            // The bytes are big-endian and the limbs little-endian: limb 0 is built from bytes 24
            // to 31, limb 3 from bytes 0 to 7.
            for (int j = 0; j < 8; j++) w = w << 8 | c[(3 - l) * 8 + j];
            out[i].v[l] = w;
        }
        if (kzgfr::geq_r(out[i].v)) return KZG_ERR_SCALAR;
    }
    return KZG_OK;
}

// The inverse of read_scalars_plain's byte order. It writes the limbs unreduced, so a must already
// be below r to be read back.
void plain_to_bytes(unsigned char *b, const fr &a) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 8; j++) b[(3 - i) * 8 + j] = static_cast<unsigned char>(a.v[i] >> (56 - 8 * j));
}

}  // namespace kzgimpl

// The strings are literals, so the caller must not free them.
const char *kzg_error_text(int code) {
    switch (code) {
    case KZG_OK: return "success";
    case KZG_ERR_LENGTH: return "lists of different counts";
    case KZG_ERR_SCALAR: return "field element not below the group order r";
    case KZG_ERR_POINT: return "invalid point encoding";
    case KZG_ERR_CELL_INDEX: return "cell index out of range";
    case KZG_ERR_DUPLICATE: return "duplicate cell index";
    case KZG_ERR_TOO_FEW: return "fewer than half the cells";
    case KZG_ERR_SETUP: return "invalid trusted setup";
    case KZG_ERR_IO: return "cannot read the trusted setup file";
    case KZG_ERR_NULL: return "null pointer";
    case KZG_ERR_ORDER: return "cell indices not in ascending order";
    case KZG_ERR_BLOB_LENGTH: return "a blob of the wrong length";
    case KZG_ERR_COMMITMENT_LENGTH: return "a commitment of the wrong length";
    case KZG_ERR_PROOF_LENGTH: return "a proof of the wrong length";
    case KZG_ERR_FIELD_ELEMENT_LENGTH: return "a field element of the wrong length";
    case KZG_ERR_CELL_LENGTH: return "a cell of the wrong length";
    case KZG_ERR_MEMORY: return "out of memory";
    default: return "unknown error";
    }
}

namespace {

// n items of len bytes stored one after the other, as the list forms take
// them; none when items is null (the list forms then report KZG_ERR_NULL).
std::vector<kzg_bytes> flat(const unsigned char *items, size_t n, size_t len) {
    // The entries only point into the caller's buffer, which has to outlive the vector.
    std::vector<kzg_bytes> v;
    if (!items) return v;
    v.reserve(n);
    for (size_t i = 0; i < n; i++) v.push_back({items + i * len, len});
    return v;
}

// An empty vector becomes a null list: check_list reports that as KZG_ERR_NULL when n is positive
// and accepts it when n is zero.
const kzg_bytes *list(const std::vector<kzg_bytes> &v) { return v.empty() ? nullptr : v.data(); }

}  // namespace

int kzg_verify_blob_kzg_proof_batch_flat(int *ok, const unsigned char *blobs, const unsigned char *commitments,
                                         const unsigned char *proofs, size_t n, const kzg_settings *s) try {
    auto b = flat(blobs, n, KZG_BYTES_PER_BLOB), c = flat(commitments, n, KZG_BYTES_PER_COMMITMENT),
         p = flat(proofs, n, KZG_BYTES_PER_PROOF);
    return kzg_verify_blob_kzg_proof_batch(ok, list(b), n, list(c), n, list(p), n, s);
} catch (const std::bad_alloc &) {
    // As the list form: memory for the batch that runs out is a count that does not fit.
    if (ok) *ok = 0;
    return KZG_ERR_LENGTH;
} catch (...) {
    return kzgimpl::escaped(ok);
}

int kzg_recover_cells_and_kzg_proofs_flat(unsigned char *cells_out, unsigned char *proofs_out,
                                          const std::uint64_t *cell_indices, const unsigned char *cells,
                                          size_t n, const kzg_settings *s) try {
    // One n serves as both counts, so the list form's test for differing counts cannot fail from
    // here.
    auto c = flat(cells, n, KZG_BYTES_PER_CELL);
    return kzg_recover_cells_and_kzg_proofs(cells_out, proofs_out, cell_indices, n, list(c), n, s);
} catch (...) {
    return kzgimpl::escaped();
}

int kzg_verify_cell_kzg_proof_batch_flat(int *ok, const unsigned char *commitments,
                                         const std::uint64_t *cell_indices, const unsigned char *cells,
                                         const unsigned char *proofs, size_t n, const kzg_settings *s) try {
    auto c = flat(commitments, n, KZG_BYTES_PER_COMMITMENT), ce = flat(cells, n, KZG_BYTES_PER_CELL),
         p = flat(proofs, n, KZG_BYTES_PER_PROOF);
    return kzg_verify_cell_kzg_proof_batch(ok, list(c), n, cell_indices, n, list(ce), n, list(p), n, s);
} catch (const std::bad_alloc &) {
    // As the list form: memory for the batch that runs out is a count that does not fit.
    if (ok) *ok = 0;
    return KZG_ERR_LENGTH;
} catch (...) {
    return kzgimpl::escaped(ok);
}

}  // namespace vek
