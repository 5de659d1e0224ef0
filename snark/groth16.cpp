// Groth16 verification: the key's and the proof's points in one pairing
// product of four pairs, e(-A, B) e(alpha, beta) e(L, gamma) e(C, delta) = 1,
// so that one final exponentiation serves the whole equation.
#include "vek/groth16.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vek/curve.h"
#include "vek/decode.h"
#include "vek/fieldquadratic.h"
#include "vek/multi_pow.h"

namespace vek {

namespace {

// p of the coordinates of a pairing's G1 or G2, and whether it is G2, for
// the groups whose points the coordinate form describes.
bool group_prime(mpz_t p, bool *g2, field *G) {
    switch (curve_group_kind_of(G)) {
        case CURVE_GROUP_BLS12_381_G1:
        case CURVE_GROUP_BN254_G1:
            *g2 = false;
            break;
        case CURVE_GROUP_BLS12_381_G2:
        case CURVE_GROUP_BN254_G2:
            *g2 = true;
            break;
        default:
            return false;
    }
    field *coords = static_cast<curve_group_data *>(G->data)->curve->field;
    mpz_set(p, *g2 ? field_quadratic_base(coords)->order : coords->order);
    return true;
}

bool is_si(mpz_t *c, const int *values, int count) {
    for (int i = 0; i < count; i++)
        if (mpz_cmp_si(c[i], values[i]) != 0) return false;
    return true;
}

// buf = z big-endian in len bytes; 0 <= z < 256^len.
void put_be(unsigned char *buf, mpz_t z, size_t len) {
    std::vector<unsigned char> tmp(len + 1, 0);
    size_t count = 0;
    mpz_export(tmp.data(), &count, 1, 1, 1, 0, z);
    for (size_t i = 0; i < len; i++) buf[i] = 0;
    for (size_t i = 0; i < count; i++) buf[len - count + i] = tmp[i];
}

int decode(element *e, mpz_t *c, bool g2, mpz_t p) {
    const int k = g2 ? 2 : 1;  // F_p coefficients per coordinate
    for (int i = 0; i < 3 * k; i++)
        if (mpz_sgn(c[i]) < 0 || mpz_cmp(c[i], p) >= 0) return VEK_DECODE_NOT_CANONICAL;
    static const int one[] = {1, 0}, zero[] = {0, 0};
    if (is_si(c + 2 * k, zero, k)) {
        // O, which the tools write as (0, 1, 0).
        if (!is_si(c, zero, k) || !is_si(c + k, one, k)) return VEK_DECODE_NOT_CANONICAL;
        return 0;
    }
    if (!is_si(c + 2 * k, one, k)) return VEK_DECODE_NOT_CANONICAL;
    // (0, 0) is no point of either curve, but its bytes would read as O.
    if (is_si(c, zero, k) && is_si(c + k, zero, k)) return VEK_DECODE_NOT_ON_CURVE;
    // The uncompressed standard form, whose flag bits are 0 for a finite
    // point: x then y, each F_p^2 coefficient c1 before c0.
    const size_t len = (mpz_sizeinbase(p, 2) + 7) / 8;
    std::vector<unsigned char> buf(2 * k * len);
    for (int i = 0; i < 2 * k; i++) {
        const int j = g2 ? (i ^ 1) : i;  // c1 first within each coordinate
        put_be(buf.data() + static_cast<size_t>(i) * len, c[j], len);
    }
    const int got = pairing_element_from_bytes(e, buf.data(), buf.size());
    return got < 0 ? got : 0;
}

}  // namespace

void groth16_vk_init(groth16_vk *vk, pairing *p, int n) {
    vk->p = p;
    vk->n = n;
    element_init(&vk->alpha, p->G1);
    element_init(&vk->beta, p->G2);
    element_init(&vk->gamma, p->G2);
    element_init(&vk->delta, p->G2);
    vk->ic = new element[static_cast<size_t>(n) + 1];
    for (int i = 0; i <= n; i++) element_init(&vk->ic[i], p->G1);
}

void groth16_vk_clear(groth16_vk *vk) {
    for (int i = 0; i <= vk->n; i++) element_clear(&vk->ic[i]);
    delete[] vk->ic;
    vk->ic = nullptr;
    element_clear(&vk->delta);
    element_clear(&vk->gamma);
    element_clear(&vk->beta);
    element_clear(&vk->alpha);
}

void groth16_proof_init(groth16_proof *pf, pairing *p) {
    element_init(&pf->a, p->G1);
    element_init(&pf->b, p->G2);
    element_init(&pf->c, p->G1);
}

void groth16_proof_clear(groth16_proof *pf) {
    element_clear(&pf->c);
    element_clear(&pf->b);
    element_clear(&pf->a);
}

int groth16_point_from_coordinates(element *e, mpz_t *c) {
    mpz_t p;
    mpz_init(p);
    bool g2 = false;
    if (!group_prime(p, &g2, e->field)) {
        std::fprintf(stderr, "groth16_point_from_coordinates: the element is not a point of "
                             "BN254's or BLS12-381's G1 or G2\n");
        std::abort();
    }
    const int got = decode(e, c, g2, p);
    if (got != 0 || mpz_sgn(c[g2 ? 4 : 2]) == 0) e->field->set1(e);
    mpz_clear(p);
    return got;
}

int groth16_verify(groth16_vk *vk, groth16_proof *pf, mpz_t *inputs, int n) {
    pairing *p = vk->p;
    if (n != vk->n || n < 0) return 0;
    for (int i = 0; i < n; i++)
        if (mpz_sgn(inputs[i]) < 0 || mpz_cmp(inputs[i], p->r) >= 0) return 0;
    // What pairing_product would stop on: the groups and the curves.
    if (pairing_check_inputs(&pf->a, &pf->b, p) || pairing_check_inputs(&pf->c, &vk->delta, p) ||
        pairing_check_inputs(&vk->alpha, &vk->beta, p) || pairing_check_inputs(&vk->alpha, &vk->gamma, p))
        return 0;
    for (int i = 0; i <= n; i++)
        if (pairing_check_inputs(&vk->ic[i], &vk->gamma, p)) return 0;

    element g1[4], g2[4];
    for (int i = 0; i < 4; i++) {
        element_init(&g1[i], p->G1);
        element_init(&g2[i], p->G2);
    }
    p->G1->invert(&g1[0], &pf->a);  // -A: the group is written multiplicatively
    p->G2->set(&g2[0], &pf->b);
    p->G1->set(&g1[1], &vk->alpha);
    p->G2->set(&g2[1], &vk->beta);
    element_multi_pow(&g1[2], vk->ic + 1, inputs, n);
    p->G1->mul(&g1[2], &g1[2], &vk->ic[0]);
    p->G2->set(&g2[2], &vk->gamma);
    p->G1->set(&g1[3], &pf->c);
    p->G2->set(&g2[3], &vk->delta);

    element e;
    element_init(&e, p->GT);
    pairing_product(&e, g1, g2, 4, p);
    const int ok = p->GT->is1(&e) ? 1 : 0;
    element_clear(&e);
    for (int i = 0; i < 4; i++) {
        element_clear(&g1[i]);
        element_clear(&g2[i]);
    }
    return ok;
}

}  // namespace vek
