/// @file
/// The C++ value layer over vek's records: values own their storage, keep
/// their field alive, and read like the math.
///
///   auto F = vek::Field::prime(19);
///   vek::Element a = F(5), b = F("0x7");
///   std::cout << (a * b + a / b) << "\n";
///
/// Programming errors (mixing fields or groups, dividing by zero, an
/// operation on an empty value) throw vek::Error. Bytes from outside
/// never throw: decoders return an empty std::optional, or a Decoded that
/// carries the VEK_DECODE_* reason.
///
/// A default-constructed Element, Point, G1, G2 or GT is empty, as a
/// moved-from one is: it belongs to no field or group, may be assigned to
/// or destroyed, and any other use throws vek::Error. The identities come
/// from their groups: Curve::infinity(), Pairing::g1_identity(),
/// g2_identity(), gt_one().
///
/// Randomness: random() draws from the operating system's entropy unless the
/// caller passes a vek::Rng, a seeded deterministic generator meant for
/// reproducible tests only.
///
/// Threads: a Field, Curve or Pairing may be shared by many threads; a value
/// belongs to one thread at a time.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vek/vek.h"

namespace vek {

/// A programming error caught by the value layer.
class Error : public std::invalid_argument {
 public:
    using std::invalid_argument::invalid_argument;
};

/// Bytes in and out of the layer: encodings, messages, keys.
using Bytes = std::vector<std::uint8_t>;

/// A deterministic generator from a seed: the same values for the same seed.
/// For reproducible tests; never for keys.
class Rng {
 public:
    /// The generator seeded with seed.
    explicit Rng(unsigned long seed);
    ~Rng();
    Rng(const Rng &) = delete;
    Rng &operator=(const Rng &) = delete;
    /// A uniform integer in [0, limit); limit > 0.
    mpz_class below(const mpz_class &limit);

 private:
    struct State;
    std::unique_ptr<State> state_;
};

/// A uniform integer in [0, limit) from rng, or from the operating system's
/// entropy when rng is null.
mpz_class random_below(const mpz_class &limit, Rng *rng = nullptr);

/// A decoding that either holds a value or says why not.
template <class T>
struct Decoded {
    std::optional<T> value;                   ///< the decoded value, or empty
    vek_decode_error reason = VEK_DECODE_OK;  ///< why value is empty
    /// Whether a value was decoded.
    explicit operator bool() const { return value.has_value(); }
    /// The value; only when there is one.
    const T &operator*() const { return *value; }
    /// The reason in words ("ok" for a value).
    const char *why() const { return vek_decode_reason(reason); }
};

class Element;
class Field;
class Curve;
class Point;
class Pairing;
class G1;
class G2;
class GT;
template <class Self>
class AdditiveGroup;

namespace detail {

/// A field record kept alive by whatever owns it (the record itself, or a
/// curve or pairing that holds it), and for an extension the field below it
/// and the degree over that field, which random elements need.
/// rec is declared last so that it is released before what it depends on.
struct FieldNode {
    std::shared_ptr<const FieldNode> base;   ///< the field under an extension
    std::shared_ptr<const FieldNode> coord;  ///< a curve group's coordinate field
    int degree = 1;                          ///< over base
    bool pairing_bytes = false;              ///< encoded by pairing_element_to_bytes
    std::string label;                       ///< "BN254 G1", "P-256": for messages
    std::shared_ptr<field> rec;
};
using FieldRef = std::shared_ptr<const FieldNode>;

/// Storage shared by every value type: an element of a live field record.
class Value {
 public:
    Value(const Value &o);
    Value(Value &&o) noexcept;
    Value &operator=(const Value &o);
    Value &operator=(Value &&o) noexcept;
    ~Value();

    Bytes to_bytes() const;
    ///@{
    /// The record layer's view, for calling C-style functions directly.
    element *raw() const;
    field *raw_field() const;
    ///@}

 protected:
    Value() = default;
    explicit Value(FieldRef f);
    ///@{
    /// Throws unless this value is live and b is of the same field.
    void check_same(const Value &b, const char *op) const;
    void check_live() const;
    const FieldRef &ref() const { return f_; }
    field *F() const { return f_->rec.get(); }
    ///@}

    FieldRef f_;
    mutable element e_{nullptr, nullptr};

    friend std::ostream &operator<<(std::ostream &os, const Value &v);
    friend class vek::Field;
    friend class vek::Curve;
    friend class vek::Pairing;
};

std::ostream &operator<<(std::ostream &os, const Value &v);

}  // namespace detail

/// An element of a field: integers mod p, or an extension.
class Element : public detail::Value {
 public:
    Element() = default;  ///< empty: see the top of this file
    /// The field the element belongs to.
    Field field() const;

    ///@{
    /// The field's operations; operands of two fields throw vek::Error.
    Element operator+(const Element &b) const;
    Element operator-(const Element &b) const;
    Element operator*(const Element &b) const;
    ///@}
    /// self / b; throws vek::Error when b is zero.
    Element operator/(const Element &b) const;
    /// -self.
    Element operator-() const;
    ///@{
    /// The operations in place, with the same errors.
    Element &operator+=(const Element &b) { return *this = *this + b; }
    Element &operator-=(const Element &b) { return *this = *this - b; }
    Element &operator*=(const Element &b) { return *this = *this * b; }
    Element &operator/=(const Element &b) { return *this = *this / b; }
    ///@}
    ///@{
    /// Equality of elements of one field (vek::Error for two fields).
    bool operator==(const Element &b) const;
    bool operator!=(const Element &b) const { return !(*this == b); }
    ///@}

    ///@{
    /// a^n for any integer n; a negative n needs a nonzero a.
    Element pow(const mpz_class &n) const;
    Element operator^(const mpz_class &n) const { return pow(n); }
    Element operator^(long n) const { return pow(mpz_class(n)); }
    ///@}
    /// 1/self; throws vek::Error for zero.
    Element inverse() const;
    /// A square root, or empty for a non-square.
    std::optional<Element> sqrt() const;
    /// Whether self has a square root in its field.
    bool is_square() const;
    /// Whether self is zero.
    bool is_zero() const;
    /// Whether self is one.
    bool is_one() const;
    /// The integer an element of a prime field stands for, in [0, p); throws
    /// vek::Error for an element of an extension.
    mpz_class to_mpz() const;
    /// The coefficients over the field below an extension (a0, a1 of
    /// a0 + a1*i; a0, a1, a2 of a0 + a1*v + a2*v^2); {*this} over a prime field.
    std::vector<Element> coefficients() const;

 private:
    using Value::Value;
    friend class Field;
    friend class Curve;
    friend class Point;
    friend class Pairing;
};

/// A field: a prime field or an extension built on another Field.
class Field {
 public:
    /// F_p for a prime p; impl picks the implementation: "tiny" for
    /// p < 2^64, "mont", "fast" or "faster" for p >= 2^64, "naive" for any;
    /// empty lets the library choose. Throws vek::Error for a p that is not
    /// prime or an impl that cannot hold it. While any value of it lives,
    /// the same p and impl give the same field again.
    static Field prime(const mpz_class &p, std::string_view impl = "");
    /// base(i), i^2 = -1; -1 must be a non-square of base.
    static Field fi(const Field &base);
    /// base(sqrt nqr) for a non-square nqr of base. Makes nqr the non-residue
    /// that base caches, so no other thread may use base meanwhile.
    static Field quadratic(const Field &base, const Element &nqr);
    /// base[v]/(v^3 - xi) for a non-cube xi of base.
    static Field cubic(const Field &base, const Element &xi);

    /// The field's zero.
    Element zero() const;
    /// The field's one.
    Element one() const;
    ///@{
    /// The element an integer stands for, reduced mod p.
    Element operator()(long v) const;
    Element operator()(const mpz_class &v) const;
    ///@}
    /// Decimal, or hexadecimal after 0x, with at most one leading minus
    /// ("-0x1f"); throws vek::Error on other text (white space, a plus, a
    /// second sign, a prefix without digits, any other byte, NUL included).
    Element operator()(std::string_view text) const;
    ///@{
    /// The calls above reduce mod p; these refuse (vek::Error) an integer
    /// below 0 or at or above p, as a verifier must. Prime fields only.
    Element checked(long v) const { return checked(mpz_class(v)); }
    Element checked(const mpz_class &v) const;
    Element checked(std::string_view text) const;
    ///@}
    /// A uniform element from rng, or from the operating system's entropy
    /// when rng is null.
    Element random(Rng *rng = nullptr) const;
    /// The field's own form, canonical only (no reduction).
    std::optional<Element> from_bytes(const Bytes &bytes) const;
    /// a0 + a1*g + a2*g^2 ... for elements a_i of the field below, g = gen();
    /// as many as the degree over that field, or fewer (the rest are 0).
    Element from_coefficients(const std::vector<Element> &a) const;
    /// The element an extension adjoins (i, sqrt(nqr) or v); throws
    /// vek::Error for a prime field.
    Element gen() const;

    /// The number of elements: p^degree.
    mpz_class order() const;
    /// The degree over the prime field: 1 for F_p, 2 for F_p(i), ...
    int degree() const;
    /// The record of the C functions.
    field *raw() const { return f_->rec.get(); }
    ///@{
    /// Whether both handles name one field record.
    bool operator==(const Field &o) const { return raw() == o.raw(); }
    bool operator!=(const Field &o) const { return raw() != o.raw(); }
    ///@}

 private:
    explicit Field(detail::FieldRef f) : f_(std::move(f)) {}
    field *F() const { return raw(); }
    detail::FieldRef f_;
    friend class Element;
    friend class Curve;
    friend class Point;
    friend class Pairing;
    template <class>
    friend class AdditiveGroup;
};

/// Scalars of a pairing: elements of the integers mod r.
using Zr = Element;

/// Shared operators of the groups written additively (points).
template <class Self>
class AdditiveGroup : public detail::Value {
 public:
    /// self + b; points of two groups throw vek::Error.
    Self operator+(const Self &b) const;
    /// self - b; points of two groups throw vek::Error.
    Self operator-(const Self &b) const;
    /// -self.
    Self operator-() const;
    /// self = self + b.
    Self &operator+=(const Self &b) { return self() = self() + b; }
    /// self = self - b.
    Self &operator-=(const Self &b) { return self() = self() - b; }
    ///@{
    /// n * P; a negative n gives |n| * (-P).
    Self operator*(const mpz_class &n) const;
    /// n * P; a negative n gives |n| * (-P).
    Self operator*(long n) const { return *this * mpz_class(n); }
    ///@}
    ///@{
    /// Times the integer that a scalar (an element of a prime field) stands for.
    Self operator*(const Element &n) const { return *this * n.to_mpz(); }
    friend Self operator*(const mpz_class &n, const Self &p) { return p * n; }
    friend Self operator*(long n, const Self &p) { return p * n; }
    friend Self operator*(const Element &n, const Self &p) { return p * n; }
    ///@}
    ///@{
    /// Equality of points of one group (points of two groups are unequal).
    bool operator==(const Self &b) const;
    /// Inequality of points.
    bool operator!=(const Self &b) const { return !(*this == b); }
    ///@}
    ///@{
    /// The sum of scalars[i] * points[i] at once (Pippenger's buckets), the
    /// terms split among up to threads threads. Throws vek::Error for no
    /// points (the group of an empty sum is unknown here: Curve::multi_mul
    /// and Pairing::multi_mul return O for it), lists of different lengths,
    /// or points of different groups.
    static Self multi_mul(const std::vector<Self> &points, const std::vector<mpz_class> &scalars,
                          int threads = 1);
    /// The same with scalars as elements of a prime field.
    static Self multi_mul(const std::vector<Self> &points, const std::vector<Element> &scalars,
                          int threads = 1);
    ///@}
    /// Whether the point is O.
    bool is_infinity() const;
    ///@{
    /// The affine coordinates; throws vek::Error for O.
    Element x() const;
    /// The affine y coordinate; throws vek::Error for O.
    Element y() const;
    ///@}

 protected:
    /// @cond internal
    using Value::Value;
    Self &self() { return static_cast<Self &>(*this); }
    const Self &self() const { return static_cast<const Self &>(*this); }
    Self make() const { return Self(ref()); }
    /// @endcond
};

/// A point of a Curve.
class Point : public AdditiveGroup<Point> {
 public:
    Point() = default;  ///< empty: see the top of this file
    /// The curve group the point belongs to.
    Curve curve() const;
    /// SEC1 (0x00 for O, 0x02/0x03 || x, 0x04 || x || y) over a prime field;
    /// over an extension, x then y, or x and a sign byte of y (O has no
    /// encoding there: vek::Error). Compressed by default, as for G1 and G2.
    Bytes to_bytes(bool compressed = true) const;

 private:
    using AdditiveGroup::AdditiveGroup;
    friend class AdditiveGroup<Point>;
    friend class Curve;
};

/// An elliptic curve group of prime order. The built-in curves are built
/// once and shared while any handle or value of them lives.
class Curve {
 public:
    /// NIST P-256 (secp256r1), with its generator and RFC 9380 suite.
    static Curve p256();
    /// secp256k1, with its generator and RFC 9380 suite.
    static Curve secp256k1();
    /// y^2 = x^3 + a*x + b, the subgroup of the given order; cofactor
    /// multiplies random and hashed points into it.
    static Curve short_weierstrass(const Element &a, const Element &b,
                                   const mpz_class &order,
                                   const mpz_class &cofactor = 1);

    /// The point at infinity O.
    Point infinity() const;
    /// The standard generator; throws vek::Error for a curve without one.
    Point generator() const;
    /// (x, y), which must lie on the curve and in the group (vek::Error
    /// otherwise).
    Point point(const Element &x, const Element &y) const;
    /// A uniform point of the group, from rng or the operating system's
    /// entropy.
    Point random(Rng *rng = nullptr) const;
    /// As Point::multi_mul, with O for no points.
    Point multi_mul(const std::vector<Point> &points, const std::vector<mpz_class> &scalars,
                    int threads = 1) const;
    ///@{
    /// Either form of to_bytes; an empty value and the VEK_DECODE_* reason
    /// for anything else (never a throw).
    Decoded<Point> decode(const Bytes &bytes) const;
    std::optional<Point> from_bytes(const Bytes &bytes) const {
        return decode(bytes).value;
    }
    ///@}
    /// RFC 9380's hash for the named curves. Throws vek::Error for an empty
    /// dst (the RFC forbids it) or a curve without a suite.
    Point hash(std::string_view msg, std::string_view dst) const;

    /// The group's prime order.
    mpz_class order() const;
    /// The field of the coordinates.
    Field coordinate_field() const;
    /// The record of the C functions (a field_init_curve_group field).
    field *raw() const { return group_->rec.get(); }
    /// Whether both handles name one curve group.
    bool operator==(const Curve &o) const { return raw() == o.raw(); }

 private:
    explicit Curve(detail::FieldRef group) : group_(std::move(group)) {}
    detail::FieldRef group_;
    friend class Point;
};

/// A point of a pairing's first group.
class G1 : public AdditiveGroup<G1> {
 public:
    G1() = default;  ///< empty: see the top of this file
    /// The pairing's standard form (for BLS12-381 the ZCash form: 48 bytes
    /// compressed, 96 not, flags in the top bits; the README's table).
    Bytes to_bytes(bool compressed = true) const;
    /// EIP-2537's 128 bytes (BLS12-381 only; vek::Error otherwise).
    Bytes to_eip2537() const;

 private:
    using AdditiveGroup::AdditiveGroup;
    friend class AdditiveGroup<G1>;
    friend class Pairing;
};

/// A point of a pairing's second group.
class G2 : public AdditiveGroup<G2> {
 public:
    G2() = default;  ///< empty: see the top of this file
    /// The pairing's standard form (for BLS12-381 the ZCash form: 96 bytes
    /// compressed, 192 not, c1 before c0; the README's table).
    Bytes to_bytes(bool compressed = true) const;
    /// EIP-2537's 256 bytes, c0 first (BLS12-381 only; vek::Error otherwise).
    Bytes to_eip2537() const;

 private:
    using AdditiveGroup::AdditiveGroup;
    friend class AdditiveGroup<G2>;
    friend class Pairing;
};

/// The target group, written multiplicatively.
class GT : public detail::Value {
 public:
    GT() = default;  ///< empty: see the top of this file
    ///@{
    /// The group's operations; values of two pairings throw vek::Error.
    GT operator*(const GT &b) const;
    GT operator/(const GT &b) const;
    GT &operator*=(const GT &b) { return *this = *this * b; }
    GT &operator/=(const GT &b) { return *this = *this / b; }
    ///@}
    ///@{
    /// self^n; a negative n inverts.
    GT pow(const mpz_class &n) const;
    GT operator^(const mpz_class &n) const { return pow(n); }
    GT operator^(long n) const { return pow(mpz_class(n)); }
    GT operator^(const Element &n) const { return pow(n.to_mpz()); }
    ///@}
    /// 1/self.
    GT inverse() const;
    /// Whether self is the group's one.
    bool is_one() const;
    ///@{
    /// Equality of values of one pairing.
    bool operator==(const GT &b) const;
    bool operator!=(const GT &b) const { return !(*this == b); }
    ///@}
    /// The target field's form of the value (576 bytes for BLS12-381: the
    /// README's table).
    Bytes to_bytes() const;

 private:
    using Value::Value;
    friend class Pairing;
};

/// A value of the target field before the final exponentiation: what
/// Pairing::miller_loop gives and Pairing::final_exp takes. Values of one
/// pairing multiply, and final_exp(a * b) is the pairing product of a's and
/// b's pairs together, so a product computed in parts (threads, machines)
/// pays one final exponentiation. Not an element of GT: two values that
/// differ may give one GT value. Empty when default-constructed or moved
/// from (see the top of this file).
class MillerValue : public detail::Value {
 public:
    MillerValue() = default;  ///< empty: see the top of this file
    ///@{
    /// The product; throws vek::Error for values of two pairings.
    MillerValue operator*(const MillerValue &b) const;
    MillerValue &operator*=(const MillerValue &b) { return *this = *this * b; }
    ///@}
    ///@{
    /// Equality of the values themselves (not of their final exponentiations).
    bool operator==(const MillerValue &b) const;
    bool operator!=(const MillerValue &b) const { return !(*this == b); }
    ///@}
    /// Whether the value is 1 (the Miller value of no pairs).
    bool is_one() const;
    /// GT's layout (12 coefficients of the bytes of p, big-endian, in the
    /// tower's order; 2 for the supersingular pairing): 576 bytes for
    /// BLS12-381, 384 for BN254. Pairing::decode_miller reads it back.
    Bytes to_bytes() const;

 private:
    // The record that f's node keeps alive, for its byte layout.
    MillerValue(detail::FieldRef f, pairing *p) : Value(std::move(f)), pairing_(p) {}
    pairing *pairing_ = nullptr;
    friend class Pairing;
};

/// A pairing e: G1 x G2 -> GT with its groups and scalars.
/// The named pairings are built once per process, on first use (from any
/// thread), and never released; a supersingular setup is built once and
/// shared while any handle or value of it lives. Either way two calls of
/// Pairing::bls12_381() give values that mix.
class Pairing {
 public:
    /// BLS12-381 (optimal ate), the pairing of the BLS signatures and KZG.
    static Pairing bls12_381();
    /// BN254 (alt_bn128), Ethereum's precompiled pairing.
    static Pairing bn254();
    /// A symmetric pairing on y^2 = x^3 + x with parameters generated for a
    /// q of qbits and an r of rbits bits (from a deterministic generator of
    /// the call's own, so the same on every run and in every process and
    /// thread, whatever they drew before).
    static Pairing supersingular(int qbits = 512, int rbits = 160);

    /// "BLS12-381", "BN254" or "supersingular".
    const std::string &name() const;
    /// The prime order of G1, G2, GT and Zr.
    const mpz_class &r() const;
    /// The characteristic of the coordinate fields.
    const mpz_class &p() const;
    ///@{
    /// F_p, G1's coordinates; G2's (F_p^2 = F_p(u), u^2 = -1, or F_q for
    /// the supersingular pairing, where G2 is G1).
    Field g1_field() const;
    Field g2_field() const;
    ///@}
    ///@{
    /// zr reduces mod r; zr_checked refuses (vek::Error) an integer below 0
    /// or at or above r, as a verifier must for its public inputs. Text is
    /// decimal or 0x-hexadecimal. From bytes, decode_zr refuses too.
    Zr zr(long v) const;
    Zr zr(const mpz_class &v) const;
    Zr zr(std::string_view text) const;
    Zr zr_checked(long v) const { return zr_checked(mpz_class(v)); }
    Zr zr_checked(const mpz_class &v) const;
    Zr zr_checked(std::string_view text) const;
    ///@}
    /// A uniform scalar, from rng or the operating system's entropy.
    Zr random_zr(Rng *rng = nullptr) const;
    /// The field of the scalars, the integers mod r.
    Field scalars() const;
    /// G1's standard generator.
    G1 g1() const;
    /// G2's standard generator.
    G2 g2() const;
    ///@{
    /// Points from affine coordinates: integers (or decimal or
    /// 0x-hexadecimal text) in [0, p), for G2 the pairs (x0, x1), (y0, y1)
    /// of x0 + x1*u, or elements of g1_field() / g2_field(). Throws
    /// vek::Error unless the point is on the curve and in the subgroup of
    /// order r. O has no coordinates: g1_identity(), g2_identity().
    G1 g1(const Element &x, const Element &y) const;
    G1 g1(const mpz_class &x, const mpz_class &y) const;
    G1 g1(std::string_view x, std::string_view y) const;
    G2 g2(const Element &x, const Element &y) const;
    G2 g2(const mpz_class &x0, const mpz_class &x1, const mpz_class &y0, const mpz_class &y1) const;
    G2 g2(std::string_view x0, std::string_view x1, std::string_view y0, std::string_view y1) const;
    ///@}
    /// O of G1.
    G1 g1_identity() const;
    /// O of G2.
    G2 g2_identity() const;
    ///@{
    /// A uniform point of the group, from rng or the operating system's
    /// entropy.
    G1 random_g1(Rng *rng = nullptr) const;
    G2 random_g2(Rng *rng = nullptr) const;
    ///@}
    /// The one of GT.
    GT gt_one() const;
    ///@{
    /// As G1::multi_mul and G2::multi_mul, with O for no points; the points
    /// must be of this pairing.
    G1 multi_mul(const std::vector<G1> &points, const std::vector<mpz_class> &scalars,
                 int threads = 1) const;
    G1 multi_mul(const std::vector<G1> &points, const std::vector<Element> &scalars,
                 int threads = 1) const;
    G2 multi_mul(const std::vector<G2> &points, const std::vector<mpz_class> &scalars,
                 int threads = 1) const;
    G2 multi_mul(const std::vector<G2> &points, const std::vector<Element> &scalars,
                 int threads = 1) const;
    ///@}

    /// e(a, b); points of another pairing throw vek::Error. Not constant
    /// time (the points are public in every protocol the library serves).
    GT pair(const G1 &a, const G2 &b) const;
    /// The product of e(a_i, b_i), one Miller loop per pair and one final
    /// exponentiation; 1 for no pairs.
    GT pair_product(const std::vector<std::pair<G1, G2>> &pairs) const;
    /// The product of the Miller values of the pairs, in one shared loop (1
    /// for none); final_exp of it is pair_product(pairs), and products of
    /// such values join their pairs. Throws vek::Error, as pair does, for a
    /// point of another pairing or group or off its curve.
    MillerValue miller_loop(const std::vector<std::pair<G1, G2>> &pairs) const;
    /// f raised to the final exponent: an element of GT. Throws vek::Error
    /// for a value of another pairing or an empty one.
    GT final_exp(const MillerValue &f) const;

    ///@{
    /// RFC 9380's random-oracle hashes (BLS12-381 only). Throws vek::Error
    /// for an empty dst (the RFC forbids it) or another pairing.
    G1 hash_to_g1(std::string_view msg, std::string_view dst) const;
    G2 hash_to_g2(std::string_view msg, std::string_view dst) const;
    ///@}

    ///@{
    /// The standard forms of to_bytes (the README's table), checked:
    /// canonical, on the curve, in the subgroup of order r (a scalar below
    /// r); an empty value and the VEK_DECODE_* reason otherwise, never a
    /// throw.
    Decoded<G1> decode_g1(const Bytes &b) const;
    Decoded<G2> decode_g2(const Bytes &b) const;
    Decoded<GT> decode_gt(const Bytes &b) const;
    Decoded<Element> decode_zr(const Bytes &b) const;
    ///@}
    /// A Miller value from MillerValue::to_bytes's layout: an empty value
    /// with VEK_DECODE_LENGTH for another length, VEK_DECODE_NOT_CANONICAL
    /// for a coefficient at or above p, VEK_DECODE_NOT_IN_SUBGROUP for zero.
    /// Any other nonzero element of the target field is accepted.
    Decoded<MillerValue> decode_miller(const Bytes &b) const;
    ///@{
    /// The same without the reason.
    std::optional<G1> g1_from_bytes(const Bytes &b) const { return decode_g1(b).value; }
    std::optional<G2> g2_from_bytes(const Bytes &b) const { return decode_g2(b).value; }
    std::optional<GT> gt_from_bytes(const Bytes &b) const { return decode_gt(b).value; }
    std::optional<Element> zr_from_bytes(const Bytes &b) const { return decode_zr(b).value; }
    ///@}
    ///@{
    /// EIP-2537's forms (BLS12-381 only; vek::Error for another pairing),
    /// checked as decode_g1 and decode_g2 are.
    Decoded<G1> decode_g1_eip2537(const Bytes &b) const;
    Decoded<G2> decode_g2_eip2537(const Bytes &b) const;
    ///@}
    ///@{
    /// The same with every check but the subgroup's, for the protocols that
    /// take points outside it (EIP-2537's G1ADD and G2ADD); such a point
    /// must not reach a pairing or a signature check, and only its sums are
    /// meaningful: multiples go through the group's endomorphism, which acts
    /// as a scalar on the subgroup alone.
    Decoded<G1> decode_g1_eip2537_unchecked_subgroup(const Bytes &b) const;
    Decoded<G2> decode_g2_eip2537_unchecked_subgroup(const Bytes &b) const;
    ///@}

    /// The record of the C functions, alive as long as a handle or value.
    pairing *raw() const;

 private:
    struct Core;
    explicit Pairing(std::shared_ptr<Core> c) : core_(std::move(c)) {}
    template <class Init>
    static Pairing build(const std::string &key, Init init);
    template <class T>
    Decoded<T> decode(const detail::FieldRef &group, const Bytes &b) const;
    template <class T>
    Decoded<T> decode_eip2537(const detail::FieldRef &group, const Bytes &b, bool subgroup) const;
    template <class T>
    T point_at(const detail::FieldRef &group, const Element &x, const Element &y) const;
    ///@{
    /// Throws unless a is in this pairing's G1 and b in its G2.
    void check_pair(const G1 &a, const G2 &b) const;
    std::shared_ptr<Core> core_;
    ///@}
};

/// BLS signatures on BLS12-381 over bytes, as the C functions of vek/bls.h.
namespace bls {

/// The variant and scheme of a call; the default is min-pk with proofs of
/// possession.
struct Options {
    bls_variant variant = BLS_MIN_PK;  ///< where keys and signatures lie
    bls_scheme scheme = BLS_POP;       ///< how messages are signed
};

/// A secret key from at least 32 bytes of keying material, or from the
/// operating system's entropy when ikm is empty.
Bytes keygen(const Bytes &ikm = {}, const Bytes &info = {});
/// SkToPk: the public key of sk (32 bytes, 0 < sk < r). Throws vek::Error
/// naming the argument on a wrong length ("sk: 31 bytes, expected 32") or
/// a key out of range.
Bytes sk_to_pk(const Bytes &sk, Options o = {});
/// The same under its former name, kept for existing callers.
inline Bytes public_key(const Bytes &sk, Options o = {}) { return sk_to_pk(sk, o); }
/// KeyValidate: whether pk is a key of o's variant (its length, canonical,
/// on its curve, in the group of order r, not the identity). Never throws.
bool key_validate(const Bytes &pk, Options o = {});
/// The sum of the keys, each passing KeyValidate, as a key of o's variant.
/// Throws vek::Error for no keys, a key of the wrong length ("pks[1]: 47
/// bytes, expected 48"), a key that fails KeyValidate, or keys summing to
/// the identity.
Bytes aggregate_public_keys(const std::vector<Bytes> &pks, Options o = {});
///@{
/// The ciphersuite DST of o's variant and scheme (BLS_DST_* of vek/bls.h),
/// and of its proofs of possession.
std::string dst(Options o = {});
std::string pop_dst(bls_variant v = BLS_MIN_PK);
///@}
/// Sign: the compressed signature of msg under sk, constant time in sk.
/// Throws vek::Error as sk_to_pk does.
Bytes sign(const Bytes &sk, std::string_view msg, Options o = {});
/// Verify: whether sig signs msg under pk; false for bytes that do not
/// decode, never a throw.
bool verify(const Bytes &pk, std::string_view msg, const Bytes &sig, Options o = {});
/// Aggregate: the sum of the signatures. Throws vek::Error when one has the
/// wrong length ("sigs[2]: 95 bytes, expected 96"), one does not decode or
/// there are none.
Bytes aggregate(const std::vector<Bytes> &sigs, Options o = {});
/// AggregateVerify of (pks[i], msgs[i]) against one aggregate signature;
/// false for lists of different lengths or bytes that do not decode.
bool aggregate_verify(const std::vector<Bytes> &pks,
                      const std::vector<std::string> &msgs, const Bytes &sig,
                      Options o = {});
/// FastAggregateVerify: one message signed under every key (proof of
/// possession scheme).
bool fast_aggregate_verify(const std::vector<Bytes> &pks, std::string_view msg,
                           const Bytes &sig, Options o = {});
/// PopProve: the proof of possession of sk; throws as sign does.
Bytes pop_prove(const Bytes &sk, Options o = {});
/// PopVerify: whether proof proves possession of pk's secret key.
bool pop_verify(const Bytes &pk, const Bytes &proof, Options o = {});
/// All n signatures at once (one pairing product); false if any fails.
bool batch_verify(const std::vector<Bytes> &pks, const std::vector<std::string> &msgs,
                  const std::vector<Bytes> &sigs, Options o = {});

/// A public key decoded and checked once (KeyValidate: on its curve, in the
/// group of order r, not the identity), for a verifier that meets it often.
/// Copies share the record.
class PublicKey {
 public:
    /// Empty for bytes that are not a valid key of the variant.
    static std::optional<PublicKey> from_bytes(const Bytes &b, bls_variant v = BLS_MIN_PK);
    /// The compressed key.
    Bytes to_bytes() const;
    /// The variant the key is of.
    bls_variant variant() const { return rec_->variant; }
    /// The record of the C functions (the *_decoded verifiers).
    const bls_public_key *raw() const { return rec_.get(); }

 private:
    explicit PublicKey(std::shared_ptr<const bls_public_key> r) : rec_(std::move(r)) {}
    std::shared_ptr<const bls_public_key> rec_;
};

/// A signature decoded and checked once (on its curve, in the group of order r).
class Signature {
 public:
    /// Empty for bytes that are not a valid signature of the variant.
    static std::optional<Signature> from_bytes(const Bytes &b, bls_variant v = BLS_MIN_PK);
    /// The compressed signature.
    Bytes to_bytes() const;
    /// The variant the signature is of.
    bls_variant variant() const { return rec_->variant; }
    /// The record of the C functions (the *_decoded verifiers).
    const bls_signature *raw() const { return rec_.get(); }

 private:
    explicit Signature(std::shared_ptr<const bls_signature> r) : rec_(std::move(r)) {}
    std::shared_ptr<const bls_signature> rec_;
};

///@{
/// The verifiers on decoded keys and signatures (the variant is theirs; keys
/// and signatures of different variants verify nothing).
bool verify(const PublicKey &pk, std::string_view msg, const Signature &sig,
            bls_scheme s = BLS_POP);
bool aggregate_verify(const std::vector<PublicKey> &pks, const std::vector<std::string> &msgs,
                      const Signature &sig, bls_scheme s = BLS_POP);
bool fast_aggregate_verify(const std::vector<PublicKey> &pks, std::string_view msg,
                           const Signature &sig);
bool pop_verify(const PublicKey &pk, const Signature &proof);
bool batch_verify(const std::vector<PublicKey> &pks, const std::vector<std::string> &msgs,
                  const std::vector<Signature> &sigs, bls_scheme s = BLS_POP);
///@}

}  // namespace bls

}  // namespace vek

// Groth16 verification over the types above.
#include "vek/groth16.hpp"
#include "vek/plonk.hpp"
// KZG commitments (vek::kzg), on the types above.
#include "vek/kzg.hpp"
// Ethereum's precompiles (vek::evm), on the types above.
#include "vek/evm.hpp"
// ECDSA and BIP-340 Schnorr signatures (vek::ecdsa, vek::schnorr) over bytes.
#include "vek/ecdsa.hpp"
