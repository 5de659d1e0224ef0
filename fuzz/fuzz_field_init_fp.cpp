// field_init_fp with fuzzed moduli, under each choice of multi-limb
// implementation. Input: a byte choosing the implementation, a byte for the
// modulus length, the modulus (little-endian), then operands. Moduli below
// 2, and even ones for the Montgomery field, are refused by design (the
// process stops) and are skipped. Property: the ring operations agree with
// GMP modulo p for every modulus, prime or not; for a prime p so do
// inversion, the square test and square roots.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_util.h"

using namespace vek;

namespace {

const char *const choices[] = {"mont", "naive", "fast", "faster"};

// z = the next len bytes of the input (fewer at its end), little-endian.
void take(mpz_t z, const uint8_t *&data, size_t &size, size_t len) {
    if (len > size) len = size;
    fuzz::from_le(z, data, len);
    data += len;
    size -= len;
}

bool equals(element *x, mpz_t want) {
    fuzz::Z got;
    x->field->to_mpz(got, x);
    return mpz_cmp(got, want) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const char *choice = choices[data[0] % 4];
    const size_t plen = 1 + data[1] % 72;
    data += 2;
    size -= 2;
    fuzz::Z p, za, zb, s;
    take(p, data, size, plen);
    if (mpz_cmp_ui(p, 2) < 0) return 0;
    const bool wide = mpz_size(p) > 1;
    if (wide && mpz_even_p(p) && choice[0] == 'm') return 0;
    const size_t olen = (mpz_sizeinbase(p, 2) + 7) / 8 + 1;  // operands may exceed p
    take(za, data, size, olen);
    take(zb, data, size, olen);
    take(s, data, size, 2);

    vek_tweak_use_fp(choice);
    field F;
    field_init_fp(&F, p);
    FUZZ_CHECK(mpz_cmp(F.order, p) == 0);
    {
        fuzz::E a(&F), b(&F), r(&F);
        fuzz::Z want, t;
        F.set_mpz(&a, za);
        F.set_mpz(&b, zb);
        mpz_mod(za, za, p);
        mpz_mod(zb, zb, p);
        FUZZ_CHECK(equals(&a, za));
        FUZZ_CHECK(equals(&b, zb));

        F.add(&r, &a, &b);
        mpz_add(want, za, zb);
        mpz_mod(want, want, p);
        FUZZ_CHECK(equals(&r, want));
        F.sub(&r, &a, &b);
        mpz_sub(want, za, zb);
        mpz_mod(want, want, p);
        FUZZ_CHECK(equals(&r, want));
        F.mul(&r, &a, &b);
        mpz_mul(want, za, zb);
        mpz_mod(want, want, p);
        FUZZ_CHECK(equals(&r, want));
        F.square(&r, &a);
        mpz_mul(want, za, za);
        mpz_mod(want, want, p);
        FUZZ_CHECK(equals(&r, want));
        F.neg(&r, &a);
        mpz_neg(want, za);
        mpz_mod(want, want, p);
        FUZZ_CHECK(equals(&r, want));
        F.dbl(&r, &a);
        mpz_mul_2exp(want, za, 1);
        mpz_mod(want, want, p);
        FUZZ_CHECK(equals(&r, want));
        const long si = static_cast<long>(mpz_get_ui(s)) - 32768;
        F.mul_si(&r, &a, si);
        mpz_mul_si(want, za, si);
        mpz_mod(want, want, p);
        FUZZ_CHECK(equals(&r, want));
        F.pow_mpz(&r, &a, s);
        mpz_powm(want, za, s, p);
        // 0^0: the Montgomery and zero-flag fields give 0.
        if (mpz_sgn(s) != 0 || mpz_sgn(za) != 0) FUZZ_CHECK(equals(&r, want));
        if (mpz_odd_p(p)) {
            F.halve(&r, &a);
            F.dbl(&r, &r);
            FUZZ_CHECK(equals(&r, za));
        }

        const size_t len = static_cast<size_t>(F.fixed_length_in_bytes);
        FUZZ_CHECK(len == (mpz_sizeinbase(p, 2) + 7) / 8);
        std::vector<unsigned char> buf(len);
        FUZZ_CHECK(F.to_bytes(buf.data(), &a) == static_cast<int>(len));
        FUZZ_CHECK(buf == fuzz::to_le(za, len));
        FUZZ_CHECK(F.from_bytes(&r, buf.data()) == static_cast<int>(len));
        FUZZ_CHECK(F.cmp(&r, &a) == 0);

        if (mpz_probab_prime_p(p, 20) > 0) {
            if (mpz_sgn(za) != 0) {
                F.invert(&r, &a);
                F.mul(&r, &r, &a);
                FUZZ_CHECK(F.is1(&r));
            }
            const bool square = mpz_sgn(za) == 0 || mpz_cmp_ui(p, 2) == 0 || mpz_jacobi(za, p) == 1;
            FUZZ_CHECK((F.is_sqr(&a) != 0) == square);
            if (square) {
                F.sqrt(&r, &a);
                F.square(&r, &r);
                FUZZ_CHECK(F.cmp(&r, &a) == 0);
            }
        }
    }
    field_clear(&F);
    vek_tweak_use_fp("mont");
    return 0;
}
