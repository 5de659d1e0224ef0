// Cells of the extended blob (EIP-7594): the blob's polynomial evaluated
// over 8192 points in bit-reversed order, cut into 128 cosets of 64 points;
// every cell's proof at once by the FK20 method; recovery of the polynomial
// from any half of the cells through the vanishing polynomial of the
// missing ones; and the batch check of cells in one pairing product.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "../internal/kzg_internal.h"

namespace vek {

using namespace kzgimpl;
using namespace kzgfr;

namespace kzgimpl {

void g1_fft_many(element *a, size_t n, size_t count, bool inverse, unsigned threads) {
    unsigned bits = 0;
    while ((size_t(1) << bits) < n) bits++;
    for (size_t c = 0; c < count; c++)
        for (size_t i = 0; i < n; i++) {
            size_t j = reverse_bits(i, bits);
            if (i < j) std::swap(a[c * n + i], a[c * n + j]);
        }
    const std::vector<fr> &w = inverse ? the_domain().inv_roots : the_domain().roots;
    std::vector<element *> lo, hi, twisted;
    std::vector<const g1_scalar *> k;
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len / 2, step = N2 / len;
        // The level's twiddles, split and recoded once for every array.
        std::vector<g1_scalar> tw(half);
        for (size_t j = 1; j < half; j++) tw[j] = g1_scalar_of(w[j * step]);
        lo.clear();
        hi.clear();
        twisted.clear();
        k.clear();
        for (size_t c = 0; c < count; c++)
            for (size_t start = 0; start < n; start += len)
                for (size_t j = 0; j < half; j++) {
                    element *l = &a[c * n + start + j], *h = l + half;
                    lo.push_back(l);
                    hi.push_back(h);
                    if (j) {
                        twisted.push_back(h);
                        k.push_back(&tw[j]);
                    }
                }
        g1_mul_many(twisted.data(), twisted.data(), k.data(), twisted.size(), threads);
        g1_butterflies(lo.data(), hi.data(), lo.size(), threads);
    }
}

void g1_fft(element *a, size_t n, bool inverse, unsigned threads) { g1_fft_many(a, n, 1, inverse, threads); }

namespace {

// Cell order is the extended domain's bit-reversed order: entry i < 4096
// sits at omega^(2 rev12(i)), the blob's own domain in its order, and entry
// 4096 + i at omega omega^(2 rev12(i)). So the first half is p over the blob's
// domain and the second p(omega X) over it, each one FFT of 4096 with its
// output left in bit-reversed order, in place of one FFT of 8192.

// The cells' bytes of the two halves, each in bit-reversed order.
void put_cells(unsigned char *cells, const fr *even, const fr *odd, bool plain) {
    for (size_t i = 0; i < N; i++) {
        if (plain) {
            plain_to_bytes(cells + i * FE_BYTES, even[i]);
            plain_to_bytes(cells + (N + i) * FE_BYTES, odd[i]);
        } else {
            to_bytes(cells + i * FE_BYTES, even[i]);
            to_bytes(cells + (N + i) * FE_BYTES, odd[i]);
        }
    }
}

// The 128 cells of the polynomial of 4096 coefficients.
void cells_of(unsigned char *cells, const fr *coeff) {
    const domain &dom = the_domain();
    std::vector<fr> even(coeff, coeff + N), odd(N);
    for (size_t i = 0; i < N; i++) mul(odd[i], coeff[i], dom.roots[i]);
    fft_to_brp(even.data(), N, false);
    fft_to_brp(odd.data(), N, false);
    put_cells(cells, even.data(), odd.data(), false);
}

// The 128 proofs, cell order, of the polynomial of 4096 coefficients: the
// quotient by X^64 - h^64 is sum over t >= 1 of h^(64 (t - 1)) H_t with
// H_t = sum_j f_(j + 64 t) [s^j], a Toeplitz product per offset that the
// settings' column FFTs turn into 128 sums of 64 points.
void proofs_of(unsigned char *proofs, const fr *coeff, settings_data *d) {
    pairing *p = the_pairing();
    const size_t m = N / L, n = 2 * m;  // 64 rows, FFTs of 128
    std::vector<fr> chat(L * n);         // offset-major
    // The inverse FFT's factor 1/128 below, applied to the scalars.
    const fr inv_n = inv(from_u64(n));
    for (size_t v = 0; v < L; v++) {
        fr *c = &chat[v * n];
        for (size_t w = 0; w < m; w++) c[w] = coeff[w * L + v];
        for (size_t w = m; w < n; w++) c[w] = zero();
        fft(c, n, false);
        for (size_t w = 0; w < n; w++) mul(c[w], c[w], inv_n);
    }
    const std::vector<g1_table> &tables = fk20_tables_of(d);
    elems h(p->G1, n);
    parallel_for(n, d->threads, [&](size_t j) {
        std::vector<fr> k(L);
        for (size_t v = 0; v < L; v++) k[v] = chat[v * n + j];
        lincomb_fixed(h[j], &tables[j], k.data(), L);
    });
    g1_fft(h[0], n, true, d->threads);
    // H_t sits at 63 + t; the proofs are the FFT of (H_1, ..., H_63, O...).
    elems q(p->G1, n);
    for (size_t i = 0; i + 1 < m; i++) p->G1->set(q[i], h[m + i]);
    g1_fft(q[0], n, false, d->threads);
    for (size_t c = 0; c < CELLS; c++) encode_g1(proofs + c * G1_BYTES, q[reverse_bits(c, 7)]);
}

}  // namespace

void cells_and_proofs(unsigned char *cells, unsigned char *proofs, const fr *coeff,
                      settings_data *d) {
    if (cells) cells_of(cells, coeff);
    if (proofs) proofs_of(proofs, coeff, d);
}

void blob_cells_and_proofs(unsigned char *cells, unsigned char *proofs, std::vector<fr> &evals_plain,
                           settings_data *d) {
    const domain &dom = the_domain();
    // The inverse FFT without its 1/4096 gives 4096 c_i, which the shift's
    // table and the conversion for the proofs divide out. The blob's own
    // values are the first half; the second is computed in plain form.
    std::vector<fr> c(evals_plain);
    fft_from_brp(c.data(), N, true);
    std::vector<fr> coeff;
    if (proofs) {
        coeff.resize(N);
        for (size_t i = 0; i < N; i++) mul(coeff[i], c[i], dom.plain_4096_to_mont);
    }
    for (size_t i = 0; i < N; i++) mul(c[i], c[i], dom.coset_shift[i]);
    fft_to_brp(c.data(), N, false);
    put_cells(cells, evals_plain.data(), c.data(), true);
    if (proofs) proofs_of(proofs, coeff.data(), d);
}

}  // namespace kzgimpl

namespace {

// The blob's evaluations in plain form, checked.
int blob_evals(std::vector<fr> &evals, const unsigned char *blob, size_t len) {
    if (len != KZG_BYTES_PER_BLOB) return KZG_ERR_BLOB_LENGTH;
    if (!blob) return KZG_ERR_NULL;
    evals.resize(N);
    return read_scalars_plain(evals.data(), blob, N);
}

// The coefficients of the product of (X - x) over xs.
std::vector<fr> vanishing(const std::vector<fr> &xs) {
    std::vector<fr> p{one()};
    for (const fr &x : xs) {
        std::vector<fr> q(p.size() + 1, zero());
        for (size_t i = 0; i < p.size(); i++) {
            fr t;
            mul(t, p[i], x);
            sub(q[i], q[i], t);
            add(q[i + 1], q[i + 1], p[i]);
        }
        p.swap(q);
    }
    return p;
}

// v[i] *= f^i.
void shift(std::vector<fr> &v, const fr &f) {
    fr s = one();
    for (fr &x : v) {
        mul(x, x, s);
        mul(s, s, f);
    }
}

}  // namespace

int kzg_compute_cells(unsigned char *cells, const unsigned char *blob, size_t blob_len,
                      const kzg_settings *s) try {
    settings_data *d = data_of(s);
    if (!d) return KZG_ERR_SETUP;
    if (!cells) return KZG_ERR_NULL;
    std::vector<fr> evals;
    if (int rc = blob_evals(evals, blob, blob_len)) return rc;
    blob_cells_and_proofs(cells, nullptr, evals, d);
    return KZG_OK;
} catch (...) {
    return escaped();
}

int kzg_compute_cells_and_kzg_proofs(unsigned char *cells, unsigned char *proofs,
                                     const unsigned char *blob, size_t blob_len,
                                     const kzg_settings *s) try {
    settings_data *d = data_of(s);
    if (!d) return KZG_ERR_SETUP;
    if (!cells || !proofs) return KZG_ERR_NULL;
    std::vector<fr> evals;
    if (int rc = blob_evals(evals, blob, blob_len)) return rc;
    blob_cells_and_proofs(cells, proofs, evals, d);
    return KZG_OK;
} catch (...) {
    return escaped();
}

int kzg_recover_cells_and_kzg_proofs(unsigned char *cells_out, unsigned char *proofs_out,
                                     const std::uint64_t *cell_indices, size_t n_indices,
                                     const kzg_bytes *cell_list, size_t n_cells,
                                     const kzg_settings *s) try {
    settings_data *d = data_of(s);
    if (!d) return KZG_ERR_SETUP;
    if (!cells_out || !proofs_out) return KZG_ERR_NULL;
    if (n_indices != n_cells) return KZG_ERR_LENGTH;
    const size_t n = n_cells;
    if (n < CELLS / 2) return KZG_ERR_TOO_FEW;
    if (n > CELLS) return KZG_ERR_LENGTH;
    if (!cell_indices) return KZG_ERR_NULL;
    std::vector<unsigned char> cell_bytes;
    if (int rc = pack(cell_bytes, cell_list, n, KZG_BYTES_PER_CELL, KZG_ERR_CELL_LENGTH)) return rc;
    const unsigned char *cells = cell_bytes.data();
    std::vector<bool> have(CELLS, false);
    for (size_t i = 0; i < n; i++) {
        if (cell_indices[i] >= CELLS) return KZG_ERR_CELL_INDEX;
        if (have[cell_indices[i]]) return KZG_ERR_DUPLICATE;
        have[cell_indices[i]] = true;
    }
    for (size_t i = 1; i < n; i++)
        if (cell_indices[i] < cell_indices[i - 1]) return KZG_ERR_ORDER;
    // The extended evaluations in natural order, zero where a cell is missing.
    std::vector<fr> ext(N2, zero()), cell(L);
    for (size_t i = 0; i < n; i++) {
        if (int rc = read_scalars(cell.data(), cells + i * KZG_BYTES_PER_CELL, L)) return rc;
        for (size_t j = 0; j < L; j++) ext[reverse_bits(cell_indices[i] * L + j, 13)] = cell[j];
    }
    const domain &dom = the_domain();
    // Z vanishes on the missing cells: a polynomial in X^64 whose roots are
    // the 64th powers of the missing cosets' shifts.
    std::vector<fr> missing;
    for (size_t c = 0; c < CELLS; c++)
        if (!have[c]) missing.push_back(dom.roots[L * reverse_bits(c, 7)]);
    std::vector<fr> short_zero = vanishing(missing), zero_coeff(N2, zero());
    for (size_t i = 0; i < short_zero.size(); i++) zero_coeff[i * L] = short_zero[i];
    std::vector<fr> zero_eval = zero_coeff;
    fft(zero_eval.data(), N2, false);
    // (E Z) agrees with (P Z) over the domain, and deg P Z < 8192.
    for (size_t i = 0; i < N2; i++) mul(ext[i], ext[i], zero_eval[i]);
    fft(ext.data(), N2, true);
    // Divide by Z over the coset 7 <omega>, where Z has no zero.
    const fr seven = from_u64(7);
    shift(ext, seven);
    fft(ext.data(), N2, false);
    shift(zero_coeff, seven);
    fft(zero_coeff.data(), N2, false);
    batch_inv(zero_coeff.data(), N2);
    for (size_t i = 0; i < N2; i++) mul(ext[i], ext[i], zero_coeff[i]);
    fft(ext.data(), N2, true);
    shift(ext, inv(seven));
    cells_and_proofs(cells_out, proofs_out, ext.data(), d);
    return KZG_OK;
} catch (...) {
    return escaped();
}

static int verify_cell_batch(int *ok, const kzg_bytes *commitment_list, size_t n_commitments,
                             const std::uint64_t *cell_indices, size_t n_indices,
                             const kzg_bytes *cell_list, size_t n_cells, const kzg_bytes *proof_list,
                             size_t n_proofs, const kzg_settings *s) {
    if (!ok) return KZG_ERR_NULL;
    *ok = 0;
    settings_data *d = data_of(s);
    if (!d) return KZG_ERR_SETUP;
    if (n_commitments != n_cells || n_indices != n_cells || n_proofs != n_cells) return KZG_ERR_LENGTH;
    const size_t n = n_cells;
    if (n == 0) {
        *ok = 1;
        return KZG_OK;
    }
    if (!cell_indices) return KZG_ERR_NULL;
    // Every list is checked before any is copied: a refused batch takes
    // nothing in proportion to its count.
    if (int rc = check_list(commitment_list, n, G1_BYTES, KZG_ERR_COMMITMENT_LENGTH)) return rc;
    if (int rc = check_list(cell_list, n, KZG_BYTES_PER_CELL, KZG_ERR_CELL_LENGTH)) return rc;
    if (int rc = check_list(proof_list, n, G1_BYTES, KZG_ERR_PROOF_LENGTH)) return rc;
    std::vector<unsigned char> commitment_bytes, cell_bytes, proof_bytes;
    if (int rc = pack(commitment_bytes, commitment_list, n, G1_BYTES, KZG_ERR_COMMITMENT_LENGTH)) return rc;
    if (int rc = pack(cell_bytes, cell_list, n, KZG_BYTES_PER_CELL, KZG_ERR_CELL_LENGTH)) return rc;
    if (int rc = pack(proof_bytes, proof_list, n, G1_BYTES, KZG_ERR_PROOF_LENGTH)) return rc;
    const unsigned char *commitments = commitment_bytes.data(), *cells = cell_bytes.data(),
                        *proofs = proof_bytes.data();
    for (size_t i = 0; i < n; i++)
        if (cell_indices[i] >= CELLS) return KZG_ERR_CELL_INDEX;
    pairing *p = the_pairing();
    // Distinct commitments in order of first appearance.
    std::vector<size_t> first;
    std::vector<std::uint64_t> cidx(n);
    for (size_t i = 0; i < n; i++) {
        const unsigned char *c = commitments + i * G1_BYTES;
        size_t k = 0;
        while (k < first.size() && std::memcmp(commitments + first[k] * G1_BYTES, c, G1_BYTES) != 0) k++;
        if (k == first.size()) first.push_back(i);
        cidx[i] = k;
    }
    std::vector<unsigned char> unique(first.size() * G1_BYTES);
    elems cs(p->G1, first.size()), ps(p->G1, n);
    for (size_t k = 0; k < first.size(); k++) {
        std::memcpy(&unique[k * G1_BYTES], commitments + first[k] * G1_BYTES, G1_BYTES);
        if (!decode_g1(cs[k], &unique[k * G1_BYTES])) return KZG_ERR_POINT;
    }
    std::vector<fr> evals(n * L);
    if (int rc = read_scalars(evals.data(), cells, n * L)) return rc;
    std::vector<char> bad(n, 0);
    parallel_for(n, d->threads, [&](size_t i) { bad[i] = !decode_g1(ps[i], proofs + i * G1_BYTES); });
    for (char b : bad)
        if (b) return KZG_ERR_POINT;

    unsigned char rb[32];
    compute_verify_cell_kzg_proof_batch_challenge(rb, unique.data(), first.size(), cidx.data(),
                                                  cell_indices, cells, proofs, n);
    fr r = from_bytes_reduce(rb);  // already below r
    std::vector<fr> rp(n);
    rp[0] = one();
    for (size_t i = 1; i < n; i++) mul(rp[i], rp[i - 1], r);

    const domain &dom = the_domain();
    // The right side: sum of weights C_i - [I(s)] + sum r^k h_k^64 proof_k,
    // I = sum r^k I_k of the cells' interpolation polynomials.
    std::vector<element *> pts;
    std::vector<fr> k;
    std::vector<fr> weights(first.size(), zero());
    for (size_t i = 0; i < n; i++) add(weights[cidx[i]], weights[cidx[i]], rp[i]);
    for (size_t i = 0; i < first.size(); i++) {
        pts.push_back(cs[i]);
        k.push_back(weights[i]);
    }
    // Per cell index, the evaluations summed with their powers of r.
    std::vector<fr> agg(CELLS * L, zero());
    std::vector<bool> used(CELLS, false);
    for (size_t i = 0; i < n; i++) {
        const size_t c = cell_indices[i];
        used[c] = true;
        for (size_t j = 0; j < L; j++) {
            fr t;
            mul(t, evals[i * L + j], rp[i]);
            add(agg[c * L + j], agg[c * L + j], t);
        }
        fr t;
        mul(t, rp[i], dom.roots[(L * reverse_bits(c, 7)) % N2]);
        pts.push_back(ps[i]);
        k.push_back(t);
    }
    // Over the coset h <w> of cell c, point j is h w^rev6(j): I(h X) takes
    // the value of point j at w^rev6(j), so its coefficients are an inverse
    // FFT of the cell in natural order, then scaled by h^-i.
    std::vector<fr> interp(L, zero()), v(L);
    for (size_t c = 0; c < CELLS; c++) {
        if (!used[c]) continue;
        for (size_t t = 0; t < L; t++) v[t] = agg[c * L + reverse_bits(t, 6)];
        fft(v.data(), L, true);
        const fr hinv = dom.inv_roots[reverse_bits(c, 7)];
        fr s = one();
        for (size_t i = 0; i < L; i++) {
            fr t;
            mul(t, v[i], s);
            add(interp[i], interp[i], t);
            mul(s, s, hinv);
        }
    }
    for (size_t i = 0; i < L; i++) {
        pts.push_back(d->g1_monomial[i]);
        fr t;
        sub(t, zero(), interp[i]);
        k.push_back(t);
    }
    elem left(p->G1), right(p->G1);
    // The two sums are independent.
    parallel_for(2, std::min(d->threads, 2u), [&](size_t i) {
        if (i == 0)
            lincomb(&left, ps[0], rp.data(), n);
        else
            lincomb_ptrs(&right, pts.data(), k.data(), pts.size());
    });
    // e(sum r^k proof_k, [s^64]) e(right, -[1]) = 1
    *ok = pairing_check2(&left, d->g2_monomial[L], &right, &d->neg_g2_gen->e);
    return KZG_OK;
}

// As for the blob batch: a count too large to hold does not fit.
int kzg_verify_cell_kzg_proof_batch(int *ok, const kzg_bytes *commitment_list, size_t n_commitments,
                                    const std::uint64_t *cell_indices, size_t n_indices,
                                    const kzg_bytes *cell_list, size_t n_cells,
                                    const kzg_bytes *proof_list, size_t n_proofs,
                                    const kzg_settings *s) {
    try {
        return verify_cell_batch(ok, commitment_list, n_commitments, cell_indices, n_indices, cell_list,
                                 n_cells, proof_list, n_proofs, s);
    } catch (const std::bad_alloc &) {
        *ok = 0;
        return KZG_ERR_LENGTH;
    } catch (...) {
        return escaped(ok);
    }
}

}  // namespace vek
