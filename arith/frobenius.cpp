// The Frobenius map a -> a^(p^k): the public entry, the default slot by
// exponentiation, the prime fields' identity, and the characteristic read
// from a field's order.
#include <cstdio>
#include <cstdlib>

#include "vek/field.h"

namespace vek {

int prime_power_degree(mpz_t p, mpz_t q) {
    if (mpz_cmp_ui(q, 2) < 0) {
        mpz_set_ui(p, 0);
        return 0;
    }
    mpz_t r;
    mpz_init(r);
    mpz_set(p, q);
    int m = 1;
    // Each pass takes the smallest e with p an exact e-th power; such an e
    // is prime, and the passes end when p is no power at all.
    while (mpz_perfect_power_p(p)) {
        size_t bits = mpz_sizeinbase(p, 2);
        bool found = false;
        for (unsigned long e = 2; e <= bits; e++) {
            if (mpz_root(r, p, e)) {
                mpz_set(p, r);
                m *= static_cast<int>(e);
                found = true;
                break;
            }
        }
        if (!found) break;
    }
    mpz_clear(r);
    return m;
}

void element_frobenius(element *x, element *a, int k) {
    element_check_same("element_frobenius", x, a);
    void (*slot)(element *, element *, int) = x->field->frobenius;
    (slot ? slot : generic_frobenius)(x, a, k);
}

void generic_frobenius(element *x, element *a, int k) {
    element_check_same("frobenius", x, a);
    field *f = a->field;
    mpz_t p, e;
    mpz_init(p);
    mpz_init(e);
    int m = prime_power_degree(p, f->order);
    if (m == 0) {
        std::fprintf(stderr, "generic_frobenius: the field's order is not set\n");
        std::abort();
    }
    // a^(p^m) = a, so k counts modulo m; a negative k gives the inverse map.
    k %= m;
    if (k < 0) k += m;
    mpz_pow_ui(e, p, static_cast<unsigned long>(k));
    f->pow_mpz(x, a, e);
    mpz_clear(e);
    mpz_clear(p);
}

void identity_frobenius(element *x, element *a, int) {
    element_check_same("frobenius", x, a);
    x->field->set(x, a);
}

}  // namespace vek
