/// @file
/// Elliptic curves y^2 = x^3 + a*x + b over any field, affine coordinates.
#pragma once

#include <cstdio>
#include <gmp.h>

#include "vek/field.h"

namespace vek {

struct curve;

/// A point of a curve; while inf_flag is nonzero (the point at infinity O)
/// x and y hold stale values.
struct point {
    int inf_flag;         ///< nonzero for O
    element x;            ///< the affine x coordinate (stale for O)
    element y;            ///< the affine y coordinate (stale for O)
    struct curve *curve;  ///< the curve the point lies on
};

/// What built a curve, and so what the library may assume of it beyond its
/// slots (its equation, the form of its data, which formulas its slots run).
enum curve_kind {
    /// Not said: a record a caller filled by hand. The library classifies it
    /// by curve_kind_of and otherwise runs only its slots.
    CURVE_KIND_UNKNOWN = 0,
    /// y^2 = x^3 + a x + b by curve_init_cc_ab or a relative (curve_init_b,
    /// curve_init_cc_j, twist_curve, cc_init_map_curve of such a curve), a
    /// nonzero at construction: the affine slots cc_* of this header, data a
    /// cc_curve_data released by cc_clear.
    CURVE_KIND_CC,
    /// The same with a = 0 at construction: dbl_no_check is
    /// cc_double_no_check_ais0, which ignores a.
    CURVE_KIND_CC_A0,
    /// y^2 = x^3 + x^2 by curve_init_singular_with_node; no data.
    CURVE_KIND_SINGULAR_NODE,
};

/// A curve: its coordinate field, its table of point operations and data.
/// In neg, add, dbl_no_check, dbl and mul the result may be an operand.
/// A curve, once built, may be used from many threads at once; a point
/// belongs to one thread at a time.
struct curve {
    struct field *field;                                     ///< the coordinates' field
    void (*random)(point *p);                                ///< p = a random point of the curve
    void (*from_x)(point *p, element *x);                    ///< p = a point with abscissa x, if there is one
    void (*from_hash)(point *p, int len, const void *data);  ///< p = a point derived from the bytes
    void (*neg)(point *r, point *p);                         ///< r = -p
    void (*add)(point *r, point *a, point *b);               ///< r = a + b
    void (*dbl_no_check)(point *r, point *p);                ///< r = 2p for p not O and not of order 2
    void (*dbl)(point *r, point *p);                         ///< r = 2p
    void (*mul)(point *r, mpz_t n, point *p);                ///< r = n p
    int (*cmp)(point *a, point *b);                          ///< 0 when a == b
    void (*curve_clear)(curve *c);                           ///< releases the curve's data
    void *data;                                              ///< the construction's own record
    /// A curve_kind, set by the constructors; a record filled by hand starts
    /// zeroed (CURVE_KIND_UNKNOWN). Read it through curve_kind_of.
    int kind;
};

/// The coefficients of a curve built by curve_init_cc_ab and its relatives.
struct cc_curve_data {
    element a;  ///< a of y^2 = x^3 + a x + b
    element b;  ///< b of y^2 = x^3 + a x + b
};

/// Prepares p as a point of c; a fresh point is O.
inline void point_init(point *p, curve *c) {
    element_init(&p->x, c->field);
    element_init(&p->y, c->field);
    p->curve = c;
    p->inf_flag = 1;
}

/// Releases the coordinates of p.
inline void point_clear(point *p) {
    element_clear(&p->x);
    element_clear(&p->y);
}

/// Points of two curves in one operation are a programming error, as
/// elements of two fields are (field.h): the curve slots and the functions
/// that take more than one point stop the process with "<op>: the points lie
/// on different curves". A curve carried to another field by
/// cc_init_map_curve is another curve.
[[noreturn]] void point_mismatch(const char *op);

///@{
/// Stops the process by point_mismatch(op) unless every point lies on r's curve.
inline void point_check_same(const char *op, const point *r, const point *a) {
    if (__builtin_expect(a->curve != r->curve, 0)) point_mismatch(op);
}
inline void point_check_same(const char *op, const point *r, const point *a, const point *b) {
    if (__builtin_expect((a->curve != r->curve) | (b->curve != r->curve), 0))
        point_mismatch(op);
}
///@}

/// y^2 = x^3 + a*x + b over the field of a; a and b are copied.
void curve_init_cc_ab(curve *c, element *a, element *b);

/// The kind of c, which the library reads only through this. A short
/// Weierstrass kind (CURVE_KIND_CC, CURVE_KIND_CC_A0) holds while c's data
/// is non-null and its neg, add, dbl and dbl_no_check slots are those
/// curve_init_cc_ab installs; a curve whose slot a caller replaced is
/// CURVE_KIND_UNKNOWN, so that its slot runs. A record filled by hand with
/// kind 0 is of a short Weierstrass kind when those slots and curve_clear are
/// this header's (it is the curve curve_init_cc_ab would have built), else
/// CURVE_KIND_UNKNOWN; so is a record whose kind holds no value of
/// curve_kind. CURVE_KIND_SINGULAR_NODE is returned as set.
int curve_kind_of(const curve *c);
/// 1 when curve_kind_of(c) is CURVE_KIND_CC or CURVE_KIND_CC_A0 (the
/// library's short Weierstrass curves, whose a and b are in cc_curve_data),
/// else 0.
int curve_is_cc(const curve *c);

///@{
/// The affine operations installed by curve_init_cc_ab.
void cc_random(point *p);
void cc_from_x(point *p, element *x);
void cc_from_hash(point *p, int len, const void *data);
void cc_neg(point *r, point *p);
void cc_add(point *r, point *a, point *b);
void cc_double_no_check(point *r, point *p);
void cc_double_no_check_ais0(point *r, point *p);
void cc_double(point *r, point *p);
///@}
/// r = n*p; a negative n gives |n|*(-p).
void cc_mul(point *r, mpz_t n, point *p);
/// 0 when a == b, 1 otherwise.
int cc_cmp(point *a, point *b);
/// Releases the coefficients of a curve of curve_init_cc_ab.
void cc_clear(curve *c);

/// Writes "O", or x, a blank and y; returns the characters written, 0 on failure.
int point_out_str(FILE *stream, int base, point *p);

/// Other ways to build a curve, and maps between curves.
void curve_init_b(curve *c, element *b);
/// A curve with j-invariant j (j not 0 or 1728).
void curve_init_cc_j(curve *c, element *j);
/// Replaces a and b by a*d^2 and b*d^3, d the field's cached non-residue.
void twist_curve(curve *c);
///@{
/// cnew = c over f, with coefficients map(a), map(b).
void cc_init_map_curve(curve *cnew, curve *c, field *f, element_map_fn map);
void point_map(point *r, element_map_fn map, point *p);
///@}
/// r = (x^q, y^q).
void cc_frobenius(point *r, point *p, mpz_t q);
/// res = trace of the q^n-power Frobenius from the trace t over F_q.
void compute_trace_n(mpz_t res, mpz_t q, mpz_t t, int n);

/// The points of c (or a subgroup of the given order) as a multiplicative
/// group: mul adds points, invert negates, set1 is O, is1 tests for O,
/// pow_mpz is n*P. The slots with no meaning for points (is0, set_si,
/// mul_si, mul_mpz, halve, sign, is_sqr, sqrt) stop the process with a
/// message naming the slot. Elements' data is a point of c; c must outlive
/// the field.
struct jac_endo;
struct point_kernel;
/// Which standard group a curve group is; encoders and hashes that exist only
/// for standard groups read it. field_init_curve_group sets CURVE_GROUP_PLAIN.
enum curve_group_kind {
    CURVE_GROUP_PLAIN = 0,
    CURVE_GROUP_P256,
    CURVE_GROUP_SECP256K1,
    CURVE_GROUP_BLS12_381_G1,
    CURVE_GROUP_BLS12_381_G2,
    CURVE_GROUP_BN254_G1,
    CURVE_GROUP_BN254_G2,
};
/// The data of a curve group's field record (field_init_curve_group).
struct curve_group_data {
    struct curve *curve;  ///< the curve whose points the elements are
    mpz_t cofac;          ///< the cofactor: the curve's order over the group's
    int kind;  ///< a curve_group_kind
    /// The group's standard generator (an owned copy), or null; set by
    /// curve_group_set_generator.
    struct point *generator;
    ///@{
    /// What a builder made for the group (such as its curve and coordinate
    /// field): release(owned) runs in field_clear after the rest of the
    /// group's record is released. Both null for a caller's curve.
    void (*release)(void *owned);
    void *owned;
    ///@}
    /// An endomorphism that acts as a scalar on every element of the group,
    /// or null: the named groups whose elements all lie in the subgroup of
    /// prime order set it, and pow_mpz and element_pow_secret then split the
    /// scalar. Not owned; a caller's group leaves it null.
    const struct jac_endo *endo;
    /// Bytes of one coordinate laid out inside its point's storage, or 0:
    /// over a field with such a layout (the Montgomery prime field and its
    /// quadratic extensions) a point and its coordinates are one allocation,
    /// which only the group's clear slot releases.
    size_t coord_storage;
    /// The group operations on the coordinates' limb forms, owned, or null:
    /// field_init_curve_group makes them for a curve of curve_init_cc_ab
    /// (or its relatives) over such a field, and add, sub, invert, set and
    /// cmp then run them.
    const struct point_kernel *kernel;
};
/// The kind of a curve group, CURVE_GROUP_PLAIN for any other field.
int curve_group_kind_of(const field *f);
/// 1 if f was built by field_init_curve_group (directly or by a builder of
/// a standard group), else 0.
int field_is_curve_group(const field *f);
/// to_bytes of the group writes x then y, each in its field's own encoding;
/// O has no form there, so to_bytes of O zeroes the buffer and returns 0.
/// from_bytes reads x then y and returns the bytes read, or 0 and leaves O
/// unless both are canonical and the point lies on
/// the curve (a curve built by curve_init_cc_ab, directly or through the
/// other constructors and maps) and, for a cofactor other than 1, in the
/// subgroup of the given order.
void field_init_curve_group(field *f, curve *c, mpz_t order, mpz_t cofac);

///@{
/// Shorter encodings of curve-group elements: x and a sign byte (1 when the
/// coordinate field's sign of y is positive, else 0), or x alone (read back
/// up to the sign of y). Neither has a form for O: the writers return 0 for
/// it with the buffer zeroed (zeros that read back as the point with x = 0
/// where the curve has one, never as O). The readers return the bytes read,
/// or 0 and leave O when x is not canonical, has no point, the flag byte is not 0 or 1 (or is 1 for y = 0), or the point lies outside
/// the subgroup of a group with a cofactor.
int element_to_bytes_compressed(unsigned char *buffer, element *e);
int element_from_bytes_compressed(element *e, const unsigned char *buffer);
int element_length_in_bytes_compressed(element *e);
int element_to_bytes_x_only(unsigned char *buffer, element *e);
int element_from_bytes_x_only(element *e, const unsigned char *buffer);
int element_length_in_bytes_x_only(element *e);
///@}

/// The singular cubic y^2 = x^3 + x^2 over F (characteristic not 2), whose
/// nonsingular points form a group isomorphic to F*.
void curve_init_singular_with_node(curve *c, field *F);
/// e = (y + x) / (y - x), or 1 for O.
void sn_point_to_field(element *e, point *p);
/// The inverse map; e must be nonzero.
void sn_field_to_point(point *p, element *e);

}  // namespace vek
