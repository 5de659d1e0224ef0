// SEC1 point encodings (big-endian, with a prefix byte) for curve groups
// over prime fields.
#include <cstring>
#include <gmp.h>

#include "../internal/point_checks.h"
#include "vek/curve.h"
#include "vek/decode.h"
#include "vek/named_curves.h"

namespace vek {
namespace {

point *point_of(element *e) { return static_cast<point *>(e->data); }

field *coords_of(field *G) { return static_cast<curve_group_data *>(G->data)->curve->field; }

// Bytes of one coordinate, or 0 when G has no SEC1 form: G is no curve
// group, or its coordinate field is no prime field. A field's order is a
// prime power, so it is prime exactly when it is no perfect power.
size_t coord_bytes(field *G) {
    if (!field_is_curve_group(G)) return 0;
    field *F = coords_of(G);
    switch (curve_group_kind_of(G)) {
        case CURVE_GROUP_P256:
        case CURVE_GROUP_SECP256K1:
        case CURVE_GROUP_BLS12_381_G1:
        case CURVE_GROUP_BN254_G1:
            break;
        case CURVE_GROUP_BLS12_381_G2:
        case CURVE_GROUP_BN254_G2:
            return 0;
        default:
            if (mpz_cmp_ui(F->order, 2) < 0 || mpz_perfect_power_p(F->order)) return 0;
    }
    if (!F->to_mpz || !F->set_mpz) return 0;
    return (mpz_sizeinbase(F->order, 2) + 7) / 8;
}

// buf[0, len) = z, big-endian, zero-padded; z < 256^len.
void put_be(unsigned char *buf, size_t len, mpz_t z) {
    size_t count = (mpz_sizeinbase(z, 2) + 7) / 8;
    if (mpz_sgn(z) == 0) count = 0;
    std::memset(buf, 0, len - count);
    mpz_export(buf + (len - count), nullptr, 1, 1, 1, 0, z);
}

// Reads a big-endian coordinate below p into c; false when it is >= p.
bool get_be(element *c, const unsigned char *buf, size_t len, mpz_t z) {
    mpz_import(z, len, 1, 1, 1, 0, buf);
    if (mpz_cmp(z, c->field->order) >= 0) return false;
    c->field->set_mpz(c, z);
    return true;
}

int decode(element *e, const unsigned char *buf, size_t len, mpz_t z) {
    size_t L = coord_bytes(e->field);
    if (!L) return VEK_DECODE_LENGTH;
    if (len == 1) return buf[0] == 0x00 ? 1 : VEK_DECODE_FLAGS;
    int compressed;
    if (len == 1 + L) {
        if (buf[0] != 0x02 && buf[0] != 0x03) return VEK_DECODE_FLAGS;
        compressed = 1;
    } else if (len == 1 + 2 * L) {
        if (buf[0] != 0x04) return VEK_DECODE_FLAGS;
        compressed = 0;
    } else {
        return VEK_DECODE_LENGTH;
    }

    point *p = point_of(e);
    if (compressed) {
        if (!p->curve->from_x) return VEK_DECODE_NOT_ON_CURVE;
        element x;
        element_init(&x, p->x.field);
        bool canonical = get_be(&x, buf + 1, L, z);
        if (canonical) p->curve->from_x(p, &x);
        element_clear(&x);
        if (!canonical) return VEK_DECODE_NOT_CANONICAL;
        // from_x marks p finite; a non-square gives a y off the curve.
        if (!point_checks::on_curve(p)) return VEK_DECODE_NOT_ON_CURVE;
        p->y.field->to_mpz(z, &p->y);
        int odd = mpz_odd_p(z) ? 1 : 0;
        if (odd != (buf[0] & 1)) {
            if (mpz_sgn(z) == 0) return VEK_DECODE_NOT_ON_CURVE;
            p->y.field->neg(&p->y, &p->y);
        }
    } else {
        if (!get_be(&p->x, buf + 1, L, z) || !get_be(&p->y, buf + 1 + L, L, z)) {
            return VEK_DECODE_NOT_CANONICAL;
        }
        p->inf_flag = 0;
    }
    int why = point_checks::check(e);
    return why ? why : static_cast<int>(len);
}

}  // namespace

int element_to_bytes_sec1(unsigned char *buf, element *e, int compressed) {
    size_t L = coord_bytes(e->field);
    if (!L) return 0;
    point *p = point_of(e);
    if (p->inf_flag) {
        buf[0] = 0x00;
        return 1;
    }
    mpz_t z;
    mpz_init(z);
    p->y.field->to_mpz(z, &p->y);
    buf[0] = compressed ? (mpz_odd_p(z) ? 0x03 : 0x02) : 0x04;
    if (!compressed) put_be(buf + 1 + L, L, z);
    p->x.field->to_mpz(z, &p->x);
    put_be(buf + 1, L, z);
    mpz_clear(z);
    return static_cast<int>(compressed ? 1 + L : 1 + 2 * L);
}

// An element of another field is left as it is: it has no O.
int element_from_bytes_sec1(element *e, const unsigned char *buf, size_t len) {
    if (!field_is_curve_group(e->field)) return VEK_DECODE_LENGTH;
    point_of(e)->inf_flag = 1;
    if (len == 0) return VEK_DECODE_LENGTH;
    mpz_t z;
    mpz_init(z);
    int r = decode(e, buf, len, z);
    mpz_clear(z);
    if (r < 0) point_of(e)->inf_flag = 1;
    return r;
}

}  // namespace vek
