/// @file
/// Fields and their elements: the operation table every structure fills.
#pragma once

#include <cstdio>
#include <gmp.h>

namespace vek {

struct field;

/// A value of some structure. data belongs to the element and is released by
/// its field's clear slot; the field must outlive the element.
struct element {
    struct field *field;  ///< the structure the element belongs to
    void *data;           ///< the field's representation of the value
};

/// Fixed-base exponentiation record: field is set by its user, data by pp_init.
struct element_pp {
    struct field *field;  ///< the base's field
    void *data;           ///< the field's precomputed table
};

/// A map between fields, (destination, source), such as an embedding.
using element_map_fn = void (*)(element *dst, element *src);

/// Which constructor built a field record. Code that computes on an
/// implementation's own representation (limbs, coordinates, points) asks
/// this tag; field_init sets FIELD_GENERIC and each constructor its own.
enum field_kind {
    FIELD_GENERIC = 0,   ///< a caller's own table
    FIELD_TINY_FP,       ///< field_init_tiny_fp
    FIELD_NAIVE_FP,      ///< field_init_naive_fp
    FIELD_FAST_FP,       ///< field_init_fast_fp
    FIELD_FASTER_FP,     ///< field_init_faster_fp
    FIELD_MONT_FP,       ///< field_init_mont_fp
    FIELD_QUADRATIC,     ///< field_init_quadratic
    FIELD_QUADRATIC_I,   ///< field_init_fi (d = -1)
    FIELD_CUBIC,         ///< field_init_cubic
    FIELD_CURVE_GROUP,   ///< field_init_curve_group and the standard groups
    FIELD_GT,            ///< a pairing's GT
};

/// Whether k is one of the prime fields of vek/fp.h.
constexpr bool field_kind_is_prime(field_kind k) {
    return k == FIELD_TINY_FP || k == FIELD_NAIVE_FP || k == FIELD_FAST_FP ||
           k == FIELD_FASTER_FP || k == FIELD_MONT_FP;
}

/// One algebraic structure. Every slot's result comes first and may be the
/// same element as any operand.
///
/// Threads: a field, once built, may be used from many threads at once (its
/// slots only read it; the lazy fill of its non-residue is guarded). An
/// element belongs to one thread at a time. Building, changing (field_set_nqr)
/// and clearing a field are not concurrent with any other use of it.
struct field {
    ///@{
    /// Lifetime of the field and its elements.
    void (*field_clear)(field *f);
    void (*init)(element *e);
    void (*clear)(element *e);
    ///@}

    ///@{
    /// Assignment and output.
    void (*set_si)(element *x, signed long i);
    void (*set_mpz)(element *x, mpz_t z);
    void (*set)(element *x, element *a);
    void (*set0)(element *x);
    void (*set1)(element *x);
    size_t (*out_str)(FILE *stream, int base, element *x);
    ///@}

    ///@{
    /// Arithmetic.
    void (*add)(element *x, element *a, element *b);
    void (*sub)(element *x, element *a, element *b);
    void (*mul)(element *x, element *a, element *b);
    void (*mul_mpz)(element *x, element *a, mpz_t z);
    void (*mul_si)(element *x, element *a, signed long i);
    void (*square)(element *x, element *a);
    void (*dbl)(element *x, element *a);
    void (*halve)(element *x, element *a);
    void (*pow_mpz)(element *x, element *a, mpz_t n);
    void (*invert)(element *x, element *a);
    void (*neg)(element *x, element *a);
    ///@}

    ///@{
    /// Comparison, sampling and predicates.
    int (*cmp)(element *a, element *b);
    void (*random)(element *x);
    void (*from_hash)(element *x, int len, const void *data);
    int (*is1)(element *x);
    int (*is0)(element *x);
    int (*sign)(element *x);
    int (*is_sqr)(element *x);
    void (*sqrt)(element *x, element *a);
    ///@}

    ///@{
    /// Byte encodings: fixed_length_in_bytes >= 0 is every element's length;
    /// -1 means ask length_in_bytes. to_bytes returns the bytes written.
    /// from_bytes returns the bytes read and does not check them: a prime
    /// field reduces an integer at or above p modulo p, on purpose (a
    /// reduction, as set_mpz is), and an extension does so coefficient by
    /// coefficient. Bytes from outside go through a checked decoder instead:
    /// element_from_bytes_be_checked (vek/pairing.h) for elements of F_p and
    /// F_p^2, refusing a coefficient at or above p; the point decoders (a
    /// curve group's from_bytes, the compressed, x-only, SEC1 and pairing
    /// forms), which check canonicity; and the C++ layer's Field::from_bytes,
    /// which refuses bytes that are not the element's own encoding.
    int (*to_bytes)(unsigned char *buf, element *x);
    int (*from_bytes)(element *x, const unsigned char *buf);
    int (*length_in_bytes)(element *x);
    int fixed_length_in_bytes;
    ///@}

    mpz_t order;   ///< number of elements (group order for a curve group)
    element *nqr;  ///< cached non-residue owned by the field, or null

    void (*to_mpz)(mpz_t z, element *x);        ///< z = the integer x stands for (prime fields)
    int (*print_info)(FILE *stream, field *f);  ///< writes a description of f; returns the characters written

    ///@{
    /// Fixed-base preprocessing.
    void (*pp_init)(element_pp *pp, element *g);
    void (*pp_clear)(element_pp *pp);
    void (*pp_pow)(element *x, mpz_t n, element_pp *pp);
    ///@}

    /// The Frobenius map x = a^(p^k), p the characteristic; k >= 0.
    void (*frobenius)(element *x, element *a, int k);

    ///@{
    /// Sums of many powers (vek/multi_pow.h), for a structure with a faster
    /// way to them than pow_mpz and mul, such as a curve group's sums of
    /// multiples; null elsewhere. multi_pow: x = the product of
    /// bases[i]^exps[i] over n >= 1 terms (a negative exponent inverts),
    /// split among up to threads threads; returns 0, writing nothing, when
    /// the structure has no such way for these elements, and the generic
    /// product then runs. x may be a base. multi_pow_table_new: a table for
    /// sums over n >= 1 fixed bases with exponents below 2^bits, or null when
    /// there is none; multi_pow_table_pow: x = the sum over the first n bases
    /// of the table, each |exps[i]| < 2^bits; multi_pow_table_free releases.
    int (*multi_pow)(element *x, element *const *bases, const mpz_srcptr *exps, int n,
                     int threads);
    void *(*multi_pow_table_new)(element *const *bases, int n, size_t bits, int threads);
    void (*multi_pow_table_pow)(element *x, const void *table, const mpz_srcptr *exps, int n,
                                int threads);
    void (*multi_pow_table_free)(void *table);
    ///@}

    field_kind kind;  ///< the constructor that built the record
    void *data;       ///< the implementation's own record, owned by the field
};

/// Prepares e as an element of f (value 0, or the identity of a group).
inline void element_init(element *e, field *f) {
    e->field = f;
    f->init(e);
}

/// Releases what element_init prepared.
inline void element_clear(element *e) { e->field->clear(e); }

/// Elements of two fields or groups in one operation are a programming error:
/// every slot and function that takes more than one element (the result
/// included) stops the process with "<op>: the elements belong to different
/// fields or groups", op naming the slot or function, in every build type.
/// Two records are one field when they are the same record or copies of one
/// record (the same data; a field that keeps no data has no copies).
/// Operations meant to take an element of another field (an embedding of the
/// base field, a point times an integer) say so.
[[noreturn]] void element_mismatch(const char *op);

/// Whether g is f or a copy of it.
inline bool field_same_or_copy(const field *f, const field *g) {
    return g == f || (g->data != nullptr && g->data == f->data);
}

///@{
/// The check those operations make: a and b are elements of x's field. When
/// the records are the same (the common case) it is two compares of pointers
/// the slot loads anyway; the rest runs only when they differ, and stops
/// without returning, so that the slot keeps its registers as they were.
inline void element_check_same(const char *op, const element *x, const element *a) {
    if (__builtin_expect(a->field != x->field, 0) && !field_same_or_copy(x->field, a->field))
        element_mismatch(op);
}
inline void element_check_same(const char *op, const element *x, const element *a,
                               const element *b) {
    if (__builtin_expect((a->field != x->field) | (b->field != x->field), 0) &&
        !(field_same_or_copy(x->field, a->field) && field_same_or_copy(x->field, b->field)))
        element_mismatch(op);
}
///@}

/// Whether f and g are prime fields of vek/fp.h (by their kind) with the
/// same p, built apart: the value of an element of one is an element of the
/// other (through to_mpz and set_mpz), though the two do not mix in one
/// operation.
bool fields_same_prime(const field *f, const field *g);

/// Installs the generic defaults; every constructor calls it first. Slots
/// the defaults do not cover are set to null, and kind to FIELD_GENERIC.
void field_init(field *f);
/// Releases the order and the cached non-residue, then calls f->field_clear.
void field_clear(field *f);
/// Writes f's description through its print_info slot; the characters written.
int field_print_info(FILE *stream, field *f);

/// Default field_clear slot: warns on standard error, releases nothing.
void warn_field_clear(field *f);
/// Default print_info slot: "field %X unknown\n".
int generic_print_info(FILE *stream, field *f);

///@{
/// Generic slots built only from other slots of the same table.
void generic_set_mpz(element *x, mpz_t z);
void generic_mul_mpz(element *x, element *a, mpz_t z);
void generic_mul_si(element *x, element *a, signed long i);
void generic_square(element *x, element *a);
void generic_double(element *x, element *a);
void generic_halve(element *x, element *a);
int generic_cmp(element *a, element *b);
void generic_to_mpz(mpz_t z, element *x);
///@}
/// The length_in_bytes default: the field's fixed_length_in_bytes.
int generic_length_in_bytes(element *x);

///@{
/// x = a^n for n >= 0: windowed, and plain square-and-multiply.
void generic_pow_mpz(element *x, element *a, mpz_t n);
void naive_generic_pow_mpz(element *x, element *a, mpz_t n);
///@}
///@{
/// x = a^n * b^m, and x = a^n * b^m * c^l, sharing one chain of squarings.
void element_pow2_mpz(element *x, element *a, mpz_t n, element *b, mpz_t m);
void element_pow3_mpz(element *x, element *a, mpz_t n, element *b, mpz_t m,
                      element *c, mpz_t l);
///@}

/// x = a^(p^k), p the characteristic of a's field, through its frobenius
/// slot. k >= 0; x may be a.
void element_frobenius(element *x, element *a, int k);
/// Default frobenius slot: pow_mpz by p^k, p and the degree m read from the
/// order p^m (k is taken modulo m). Stops the process when the order is unset.
void generic_frobenius(element *x, element *a, int k);
/// The frobenius slot of a prime field: x = a.
void identity_frobenius(element *x, element *a, int k);
/// p and m with q = p^m and m as large as possible, found by extracting
/// roots; returns m, or 0 (and p = 0) when q < 2. For the order of a finite
/// field this is its characteristic and its degree over the prime field.
int prime_power_degree(mpz_t p, mpz_t q);

///@{
/// Square roots from the order alone (arith/generic_sqrt.cpp), the defaults
/// of is_sqr and sqrt for any finite field. generic_is_sqr: Euler's
/// criterion, 1 for 0 and for every element in characteristic 2.
/// generic_sqrt: Tonelli-Shanks with the field's cached non-residue; x may be
/// a. For a non-square the result is unspecified (the call still returns).
/// Both stop the process when the order is unset.
int generic_is_sqr(element *a);
void generic_sqrt(element *x, element *a);
///@}

///@{
/// Default fixed-base preprocessing: tables of g^(j*32^i).
void default_element_pp_init(element_pp *pp, element *g);
void default_element_pp_pow(element *x, mpz_t n, element_pp *pp);
void default_element_pp_clear(element_pp *pp);
///@}

///@{
/// The cached quadratic non-residue of a field. field_get_nqr fills the cache
/// on first use by a random search and may be called from many threads at
/// once; field_set_nqr and field_gen_nqr change the field, so no other thread
/// may use it meanwhile. A search that finds no non-residue (a modulus that
/// is not prime) stops the process with a message.
void field_set_nqr(field *f, element *a);
void field_gen_nqr(field *f);
element *field_get_nqr(field *f);
///@}

}  // namespace vek
