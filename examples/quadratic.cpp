// The quadratic extension F_p(i), i^2 = -1, over p = 2^127 - 1.
#include <cstdio>

#include <vek/vek.h>

using namespace vek;

int main() {
    mpz_t p;
    mpz_init(p);
    mpz_ui_pow_ui(p, 2, 127);
    mpz_sub_ui(p, p, 1);

    field Fp, K;
    field_init_fp(&Fp, p);
    // Adjoining i gives a field only because -1 has no square root modulo p, which holds as p = 3
    // mod 4.
    field_init_fi(&K, &Fp);
    field_print_info(stdout, &K);

    element a, b, c;
    element_init(&a, &K);
    element_init(&b, &K);
    element_init(&c, &K);
    // These point into a and b, so the writes below set the elements themselves: x is the constant
    // part, y the coefficient of i.
    auto *ad = static_cast<fq_element_data *>(a.data);
    auto *bd = static_cast<fq_element_data *>(b.data);
    ad->x.field->set_si(&ad->x, 1);   // a = 1 + 2i
    ad->y.field->set_si(&ad->y, 2);
    bd->x.field->set_si(&bd->x, 3);   // b = 3 + 4i
    bd->y.field->set_si(&bd->y, 4);

    // (3 - 8) + (4 + 6)i = -5 + 10i, with -5 standing for p - 5.
    c.field->mul(&c, &a, &b);
    element_printf("(1+2i)(3+4i) = %B\n", &c);

    c.field->invert(&c, &a);
    element_printf("(1+2i)^-1 = %B\n", &c);
    c.field->mul(&c, &c, &a);
    element_printf("(1+2i)(1+2i)^-1 = %B\n", &c);

    // i^p = -i since p = 3 mod 4, so the result is 1 - 2i.
    c.field->pow_mpz(&c, &a, p);        // the Frobenius map conjugates
    element_printf("(1+2i)^p = %B\n", &c);

    element d;
    element_init(&d, &K);
    c.field->square(&c, &b);
    d.field->sqrt(&d, &c);              // d = b or -b
    // Squaring again removes the sign, so either root passes the comparison.
    d.field->square(&d, &d);
    std::printf("sqrt((3+4i)^2) squares back: %s\n", d.field->cmp(&c, &d) == 0 ? "yes" : "no");

    element_clear(&a);
    element_clear(&b);
    element_clear(&c);
    element_clear(&d);
    // Reverse order of construction: K is built over Fp.
    field_clear(&K);
    field_clear(&Fp);
    mpz_clear(p);
    return 0;
}
