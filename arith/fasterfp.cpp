// F_p on fixed-length limb arrays with a zero flag per element: a zero
// element is known by its flag alone, its limbs are then neither read nor
// kept, and every operation with a zero operand skips the limb arithmetic.
#include <cstdio>
#include <cstdlib>
#include <gmp.h>

#include "../internal/fp_modulus.h"
#include "../internal/limbs.h"
#include "../internal/prime_field_slots.h"
#include "vek/extend_printf.h"
#include "vek/field.h"
#include "vek/fp.h"
#include "vek/random.h"

namespace vek {
namespace {

// zero_flag is 0 exactly when the value is 0, 2 otherwise; limbs holds the
// value only while the flag is 2.
struct flagged_element_data {
    int zero_flag;
    mp_limb_t *limbs;
};

inline limb_field_data *fp_data(element *e) {
    return static_cast<limb_field_data *>(e->field->data);
}
inline flagged_element_data *fp_elem(element *e) {
    return static_cast<flagged_element_data *>(e->data);
}
inline mp_limb_t *fp_limbs(element *e) { return fp_elem(e)->limbs; }
inline bool fp_zero(element *e) { return fp_elem(e)->zero_flag == 0; }
inline void fp_mark(element *e, bool nonzero) { fp_elem(e)->zero_flag = nonzero ? 2 : 0; }

// Copies a nonzero a into r.
inline void fp_copy(element *r, element *a) {
    limbs::copy(fp_limbs(r), fp_limbs(a), fp_data(r)->limb_count);
    fp_mark(r, true);
}

// The record and its limbs share one allocation; the limbs stay unwritten
// until a nonzero value is stored.
void fp_init(element *e) {
    size_t limb_bytes = sizeof(mp_limb_t) * static_cast<size_t>(fp_data(e)->limb_count);
    void *block = std::malloc(sizeof(flagged_element_data) + limb_bytes);
    flagged_element_data *x = static_cast<flagged_element_data *>(block);
    x->zero_flag = 0;
    x->limbs = reinterpret_cast<mp_limb_t *>(x + 1);
    e->data = x;
}

void fp_set_si(element *x, signed long i) {
    if (i == 0) {
        fp_mark(x, false);
        return;
    }
    limb_field_data *d = fp_data(x);
    limbs::set_si(fp_limbs(x), i, d->prime_limbs, d->limb_count);
    fp_mark(x, true);
}

// Stores 0 <= t < p.
void fp_set_reduced(element *x, mpz_t t) {
    fp_mark(x, mpz_sgn(t) != 0 && limbs::from_mpz(fp_limbs(x), t, fp_data(x)->limb_count));
}

void fp_set_mpz(element *x, mpz_t z) {
    if (mpz_sgn(z) == 0) {
        fp_mark(x, false);
        return;
    }
    mpz_t t;
    mpz_init(t);
    mpz_mod(t, z, x->field->order);
    fp_set_reduced(x, t);
    mpz_clear(t);
}

void fp_set(element *x, element *a) {
    element_check_same("set", x, a);
    if (x == a) return;
    if (fp_zero(a))
        fp_mark(x, false);
    else
        fp_copy(x, a);
}

void fp_set0(element *x) { fp_mark(x, false); }

void fp_set1(element *x) {
    mp_limb_t *r = fp_limbs(x);
    limbs::zero(r, fp_data(x)->limb_count);
    r[0] = 1;
    fp_mark(x, true);
}

// t = the value of x.
void fp_get(mpz_t t, element *x) {
    if (fp_zero(x))
        mpz_set_ui(t, 0);
    else
        limbs::to_mpz(t, fp_limbs(x), fp_data(x)->limb_count);
}

size_t fp_out_str(FILE *stream, int base, element *x) {
    mpz_t t;
    mpz_init(t);
    fp_get(t, x);
    size_t written = mpz_out_str(stream, base, t);
    mpz_clear(t);
    return written;
}

// r = r - p when r, the sum or double with carry c, reached p; a result of
// exactly p is zero.
inline void fp_settle(element *r, mp_limb_t c, limb_field_data *d) {
    mp_limb_t *x = fp_limbs(r);
    int order = c ? 1 : limbs::cmp(x, d->prime_limbs, d->limb_count);
    if (order == 0) {
        fp_mark(r, false);
        return;
    }
    if (order > 0) mpn_sub_n(x, x, d->prime_limbs, d->limb_count);
    fp_mark(r, true);
}

void fp_add(element *r, element *a, element *b) {
    element_check_same("add", r, a, b);
    if (fp_zero(a)) {
        fp_set(r, b);
        return;
    }
    if (fp_zero(b)) {
        fp_set(r, a);
        return;
    }
    limb_field_data *d = fp_data(r);
    fp_settle(r, mpn_add_n(fp_limbs(r), fp_limbs(a), fp_limbs(b), d->limb_count), d);
}

void fp_sub(element *r, element *a, element *b) {
    element_check_same("sub", r, a, b);
    limb_field_data *d = fp_data(r);
    int n = d->limb_count;
    if (fp_zero(a)) {
        if (fp_zero(b)) {
            fp_mark(r, false);
        } else {
            limbs::neg_nonzero(fp_limbs(r), fp_limbs(b), d->prime_limbs, n);
            fp_mark(r, true);
        }
        return;
    }
    if (fp_zero(b)) {
        fp_set(r, a);
        return;
    }
    int order = limbs::cmp(fp_limbs(a), fp_limbs(b), n);
    if (order == 0) {
        fp_mark(r, false);
        return;
    }
    mpn_sub_n(fp_limbs(r), fp_limbs(a), fp_limbs(b), n);
    if (order < 0) mpn_add_n(fp_limbs(r), fp_limbs(r), d->prime_limbs, n);
    fp_mark(r, true);
}

// The product of two nonzero residues of a prime is nonzero.
void fp_mul(element *r, element *a, element *b) {
    element_check_same("mul", r, a, b);
    if (fp_zero(a) || fp_zero(b)) {
        fp_mark(r, false);
        return;
    }
    limb_field_data *d = fp_data(r);
    limbs::mul(fp_limbs(r), fp_limbs(a), fp_limbs(b), d->prime_limbs, d->limb_count);
    fp_mark(r, true);
}

void fp_mul_si(element *r, element *a, signed long i) {
    element_check_same("mul_si", r, a);
    if (fp_zero(a) || i == 0) {
        fp_mark(r, false);
        return;
    }
    limb_field_data *d = fp_data(r);
    mp_limb_t *x = fp_limbs(r);
    limbs::mul_abs_si(x, fp_limbs(a), i, d->prime_limbs, d->limb_count);
    bool nonzero = !limbs::is_zero(x, d->limb_count);
    if (nonzero && i < 0) limbs::neg_nonzero(x, x, d->prime_limbs, d->limb_count);
    fp_mark(r, nonzero);
}

void fp_square(element *r, element *a) {
    element_check_same("square", r, a);
    if (fp_zero(a)) {
        fp_mark(r, false);
        return;
    }
    limb_field_data *d = fp_data(r);
    limbs::square(fp_limbs(r), fp_limbs(a), d->prime_limbs, d->limb_count);
    fp_mark(r, true);
}

void fp_double(element *r, element *a) {
    element_check_same("dbl", r, a);
    if (fp_zero(a)) {
        fp_mark(r, false);
        return;
    }
    limb_field_data *d = fp_data(r);
    fp_settle(r, mpn_lshift(fp_limbs(r), fp_limbs(a), d->limb_count, 1), d);
}

void fp_halve(element *r, element *a) {
    element_check_same("halve", r, a);
    if (fp_zero(a)) {
        fp_mark(r, false);
        return;
    }
    limb_field_data *d = fp_data(r);
    limbs::halve(fp_limbs(r), fp_limbs(a), d->prime_limbs, d->limb_count);
    fp_mark(r, true);
}

// A zero base gives zero for every exponent, 0 and negative ones included.
void fp_pow_mpz(element *r, element *a, mpz_t n) {
    element_check_same("pow_mpz", r, a);
    if (fp_zero(a)) {
        fp_mark(r, false);
        return;
    }
    mpz_t t;
    mpz_init(t);
    fp_get(t, a);
    mpz_powm(t, t, n, r->field->order);
    fp_set_reduced(r, t);
    mpz_clear(t);
}

// Zero has no inverse and inverts to zero.
void fp_invert(element *r, element *a) {
    element_check_same("invert", r, a);
    if (fp_zero(a)) {
        fp_mark(r, false);
        return;
    }
    mpz_t t;
    mpz_init(t);
    fp_get(t, a);
    if (!mpz_invert(t, t, r->field->order)) mpz_set_ui(t, 0);
    fp_set_reduced(r, t);
    mpz_clear(t);
}

void fp_neg(element *r, element *a) {
    element_check_same("neg", r, a);
    if (fp_zero(a)) {
        fp_mark(r, false);
        return;
    }
    limb_field_data *d = fp_data(r);
    limbs::neg_nonzero(fp_limbs(r), fp_limbs(a), d->prime_limbs, d->limb_count);
    fp_mark(r, true);
}

// A zero operand's limbs are never read.
int fp_cmp(element *a, element *b) {
    element_check_same("cmp", a, b);
    if (fp_zero(a)) return fp_zero(b) ? 0 : -1;
    if (fp_zero(b)) return 1;
    return limbs::cmp(fp_limbs(a), fp_limbs(b), fp_data(a)->limb_count);
}

void fp_random(element *x) {
    mpz_t t;
    mpz_init(t);
    vek_mpz_random(t, x->field->order);
    fp_set_reduced(x, t);
    mpz_clear(t);
}

void fp_from_hash(element *x, int len, const void *data) {
    mpz_t t;
    mpz_init(t);
    if (len > 0) mpz_import(t, static_cast<size_t>(len), -1, 1, -1, 0, data);
    if (mpz_sgn(t) != 0) mpz_mod(t, t, x->field->order);
    fp_set_reduced(x, t);
    mpz_clear(t);
}

int fp_is1(element *x) {
    return !fp_zero(x) && limbs::is_one(fp_limbs(x), fp_data(x)->limb_count);
}

int fp_is0(element *x) { return fp_zero(x); }

int fp_sgn_odd(element *x) {
    if (fp_zero(x)) return 0;
    return (fp_limbs(x)[0] & 1) ? 1 : -1;
}

int fp_sgn_even(element *x) {
    if (fp_zero(x)) return 0;
    limb_field_data *d = fp_data(x);
    return limbs::sign_even(fp_limbs(x), d->prime_limbs, d->limb_count);
}

int fp_is_sqr(element *x) {
    if (fp_zero(x)) return 1;
    mpz_t t;
    mpz_init(t);
    fp_get(t, x);
    int square = mpz_jacobi(t, x->field->order) == 1;
    mpz_clear(t);
    return square;
}

int fp_to_bytes(unsigned char *buf, element *x) {
    int len = x->field->fixed_length_in_bytes;
    if (fp_zero(x)) {
        for (int i = 0; i < len; i++) buf[i] = 0;
    } else {
        limbs::to_bytes(buf, len, fp_limbs(x));
    }
    return len;
}

// Bytes that encode an integer >= p give its residue, so the flag and the
// limbs agree with what is0, is1 and cmp read.
int fp_from_bytes(element *x, const unsigned char *buf) {
    limb_field_data *d = fp_data(x);
    int len = x->field->fixed_length_in_bytes;
    fp_mark(x, limbs::from_bytes(fp_limbs(x), buf, len, d->prime_limbs, d->limb_count));
    return len;
}

void fp_to_mpz(mpz_t z, element *x) { fp_get(z, x); }

int fp_print_info(FILE *stream, field *f) {
    static const char banner[] = "F_p: zero flag + mpn,\n";
    size_t written = std::fwrite(banner, 1, sizeof banner - 1, stream);
    if (written != sizeof banner - 1) return -1;
    int rest = element_fprintf(stream, "modulus = %Zd\n", f->order);
    if (rest < 0) return -1;
    return static_cast<int>(written) + rest;
}

#include "../internal/limb_fp_slots.h"

}  // namespace

// prime must need two or more limbs; smaller ones belong to the single-limb
// field. Checked in every build.
void field_init_faster_fp(field *f, mpz_t prime) {
    fp_require_modulus("field_init_faster_fp", prime, false);
    VEK_LIMB_REQUIRE(!mpz_fits_ulong_p(prime));
    limb_fp_install(f, prime, FIELD_FASTER_FP, fp_print_info);
}

}  // namespace vek
