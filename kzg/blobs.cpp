// Commitments to blobs and proofs of their evaluations (EIP-4844): the
// blob's polynomial in evaluation form over the 4096th roots of unity in
// bit-reversed order, barycentric evaluation outside the domain, quotients
// in evaluation form, and the verifications as pairing products.
#include <cstring>
#include <new>
#include <vector>

#include "../internal/kzg_internal.h"

namespace vek {

using namespace kzgimpl;
using namespace kzgfr;

namespace {

// The index of z in the blob's domain, or -1.
long domain_index(const fr &z) {
    const std::vector<fr> &w = the_domain().blob_brp;
    // A plain scan suffices: the roots of unity are distinct, so at most one index matches. The
    // index returned is a position in bit-reversed order, the order the blob's evaluations are
    // stored in, so it can index them directly.
    for (size_t i = 0; i < N; i++)
        if (eq(w[i], z)) return static_cast<long>(i);
    return -1;
}

// p(z) for the polynomial of evaluations p (bit-reversed domain).
fr evaluate(const fr *p, const fr &z) {
    const std::vector<fr> &w = the_domain().blob_brp;
    long at = domain_index(z);
    // At a domain point the barycentric sum would divide by z - w_i = 0, and the value is already
    // stored, so it is returned as it is. Past this line every denominator is nonzero.
    if (at >= 0) return p[at];
    std::vector<fr> den(N);
    for (size_t i = 0; i < N; i++) sub(den[i], z, w[i]);
    batch_inv(den.data(), N);
    fr sum = zero();
    // Sums p_i w_i / (z - w_i). With a domain of two, w = (1, -1), and p(X) = X, the terms are
    // 1/(z - 1) and 1/(z + 1), together 2z/(z^2 - 1); the factor (z^2 - 1)/2 applied below gives
    // z.
    for (size_t i = 0; i < N; i++) {
        fr t;
        mul(t, p[i], w[i]);
        mul(t, t, den[i]);
        add(sum, sum, t);
    }
    // (z^4096 - 1) / 4096
    fr zn = z;
    // Twelve squarings raise z to 2^12 = 4096, so this count is tied to N: a domain of another
    // size needs another count.
    for (int i = 0; i < 12; i++) sqr(zn, zn);
    sub(zn, zn, one());
    mul(zn, zn, inv(from_u64(N)));
    mul(sum, sum, zn);
    return sum;
}

// proof = [q(s)] for q = (p - p(z)) / (X - z), and y = p(z).
void prove(element *proof, fr &y, const fr *p, const fr &z, settings_data *d) {
    const std::vector<fr> &w = the_domain().blob_brp;
    // y comes first because each quotient value below is (p_i - y) / (w_i - z).
    y = evaluate(p, z);
    long at = domain_index(z);
    std::vector<fr> inv_den(N), q(N);
    // The sign is the opposite of the one in evaluate: here w_i - z, there z - w_i. The correction
    // for a z in the domain relies on this.
    for (size_t i = 0; i < N; i++) sub(inv_den[i], w[i], z);
    batch_inv(inv_den.data(), N);  // the zero at `at` stays zero
    for (size_t i = 0; i < N; i++) {
        fr t;
        sub(t, p[i], y);
        mul(q[i], t, inv_den[i]);
    }
    // The loop above leaves q[at] at zero, as both its numerator and its inverse are zero. The
    // quotient polynomial generally has another value there, which has to be rebuilt from the
    // other entries or the proof would commit to the wrong polynomial.
    if (at >= 0) {
        // q(z) = sum over i != at of (p_i - y) w_i / (z (z - w_i)), and
        // 1/(z - w_i) = -inv_den[i].
        fr sum = zero();
        // Since q_i already holds (p_i - y) / (w_i - z), the wanted value is -(sum of q_i w_i) /
        // z. With w = (1, -1), p(X) = X and z = 1: q_1 = (-1 - 1)/(-1 - 1) = 1, the sum is -1, and
        // q[at] = 1, the constant quotient (X - 1)/(X - 1).
        for (size_t i = 0; i < N; i++) {
            if (static_cast<long>(i) == at) continue;
            fr t;
            mul(t, q[i], w[i]);
            add(sum, sum, t);
        }
        // z has an inverse here, since it equals a root of unity and so is not zero.
        fr zi = inv(z);
        mul(sum, sum, zi);
        sub(q[at], zero(), sum);
    }
    // The quotient stays in evaluation form, so it is committed against the Lagrange points
    // without an interpolation. The entries of q must be in the order of the table's points.
    lincomb_fixed(proof, &d->lagrange_table, q.data(), N, d->threads);
}

// Whether proof shows that the commitment's polynomial takes y at z:
// e(C - [y] + z proof, -[1]) e(proof, [s]) = 1.
bool verify_one(element *commitment, const fr &z, const fr &y, element *proof, settings_data *d) {
    pairing *p = the_pairing();
    // The equation says p(s) - y = q(s)(s - z). Moving z q(s) to the left turns it into a multiple
    // of proof in G1, so no scalar multiplication in G2 is needed and the G2 arguments are fixed
    // points of the setup.
    element *pts[3] = {commitment, &d->g1_gen->e, proof};
    fr k[3] = {one(), zero(), z};
    sub(k[1], zero(), y);
    elem lhs(p->G1);
    lincomb_ptrs(&lhs, pts, k, 3);
    return pairing_check2(&lhs, &d->neg_g2_gen->e, proof,
                          d->g2_monomial[1]);
}

// The random-linear-combination check of n statements (commitment bytes
// and points, z, y, proof bytes and points) with the batch's challenge:
// e(sum r^i proof_i, [s]) e(sum r^i (C_i - [y_i] + z_i proof_i), -[1]) = 1.
bool verify_batch(const unsigned char *commitment_bytes, elems &commitments, const fr *zs, const fr *ys,
                  const unsigned char *proof_bytes, elems &proofs, size_t n, settings_data *d) {
    // An empty batch holds vacuously; the return also keeps rp[0] below within bounds.
    if (n == 0) return true;
    std::vector<unsigned char> data;
    // The 32 bytes are the 16 of the tag and two 8-byte counts.
    data.reserve(32 + n * (2 * G1_BYTES + 2 * FE_BYTES));
    const char *tag = "RCKZGBATCH___V1_";
    data.insert(data.end(), tag, tag + 16);
    // Both counts go in big-endian: N = 4096 becomes six zero bytes, then 0x10, 0x00. The layout,
    // and the order commitment, z, y, proof below, determine r, so a change to either changes the
    // challenge.
    for (int i = 7; i >= 0; i--) data.push_back(static_cast<unsigned char>(std::uint64_t(N) >> (8 * i)));
    for (int i = 7; i >= 0; i--) data.push_back(static_cast<unsigned char>(std::uint64_t(n) >> (8 * i)));
    for (size_t i = 0; i < n; i++) {
        unsigned char b[FE_BYTES];
        data.insert(data.end(), commitment_bytes + i * G1_BYTES, commitment_bytes + (i + 1) * G1_BYTES);
        to_bytes(b, zs[i]);
        data.insert(data.end(), b, b + FE_BYTES);
        to_bytes(b, ys[i]);
        data.insert(data.end(), b, b + FE_BYTES);
        data.insert(data.end(), proof_bytes + i * G1_BYTES, proof_bytes + (i + 1) * G1_BYTES);
    }
    // r depends on every statement of the batch, so it is fixed only once all of them are; this is
    // what keeps errors in separate statements from being chosen to cancel in the sum.
    const fr r = hash_to_field(data.data(), data.size());
    pairing *p = the_pairing();
    std::vector<fr> rp(n);
    rp[0] = one();
    // The weights are 1, r, r^2 and so on. For n = 1 the only weight is 1 and the check becomes
    // that of verify_one.
    for (size_t i = 1; i < n; i++) mul(rp[i], rp[i - 1], r);
    elem left(p->G1), right(p->G1);
    lincomb(&left, proofs[0], rp.data(), n);
    std::vector<element *> pts;
    std::vector<fr> k;
    fr ysum = zero();
    // Builds one combination of 2n + 1 terms: C_i with r^i, proof_i with r^i z_i, and a single
    // generator term, because the y_i are gathered into ysum instead of costing one term each.
    for (size_t i = 0; i < n; i++) {
        pts.push_back(commitments[i]);
        k.push_back(rp[i]);
        pts.push_back(proofs[i]);
        fr t;
        mul(t, rp[i], zs[i]);
        k.push_back(t);
        mul(t, rp[i], ys[i]);
        add(ysum, ysum, t);
    }
    pts.push_back(&d->g1_gen->e);
    fr neg;
    sub(neg, zero(), ysum);
    k.push_back(neg);
    lincomb_ptrs(&right, pts.data(), k.data(), pts.size());
    // Two pairings whatever n is; the batch grows only in the G1 sums. A false result does not
    // tell which statement failed.
    return pairing_check2(&left, d->g2_monomial[1], &right,
                          &d->neg_g2_gen->e);
}

// The common checks of a blob argument.
int read_blob(std::vector<fr> &p, const unsigned char *blob, size_t len) {
    // Length is judged before the pointer, so a null blob of the wrong length reports the length.
    if (len != KZG_BYTES_PER_BLOB) return KZG_ERR_BLOB_LENGTH;
    if (!blob) return KZG_ERR_NULL;
    p.resize(N);
    return read_scalars(p.data(), blob, N);
}

// wrong_length: the code of a commitment's or of a proof's.
int read_g1(element *e, const unsigned char *b, size_t len, int wrong_length) {
    if (len != G1_BYTES) return wrong_length;
    if (!b) return KZG_ERR_NULL;
    return decode_g1(e, b) ? KZG_OK : KZG_ERR_POINT;
}

int read_fe(fr &x, const unsigned char *b, size_t len) {
    if (len != FE_BYTES) return KZG_ERR_FIELD_ELEMENT_LENGTH;
    if (!b) return KZG_ERR_NULL;
    return from_bytes(x, b) ? KZG_OK : KZG_ERR_SCALAR;
}

}  // namespace

// The function-try-block turns any exception into a return code; the locals are already destroyed
// when the handler runs.
int kzg_blob_to_kzg_commitment(unsigned char *commitment, const unsigned char *blob, size_t blob_len,
                               const kzg_settings *s) try {
    settings_data *d = data_of(s);
    if (!d) return KZG_ERR_SETUP;
    if (!commitment) return KZG_ERR_NULL;
    std::vector<fr> p;
    // This pattern, used throughout, relies on KZG_OK being zero: any other code leaves at once.
    if (int rc = read_blob(p, blob, blob_len)) return rc;
    elem c(the_pairing()->G1);
    // The blob's scalars are the polynomial's values on the domain, so they serve directly as
    // coefficients of the Lagrange points.
    lincomb_fixed(&c, &d->lagrange_table, p.data(), N, d->threads);
    encode_g1(commitment, &c);
    return KZG_OK;
} catch (...) {
    return escaped();
}

int kzg_compute_kzg_proof(unsigned char *proof, unsigned char *y, const unsigned char *blob,
                          size_t blob_len, const unsigned char *z, size_t z_len, const kzg_settings *s) try {
    settings_data *d = data_of(s);
    if (!d) return KZG_ERR_SETUP;
    if (!proof || !y) return KZG_ERR_NULL;
    std::vector<fr> p;
    if (int rc = read_blob(p, blob, blob_len)) return rc;
    fr zf, yf;
    if (int rc = read_fe(zf, z, z_len)) return rc;
    elem pr(the_pairing()->G1);
    prove(&pr, yf, p.data(), zf, d);
    // Both outputs are written last, so a refused input leaves the caller's buffers untouched.
    encode_g1(proof, &pr);
    to_bytes(y, yf);
    return KZG_OK;
} catch (...) {
    return escaped();
}

int kzg_compute_blob_kzg_proof(unsigned char *proof, const unsigned char *blob, size_t blob_len,
                               const unsigned char *commitment, size_t commitment_len,
                               const kzg_settings *s) try {
    settings_data *d = data_of(s);
    if (!d) return KZG_ERR_SETUP;
    if (!proof) return KZG_ERR_NULL;
    std::vector<fr> p;
    if (int rc = read_blob(p, blob, blob_len)) return rc;
    elem c(the_pairing()->G1), pr(the_pairing()->G1);
    // The point is decoded only to refuse bytes that are not a valid one; the challenge takes the
    // bytes themselves. Whether the commitment belongs to the blob is not tested, and a proof made
    // with a foreign one will not verify.
    if (int rc = read_g1(&c, commitment, commitment_len, KZG_ERR_COMMITMENT_LENGTH)) return rc;
    fr yf;
    // yf is dropped: the verifier recomputes it from the blob.
    prove(&pr, yf, p.data(), challenge(blob, commitment), d);
    encode_g1(proof, &pr);
    return KZG_OK;
} catch (...) {
    return escaped();
}

int kzg_verify_kzg_proof(int *ok, const unsigned char *commitment, size_t commitment_len,
                         const unsigned char *z, size_t z_len, const unsigned char *y, size_t y_len,
                         const unsigned char *proof, size_t proof_len, const kzg_settings *s) try {
    if (!ok) return KZG_ERR_NULL;
    *ok = 0;
    settings_data *d = data_of(s);
    if (!d) return KZG_ERR_SETUP;
    pairing *p = the_pairing();
    elem c(p->G1), pr(p->G1);
    fr zf, yf;
    if (int rc = read_g1(&c, commitment, commitment_len, KZG_ERR_COMMITMENT_LENGTH)) return rc;
    if (int rc = read_fe(zf, z, z_len)) return rc;
    if (int rc = read_fe(yf, y, y_len)) return rc;
    if (int rc = read_g1(&pr, proof, proof_len, KZG_ERR_PROOF_LENGTH)) return rc;
    *ok = verify_one(&c, zf, yf, &pr, d);
    // A proof that fails the equation also returns KZG_OK. The code tells whether the check could
    // run, *ok alone whether it passed, so callers need both.
    return KZG_OK;
} catch (...) {
    return escaped(ok);
}

int kzg_verify_blob_kzg_proof(int *ok, const unsigned char *blob, size_t blob_len,
                              const unsigned char *commitment, size_t commitment_len,
                              const unsigned char *proof, size_t proof_len, const kzg_settings *s) try {
    if (!ok) return KZG_ERR_NULL;
    *ok = 0;
    settings_data *d = data_of(s);
    if (!d) return KZG_ERR_SETUP;
    pairing *p = the_pairing();
    std::vector<fr> poly;
    if (int rc = read_blob(poly, blob, blob_len)) return rc;
    elem c(p->G1), pr(p->G1);
    if (int rc = read_g1(&c, commitment, commitment_len, KZG_ERR_COMMITMENT_LENGTH)) return rc;
    if (int rc = read_g1(&pr, proof, proof_len, KZG_ERR_PROOF_LENGTH)) return rc;
    // The same derivation as in kzg_compute_blob_kzg_proof; the two must stay in step, or honest
    // proofs would be checked at another point.
    const fr z = challenge(blob, commitment);
    *ok = verify_one(&c, z, evaluate(poly.data(), z), &pr, d);
    return KZG_OK;
} catch (...) {
    return escaped(ok);
}

static int verify_blob_batch(int *ok, const kzg_bytes *blob_list, size_t n_blobs,
                             const kzg_bytes *commitment_list, size_t n_commitments,
                             const kzg_bytes *proof_list, size_t n_proofs, const kzg_settings *s) {
    if (!ok) return KZG_ERR_NULL;
    *ok = 0;
    settings_data *d = data_of(s);
    if (!d) return KZG_ERR_SETUP;
    // One count serves all three lists from here on, so unequal ones are refused before any
    // indexing.
    if (n_blobs != n_commitments || n_blobs != n_proofs) return KZG_ERR_LENGTH;
    const size_t n = n_blobs;
    // Every list is checked before any is copied: a refused batch takes
    // nothing in proportion to its count.
    if (int rc = check_list(blob_list, n, KZG_BYTES_PER_BLOB, KZG_ERR_BLOB_LENGTH)) return rc;
    if (int rc = check_list(commitment_list, n, G1_BYTES, KZG_ERR_COMMITMENT_LENGTH)) return rc;
    if (int rc = check_list(proof_list, n, G1_BYTES, KZG_ERR_PROOF_LENGTH)) return rc;
    std::vector<unsigned char> blob_bytes, commitment_bytes, proof_bytes;
    // Packing puts the entries end to end, so that entry i starts at i times its size, both in the
    // loop below and in verify_batch's transcript.
    if (int rc = pack(blob_bytes, blob_list, n, KZG_BYTES_PER_BLOB, KZG_ERR_BLOB_LENGTH)) return rc;
    if (int rc = pack(commitment_bytes, commitment_list, n, G1_BYTES, KZG_ERR_COMMITMENT_LENGTH)) return rc;
    if (int rc = pack(proof_bytes, proof_list, n, G1_BYTES, KZG_ERR_PROOF_LENGTH)) return rc;
    const unsigned char *blobs = blob_bytes.data(), *commitments = commitment_bytes.data(),
                        *proofs = proof_bytes.data();
    pairing *p = the_pairing();
    elems cs(p->G1, n), ps(p->G1, n);
    std::vector<fr> zs(n), ys(n);
    // One slot per blob: each iteration writes only index i of rcs, zs, ys, cs and ps, so the
    // threads need no lock.
    std::vector<int> rcs(n, KZG_OK);
    // Each blob's checks, challenge and evaluation are its own.
    parallel_for(n, d->threads, [&](size_t i) {
        const unsigned char *blob = blobs + i * KZG_BYTES_PER_BLOB;
        std::vector<fr> poly(N);
        if (int rc = read_scalars(poly.data(), blob, N)) {
            rcs[i] = rc;
        } else if (!decode_g1(cs[i], commitments + i * G1_BYTES) || !decode_g1(ps[i], proofs + i * G1_BYTES)) {
            rcs[i] = KZG_ERR_POINT;
        } else {
            zs[i] = challenge(blob, commitments + i * G1_BYTES);
            ys[i] = evaluate(poly.data(), zs[i]);
        }
    });
    // Scanning in index order reports the lowest failing blob, however the threads were scheduled.
    // It must precede verify_batch, since a failed blob has no zs and ys computed.
    for (int rc : rcs)
        if (rc) return rc;
    *ok = verify_batch(commitments, cs, zs.data(), ys.data(), proofs, ps, n, d);
    return KZG_OK;
}

// The batch takes memory in proportion to its count once its lists pass:
// a count too large to hold is one that does not fit, never an exception.
int kzg_verify_blob_kzg_proof_batch(int *ok, const kzg_bytes *blob_list, size_t n_blobs,
                                    const kzg_bytes *commitment_list, size_t n_commitments,
                                    const kzg_bytes *proof_list, size_t n_proofs,
                                    const kzg_settings *s) {
    try {
        return verify_blob_batch(ok, blob_list, n_blobs, commitment_list, n_commitments, proof_list,
                                 n_proofs, s);
    } catch (const std::bad_alloc &) {
        *ok = 0;
        // Writing *ok in this handler needs no null test: verify_blob_batch returns on a null ok
        // before it allocates anything.
        return KZG_ERR_LENGTH;
    } catch (...) {
        return escaped(ok);
    }
}

}  // namespace vek
