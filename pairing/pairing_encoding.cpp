// Standard encodings of the pairing record's groups, big-endian, and their
// checked decoding.
//
// BLS12-381 G1 and G2: the ZCash form. The top three bits of the first byte
// are flags: 0x80 compressed, 0x40 infinity, 0x20 sign (y is the
// lexicographically larger root); x is 48 bytes (x.c1 then x.c0 in G2), y
// follows in the uncompressed form.
// BN254 G1 and G2: the precompiles' form, x || y (x.c1 || x.c0 || y.c1 ||
// y.c0 in G2), all zero for O; and a compressed form of x alone whose first
// byte's two spare bits are flags: 0x80 infinity (every other bit zero),
// 0x40 sign (y the lexicographically larger root).
// Supersingular G1: SEC1 (0x00 for O, 0x02 or 0x03 (the parity of y) then
// x, or 0x04 then x and y). GT: the coefficients of the target field, each
// big-endian in the bytes of p, in the tower's order. Zr: big-endian in the
// bytes of r, below r.
//
// A decoder checks, in this order: the length, the flags, that every
// coordinate is below p, that the point is on its curve, that it lies in the
// subgroup of order r. Any failure leaves the element at the identity.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmp.h>
#include <vector>

#include "../internal/montfp_internal.h"
#include "../internal/fast_checks.h"
#include "../internal/pairing_internal.h"
#include "vek/curve.h"
#include "vek/decode.h"
#include "vek/field.h"
#include "vek/fieldquadratic.h"
#include "vek/pairing.h"

namespace vek {

int gt_encode(unsigned char *buf, element *x, pairing_impl *d);
int gt_decode(element *x, const unsigned char *buf, size_t len, pairing_impl *d);

namespace {

point *point_of(element *e) { return static_cast<point *>(e->data); }

fq_element_data *pair_of(element *e) { return static_cast<fq_element_data *>(e->data); }

[[noreturn]] void not_a_pairing_element(const char *me) {
    std::fprintf(stderr, "%s: the element belongs to no group of a live pairing record\n", me);
    std::abort();
}

pairing_impl *lookup(element *e, int *group, const char *me) {
    pairing_impl *d = pairing_impl_of(e->field, group);
    if (!d) not_a_pairing_element(me);
    return d;
}

// buf = z, big-endian in exactly len bytes (z < 256^len).
void put_be(unsigned char *buf, mpz_t z, size_t len) {
    std::memset(buf, 0, len);
    size_t count = (mpz_sizeinbase(z, 256));
    if (mpz_sgn(z) == 0) return;
    mpz_export(buf + (len - count), nullptr, 1, 1, 1, 0, z);
}

void get_be(mpz_t z, const unsigned char *buf, size_t len) {
    mpz_import(z, len, 1, 1, 1, 0, buf);
}

void put_fp(unsigned char *buf, element *a, size_t len) {
    mpz_t z;
    mpz_init(z);
    a->field->to_mpz(z, a);
    put_be(buf, z, len);
    mpz_clear(z);
}

// a = the big-endian integer in buf; false (a untouched) when it is >= p.
bool get_fp(element *a, const unsigned char *buf, size_t len) {
    mpz_t z;
    mpz_init(z);
    get_be(z, buf, len);
    bool ok = mpz_cmp(z, a->field->order) < 0;
    if (ok) a->field->set_mpz(a, z);
    mpz_clear(z);
    return ok;
}

// Whether a > (p - 1)/2 as an integer; 0 counts as not.
bool fp_larger(element *a) {
    mpz_t z;
    mpz_init(z);
    a->field->to_mpz(z, a);
    mpz_mul_2exp(z, z, 1);
    bool larger = mpz_cmp(z, a->field->order) > 0;
    mpz_clear(z);
    return larger;
}

bool fp_odd(element *a) {
    mpz_t z;
    mpz_init(z);
    a->field->to_mpz(z, a);
    bool odd = mpz_odd_p(z);
    mpz_clear(z);
    return odd;
}

// The coordinate fields: F_p (degree 1) or F_p^2 (degree 2, c1 first).
void put_coord(unsigned char *buf, element *a, int degree, int len) {
    if (degree == 1) {
        put_fp(buf, a, len);
    } else {
        put_fp(buf, &pair_of(a)->y, len);
        put_fp(buf + len, &pair_of(a)->x, len);
    }
}

bool get_coord(element *a, const unsigned char *buf, int degree, int len) {
    if (degree == 1) return get_fp(a, buf, len);
    return get_fp(&pair_of(a)->y, buf, len) && get_fp(&pair_of(a)->x, buf + len, len);
}

// Lexicographic order of F_p^2: c1 decides, then c0.
bool coord_larger(element *a, int degree) {
    if (degree == 1) return fp_larger(a);
    element *c1 = &pair_of(a)->y;
    if (!c1->field->is0(c1)) return fp_larger(c1);
    return fp_larger(&pair_of(a)->x);
}

// t = x^3 + a*x + b on the curve of p.
void curve_rhs(element *t, point *p, element *x) {
    field *F = p->curve->field;
    cc_curve_data *cd = static_cast<cc_curve_data *>(p->curve->data);
    F->square(t, x);
    F->add(t, t, &cd->a);
    F->mul(t, t, x);
    F->add(t, t, &cd->b);
}

bool all_zero(const unsigned char *buf, size_t len) {
    unsigned char any = 0;
    for (size_t i = 0; i < len; i++) any |= buf[i];
    return any == 0;
}

// The limbs of an element of F_p (degree 1) or F_p^2 (c0 then c1).
void get_coord_limbs(std::uint64_t *dst, element *a, int degree, int N) {
    static_assert(sizeof(mp_limb_t) == sizeof(std::uint64_t), "64-bit limbs");
    if (degree == 1) {
        mont_fp_get_limbs(reinterpret_cast<mp_limb_t *>(dst), a);
    } else {
        mont_fp_get_limbs(reinterpret_cast<mp_limb_t *>(dst), &pair_of(a)->x);
        mont_fp_get_limbs(reinterpret_cast<mp_limb_t *>(dst + N), &pair_of(a)->y);
    }
}

void set_coord_limbs(element *a, const std::uint64_t *src, int degree, int N) {
    if (degree == 1) {
        mont_fp_set_limbs(a, reinterpret_cast<const mp_limb_t *>(src));
    } else {
        mont_fp_set_limbs(&pair_of(a)->x, reinterpret_cast<const mp_limb_t *>(src));
        mont_fp_set_limbs(&pair_of(a)->y, reinterpret_cast<const mp_limb_t *>(src + N));
    }
}

}  // namespace

bool limb_group_of(fast_group *g, pairing_impl *d, int group) {
    if (!d->fast || d->family == FAMILY_SUPERSINGULAR) return false;
    g->bls = d->family == FAMILY_BLS12_381;
    g->degree = group == GROUP_G2 ? 2 : 1;
    const int N = g->bls ? 6 : 4;
    if (g->degree == 1) {
        get_coord_limbs(g->b, &d->b1, 1, N);
        get_coord_limbs(g->beta, &d->beta, 1, N);
    } else {
        get_coord_limbs(g->b, &d->b2, 2, N);
        get_coord_limbs(g->psi_x, &d->psi_x, 2, N);
        get_coord_limbs(g->psi_y, &d->psi_y, 2, N);
    }
    return true;
}

bool slot_in_subgroup(point *P, pairing_impl *d, int group) {
    if (P->inf_flag) return true;
    point a, b;
    point_init(&a, P->curve);
    point_init(&b, P->curve);
    bool ok;
    if (d->family == FAMILY_SUPERSINGULAR) {
        P->curve->mul(&a, d->r, P);
        ok = a.inf_flag;
    } else if (group == GROUP_G1 && d->family == FAMILY_BN254) {
        ok = true;  // the cofactor is 1: every point of the curve has order r
    } else if (group == GROUP_G1) {
        // sigma(P) = [-x^2]P exactly on the subgroup: (-x^2)^2 - x^2 + 1 = r
        // is prime to the cofactor.
        curve_sigma(&a, P, d);
        P->curve->mul(&b, d->sigma_scalar, P);
        ok = !P->curve->cmp(&a, &b);
    } else {
        // psi(Q) = [lambda]Q exactly on the subgroup: lambda^2 - t*lambda + p
        // (r for BN254, r*(x - 1)^2/3 for BLS12-381) is prime to the
        // cofactor.
        twist_psi(&a, P, d);
        P->curve->mul(&b, d->psi_scalar, P);
        ok = !P->curve->cmp(&a, &b);
    }
    point_clear(&a);
    point_clear(&b);
    return ok;
}

namespace {

// The endomorphism tests on limbs where the record has them, else on the
// slots; [r]P = O without fast.
bool in_subgroup(point *P, pairing_impl *d, int group, bool fast) {
    if (P->inf_flag) return true;
    if (!fast) {
        point a;
        point_init(&a, P->curve);
        P->curve->mul(&a, d->r, P);
        bool ok = a.inf_flag;
        point_clear(&a);
        return ok;
    }
    fast_group g;
    if (!limb_group_of(&g, d, group)) return slot_in_subgroup(P, d, group);
    const int N = g.bls ? 6 : 4;
    std::uint64_t xy[4 * 6];
    get_coord_limbs(xy, &P->x, g.degree, N);
    get_coord_limbs(xy + g.degree * N, &P->y, g.degree, N);
    return fast_in_subgroup(g, xy);
}

// The forms of G1 and G2 of BLS12-381 and BN254.
int point_length(pairing_impl *d, int group, int compressed) {
    int degree = group == GROUP_G2 ? 2 : 1;
    int n = degree * d->coord_bytes;
    return compressed ? n : 2 * n;
}

int encode_point(unsigned char *buf, point *P, pairing_impl *d, int group, int compressed) {
    const int L = d->coord_bytes;
    if (d->family == FAMILY_SUPERSINGULAR) {
        if (P->inf_flag) {
            buf[0] = 0x00;
            return 1;
        }
        put_fp(buf + 1, &P->x, L);
        if (compressed) {
            buf[0] = fp_odd(&P->y) ? 0x03 : 0x02;
            return 1 + L;
        }
        buf[0] = 0x04;
        put_fp(buf + 1 + L, &P->y, L);
        return 1 + 2 * L;
    }
    const int degree = group == GROUP_G2 ? 2 : 1;
    const int n = point_length(d, group, compressed);
    const bool bls = d->family == FAMILY_BLS12_381;
    if (P->inf_flag) {
        std::memset(buf, 0, static_cast<size_t>(n));
        if (bls) buf[0] = compressed ? 0xc0 : 0x40;
        else if (compressed) buf[0] = 0x80;
        return n;
    }
    put_coord(buf, &P->x, degree, L);
    if (compressed) {
        if (coord_larger(&P->y, degree)) buf[0] |= bls ? 0x20 : 0x40;
        if (bls) buf[0] |= 0x80;
    } else {
        put_coord(buf + degree * L, &P->y, degree, L);
    }
    return n;
}

// P = the point of x with the root of y^2 = rhs that the sign selects:
// lexicographically larger (by_parity false) or odd (true).
int lift_x(point *P, element *x, bool larger, bool by_parity, int degree) {
    field *F = P->curve->field;
    element t;
    element_init(&t, F);
    curve_rhs(&t, P, x);
    if (!F->is_sqr(&t)) {
        element_clear(&t);
        return VEK_DECODE_NOT_ON_CURVE;
    }
    F->sqrt(&P->y, &t);
    F->set(&P->x, x);
    bool has = by_parity ? fp_odd(&P->y) : coord_larger(&P->y, degree);
    if (has != larger) F->neg(&P->y, &P->y);
    element_clear(&t);
    P->inf_flag = 0;
    return 0;
}

int check_on_curve(point *P) {
    field *F = P->curve->field;
    element l, r;
    element_init(&l, F);
    element_init(&r, F);
    F->square(&l, &P->y);
    curve_rhs(&r, P, &P->x);
    int ok = !F->cmp(&l, &r);
    element_clear(&l);
    element_clear(&r);
    return ok ? 0 : VEK_DECODE_NOT_ON_CURVE;
}

// The body of decode_point, which sets the identity on failure. subgroup
// false leaves out the last check, for the decoders that say so.
int read_point(point *P, const unsigned char *buf, size_t len, pairing_impl *d, int group,
               bool subgroup) {
    const int L = d->coord_bytes;
    // No form is longer than a flag byte and two coordinates of F_p^2; the
    // copy below is never asked for more.
    if (len > static_cast<size_t>(1 + 4 * L)) return VEK_DECODE_LENGTH;
    field *F = P->curve->field;
    element x;
    element_init(&x, F);
    int code = 0;
    bool compressed = false, larger = false, parity = false;
    std::vector<unsigned char> b(buf, buf + len);  // the flags are cleared in a copy
    const int degree = group == GROUP_G2 ? 2 : 1;

    if (d->family == FAMILY_SUPERSINGULAR) {
        if (len == 1) {
            code = b[0] == 0x00 ? 1 : VEK_DECODE_FLAGS;
        } else if (len == static_cast<size_t>(1 + L)) {
            if (b[0] != 0x02 && b[0] != 0x03) code = VEK_DECODE_FLAGS;
            compressed = true;
            larger = b[0] == 0x03;
            parity = true;
        } else if (len == static_cast<size_t>(1 + 2 * L)) {
            if (b[0] != 0x04) code = VEK_DECODE_FLAGS;
        } else {
            code = VEK_DECODE_LENGTH;
        }
        if (!b.empty()) b.erase(b.begin());
    } else if (d->family == FAMILY_BLS12_381) {
        const size_t n = static_cast<size_t>(point_length(d, group, 1));
        if (len != n && len != 2 * n) {
            code = VEK_DECODE_LENGTH;
        } else {
            const unsigned char flags = b[0] & 0xe0;
            compressed = len == n;
            const bool c = flags & 0x80, inf = flags & 0x40, s = flags & 0x20;
            b[0] &= 0x1f;
            if (c != compressed) {
                code = VEK_DECODE_FLAGS;
            } else if (inf) {
                code = !s && all_zero(b.data(), len) ? 1 : VEK_DECODE_FLAGS;
            } else if (s && !compressed) {
                code = VEK_DECODE_FLAGS;
            }
            larger = s;
        }
    } else {
        const size_t n = static_cast<size_t>(point_length(d, group, 1));
        if (len == 2 * n) {
            if (all_zero(b.data(), len)) code = 1;
        } else if (len == n) {
            compressed = true;
            const bool inf = b[0] & 0x80, s = b[0] & 0x40;
            b[0] &= 0x3f;
            if (inf) code = !s && all_zero(b.data(), len) ? 1 : VEK_DECODE_FLAGS;
            larger = s;
        } else {
            code = VEK_DECODE_LENGTH;
        }
    }

    fast_group g;
    if (code == 1) {
        P->inf_flag = 1;
        code = 0;
    } else if (code == 0 && limb_group_of(&g, d, group)) {
        const int N = g.bls ? 6 : 4;
        std::uint64_t xy[4 * 6];
        code = fast_decode_point(g, xy, b.data(), compressed ? nullptr : b.data() + degree * L,
                                 larger, subgroup);
        if (code == 0) {
            set_coord_limbs(&P->x, xy, degree, N);
            set_coord_limbs(&P->y, xy + degree * N, degree, N);
            P->inf_flag = 0;
        }
    } else if (code == 0) {
        const int clen = degree * L;
        if (!get_coord(&x, b.data(), degree, L)) {
            code = VEK_DECODE_NOT_CANONICAL;
        } else if (compressed) {
            code = lift_x(P, &x, larger, parity, degree);
        } else if (!get_coord(&P->y, b.data() + clen, degree, L)) {
            code = VEK_DECODE_NOT_CANONICAL;
        } else {
            F->set(&P->x, &x);
            P->inf_flag = 0;
            code = check_on_curve(P);
        }
        if (code == 0 && subgroup && !in_subgroup(P, d, group, true)) code = VEK_DECODE_NOT_IN_SUBGROUP;
    }
    element_clear(&x);
    return code;
}

int decode_point(element *e, const unsigned char *buf, size_t len, pairing_impl *d, int group,
                 bool subgroup = true) {
    point *P = point_of(e);
    int code = read_point(P, buf, len, d, group, subgroup);
    if (code < 0) {
        P->inf_flag = 1;
        return code;
    }
    return static_cast<int>(len);
}

// The target field's own bytes are its coefficients in the tower's order,
// each little-endian: reversing each one gives the big-endian form.
void reverse_each(unsigned char *buf, int count, int L) {
    for (int i = 0; i < count; i++) {
        unsigned char *c = buf + i * L;
        for (int j = 0; j < L / 2; j++) std::swap(c[j], c[L - 1 - j]);
    }
}

int gt_length(pairing_impl *d) { return d->GT.fixed_length_in_bytes; }

int encode_scalar(unsigned char *buf, element *e, pairing_impl *d) {
    put_fp(buf, e, d->scalar_bytes);
    return d->scalar_bytes;
}

int decode_scalar(element *e, const unsigned char *buf, size_t len, pairing_impl *d) {
    e->field->set0(e);
    if (len != static_cast<size_t>(d->scalar_bytes)) return VEK_DECODE_LENGTH;
    if (!get_fp(e, buf, d->scalar_bytes)) return VEK_DECODE_NOT_CANONICAL;
    return d->scalar_bytes;
}

}  // namespace

// The coefficients of the target field in the tower's order, each
// big-endian. On limbs, coefficient i is the F_p value of limbs 12N..: one
// element of F_p carries each in turn to its integer.
int gt_encode(unsigned char *buf, element *x, pairing_impl *d) {
    const int n = gt_length(d);
    if (!d->fast) {
        element *f = gt_target(x);
        f->field->to_bytes(buf, f);
        reverse_each(buf, n / d->coord_bytes, d->coord_bytes);
        return n;
    }
    const int N = d->limbs, L = d->coord_bytes;
    const std::uint64_t *a = gt_limbs(x);
    element c;
    element_init(&c, &d->Fp);
    for (int i = 0; i < 12; i++) {
        mont_fp_set_limbs(&c, reinterpret_cast<const mp_limb_t *>(a + i * N));
        put_fp(buf + i * L, &c, L);
    }
    element_clear(&c);
    return n;
}

namespace {

// The coefficients of buf (already checked below p) into limbs.
void bytes_to_limbs(std::uint64_t *out, const unsigned char *buf, pairing_impl *d) {
    const int N = d->limbs, L = d->coord_bytes;
    element c;
    element_init(&c, &d->Fp);
    for (int i = 0; i < 12; i++) {
        get_fp(&c, buf + i * L, L);
        mont_fp_get_limbs(reinterpret_cast<mp_limb_t *>(out + i * N), &c);
    }
    element_clear(&c);
}

// Whether the 12N limbs are 1 in Montgomery form.
bool limbs_one(const std::uint64_t *a, const pairing_impl *d) {
    std::uint64_t diff = 0;
    for (int i = 0; i < d->limbs; i++) diff |= a[i] ^ d->one_limbs[i];
    for (int i = d->limbs; i < 12 * d->limbs; i++) diff |= a[i];
    return diff == 0;
}

bool limbs_zero(const std::uint64_t *a, int count) {
    std::uint64_t any = 0;
    for (int i = 0; i < count; i++) any |= a[i];
    return any == 0;
}

// Whether each of the count big-endian coordinates of L bytes is below p.
bool coords_below(const unsigned char *buf, int count, int L, const mpz_t p) {
    mpz_t z;
    mpz_init(z);
    bool canonical = true;
    for (int i = 0; i < count; i++) {
        get_be(z, buf + i * L, L);
        if (mpz_cmp(z, p) >= 0) canonical = false;
    }
    mpz_clear(z);
    return canonical;
}

}  // namespace

// A value of the target field that is not zero and whose r-th power is 1;
// else x stays 1.
int gt_decode(element *x, const unsigned char *buf, size_t len, pairing_impl *d) {
    x->field->set1(x);
    const int n = gt_length(d);
    const int L = d->coord_bytes;
    if (len != static_cast<size_t>(n)) return VEK_DECODE_LENGTH;
    if (!coords_below(buf, n / L, L, d->Fp.order)) return VEK_DECODE_NOT_CANONICAL;
    if (d->fast) {
        std::uint64_t t[12 * 6], c[12 * 6];
        bytes_to_limbs(t, buf, d);
        gt_limbs_pow(c, t, d->r, d);
        if (limbs_zero(t, 12 * d->limbs) || !limbs_one(c, d)) return VEK_DECODE_NOT_IN_SUBGROUP;
        std::copy(t, t + 12 * d->limbs, gt_limbs(x));
        return n;
    }
    element *f = gt_target(x);
    field *K = f->field;
    std::vector<unsigned char> b(buf, buf + n);
    reverse_each(b.data(), n / L, L);
    element t;
    element_init(&t, K);
    K->from_bytes(&t, b.data());
    element c;
    element_init(&c, K);
    K->pow_mpz(&c, &t, d->r);
    int code = !K->is0(&t) && K->is1(&c) ? n : VEK_DECODE_NOT_IN_SUBGROUP;
    if (code > 0) K->set(f, &t);
    element_clear(&c);
    element_clear(&t);
    return code;
}

int pairing_element_to_bytes(unsigned char *buf, element *e, int compressed) {
    int group;
    pairing_impl *d = lookup(e, &group, "pairing_element_to_bytes");
    switch (group) {
        case GROUP_GT:
            return gt_encode(buf, e, d);
        case GROUP_ZR:
            return encode_scalar(buf, e, d);
        default:
            return encode_point(buf, point_of(e), d, group, compressed);
    }
}

int pairing_element_length_in_bytes(element *e, int compressed) {
    int group;
    pairing_impl *d = lookup(e, &group, "pairing_element_length_in_bytes");
    switch (group) {
        case GROUP_GT:
            return gt_length(d);
        case GROUP_ZR:
            return d->scalar_bytes;
        default:
            if (d->family == FAMILY_SUPERSINGULAR) {
                if (point_of(e)->inf_flag) return 1;
                return 1 + (compressed ? 1 : 2) * d->coord_bytes;
            }
            return point_length(d, group, compressed);
    }
}

int pairing_element_from_bytes(element *e, const unsigned char *buf, size_t len) {
    int group;
    pairing_impl *d = lookup(e, &group, "pairing_element_from_bytes");
    switch (group) {
        case GROUP_GT:
            return gt_decode(e, buf, len, d);
        case GROUP_ZR:
            return decode_scalar(e, buf, len, d);
        default:
            return decode_point(e, buf, len, d, group);
    }
}

int pairing_element_from_bytes_unchecked_subgroup(element *e, const unsigned char *buf, size_t len) {
    int group;
    pairing_impl *d = lookup(e, &group, "pairing_element_from_bytes_unchecked_subgroup");
    if (group != GROUP_G1 && group != GROUP_G2) {
        std::fprintf(stderr, "pairing_element_from_bytes_unchecked_subgroup: the element is not a point of G1 or G2\n");
        std::abort();
    }
    return decode_point(e, buf, len, d, group, false);
}

// --- The target field in GT's layout, for Miller values. ---

namespace {

pairing_impl *target_owner(element *f, pairing *p, const char *me) {
    pairing_impl *d = static_cast<pairing_impl *>(p->data);
    if (f->field != d->target) {
        std::fprintf(stderr, "%s: the element is not of the pairing's target field\n", me);
        std::abort();
    }
    return d;
}

}  // namespace

int pairing_target_to_bytes(unsigned char *buf, element *f, pairing *p) {
    pairing_impl *d = target_owner(f, p, "pairing_target_to_bytes");
    const int n = gt_length(d);
    f->field->to_bytes(buf, f);
    reverse_each(buf, n / d->coord_bytes, d->coord_bytes);
    return n;
}

int pairing_target_from_bytes(element *f, const unsigned char *buf, size_t len, pairing *p) {
    pairing_impl *d = target_owner(f, p, "pairing_target_from_bytes");
    field *K = f->field;
    K->set1(f);
    const int n = gt_length(d);
    const int L = d->coord_bytes;
    if (len != static_cast<size_t>(n)) return VEK_DECODE_LENGTH;
    if (!coords_below(buf, n / L, L, d->Fp.order)) return VEK_DECODE_NOT_CANONICAL;
    std::vector<unsigned char> b(buf, buf + n);
    reverse_each(b.data(), n / L, L);
    element t;
    element_init(&t, K);
    K->from_bytes(&t, b.data());
    const bool zero = K->is0(&t) != 0;
    if (!zero) K->set(f, &t);
    element_clear(&t);
    return zero ? VEK_DECODE_NOT_IN_SUBGROUP : n;
}

// --- EIP-2537: each coordinate of F_p in 64 bytes, 16 zero bytes then 48
// big-endian; F_p^2 as c0 then c1; O all zeros. ---

namespace {

constexpr int EIP2537_FP = 64;

pairing_impl *eip2537_record(element *e, int *group, const char *me) {
    pairing_impl *d = lookup(e, group, me);
    if (d->family != FAMILY_BLS12_381 || (*group != GROUP_G1 && *group != GROUP_G2)) {
        std::fprintf(stderr, "%s: the element is not a point of BLS12-381's G1 or G2\n", me);
        std::abort();
    }
    return d;
}

int eip2537_length(int group) { return (group == GROUP_G2 ? 4 : 2) * EIP2537_FP; }

// The coefficients of a, c0 first, each in width bytes (big-endian).
void put_be_coeffs(unsigned char *buf, element *a, int degree, size_t width) {
    if (degree == 1) {
        put_fp(buf, a, width);
    } else {
        put_fp(buf, &pair_of(a)->x, width);
        put_fp(buf + width, &pair_of(a)->y, width);
    }
}

// a from degree coefficients of width bytes each, c0 first; the bytes
// beyond the L of p must be zero and each coefficient below p. a is left
// as it was on failure.
int get_be_coeffs(element *a, const unsigned char *buf, int degree, size_t width, size_t L) {
    for (int i = 0; i < degree; i++)
        if (!all_zero(buf + i * width, width - L)) return VEK_DECODE_PADDING;
    mpz_srcptr p = (degree == 1 ? a : &pair_of(a)->x)->field->order;
    mpz_t z;
    mpz_init(z);
    int code = 0;
    for (int i = 0; i < degree && code == 0; i++) {
        get_be(z, buf + i * width, width);
        if (mpz_cmp(z, p) >= 0) code = VEK_DECODE_NOT_CANONICAL;
    }
    mpz_clear(z);
    if (code) return code;
    if (degree == 1) {
        get_fp(a, buf, width);
    } else {
        get_fp(&pair_of(a)->x, buf, width);
        get_fp(&pair_of(a)->y, buf + width, width);
    }
    return 0;
}

int eip2537_decode(element *e, const unsigned char *buf, size_t len, bool subgroup, const char *me) {
    int group;
    pairing_impl *d = eip2537_record(e, &group, me);
    point *P = point_of(e);
    P->inf_flag = 1;
    if (len != static_cast<size_t>(eip2537_length(group))) return VEK_DECODE_LENGTH;
    if (all_zero(buf, len)) return static_cast<int>(len);
    const int degree = group == GROUP_G2 ? 2 : 1;
    const int half = degree * EIP2537_FP;
    field *F = P->curve->field;
    element x, y;
    element_init(&x, F);
    element_init(&y, F);
    int code = get_be_coeffs(&x, buf, degree, EIP2537_FP, d->coord_bytes);
    if (code == 0) code = get_be_coeffs(&y, buf + half, degree, EIP2537_FP, d->coord_bytes);
    if (code == 0) {
        F->set(&P->x, &x);
        F->set(&P->y, &y);
        P->inf_flag = 0;
        code = check_on_curve(P);
    }
    if (code == 0 && subgroup && !in_subgroup(P, d, group, true)) code = VEK_DECODE_NOT_IN_SUBGROUP;
    element_clear(&x);
    element_clear(&y);
    if (code < 0) {
        P->inf_flag = 1;
        return code;
    }
    return static_cast<int>(len);
}

}  // namespace

int pairing_element_length_in_bytes_eip2537(element *e) {
    int group;
    eip2537_record(e, &group, "pairing_element_length_in_bytes_eip2537");
    return eip2537_length(group);
}

int pairing_element_to_bytes_eip2537(unsigned char *buf, element *e) {
    int group;
    eip2537_record(e, &group, "pairing_element_to_bytes_eip2537");
    const int n = eip2537_length(group);
    point *P = point_of(e);
    if (P->inf_flag) {
        std::memset(buf, 0, static_cast<size_t>(n));
        return n;
    }
    const int degree = group == GROUP_G2 ? 2 : 1;
    put_be_coeffs(buf, &P->x, degree, EIP2537_FP);
    put_be_coeffs(buf + degree * EIP2537_FP, &P->y, degree, EIP2537_FP);
    return n;
}

int pairing_element_from_bytes_eip2537(element *e, const unsigned char *buf, size_t len) {
    return eip2537_decode(e, buf, len, true, "pairing_element_from_bytes_eip2537");
}

int pairing_element_from_bytes_eip2537_unchecked_subgroup(element *e, const unsigned char *buf,
                                                          size_t len) {
    return eip2537_decode(e, buf, len, false, "pairing_element_from_bytes_eip2537_unchecked_subgroup");
}

// --- Field elements from big-endian bytes, checked. ---

namespace {

// The bytes of degree coefficients of width bytes each when width holds
// the field's p and the count fits the int the functions return; else 0.
size_t be_length(field *fp, int degree, size_t width) {
    const size_t L = (mpz_sizeinbase(fp->order, 2) + 7) / 8;
    if (width < L || width > static_cast<size_t>(INT_MAX) / static_cast<size_t>(degree)) return 0;
    return static_cast<size_t>(degree) * width;
}

}  // namespace

int element_to_bytes_be(unsigned char *buf, element *x, size_t width) {
    field *base = field_quadratic_base(x->field);
    const int degree = base ? 2 : 1;
    const size_t n = be_length(base ? base : x->field, degree, width);
    if (n == 0) return VEK_DECODE_LENGTH;
    put_be_coeffs(buf, x, degree, width);
    return static_cast<int>(n);
}

int element_from_bytes_be_checked(element *x, const unsigned char *buf, size_t len, size_t width) {
    field *base = field_quadratic_base(x->field);
    const int degree = base ? 2 : 1;
    field *fp = base ? base : x->field;
    x->field->set0(x);
    const size_t n = be_length(fp, degree, width);
    if (n == 0 || len != n) return VEK_DECODE_LENGTH;
    int code = get_be_coeffs(x, buf, degree, width, (mpz_sizeinbase(fp->order, 2) + 7) / 8);
    return code < 0 ? code : static_cast<int>(n);
}

field *pairing_coordinate_field(pairing *p, int g2) {
    return static_cast<curve_group_data *>((g2 ? p->G2 : p->G1)->data)->curve->field;
}

int pairing_in_subgroup(element *e, int fast) {
    int group;
    pairing_impl *d = lookup(e, &group, "pairing_in_subgroup");
    if (group != GROUP_G1 && group != GROUP_G2) {
        std::fprintf(stderr, "pairing_in_subgroup: the element is not a point of G1 or G2\n");
        std::abort();
    }
    return in_subgroup(point_of(e), d, group, fast != 0) ? 1 : 0;
}

}  // namespace vek
