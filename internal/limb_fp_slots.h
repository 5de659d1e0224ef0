// The slot table of the two prime fields on fixed-length limb arrays
// (arith/fastfp.cpp, arith/fasterfp.cpp). Both keep p in a limb_field_data
// and name their operations alike (fp_add, fp_mul, ...), so the table is
// written once, here. Each of the two files includes this header inside
// its unnamed namespace, after its own operations, and nowhere else: the
// file has included limbs.h and prime_field_slots.h by then. Internal to
// the library.
#pragma once

void fp_field_clear(field *f) { limbs::field_data_free(static_cast<limb_field_data *>(f->data)); }

void fp_clear(element *e) { std::free(e->data); }

// f = F_p with the including file's operations; print_info may be null
// (the generic one). p has passed the constructor's checks.
void limb_fp_install(field *f, mpz_t prime, field_kind kind,
                     int (*print_info)(FILE *stream, field *f)) {
    const prime_field_ops ops = {
        .field_clear = fp_field_clear,
        .init = fp_init,
        .clear = fp_clear,
        .set_si = fp_set_si,
        .set_mpz = fp_set_mpz,
        .set = fp_set,
        .set0 = fp_set0,
        .set1 = fp_set1,
        .out_str = fp_out_str,
        .add = fp_add,
        .sub = fp_sub,
        .mul = fp_mul,
        .square = fp_square,
        .dbl = fp_double,
        .pow_mpz = fp_pow_mpz,
        .invert = fp_invert,
        .neg = fp_neg,
        .cmp = fp_cmp,
        .random = fp_random,
        .from_hash = fp_from_hash,
        .is1 = fp_is1,
        .is0 = fp_is0,
        .sign_odd = fp_sgn_odd,
        .sign_even = fp_sgn_even,
        .is_sqr = fp_is_sqr,
        .to_bytes = fp_to_bytes,
        .from_bytes = fp_from_bytes,
        .to_mpz = fp_to_mpz,
        .mul_si = fp_mul_si,
        .halve = fp_halve,
        .print_info = print_info,
    };
    prime_field_install(f, kind, ops, prime, limbs::field_data_new(prime));
}
