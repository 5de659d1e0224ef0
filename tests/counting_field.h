// A test-only field: integers modulo m held as GMP integers, with counters
// on the slots the generic routines are built from. It installs only what
// a structure must provide, so the framework's defaults stay in place, and
// lets a test see how many multiplications a routine spent and whether it
// released every temporary it prepared.
#pragma once

#include <gmp.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "vek/field.h"
#include "vek/random.h"

namespace counting {

struct slot_counts {
    long mul = 0;
    long square = 0;
    long to_bytes = 0;
    long pow_mpz = 0;
    long field_clear = 0;
    long live = 0;  // elements prepared and not yet released
};

inline slot_counts counts;

inline mpz_ptr val(vek::element *e) { return static_cast<mpz_ptr>(e->data); }
inline mpz_ptr modulus(vek::field *f) { return static_cast<mpz_ptr>(f->data); }
inline mpz_ptr modulus(vek::element *e) { return modulus(e->field); }

inline void reduce(vek::element *e) { mpz_mod(val(e), val(e), modulus(e)); }

inline void mf_init(vek::element *e) {
    mpz_ptr z = new __mpz_struct;
    mpz_init(z);
    e->data = z;
    counts.live++;
}

inline void mf_clear(vek::element *e) {
    mpz_clear(val(e));
    delete val(e);
    counts.live--;
}

inline void mf_set_si(vek::element *x, signed long i) {
    mpz_set_si(val(x), i);
    reduce(x);
}

inline void mf_set_mpz(vek::element *x, mpz_t z) {
    mpz_set(val(x), z);
    reduce(x);
}

inline void mf_set(vek::element *x, vek::element *a) { mpz_set(val(x), val(a)); }
inline void mf_set0(vek::element *x) { mpz_set_ui(val(x), 0); }
inline void mf_set1(vek::element *x) { mpz_set_ui(val(x), 1); }

inline size_t mf_out_str(FILE *stream, int base, vek::element *x) {
    return mpz_out_str(stream, base ? base : 10, val(x));
}

inline void mf_add(vek::element *x, vek::element *a, vek::element *b) {
    mpz_add(val(x), val(a), val(b));
    reduce(x);
}

inline void mf_sub(vek::element *x, vek::element *a, vek::element *b) {
    mpz_sub(val(x), val(a), val(b));
    reduce(x);
}

inline void mf_mul(vek::element *x, vek::element *a, vek::element *b) {
    counts.mul++;
    mpz_mul(val(x), val(a), val(b));
    reduce(x);
}

inline void mf_square(vek::element *x, vek::element *a) {
    counts.square++;
    mpz_mul(val(x), val(a), val(a));
    reduce(x);
}

inline void mf_invert(vek::element *x, vek::element *a) {
    if (!mpz_invert(val(x), val(a), modulus(x))) mpz_set_ui(val(x), 0);
}

inline void mf_neg(vek::element *x, vek::element *a) {
    mpz_neg(val(x), val(a));
    reduce(x);
}

inline void mf_random(vek::element *x) { vek::vek_mpz_random(val(x), modulus(x)); }
inline int mf_is0(vek::element *x) { return mpz_sgn(val(x)) == 0; }
inline int mf_is1(vek::element *x) { return mpz_cmp_ui(val(x), 1) == 0; }

inline int mf_is_sqr(vek::element *x) {
    return mpz_sgn(val(x)) == 0 || mpz_jacobi(val(x), modulus(x)) == 1;
}

// Big-endian, so that generic_cmp orders elements like their values.
inline int mf_length(vek::element *x) {
    int len = x->field->fixed_length_in_bytes;
    if (len >= 0) return len;
    return static_cast<int>((mpz_sizeinbase(val(x), 2) + 7) / 8);
}

inline int mf_to_bytes(unsigned char *buf, vek::element *x) {
    counts.to_bytes++;
    int len = mf_length(x);
    size_t written = 0;
    std::vector<unsigned char> tmp(len + 1);
    mpz_export(tmp.data(), &written, 1, 1, 1, 0, val(x));
    memset(buf, 0, len);
    memcpy(buf + len - written, tmp.data(), written);
    return len;
}

inline int mf_from_bytes(vek::element *x, const unsigned char *buf) {
    int len = mf_length(x);
    mpz_import(val(x), len, 1, 1, 1, 0, buf);
    reduce(x);
    return len;
}

inline void mf_pow_mpz(vek::element *x, vek::element *a, mpz_t n) {
    counts.pow_mpz++;
    vek::generic_pow_mpz(x, a, n);
}

inline void mf_field_clear(vek::field *f) {
    counts.field_clear++;
    mpz_clear(modulus(f));
    delete modulus(f);
}

struct options {
    bool own_square = false;       // count squarings apart from products
    bool variable_length = false;  // minimal encodings, asked of length_in_bytes
    bool counted_pow = false;      // pow_mpz counts its calls
    bool own_set_mpz = false;      // a real set_mpz instead of the default
};

// Z/mZ for m > 1; with a prime m, a field.
inline void init(vek::field *f, unsigned long m, options opt = {}) {
    vek::field_init(f);
    mpz_ptr mod = new __mpz_struct;
    mpz_init_set_ui(mod, m);
    f->field_clear = mf_field_clear;
    f->init = mf_init;
    f->clear = mf_clear;
    f->set_si = mf_set_si;
    if (opt.own_set_mpz) f->set_mpz = mf_set_mpz;
    f->set = mf_set;
    f->set0 = mf_set0;
    f->set1 = mf_set1;
    f->out_str = mf_out_str;
    f->add = mf_add;
    f->sub = mf_sub;
    f->mul = mf_mul;
    if (opt.own_square) f->square = mf_square;
    if (opt.counted_pow) f->pow_mpz = mf_pow_mpz;
    f->invert = mf_invert;
    f->neg = mf_neg;
    f->random = mf_random;
    f->is1 = mf_is1;
    f->is0 = mf_is0;
    f->is_sqr = mf_is_sqr;
    f->to_bytes = mf_to_bytes;
    f->from_bytes = mf_from_bytes;
    f->length_in_bytes = mf_length;
    f->fixed_length_in_bytes =
        opt.variable_length ? -1 : static_cast<int>((mpz_sizeinbase(mod, 2) + 7) / 8);
    mpz_set(f->order, mod);
    f->data = mod;
}

// The same with a modulus given as a GMP integer (more than one limb).
inline void init(vek::field *f, mpz_srcptr m, options opt = {}) {
    init(f, 2ul, opt);
    mpz_set(modulus(f), m);
    mpz_set(f->order, m);
    if (!opt.variable_length) {
        f->fixed_length_in_bytes = static_cast<int>((mpz_sizeinbase(m, 2) + 7) / 8);
    }
}

// An element of f with value v (mod m), for the test's own bookkeeping.
struct elem {
    vek::element e;
    explicit elem(vek::field *f, unsigned long v = 0) {
        vek::element_init(&e, f);
        mpz_set_ui(val(&e), v);
        reduce(&e);
    }
    elem(const elem &) = delete;
    elem &operator=(const elem &) = delete;
    ~elem() { vek::element_clear(&e); }
    operator vek::element *() { return &e; }
    mpz_ptr z() { return val(&e); }
    unsigned long ui() { return mpz_get_ui(val(&e)); }
};

}  // namespace counting
