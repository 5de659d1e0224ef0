// A prime field of cryptographic size: choose the implementation, compute,
// print, encode and decode.
#include <cstdio>
#include <vector>

#include <vek/vek.h>

using namespace vek;

int main() {
    // p = 2^255 - 19
    mpz_t p, n;
    mpz_init_set_str(p, "57896044618658097711785492504343953926634992332820282019728792003956564819949", 10);
    mpz_init_set_ui(n, 1000003);

    vek_tweak_use_fp("mont");  // the default; "naive", "fast" and "faster" work too
    field F;
    field_init_fp(&F, p);
    field_print_info(stdout, &F);

    element a, b, c;
    element_init(&a, &F);
    element_init(&b, &F);
    element_init(&c, &F);

    a.field->set_si(&a, 7);
    a.field->pow_mpz(&a, &a, n);         // a = 7^1000003
    b.field->set_si(&b, -1);             // b = p - 1
    c.field->mul(&c, &a, &b);            // c = -a
    element_printf("a = %B\nb = %B\na*b = %B\n", &a, &b, &c);

    c.field->invert(&c, &a);
    c.field->mul(&c, &c, &a);
    element_printf("a * a^-1 = %B\n", &c);

    c.field->square(&c, &a);
    c.field->sqrt(&b, &c);               // b = +-a
    element_printf("sqrt(a^2) is a or -a: %d\n",
                   !b.field->cmp(&b, &a) || (b.field->neg(&b, &b), !b.field->cmp(&b, &a)));

    std::vector<unsigned char> buf(F.fixed_length_in_bytes);
    int written = a.field->to_bytes(buf.data(), &a);
    int read = b.field->from_bytes(&b, buf.data());
    std::printf("%d bytes, first byte %02x, round trip %s\n", written, buf[0],
                read == written && !b.field->cmp(&a, &b) ? "ok" : "FAILED");

    element_clear(&a);
    element_clear(&b);
    element_clear(&c);
    field_clear(&F);
    mpz_clear(p);
    mpz_clear(n);
    return 0;
}
