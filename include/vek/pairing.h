/// @file
/// Tate pairings on curves y^2 = x^3 + a*x + b, a fast symmetric pairing on
/// the supersingular curve y^2 = x^3 + x, and parameters for that curve.
///
/// Bad input (points on different curves, an r that does not divide the
/// group exponent, a result of the wrong field, a point that is not on its
/// curve or whose order does not divide r) is a programming error: the
/// functions write a message naming the fault to standard error and stop the
/// process, in every build type. They never return a wrong value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <gmp.h>

#include "vek/curve.h"
#include "vek/field.h"

namespace vek {

/// res = f_{r,P}(D_Q)^((|F| - 1)/r), the reduced Tate pairing of P and Q,
/// where F is the coordinate field of the curve of P and Q (a curve built by
/// curve_init_cc_ab or one of its relatives), f_{r,P} the Miller function
/// with divisor r(P) - r(O), and D_Q = (Q + S) - (S) for an auxiliary point S
/// that the routine chooses; the value does not depend on S. Requires
/// r > 0, r | |F| - 1, r*P = O, and res an element of F. P or Q at infinity
/// gives 1. S is first taken from fixed bytes through the curve's from_hash,
/// so the routine draws random points only if all of those candidates fail.
void tate_pairing(element *res, point *P, point *Q, mpz_t r);

/// r = (-x, i*y) for p = (x, y) on y^2 = x^3 + x over F_q, q = 3 mod 4: the
/// distortion map into the same curve over F_q(i). r must be a point of a
/// curve whose field is F_q(i) (field_init_fi) over p's field; O maps to O.
void distortion_map(point *r, point *p);

/// The symmetric pairing e(P, Q) = f_{r,P}(phi(Q))^((q^2 - 1)/r) on
/// y^2 = x^3 + x over F_q, q = 3 mod 4, phi the distortion map. P and Q are
/// points of that curve over F_q, r divides q + 1 and r*P = O; res is an
/// element of F_q(i) (field_init_fi over the curve's field). It equals
/// tate_pairing of P and phi(Q) over F_q(i). P or Q at infinity gives 1.
void tate_pairing_supersingular(element *res, point *P, point *Q, mpz_t r);

/// Finds a prime r of rbits bits and h, a multiple of 4, such that
/// q = h*r - 1 is a prime of qbits bits; then q = 3 mod 4 and y^2 = x^3 + x
/// over F_q has q + 1 = h*r points. Draws only from vek_mpz_random, so the
/// default deterministic source gives the same parameters on every run.
/// Requires 2 <= rbits and rbits + 2 <= qbits.
void pairing_gen_supersingular(mpz_t q, mpz_t r, mpz_t h, int rbits, int qbits);

/// One record for every pairing a scheme writes against. Zr is the integers
/// mod r, G1 and G2 the curve groups of order r (G2 == G1 for a symmetric
/// pairing), GT the order-r subgroup of the target field as a multiplicative
/// group. All are field records: element_init(&e, p->G1), mul is the group
/// operation, pow_mpz the scalar multiplication. A pairing, once built, may be
/// read from many threads at once; an element belongs to one thread at a time.
/// An element of GT is opaque (on BLS12-381 and BN254 it holds the limbs of
/// its value); pairing_gt_to_target gives its value in the target field.
struct pairing {
    field *Zr;  ///< the scalars, integers mod r
    field *G1;  ///< the first source group, of order r
    field *G2;  ///< the second source group (G1 itself when symmetric)
    field *GT;  ///< the target group, written multiplicatively
    mpz_t r;    ///< the groups' prime order
    void *data;  ///< the construction's own record, owned by the pairing
};

///@{
/// The standard curves: BLS12-381 (optimal ate, M-twist) and BN254 (the
/// curve of Ethereum's precompiles, optimal ate, D-twist).
void pairing_init_bls12_381(pairing *p);
void pairing_init_bn254(pairing *p);
///@}
/// The symmetric pairing on y^2 = x^3 + x over F_q, r | q + 1, q = 3 mod 4.
void pairing_init_supersingular(pairing *p, mpz_t q, mpz_t r);
/// Releases what a pairing_init_* built.
void pairing_clear(pairing *p);

/// out = e(in1, in2), out in GT, in1 in G1, in2 in G2. Elements of another
/// group or record are a programming error: a message and the process stops.
void pairing_apply(element *out, element *in1, element *in2, pairing *p);
/// The checks pairing_apply and its relatives make of their inputs, as a
/// status: null when in1 is a point of p's G1 and in2 of p's G2, each on its
/// curve, else a message naming the fault (the functions above stop with it).
const char *pairing_check_inputs(element *in1, element *in2, pairing *p);
/// out = the product of the n pairings e(in1[i], in2[i]), one final
/// exponentiation for all.
void pairing_product(element *out, element *in1, element *in2, int n, pairing *p);
/// The Miller loop's lines of a fixed point of G2, computed once so that
/// pairing_product_lines pairs it with points of G1 without the loop's
/// arithmetic on the twist (about a quarter of a Miller loop), for keys
/// whose G2 points never change. On BLS12-381 and BN254 it holds the lines
/// (a few tens of kilobytes); on any other record, and for O, only a copy
/// of the point, which pairing_product_lines pairs the usual way.
struct pairing_g2_lines {
    pairing *p;              ///< the record; outlives the lines
    element q;               ///< a copy of the point
    std::uint64_t *lines;    ///< the lines, or null (O, or no limb tower)
};
/// Fills l for q, a point of p's G2 on its curve (anything else stops the
/// process with a message, as pairing_apply does); the order r of q is the
/// caller's promise (a decoder's check).
void pairing_g2_lines_init(pairing_g2_lines *l, element *q, pairing *p);
/// Frees what pairing_g2_lines_init allocated.
void pairing_g2_lines_clear(pairing_g2_lines *l);
/// out = the product of the n pairings e(in1[i], in2[i]->q), one final
/// exponentiation for all: pairing_product's value. in1[i] is checked as
/// pairing_product checks it; every in2[i] must be of p.
void pairing_product_lines(element *out, element *in1, pairing_g2_lines *const *in2, int n, pairing *p);
///@{
/// The two halves of pairing_apply, so that schemes can share a final
/// exponentiation: out = f (an element of the target field, not yet in GT),
/// then out = f^(m * (|target| - 1)/r), which lies in GT. m is the multiple
/// that the customary hard parts of the final exponentiation compute, so
/// that values equal other libraries': 3 for BLS12-381, 2u(6u^2 + 3u + 1)
/// for BN254 (u its curve parameter), 1 for the supersingular pairing. It
/// is prime to r, so the pairing stays non-degenerate.
void pairing_miller_loop(element *out, element *in1, element *in2, pairing *p);
void pairing_final_exp(element *out, element *f, pairing *p);
///@}
/// out = the product of the Miller values of the n pairs (in1[i], in2[i]),
/// computed in one shared loop as pairing_product does: an element of
/// pairing_target_field(p), 1 for n = 0 or when every pair holds O.
/// pairing_final_exp of it equals pairing_product of the same pairs, and
/// the product of two such values is the value of the pairs joined, so a
/// product split into chunks pays one final exponentiation. The inputs are
/// checked as pairing_product checks them (a message, and the process
/// stops); variable time, for public points.
void pairing_miller_product(element *out, element *in1, element *in2, int n, pairing *p);
/// The field the Miller loop's values live in (the whole target field).
field *pairing_target_field(pairing *p);
/// out = the value of x, an element of p's GT, as an element of
/// pairing_target_field(p).
void pairing_gt_to_target(element *out, element *x, pairing *p);
/// Writes f, an element of pairing_target_field(p) (a Miller value), in
/// GT's layout (the target field's coefficients in the tower's order, each
/// big-endian in the bytes of p: README's table of byte layouts), and
/// returns the bytes written, as many as a GT element has. f of another
/// field is a programming error: a message, and the process stops.
int pairing_target_to_bytes(unsigned char *buf, element *f, pairing *p);
/// Reads a nonzero element of pairing_target_field(p) from GT's layout, with
/// no subgroup check (Miller values lie outside GT). Returns len, or
/// VEK_DECODE_LENGTH for another length, VEK_DECODE_NOT_CANONICAL for a
/// coefficient at or above p, VEK_DECODE_NOT_IN_SUBGROUP for zero (outside
/// the multiplicative group, where final exponentiation is undefined);
/// f is then 1. f of another field stops the process, as above.
int pairing_target_from_bytes(element *f, const unsigned char *buf, size_t len, pairing *p);
/// The same value as pairing_apply through the plain path: an affine Miller
/// loop through the field records and the final exponentiation as one
/// power. Slow; for holding the fast path to account.
void pairing_apply_reference(element *out, element *in1, element *in2, pairing *p);

///@{
/// The standard generators (ZCash's for BLS12-381; (1, 2) and EIP-197's G2
/// for BN254).
void pairing_g1_generator(element *g, pairing *p);
void pairing_g2_generator(element *g, pairing *p);
///@}

///@{
/// Standard encodings (big-endian) of elements of G1, G2, GT and Zr of any
/// pairing record. to_bytes returns the bytes written; from_bytes reads the
/// form from the length (and flags) and returns the bytes read, or a
/// VEK_DECODE_* code (the element is then the identity).
///   BLS12-381 G1, G2: ZCash's form, 48/96 bytes compressed and 96/192
///     uncompressed, x.c1 before x.c0; the first byte's top bits are 0x80
///     compressed, 0x40 infinity, 0x20 the lexicographically larger y.
///   BN254 G1, G2: the precompiles' x || y (64 bytes) and x.c1 || x.c0 ||
///     y.c1 || y.c0 (128 bytes), all zero for O; compressed, x alone (32/64
///     bytes) with the first byte's spare bits as flags: 0x80 for O (every
///     other bit zero), 0x40 for the lexicographically larger y.
///   Supersingular G1: SEC1, 0x00 for O, 0x02/0x03 (y even/odd) || x, or
///     0x04 || x || y.
///   GT: the target field's coefficients, each in the bytes of p, in the
///     tower's order (c0.c0.c0, c0.c0.c1, c0.c1.c0, ..., c1.c2.c1 over
///     F_p^12 = F_p^6(w), F_p^6 = F_p^2(v), F_p^2 = F_p(u); a then b for
///     a + b*i); compressed is the same form.
///   Zr: the bytes of r, below r; compressed is the same form.
/// Decoding checks the length, the flags, that every coordinate is below p
/// (or the scalar below r), the curve equation, and the order r. Elements
/// of no live pairing record stop to_bytes and length_in_bytes with a
/// message (a programming error); from_bytes then stops too.
int pairing_element_to_bytes(unsigned char *buf, element *e, int compressed);
int pairing_element_length_in_bytes(element *e, int compressed);
int pairing_element_from_bytes(element *e, const unsigned char *buf, size_t len);
///@}
/// As pairing_element_from_bytes for a point of G1 or G2, checking
/// everything but the subgroup: the result lies on its curve but its order
/// may not divide r. Only for protocols that ask for such points (a sum of
/// points as an input to further checks); never for keys or signatures.
/// Such a point may be added, negated, compared and encoded; but the named
/// groups multiply through their endomorphisms, which act as scalars only on
/// the subgroup, so pow_mpz, element_pow_secret and element_multi_pow of it
/// are wrong: multiply it on its curve (the point's curve->mul) instead.
int pairing_element_from_bytes_unchecked_subgroup(element *e, const unsigned char *buf, size_t len);

///@{
/// EIP-2537's forms of BLS12-381's G1 and G2: each coordinate of F_p in 64
/// bytes, 16 zero bytes then 48 big-endian; G1 x || y (128 bytes), G2
/// x.c0 || x.c1 || y.c0 || y.c1 (256 bytes, c0 first, unlike the compressed
/// forms above); O is all zeros. The decoders refuse any other length
/// (VEK_DECODE_LENGTH), nonzero padding (VEK_DECODE_PADDING), a coordinate
/// at or above p, a point off the curve and, unless the name says
/// otherwise, outside the subgroup (EIP-2537's additions take such points);
/// the element is then O. e must be a point of a BLS12-381 record's G1 or
/// G2: anything else is a programming error (a message and the process
/// stops).
int pairing_element_length_in_bytes_eip2537(element *e);
int pairing_element_to_bytes_eip2537(unsigned char *buf, element *e);
int pairing_element_from_bytes_eip2537(element *e, const unsigned char *buf, size_t len);
int pairing_element_from_bytes_eip2537_unchecked_subgroup(element *e, const unsigned char *buf,
                                                          size_t len);
///@}

/// The coordinate field of G1 (g2 = 0: F_p) or of G2 (g2 = 1: F_p^2, or
/// F_q for the supersingular record), owned by p.
field *pairing_coordinate_field(pairing *p, int g2);

///@{
/// Elements of a prime field F_p, or of a quadratic extension of one
/// (field_init_fi, field_init_quadratic: c0 + c1*g), as big-endian
/// coefficients of width bytes each, c0 first; width holds p (48 for
/// BLS12-381's F_p, 64 for EIP-2537's padded form). to_bytes writes
/// degree * width bytes and returns the count. from_bytes_be_checked, unlike
/// the field's from_bytes slot and set_mpz, which reduce mod p, refuses a
/// coefficient at or above p (VEK_DECODE_NOT_CANONICAL), nonzero leading
/// bytes beyond those of p (VEK_DECODE_PADDING) and any length but
/// degree * width (VEK_DECODE_LENGTH), leaving x zero; else it returns the
/// bytes read. Both return VEK_DECODE_LENGTH, reading and writing nothing,
/// for a width that does not hold p or a count degree * width above
/// INT_MAX, which the int they return could not give.
int element_to_bytes_be(unsigned char *buf, element *x, size_t width);
int element_from_bytes_be_checked(element *x, const unsigned char *buf, size_t len, size_t width);
///@}

/// Whether e, a point of a pairing's G1 or G2 on its curve, has order
/// dividing r: through an endomorphism where the curve has one (fast = 1;
/// sigma on BLS12-381's G1, psi on G2) or as [r]e = O (fast = 0). The
/// decoders use the fast test; both give the same answer on every point.
int pairing_in_subgroup(element *e, int fast);

}  // namespace vek
