// Products of many powers: the field's own multi_pow slot where it has one
// (the curve groups' sums of multiples), products of single powers for
// every other field.
#include "vek/multi_pow.h"

#include "../internal/thread_shares.h"

#include <algorithm>
#include <thread>
#include <vector>


namespace vek {
namespace {

// r = prod bases[i]^exps[i] through pow_mpz, mul and invert; r is not a base.
void product_of_powers(element *r, const element *bases, mpz_t *exps, int n) {
    field *f = r->field;
    f->set1(r);
    element t;
    element_init(&t, f);
    mpz_t m;
    mpz_init(m);
    for (int i = 0; i < n; i++) {
        if (mpz_sgn(exps[i]) == 0) continue;
        // The power is taken of the magnitude and the sign is put back by inverting: for an
        // exponent of -3, t becomes base^3 and then its inverse.
        mpz_abs(m, exps[i]);
        // The slots take non-const operands but only read them.
        f->pow_mpz(&t, const_cast<element *>(&bases[i]), m);
        if (mpz_sgn(exps[i]) < 0) f->invert(&t, &t);
        f->mul(r, r, &t);
    }
    mpz_clear(m);
    element_clear(&t);
}

}  // namespace

void element_multi_pow_threads(element *x, const element *bases, mpz_t *exps, int n, int threads) {
    field *f = x->field;
    // Every base is checked against x before x is written or any slot runs.
    for (int i = 0; i < n; i++) element_check_same("element_multi_pow", x, &bases[i]);
    if (n <= 0) {
        f->set1(x);
        return;
    }
    if (f->multi_pow) {
        std::vector<element *> p(static_cast<size_t>(n));
        std::vector<mpz_srcptr> e(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            p[i] = const_cast<element *>(&bases[i]);  // only read
            e[i] = exps[i];
        }
        // A zero return means the slot did not do the sum, and control falls through to the single
        // powers below.
        if (f->multi_pow(x, p.data(), e.data(), n, threads)) return;
    }
    threads = std::max(1, std::min(threads, n));
    std::vector<element> part(static_cast<size_t>(threads));
    for (element &e : part) element_init(&e, f);
    // Rounded up so the shares cover all n: n = 10 with 4 threads gives chunk 3 and shares of 3,
    // 3, 3 and 1. With n = 5 and 4 threads, chunk is 2 and the last share has lo = hi = 5; it is
    // empty and leaves its part at one.
    int chunk = (n + threads - 1) / threads;
    if (threads == 1) {
        product_of_powers(&part[0], bases, exps, n);
    } else {
        try {
            run_shares(static_cast<size_t>(threads), [&](size_t t) {
                int lo = std::min(n, static_cast<int>(t) * chunk), hi = std::min(n, lo + chunk);
                product_of_powers(&part[t], bases + lo, exps + lo, hi - lo);
            });
        } catch (...) {
            // The vector does not release what element_init set up, so the parts are cleared by
            // hand before the exception goes on. x has not been written at this point.
            for (element &e : part) element_clear(&e);
            throw;
        }
    }
    for (int t = 1; t < threads; t++) f->mul(&part[0], &part[0], &part[t]);
    // x is written only after all bases have been read, so on this path x may itself be one of the
    // bases.
    f->set(x, &part[0]);
    for (element &e : part) element_clear(&e);
}

void element_multi_pow(element *x, const element *bases, mpz_t *exps, int n) {
    element_multi_pow_threads(x, bases, exps, n, 1);
}

namespace {

struct fixed_data {
    std::vector<element> bases;  // owned copies
    // The field's own table (multi_pow_table_new), or null: the sums then
    // run through element_multi_pow. It covers exponents below 2^bits.
    void *table = nullptr;
    // Stays 0 when there is no table, and is read only when there is one.
    size_t bits = 0;
};

fixed_data *fixed_of(multi_pow_table *tbl) { return static_cast<fixed_data *>(tbl->data); }

}  // namespace

// Fills tbl without looking at its old contents, so a table still in use has to go through
// element_multi_pow_fixed_clear first. With n <= 0 the table is empty and its field is null.
void element_multi_pow_fixed_init_threads(multi_pow_table *tbl, const element *bases, int n, int threads) {
    n = std::max(n, 0);
    for (int i = 1; i < n; i++) element_check_same("element_multi_pow_fixed_init", &bases[0], &bases[i]);
    auto *d = new fixed_data;
    tbl->field = n ? bases[0].field : nullptr;
    tbl->n = n;
    tbl->data = d;
    d->bases.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        element_init(&d->bases[i], bases[i].field);
        bases[i].field->set(&d->bases[i], const_cast<element *>(&bases[i]));
    }
    if (n && tbl->field->multi_pow_table_new) {
        std::vector<element *> p(static_cast<size_t>(n));
        // The field's table is built from the owned copies, which are not moved or cleared until
        // the table has been freed, so the caller's bases may go away after init.
        for (int i = 0; i < n; i++) p[i] = &d->bases[i];
        // Scalars up to the group's order; longer ones take the plain path.
        d->bits = std::max<size_t>(mpz_sizeinbase(tbl->field->order, 2), 2);
        d->table = tbl->field->multi_pow_table_new(p.data(), n, d->bits, threads);
    }
}

void element_multi_pow_fixed_init(multi_pow_table *tbl, const element *bases, int n) {
    element_multi_pow_fixed_init_threads(tbl, bases, n, 1);
}

void element_multi_pow_fixed_clear(multi_pow_table *tbl) {
    fixed_data *d = fixed_of(tbl);
    if (!d) return;
    // The table goes first, while tbl->field still gives access to the slot that frees it and the
    // bases it was built from still exist. Nulling data afterwards makes a second clear return
    // early.
    if (d->table) tbl->field->multi_pow_table_free(d->table);
    for (element &e : d->bases) element_clear(&e);
    delete d;
    tbl->data = nullptr;
    tbl->n = 0;
    tbl->field = nullptr;
}

void element_multi_pow_fixed_threads(element *x, multi_pow_table *tbl, mpz_t *exps, int n,
                                     int threads) {
    fixed_data *d = fixed_of(tbl);
    // Exponents beyond the number of bases are ignored; a smaller n uses only the first n bases.
    n = std::min(n, tbl->n);
    if (n <= 0) {
        // Goes through x->field because an empty table has a null field.
        x->field->set1(x);
        return;
    }
    element_check_same("element_multi_pow_fixed", x, &d->bases[0]);
    if (!d->table) {
        element_multi_pow_threads(x, d->bases.data(), exps, n, threads);
        return;
    }
    // The table covers |e| < 2^bits; a longer exponent is summed apart.
    std::vector<mpz_srcptr> e(static_cast<size_t>(n));
    std::vector<int> wide;
    for (int i = 0; i < n; i++) {
        // mpz_sizeinbase ignores the sign, so this tests |e|. With an order of 13, bits is 4: 15
        // and -15 stay with the table, while 16 needs 5 bits and goes to wide.
        if (mpz_sizeinbase(exps[i], 2) > d->bits) {
            wide.push_back(i);
            e[i] = nullptr;
        } else {
            e[i] = exps[i];
        }
    }
    mpz_t zero;
    mpz_init(zero);
    // Wide positions get a zero exponent instead of being dropped, so e[i] still lines up with
    // base i and the table's product gains only a factor of one there.
    for (int i : wide) e[i] = zero;
    field *f = tbl->field;
    if (wide.empty()) {
        f->multi_pow_table_pow(x, d->table, e.data(), n, threads);
    } else {
        element t;
        element_init(&t, x->field);
        std::vector<element> wb;
        std::vector<mpz_t> we(wide.size());
        for (size_t j = 0; j < wide.size(); j++) {
            // These copies share storage with d->bases, so they must not be passed to
            // element_clear; only t and the copied exponents are released below.
            wb.push_back(d->bases[wide[j]]);  // shallow: only read
            mpz_init_set(we[j], exps[wide[j]]);
        }
        element_multi_pow(&t, wb.data(), we.data(), static_cast<int>(wide.size()));
        f->multi_pow_table_pow(x, d->table, e.data(), n, threads);
        // x holds the table's product over the short exponents and t the product over the wide
        // ones; together they cover each index once.
        x->field->mul(x, x, &t);
        for (mpz_t &v : we) mpz_clear(v);
        element_clear(&t);
    }
    mpz_clear(zero);
}

void element_multi_pow_fixed(element *x, multi_pow_table *tbl, mpz_t *exps, int n) {
    element_multi_pow_fixed_threads(x, tbl, exps, n, 1);
}

namespace {

// n exponents from n * len big-endian bytes, freed with the holder.
struct byte_exponents {
    std::vector<mpz_t> e;
    // A negative n gives an empty holder, matching the n <= 0 case of the functions that use it.
    byte_exponents(const unsigned char *b, size_t len, int n) : e(static_cast<size_t>(std::max(n, 0))) {
        for (size_t i = 0; i < e.size(); i++) {
            mpz_init(e[i]);
            // The bytes are read as unsigned, so exponents are never negative: with len 2, the
            // bytes 01 02 give 258. With len 0 each exponent keeps the zero from mpz_init.
            if (len) mpz_import(e[i], len, 1, 1, 1, 0, b + i * len);
        }
    }
    ~byte_exponents() {
        for (mpz_t &v : e) mpz_clear(v);
    }
    // A copy would clear the same mpz_t storage twice.
    byte_exponents(const byte_exponents &) = delete;
    byte_exponents &operator=(const byte_exponents &) = delete;
    mpz_t *data() { return e.data(); }
};

}  // namespace

void element_multi_pow_bytes(element *x, const element *bases, const unsigned char *scalars,
                             size_t scalar_len, int n, int threads) {
    byte_exponents e(scalars, scalar_len, n);
    element_multi_pow_threads(x, bases, e.data(), n, threads);
}

void element_multi_pow_fixed_bytes(element *x, multi_pow_table *tbl, const unsigned char *scalars,
                                   size_t scalar_len, int n, int threads) {
    // All n scalars are read here, before n is cut down to the table's size, so the buffer must
    // hold n * scalar_len bytes even when the table has fewer bases.
    byte_exponents e(scalars, scalar_len, n);
    element_multi_pow_fixed_threads(x, tbl, e.data(), n, threads);
}

}  // namespace vek
