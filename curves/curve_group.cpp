// The points of a curve as a multiplicative group behind the field table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmp.h>

#include <new>
#include <vector>

#include "../internal/inline_elements.h"
#include "../internal/pp_tables.h"
#include "../internal/jacobian.h"
#include "../internal/point_checks.h"
#include "../internal/point_kernel.h"
#include "vek/curve.h"
#include "vek/field.h"

namespace vek {
namespace {

point *point_of(element *e) { return static_cast<point *>(e->data); }

curve_group_data *group_data(field *f) {
    return static_cast<curve_group_data *>(f->data);
}

// Encoding length of one coordinate.
int coord_length(element *c) {
    field *f = c->field;
    return f->fixed_length_in_bytes >= 0 ? f->fixed_length_in_bytes
                                         : f->length_in_bytes(c);
}

// The generator's coordinates belong to the coordinate field, which a
// builder's release may free: the generator goes first.
void field_clear_curve_group(field *f) {
    curve_group_data *d = group_data(f);
    delete d->kernel;
    if (d->generator) {
        point_clear(d->generator);
        delete d->generator;
    }
    mpz_clear(d->cofac);
    if (d->release) d->release(d->owned);
    delete d;
}

// sizeof(point) keeps the coordinates after it aligned to 8.
static_assert(sizeof(point) % 8 == 0, "coordinates stay aligned");

void curve_group_init(element *e) {
    curve_group_data *d = group_data(e->field);
    if (d->coord_storage == 0) {
        point *p = new point;
        point_init(p, d->curve);
        e->data = p;
        return;
    }
    unsigned char *block =
        static_cast<unsigned char *>(::operator new(sizeof(point) + 2 * d->coord_storage));
    point *p = new (block) point;
    field *cf = d->curve->field;
    element_init_inline(&p->x, cf, block + sizeof(point));
    element_init_inline(&p->y, cf, block + sizeof(point) + d->coord_storage);
    p->curve = d->curve;
    p->inf_flag = 1;
    e->data = p;
}

void curve_group_clear(element *e) {
    point *p = point_of(e);
    if (group_data(e->field)->coord_storage == 0) {
        point_clear(p);
        delete p;
        return;
    }
    p->~point();
    ::operator delete(p);
}

void curve_group_set1(element *x) { point_of(x)->inf_flag = 1; }

// The identity O is the group's one, so is1 asks for O.
int curve_group_is1(element *x) { return point_of(x)->inf_flag != 0; }

// The slots a group of points cannot give a meaning to stop with a message
// naming the slot instead of jumping to address 0.
[[noreturn]] void no_meaning(const char *slot) {
    std::fprintf(stderr, "curve group: %s has no meaning for points (%s)\n", slot,
                 "the group has no zero, no integers and no square roots");
    std::fflush(stderr);
    std::abort();
}

int curve_group_is0(element *) { no_meaning("is0"); }
void curve_group_set_si(element *, signed long) { no_meaning("set_si"); }
void curve_group_mul_si(element *, element *, signed long) { no_meaning("mul_si"); }
void curve_group_mul_mpz(element *, element *, mpz_t) { no_meaning("mul_mpz"); }
void curve_group_halve(element *, element *) { no_meaning("halve"); }
int curve_group_sign(element *) { no_meaning("sign"); }
int curve_group_is_sqr(element *) { no_meaning("is_sqr"); }
void curve_group_sqrt(element *, element *) { no_meaning("sqrt"); }

void curve_group_set(element *x, element *a) {
    element_check_same("set", x, a);
    point *r = point_of(x);
    point *p = point_of(a);
    if (r == p) return;
    if (const point_kernel *k = group_data(x->field)->kernel) {
        k->set(r, p);
        return;
    }
    if (p->inf_flag) {
        r->inf_flag = 1;
        return;
    }
    r->inf_flag = 0;
    r->x.field->set(&r->x, &p->x);
    r->y.field->set(&r->y, &p->y);
}

size_t curve_group_out_str(FILE *stream, int base, element *x) {
    return static_cast<size_t>(point_out_str(stream, base, point_of(x)));
}

void curve_group_mul(element *x, element *a, element *b) {
    element_check_same("mul", x, a, b);
    point *r = point_of(x);
    if (const point_kernel *k = group_data(x->field)->kernel) {
        k->add(r, point_of(a), point_of(b));
        return;
    }
    r->curve->add(r, point_of(a), point_of(b));
}

// b is negated into a temporary rather than in place, so that x may be b.
void curve_group_div(element *x, element *a, element *b) {
    element_check_same("div", x, a, b);
    point *r = point_of(x);
    if (a == b) {
        r->inf_flag = 1;
        return;
    }
    if (const point_kernel *k = group_data(x->field)->kernel) {
        k->sub(r, point_of(a), point_of(b));
        return;
    }
    curve *c = r->curve;
    point nb;
    point_init(&nb, c);
    c->neg(&nb, point_of(b));
    c->add(r, point_of(a), &nb);
    point_clear(&nb);
}

void curve_group_invert(element *x, element *a) {
    element_check_same("invert", x, a);
    point *r = point_of(x);
    if (const point_kernel *k = group_data(x->field)->kernel) {
        k->neg(r, point_of(a));
        return;
    }
    r->curve->neg(r, point_of(a));
}

int curve_group_cmp(element *a, element *b) {
    element_check_same("cmp", a, b);
    if (a == b) return 0;
    point *p = point_of(a);
    if (const point_kernel *k = group_data(a->field)->kernel) return k->cmp(p, point_of(b));
    return p->curve->cmp(p, point_of(b));
}

// A point of the whole curve times the cofactor lies in the subgroup of
// the group's order (it may be O).
void curve_group_random(element *x) {
    point *p = point_of(x);
    p->curve->random(p);
    p->curve->mul(p, group_data(x->field)->cofac, p);
}

void curve_group_from_hash(element *x, int len, const void *data) {
    point *p = point_of(x);
    p->curve->from_hash(p, len, data);
    p->curve->mul(p, group_data(x->field)->cofac, p);
}

// n*P through the group's endomorphism where it has one, else the curve's
// mul slot (Jacobian coordinates for the curves of curve_init_cc_ab); a
// negative n gives |n|*(-P).
void curve_group_pow_mpz(element *x, element *a, mpz_t n) {
    element_check_same("pow_mpz", x, a);
    point *r = point_of(x);
    const jac_endo *e = group_data(x->field)->endo;
    if (e && jac_serves(r->curve)) {
        jac_mul_endo(r, n, point_of(a), e);
        return;
    }
    r->curve->mul(r, n, point_of(a));
}

// The digits of n select affine points of the default tables, which are
// summed in Jacobian coordinates and inverted once. A negative n gives
// -(|n|*g).
void curve_group_pp_pow(element *x, mpz_t n, element_pp *pp) {
    point *r = point_of(x);
    if (!jac_serves(r->curve)) {
        default_element_pp_pow(x, n, pp);
        return;
    }
    if (mpz_sgn(n) == 0) {
        r->inf_flag = 1;
        return;
    }
    pp_tables *pt = static_cast<pp_tables *>(pp->data);
    // The named curves' generators have larger tables of their own.
    const curve_group_data *gd = group_data(x->field);
    const int kind = gd->kind;
    point *base = point_of(&pt->base);
    const point *std_gen = gd->generator;
    const bool is_std = std_gen && !base->inf_flag && !std_gen->inf_flag &&
                        base->x.field->cmp(&base->x, const_cast<element *>(&std_gen->x)) == 0 &&
                        base->y.field->cmp(&base->y, const_cast<element *>(&std_gen->y)) == 0;
    if (is_std && (kind == CURVE_GROUP_P256 || kind == CURVE_GROUP_SECP256K1) &&
        jac_generator_mul(r, n, point_of(&pt->base), x->field->order, kind == CURVE_GROUP_P256 ? 0 : 1))
        return;
    size_t digits = (mpz_sizeinbase(n, 2) + pt->k - 1) / pt->k;
    if (digits > static_cast<size_t>(pt->count)) {
        curve_group_pow_mpz(x, &pt->base, n);
        return;
    }
    mpz_t m;
    mpz_init(m);
    mpz_abs(m, n);
    std::vector<point *> terms;
    for (size_t i = 0; i < digits; i++) {
        unsigned d = 0;
        for (int j = 0; j < pt->k; j++)
            d |= static_cast<unsigned>(mpz_tstbit(m, i * pt->k + j)) << j;
        if (d > 0) terms.push_back(point_of(&pt->table[i][d]));
    }
    jac_sum(r, terms.data(), static_cast<int>(terms.size()));
    if (mpz_sgn(n) < 0) r->curve->neg(r, r);
    mpz_clear(m);
}

// The sums of vek/multi_pow.h in Jacobian coordinates or on limbs, through
// the group's endomorphism where that pays. A curve the Jacobian code does
// not serve declines, and the generic product of powers runs.
int curve_group_multi_pow(element *x, element *const *bases, const mpz_srcptr *exps, int n,
                          int threads) {
    point *r = curve_group_point(x);
    if (!r) return 0;
    std::vector<point *> p(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) p[i] = point_of(bases[i]);
    const jac_endo *endo = group_data(x->field)->endo;
    if (endo && jac_endo_sum_pays(n, endo))
        jac_multi_mul_endo(r, p.data(), exps, n, threads, endo);
    else
        jac_multi_mul_threads(r, p.data(), exps, n, threads);
    return 1;
}

// A fixed table exists where the curve's arithmetic has a limb form.
void *curve_group_table_new(element *const *bases, int n, size_t bits, int threads) {
    if (!curve_group_point(bases[0])) return nullptr;
    std::vector<point *> p(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) p[i] = point_of(bases[i]);
    jac_fixed *t = new jac_fixed;
    if (!jac_fixed_build(t, p.data(), n, bits, threads)) {
        delete t;
        return nullptr;
    }
    return t;
}

void curve_group_table_pow(element *x, const void *table, const mpz_srcptr *exps, int n,
                           int threads) {
    jac_fixed_mul(point_of(x), static_cast<const jac_fixed *>(table), exps, n, threads);
}

void curve_group_table_free(void *table) { delete static_cast<jac_fixed *>(table); }

// O has no encoding of its own, and its stale coordinates would read back as
// a finite point: it is refused (0) with the buffer zeroed.
int curve_group_to_bytes(unsigned char *buf, element *x) {
    point *p = point_of(x);
    if (p->inf_flag) {
        std::memset(buf, 0, static_cast<size_t>(coord_length(&p->x) + coord_length(&p->y)));
        return 0;
    }
    int n = p->x.field->to_bytes(buf, &p->x);
    return n + p->y.field->to_bytes(buf + n, &p->y);
}

// A valid finite point and the bytes read, or O and 0.
int curve_group_from_bytes(element *x, const unsigned char *buf) {
    point *p = point_of(x);
    p->inf_flag = 0;
    int n = point_checks::read_canonical(&p->x, buf);
    int m = n ? point_checks::read_canonical(&p->y, buf + n) : 0;
    if (!m || point_checks::check(x) != 0) {
        p->inf_flag = 1;
        return 0;
    }
    return n + m;
}

int curve_group_length_in_bytes(element *x) {
    point *p = point_of(x);
    return coord_length(&p->x) + coord_length(&p->y);
}

// Returns the characters written, 0 on failure. A group of variable-length
// coordinates has no bit count to state.
int curve_group_print_info(FILE *stream, field *f) {
    static const char title[] = "Group of points on elliptic curve";
    const size_t title_len = sizeof(title) - 1;
    if (std::fwrite(title, 1, title_len, stream) != title_len) return 0;
    int count = static_cast<int>(title_len);
    if (f->fixed_length_in_bytes > 0) {
        int n = std::fprintf(stream, ", bits per coord = %d",
                             4 * f->fixed_length_in_bytes);
        if (n < 0) return 0;
        count += n;
    }
    if (std::fputc('\n', stream) == EOF) return 0;
    return count + 1;
}

}  // namespace

void field_init_curve_group(field *f, curve *c, mpz_t order, mpz_t cofac) {
    field_init(f);
    f->kind = FIELD_CURVE_GROUP;
    mpz_set(f->order, order);
    curve_group_data *d = new curve_group_data;
    d->curve = c;
    mpz_init(d->cofac);
    mpz_set(d->cofac, cofac);
    d->kind = CURVE_GROUP_PLAIN;
    d->generator = nullptr;
    d->release = nullptr;
    d->owned = nullptr;
    d->endo = nullptr;
    d->coord_storage = element_inline_size(c->field);
    d->kernel = point_kernel_new(c);
    f->data = d;

    f->field_clear = field_clear_curve_group;
    f->init = curve_group_init;
    f->clear = curve_group_clear;
    f->set = curve_group_set;
    f->set0 = curve_group_set1;
    f->set1 = curve_group_set1;
    f->out_str = curve_group_out_str;
    f->add = curve_group_mul;
    f->sub = curve_group_div;
    f->mul = curve_group_mul;
    f->invert = curve_group_invert;
    f->neg = curve_group_invert;
    f->cmp = curve_group_cmp;
    f->random = curve_group_random;
    f->from_hash = curve_group_from_hash;
    f->pow_mpz = curve_group_pow_mpz;
    f->pp_pow = curve_group_pp_pow;
    f->is1 = curve_group_is1;
    f->is0 = curve_group_is0;
    f->set_si = curve_group_set_si;
    f->mul_si = curve_group_mul_si;
    f->mul_mpz = curve_group_mul_mpz;
    f->halve = curve_group_halve;
    f->sign = curve_group_sign;
    f->is_sqr = curve_group_is_sqr;
    f->sqrt = curve_group_sqrt;
    f->multi_pow = curve_group_multi_pow;
    f->multi_pow_table_new = curve_group_table_new;
    f->multi_pow_table_pow = curve_group_table_pow;
    f->multi_pow_table_free = curve_group_table_free;

    int coord = c->field->fixed_length_in_bytes;
    if (coord >= 0) {
        f->fixed_length_in_bytes = 2 * coord;
    } else {
        f->length_in_bytes = curve_group_length_in_bytes;
        f->fixed_length_in_bytes = -1;
    }
    f->to_bytes = curve_group_to_bytes;
    f->from_bytes = curve_group_from_bytes;
    f->print_info = curve_group_print_info;
}

point *curve_group_point(element *e) {
    if (e->field->kind != FIELD_CURVE_GROUP) return nullptr;
    point *p = point_of(e);
    return jac_serves(p->curve) ? p : nullptr;
}

const jac_endo *curve_group_endo(element *e) {
    if (!curve_group_point(e)) return nullptr;
    return group_data(e->field)->endo;
}

int curve_group_kind_of(const field *f) {
    if (f->kind != FIELD_CURVE_GROUP) return CURVE_GROUP_PLAIN;
    return static_cast<const curve_group_data *>(f->data)->kind;
}

int field_is_curve_group(const field *f) {
    return f->kind == FIELD_CURVE_GROUP;
}

}  // namespace vek
