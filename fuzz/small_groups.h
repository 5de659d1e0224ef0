// Groups the decoder harnesses share: y^2 = x^3 + x + 6 over F_19 as the
// subgroup of order 9 (cofactor 2, so that subgroup checks run), and over
// F_19(i) as the subgroup of order 11 (cofactor 36). Built once, never
// released: a harness lives as long as its process.
#pragma once

#include <gmp.h>

#include <cstdlib>

#include "vek/vek.h"

namespace fuzzgroups {

// The group of y^2 = x^3 + x + 6 over coords, of the given order and cofactor.
inline vek::field *small_curve_group(vek::field *coords, unsigned long order, unsigned long cofac) {
    vek::element a, b;
    vek::element_init(&a, coords);
    vek::element_init(&b, coords);
    coords->set_si(&a, 1);
    coords->set_si(&b, 6);
    vek::curve *E = new vek::curve;
    vek::curve_init_cc_ab(E, &a, &b);
    vek::element_clear(&a);
    vek::element_clear(&b);
    mpz_t n, h;
    mpz_init_set_ui(n, order);
    mpz_init_set_ui(h, cofac);
    vek::field *G = new vek::field;
    vek::field_init_curve_group(G, E, n, h);
    mpz_clear(n);
    mpz_clear(h);
    return G;
}

inline vek::field *f19() {
    static vek::field *F = [] {
        mpz_t p;
        mpz_init_set_ui(p, 19);
        vek::field *f = new vek::field;
        vek::field_init_fp(f, p);
        mpz_clear(p);
        return f;
    }();
    return F;
}

inline vek::field *small_group() {
    static vek::field *G = small_curve_group(f19(), 9, 2);
    return G;
}

inline vek::field *extension_group() {
    static vek::field *G = [] {
        vek::field *fi = new vek::field;
        vek::field_init_fi(fi, f19());
        return small_curve_group(fi, 11, 36);
    }();
    return G;
}

inline vek::field *p256() {
    static vek::field *G = [] {
        vek::field *g = new vek::field;
        vek::curve_group_init_p256(g);
        return g;
    }();
    return G;
}

// Stops the run: the property of the harness failed.
[[noreturn]] inline void fail() { std::abort(); }

}  // namespace fuzzgroups
