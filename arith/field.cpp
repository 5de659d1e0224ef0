// The field framework: defaults of the operation table, generic slots built
// from other slots, exponentiation, fixed-base preprocessing and the cached
// quadratic non-residue.
#include "vek/field.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "vek/extend_printf.h"
#include "../internal/pp_tables.h"

namespace vek {

namespace {

constexpr int pp_k = 5;

// Window width of generic_pow_mpz for an exponent of the given bit length.
int pow_window_width(size_t bits) {
    if (bits <= 47) return 2;
    if (bits <= 157) return 3;
    if (bits <= 474) return 4;
    if (bits <= 1324) return 5;
    if (bits <= 3529) return 6;
    if (bits <= 9065) return 7;
    return 8;
}

unsigned long record_address(const void *p) {
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
}

int encoding_length(element *e) {
    int len = e->field->fixed_length_in_bytes;
    return len < 0 ? e->field->length_in_bytes(e) : len;
}

// Random draws before a search for a non-residue gives up. In a field of odd
// order half the nonzero elements are non-residues, so a field gives up with
// probability below (2/3)^256 (F_3 being the worst).
constexpr int nqr_draws = 256;

// Guards the lazy fill of every field's cached non-residue. Recursive, since
// a field's search may read a non-residue of another field it is built on.
std::recursive_mutex &nqr_mutex() {
    static std::recursive_mutex m;
    return m;
}

[[noreturn]] void no_nqr(field *f, const char *why) {
    gmp_fprintf(stderr, "field_gen_nqr: %s (field order %Zd)\n", why, f->order);
    std::fflush(stderr);
    std::abort();
}

// Euler's criterion: in a field of odd order q, g is a non-residue exactly
// when g^((q-1)/2) = -1.
bool passes_euler(field *f, element *g) {
    element t, minus_one;
    element_init(&t, f);
    element_init(&minus_one, f);
    mpz_t half;
    mpz_init(half);
    mpz_sub_ui(half, f->order, 1);
    mpz_tdiv_q_2exp(half, half, 1);
    f->pow_mpz(&t, g, half);
    f->set1(&minus_one);
    f->neg(&minus_one, &minus_one);
    bool result = f->cmp(&t, &minus_one) == 0;
    mpz_clear(half);
    element_clear(&minus_one);
    element_clear(&t);
    return result;
}

// Modulo a composite the slots may call an element a non-residue that is
// not one (a zero divisor, or a Jacobi symbol of -1), and it fails Euler's
// criterion; or they find no candidate at all (q = r^2, every unit a Jacobi
// square) and the draws run out. Either way the search stops rather than
// loop or hand sqrt a false non-residue.
element *new_nqr(field *f) {
    if (mpz_even_p(f->order)) no_nqr(f, "a field of even order has no quadratic non-residue");
    const char *not_prime = "no quadratic non-residue found: the modulus is not prime";
    element *e = new element;
    element_init(e, f);
    for (int i = 0; i < nqr_draws; i++) {
        f->random(e);
        if (f->is_sqr(e)) continue;
        if (!passes_euler(f, e)) no_nqr(f, not_prime);
        return e;
    }
    no_nqr(f, not_prime);
}

void release_nqr(element *e) {
    if (!e) return;
    e->field->clear(e);
    delete e;
}

}  // namespace

void element_mismatch(const char *op) {
    std::fprintf(stderr, "%s: the elements belong to different fields or groups\n", op);
    std::fflush(stderr);
    std::abort();
}

bool fields_same_prime(const field *f, const field *g) {
    return field_kind_is_prime(f->kind) && field_kind_is_prime(g->kind) &&
           mpz_cmp(f->order, g->order) == 0;
}

void field_init(field *f) {
    // Slots a structure does not fill stay null, so calling one fails in a
    // defined way instead of jumping through garbage.
    *f = field{};
    f->kind = FIELD_GENERIC;
    f->nqr = nullptr;
    mpz_init(f->order);
    f->field_clear = warn_field_clear;
    f->set_mpz = generic_set_mpz;
    f->mul_mpz = generic_mul_mpz;
    f->mul_si = generic_mul_si;
    f->square = generic_square;
    f->dbl = generic_double;
    f->halve = generic_halve;
    f->pow_mpz = generic_pow_mpz;
    f->cmp = generic_cmp;
    f->to_mpz = generic_to_mpz;
    f->length_in_bytes = generic_length_in_bytes;
    f->print_info = generic_print_info;
    f->is_sqr = generic_is_sqr;
    f->sqrt = generic_sqrt;
    f->frobenius = generic_frobenius;
    f->pp_init = default_element_pp_init;
    f->pp_clear = default_element_pp_clear;
    f->pp_pow = default_element_pp_pow;
}

void field_clear(field *f) {
    release_nqr(f->nqr);
    f->nqr = nullptr;
    mpz_clear(f->order);
    f->field_clear(f);
}

int field_print_info(FILE *stream, field *f) { return f->print_info(stream, f); }

void warn_field_clear(field *f) {
    fprintf(stderr, "field %lX has no clear function\n", record_address(f));
}

int generic_print_info(FILE *stream, field *f) {
    return element_fprintf(stream, "field %lX unknown\n", record_address(f));
}

void generic_set_mpz(element *x, mpz_t) { x->field->set0(x); }

void generic_mul_mpz(element *x, element *a, mpz_t z) {
    element_check_same("mul_mpz", x, a);
    element t;
    element_init(&t, x->field);
    t.field->set_mpz(&t, z);
    x->field->mul(x, a, &t);
    element_clear(&t);
}

void generic_mul_si(element *x, element *a, signed long i) {
    element_check_same("mul_si", x, a);
    element t;
    element_init(&t, x->field);
    t.field->set_si(&t, i);
    x->field->mul(x, a, &t);
    element_clear(&t);
}

void generic_square(element *x, element *a) {
    element_check_same("square", x, a);
    x->field->mul(x, a, a);
}

void generic_double(element *x, element *a) {
    element_check_same("dbl", x, a);
    x->field->add(x, a, a);
}

void generic_halve(element *x, element *a) {
    element_check_same("halve", x, a);
    element t;
    element_init(&t, x->field);
    t.field->set_si(&t, 2);
    t.field->invert(&t, &t);
    x->field->mul(x, a, &t);
    element_clear(&t);
}

int generic_cmp(element *a, element *b) {
    element_check_same("cmp", a, b);
    if (a == b) return 0;
    int la = encoding_length(a);
    int lb = encoding_length(b);
    if (la != lb) return 1;
    std::vector<unsigned char> ba(la), bb(lb);
    a->field->to_bytes(ba.data(), a);
    b->field->to_bytes(bb.data(), b);
    for (int i = 0; i < la; i++) {
        if (ba[i] != bb[i]) return ba[i] > bb[i] ? 1 : -1;
    }
    return 0;
}

void generic_to_mpz(mpz_t z, element *) { mpz_set_ui(z, 0); }

int generic_length_in_bytes(element *x) { return x->field->fixed_length_in_bytes; }

void generic_pow_mpz(element *x, element *a, mpz_t n) {
    element_check_same("pow_mpz", x, a);
    if (mpz_sgn(n) == 0) {
        x->field->set1(x);
        return;
    }
    size_t bits = mpz_sizeinbase(n, 2);
    int k = pow_window_width(bits);
    int entries = 1 << k;

    std::vector<element> table(entries);
    element_init(&table[0], a->field);
    table[0].field->set1(&table[0]);
    for (int i = 1; i < entries; i++) {
        element_init(&table[i], a->field);
        table[i].field->mul(&table[i], &table[i - 1], a);
    }

    element r;
    element_init(&r, x->field);
    r.field->set1(&r);
    // A window opens at a 1 bit and takes the next k - 1 bits whatever their
    // values, so w may be even; table[0] is never used.
    bool open = false;
    int w = 0, c = 0;
    for (size_t i = bits; i-- > 0;) {
        r.field->square(&r, &r);
        int bit = mpz_tstbit(n, i);
        if (!open && !bit) continue;
        if (open) {
            w = 2 * w + bit;
            c++;
        } else {
            open = true;
            w = 1;
            c = 1;
        }
        if (c == k || i == 0) {
            r.field->mul(&r, &r, &table[w]);
            open = false;
        }
    }
    x->field->set(x, &r);
    element_clear(&r);
    for (element &e : table) element_clear(&e);
}

void naive_generic_pow_mpz(element *x, element *a, mpz_t n) {
    element_check_same("pow_mpz", x, a);
    if (mpz_sgn(n) == 0) {
        x->field->set1(x);
        return;
    }
    element r;
    element_init(&r, x->field);
    r.field->set1(&r);
    for (size_t i = mpz_sizeinbase(n, 2); i-- > 0;) {
        r.field->square(&r, &r);
        if (mpz_tstbit(n, i)) r.field->mul(&r, &r, a);
    }
    x->field->set(x, &r);
    element_clear(&r);
}

void element_pow2_mpz(element *x, element *a, mpz_t n, element *b, mpz_t m) {
    element_check_same("element_pow2_mpz", x, a, b);
    element *const p[2] = {a, b};
    const mpz_srcptr e[2] = {n, m};
    if (x->field->multi_pow && x->field->multi_pow(x, p, e, 2, 1)) return;
    if (mpz_sgn(n) == 0 && mpz_sgn(m) == 0) {
        x->field->set1(x);
        return;
    }
    element r, ab;
    element_init(&r, x->field);
    element_init(&ab, x->field);
    r.field->set1(&r);
    ab.field->mul(&ab, a, b);
    size_t bits = std::max(mpz_sizeinbase(n, 2), mpz_sizeinbase(m, 2));
    for (size_t i = bits; i-- > 0;) {
        r.field->mul(&r, &r, &r);
        int bn = mpz_tstbit(n, i), bm = mpz_tstbit(m, i);
        if (bn && bm) {
            r.field->mul(&r, &r, &ab);
        } else if (bn) {
            r.field->mul(&r, &r, a);
        } else if (bm) {
            r.field->mul(&r, &r, b);
        }
    }
    x->field->set(x, &r);
    element_clear(&r);
    element_clear(&ab);
}

void element_pow3_mpz(element *x, element *a, mpz_t n, element *b, mpz_t m,
                      element *c, mpz_t l) {
    element_check_same("element_pow3_mpz", x, a, b);
    element_check_same("element_pow3_mpz", x, c);
    element *const p[3] = {a, b, c};
    const mpz_srcptr e[3] = {n, m, l};
    if (x->field->multi_pow && x->field->multi_pow(x, p, e, 3, 1)) return;
    if (mpz_sgn(n) == 0 && mpz_sgn(m) == 0 && mpz_sgn(l) == 0) {
        x->field->set1(x);
        return;
    }
    element r;
    element_init(&r, x->field);
    r.field->set1(&r);
    // t[j] = a^(bit 0 of j) * b^(bit 1 of j) * c^(bit 2 of j).
    element t[8];
    for (element &e : t) element_init(&e, x->field);
    t[0].field->set1(&t[0]);
    t[1].field->set(&t[1], a);
    t[2].field->set(&t[2], b);
    t[4].field->set(&t[4], c);
    t[3].field->mul(&t[3], a, b);
    t[5].field->mul(&t[5], a, c);
    t[6].field->mul(&t[6], b, c);
    t[7].field->mul(&t[7], &t[6], a);
    size_t bits = std::max({mpz_sizeinbase(n, 2), mpz_sizeinbase(m, 2),
                            mpz_sizeinbase(l, 2)});
    for (size_t i = bits; i-- > 0;) {
        r.field->mul(&r, &r, &r);
        int j = mpz_tstbit(n, i) + 2 * mpz_tstbit(m, i) + 4 * mpz_tstbit(l, i);
        r.field->mul(&r, &r, &t[j]);
    }
    x->field->set(x, &r);
    element_clear(&r);
    for (element &e : t) element_clear(&e);
}

void default_element_pp_init(element_pp *pp, element *g) {
    field *f = g->field;
    if (!field_same_or_copy(pp->field, f)) element_mismatch("pp_init");
    int bits = static_cast<int>(mpz_sizeinbase(f->order, 2));
    fprintf(stderr, "building %d bits %d k\n", bits, pp_k);

    pp_tables *pt = new pp_tables;
    pt->k = pp_k;
    pt->bits = bits;
    pt->count = bits / pp_k + 1;
    pt->table = new element *[pt->count];
    element_init(&pt->base, f);
    f->set(&pt->base, g);

    element w;
    element_init(&w, f);
    f->set(&w, g);
    for (int i = 0; i < pt->count; i++) {
        element *block = new element[1 << pp_k];
        element_init(&block[0], f);
        f->set1(&block[0]);
        for (int j = 1; j < (1 << pp_k); j++) {
            element_init(&block[j], f);
            f->mul(&block[j], &w, &block[j - 1]);
        }
        // w = w^32, the base of the next digit position.
        f->mul(&w, &w, &block[(1 << pp_k) - 1]);
        pt->table[i] = block;
    }
    element_clear(&w);
    pp->data = pt;
}

void default_element_pp_pow(element *x, mpz_t n, element_pp *pp) {
    if (!field_same_or_copy(x->field, pp->field)) element_mismatch("pp_pow");
    if (mpz_sgn(n) == 0) {
        x->field->set1(x);
        return;
    }
    pp_tables *pt = static_cast<pp_tables *>(pp->data);
    size_t digits = (mpz_sizeinbase(n, 2) + pt->k - 1) / pt->k;
    if (digits > static_cast<size_t>(pt->count)) {
        // Beyond the tables. Reducing n modulo the field's order would be
        // wrong wherever the group order differs from it (F_p has p - 1).
        x->field->pow_mpz(x, &pt->base, n);
        return;
    }
    element r;
    element_init(&r, x->field);
    r.field->set1(&r);
    for (size_t i = 0; i < digits; i++) {
        unsigned d = 0;
        for (int j = 0; j < pt->k; j++) {
            d |= static_cast<unsigned>(mpz_tstbit(n, i * pt->k + j)) << j;
        }
        if (d > 0) r.field->mul(&r, &r, &pt->table[i][d]);
    }
    x->field->set(x, &r);
    element_clear(&r);
}

void default_element_pp_clear(element_pp *pp) {
    pp_tables *pt = static_cast<pp_tables *>(pp->data);
    if (!pt) return;
    for (int i = 0; i < pt->count; i++) {
        for (int j = 0; j < (1 << pt->k); j++) element_clear(&pt->table[i][j]);
        delete[] pt->table[i];
    }
    delete[] pt->table;
    element_clear(&pt->base);
    delete pt;
    pp->data = nullptr;
}

// The cache is read through atomic_ref so that the first readers of a built
// field may race to fill it; the mutex lets exactly one of them search.
void field_set_nqr(field *f, element *a) {
    if (!field_same_or_copy(f, a->field)) element_mismatch("field_set_nqr");
    std::lock_guard<std::recursive_mutex> lock(nqr_mutex());
    std::atomic_ref<element *> cache(f->nqr);
    element *e = cache.load(std::memory_order_relaxed);
    if (!e) {
        e = new element;
        element_init(e, f);
    }
    f->set(e, a);
    cache.store(e, std::memory_order_release);
}

void field_gen_nqr(field *f) {
    std::lock_guard<std::recursive_mutex> lock(nqr_mutex());
    std::atomic_ref<element *> cache(f->nqr);
    release_nqr(cache.load(std::memory_order_relaxed));
    cache.store(nullptr, std::memory_order_relaxed);
    cache.store(new_nqr(f), std::memory_order_release);
}

element *field_get_nqr(field *f) {
    std::atomic_ref<element *> cache(f->nqr);
    element *e = cache.load(std::memory_order_acquire);
    if (e) return e;
    std::lock_guard<std::recursive_mutex> lock(nqr_mutex());
    e = cache.load(std::memory_order_relaxed);
    if (!e) {
        e = new_nqr(f);
        cache.store(e, std::memory_order_release);
    }
    return e;
}

}  // namespace vek
