// P-256 and secp256k1 as built-in groups, and the generator record of any
// curve group.
#include "vek/named_curves.h"

#include <gmp.h>

#include "../internal/jacobian.h"
#include "vek/curve.h"
#include "vek/fp.h"

namespace vek {
namespace {

// Domain parameters, hexadecimal: y^2 = x^3 + a*x + b over F_p, the
// generator (gx, gy) of prime order n; a is small, possibly negative.
struct curve_params {
    int kind;
    const char *p;
    long a;
    const char *b;
    const char *gx;
    const char *gy;
    const char *n;
};

const curve_params kP256 = {
    CURVE_GROUP_P256,
    "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff",
    -3,
    "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b",
    "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296",
    "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5",
    "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551",
};

const curve_params kSecp256k1 = {
    CURVE_GROUP_SECP256K1,
    "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f",
    0,
    "7",
    "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798",
    "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8",
    "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141",
};

// The coordinate field and the curve of a built-in group, owned by it.
struct owned_curve {
    field F;
    curve E;
};

void release_owned_curve(void *owned) {
    owned_curve *o = static_cast<owned_curve *>(owned);
    o->E.curve_clear(&o->E);
    field_clear(&o->F);
    delete o;
}

curve_group_data *group_data(field *G) { return static_cast<curve_group_data *>(G->data); }

void build(field *G, const curve_params &cp) {
    owned_curve *o = new owned_curve;
    mpz_t z, one;
    mpz_init_set_str(z, cp.p, 16);
    mpz_init_set_ui(one, 1);
    field_init_fp(&o->F, z);

    element a, b;
    element_init(&a, &o->F);
    element_init(&b, &o->F);
    o->F.set_si(&a, cp.a);
    mpz_set_str(z, cp.b, 16);
    o->F.set_mpz(&b, z);
    curve_init_cc_ab(&o->E, &a, &b);
    element_clear(&a);
    element_clear(&b);

    mpz_set_str(z, cp.n, 16);
    field_init_curve_group(G, &o->E, z, one);
    curve_group_data *d = group_data(G);
    d->kind = cp.kind;
    d->release = release_owned_curve;
    d->owned = o;

    element g;
    element_init(&g, G);
    point *p = static_cast<point *>(g.data);
    p->inf_flag = 0;
    mpz_set_str(z, cp.gx, 16);
    o->F.set_mpz(&p->x, z);
    mpz_set_str(z, cp.gy, 16);
    o->F.set_mpz(&p->y, z);
    curve_group_set_generator(&g);
    element_clear(&g);
    mpz_clear(z);
    mpz_clear(one);
}

// secp256k1 has a = 0 and p = 1 mod 3: (x, y) -> (beta x, y), beta a cube
// root of 1 mod p, is multiplication by lambda, a cube root of 1 mod n, on
// every point (the cofactor is 1). lambda goes with this beta.
const jac_endo *secp256k1_endo() {
    static const jac_endo *e = [] {
        jac_endo *v = new jac_endo;
        mpz_t n, lambda, beta;
        mpz_init_set_str(n, kSecp256k1.n, 16);
        mpz_init_set_str(lambda, "5363ad4cc05c30e0a5261c028812645a122e22ea20816678df02967c1b23bd72", 16);
        mpz_init_set_str(beta, "7ae96a2b657c07106e64479eac3434e99cf0497512f58995c1396c28719501ee", 16);
        jac_endo_init_glv(v, n, lambda, beta);
        mpz_clears(n, lambda, beta, nullptr);
        return v;
    }();
    return e;
}

}  // namespace

void curve_group_init_p256(field *G) { build(G, kP256); }

void curve_group_init_secp256k1(field *G) {
    build(G, kSecp256k1);
    group_data(G)->endo = secp256k1_endo();
}

int curve_group_set_generator(element *g) {
    if (!field_is_curve_group(g->field)) return 0;
    point *p = static_cast<point *>(g->data);
    if (p->inf_flag) return 0;
    curve_group_data *d = group_data(g->field);
    if (!d->generator) {
        d->generator = new point;
        point_init(d->generator, d->curve);
    }
    point *q = d->generator;
    q->inf_flag = 0;
    q->x.field->set(&q->x, &p->x);
    q->y.field->set(&q->y, &p->y);
    return 1;
}

int curve_group_generator(element *g) {
    field *G = g->field;
    if (!field_is_curve_group(G) || !group_data(G)->generator) {
        G->set1(g);
        return 0;
    }
    point *q = group_data(G)->generator;
    point *p = static_cast<point *>(g->data);
    p->inf_flag = 0;
    p->x.field->set(&p->x, &q->x);
    p->y.field->set(&p->y, &q->y);
    return 1;
}

}  // namespace vek
