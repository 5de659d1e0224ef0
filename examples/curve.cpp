// A curve over a 256-bit prime: multiply points, compress and decompress.
#include <cstdio>
#include <vector>

#include <vek/vek.h>

using namespace vek;

int main() {
    // The curve y^2 = x^3 - 3x + b over p = 2^256 - 2^224 + 2^192 + 2^96 - 1,
    // with a generator G of prime order r.
    mpz_t p, r, one, k;
    mpz_init_set_str(p, "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff", 16);
    mpz_init_set_str(r, "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551", 16);
    mpz_init_set_ui(one, 1);
    mpz_init_set_str(k, "123456789abcdef", 16);

    field F;
    field_init_fp(&F, p);
    element a, b;
    element_init(&a, &F);
    element_init(&b, &F);
    a.field->set_si(&a, -3);
    mpz_t t;
    mpz_init_set_str(t, "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b", 16);
    b.field->set_mpz(&b, t);
    curve E;
    curve_init_cc_ab(&E, &a, &b);

    // Points as elements of the group of order r (cofactor 1).
    field G;
    field_init_curve_group(&G, &E, r, one);
    element g, h, u;
    element_init(&g, &G);
    element_init(&h, &G);
    element_init(&u, &G);
    point *P = static_cast<point *>(g.data);
    mpz_set_str(t, "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296", 16);
    P->x.field->set_mpz(&P->x, t);
    mpz_set_str(t, "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5", 16);
    P->y.field->set_mpz(&P->y, t);
    P->inf_flag = 0;

    h.field->pow_mpz(&h, &g, k);         // h = k*G
    element_printf("G   = %B\nk*G = %B\n", &g, &h);

    u.field->pow_mpz(&u, &g, r);         // r*G = O
    element_printf("r*G = %B\n", &u);

    std::vector<unsigned char> buf(element_length_in_bytes_compressed(&h));
    int n = element_to_bytes_compressed(buf.data(), &h);
    element_from_bytes_compressed(&u, buf.data());
    std::printf("compressed to %d bytes, round trip %s\n", n,
                !u.field->cmp(&u, &h) ? "ok" : "FAILED");

    element_clear(&g);
    element_clear(&h);
    element_clear(&u);
    field_clear(&G);
    E.curve_clear(&E);
    element_clear(&a);
    element_clear(&b);
    field_clear(&F);
    mpz_clear(p);
    mpz_clear(r);
    mpz_clear(one);
    mpz_clear(k);
    mpz_clear(t);
    return 0;
}
