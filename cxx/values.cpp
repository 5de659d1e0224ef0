// Values, fields and randomness of the C++ layer.
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "../internal/integer_text.h"
#include "vek/fieldcubic.h"
#include "vek/vek.hpp"

namespace vek {
namespace {

// The record of a field the layer built, released with it.
struct OwnedField {
    field f;
    // Runs once the last shared reference to the record is gone, since the record is only handed
    // out through shared pointers to this owner.
    ~OwnedField() { field_clear(&f); }
};

// Wraps a record built by init into a node over base (null for a prime
// field); the node keeps base alive for as long as the extension lives.
template <class Init>
detail::FieldRef own_field(detail::FieldRef base, int degree, Init init) {
    auto owner = std::make_shared<OwnedField>();
    init(&owner->f);
    auto node = std::make_shared<detail::FieldNode>();
    // This pointer addresses the field inside the owner but shares the owner's reference count, so
    // dropping the last copy of rec runs ~OwnedField and with it field_clear.
    node->rec = std::shared_ptr<field>(owner, &owner->f);
    node->base = std::move(base);
    node->degree = degree;
    return node;
}

[[noreturn]] void fail(const std::string &what) { throw Error("vek: " + what); }

// Text for a message: bytes outside printable ASCII as \xNN, so that a NUL
// does not cut the message short.
std::string printable(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        // Plain char may be signed, so a byte such as 0xe9 could turn negative and give a negative
        // index into digits. As unsigned it splits into 14 and 9 and prints as \xe9.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f) {
            out += c;
        } else {
            out += "\\x";
            out += digits[u >> 4];
            out += digits[u & 15];
        }
    }
    return out;
}

int byte_length(element *e) {
    field *f = e->field;
    // A negative fixed length marks a field whose elements differ in size, so the element itself
    // has to be measured.
    return f->fixed_length_in_bytes >= 0 ? f->fixed_length_in_bytes : f->length_in_bytes(e);
}

// Fills buf from the kernel's entropy pool.
void os_entropy(unsigned char *buf, size_t len) {
    while (len > 0) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal. The loop
        // therefore moves on by what arrived and retries on EINTR; any other error throws rather
        // than leave buf partly filled.
        ssize_t got = getrandom(buf, len, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("the operating system's entropy is not available");
        }
        buf += got;
        len -= static_cast<size_t>(got);
    }
}

// Whether p is fit for the named implementation.
using fp_ctor = void (*)(field *, mpz_t);
// Picks the initialiser that Field::prime runs, and throws where name and size of p do not go
// together. For p = 19, an empty name, "tiny" and "naive" are accepted while "mont", "fast" and
// "faster" are refused; for p above 2^64 only "tiny" is refused.
fp_ctor implementation(std::string_view impl, const mpz_class &p) {
    const bool one_limb = mpz_fits_ulong_p(p.get_mpz_t()) != 0;
    if (impl.empty()) return field_init_fp;
    if (impl == "tiny") {
        if (!one_limb) fail("the \"tiny\" prime field needs p < 2^64");
        return field_init_tiny_fp;
    }
    if (impl == "naive") return field_init_naive_fp;
    fp_ctor multi = nullptr;
    if (impl == "mont") multi = field_init_mont_fp;
    if (impl == "fast") multi = field_init_fast_fp;
    if (impl == "faster") multi = field_init_faster_fp;
    // Tested before the size of p, so that a misspelt name is reported as unknown even when p is
    // small.
    if (!multi) fail("unknown prime-field implementation \"" + std::string(impl) + "\"");
    if (one_limb) fail("the \"" + std::string(impl) + "\" prime field needs p >= 2^64");
    return multi;
}

}  // namespace

// --- Rng ---------------------------------------------------------------------

struct Rng::State {
    gmp_randstate_t s;
    State() { gmp_randinit_default(s); }
    ~State() { gmp_randclear(s); }
};

// The state is seeded here and nowhere else, so equal seeds followed by equal calls give equal
// values.
Rng::Rng(unsigned long seed) : state_(std::make_unique<State>()) {
    gmp_randseed_ui(state_->s, seed);
}
// Defined here because destroying the unique_ptr needs the complete State type.
Rng::~Rng() = default;

mpz_class Rng::below(const mpz_class &limit) {
    if (limit <= 0) fail("a random bound must be positive");
    mpz_class z;
    mpz_urandomm(z.get_mpz_t(), state_->s, limit.get_mpz_t());
    return z;
}

// Rejection sampling on exactly as many bits as limit - 1 has, so every
// value below limit is equally likely.
mpz_class random_below(const mpz_class &limit, Rng *rng) {
    // With an Rng the draw is repeatable from its seed; a null rng takes the system's entropy
    // instead.
    if (rng) return rng->below(limit);
    if (limit <= 0) fail("a random bound must be positive");
    if (limit == 1) return 0;
    mpz_class top = limit - 1;
    // For limit = 19, top is 18, which has 5 bits, so one byte is read and masked with 0xff >> 3 =
    // 0x1f. That gives 0 to 31, and 19 to 31 are drawn again. As top has its highest bit set, more
    // than half of the draws are accepted.
    const size_t bits = mpz_sizeinbase(top.get_mpz_t(), 2);
    const size_t len = (bits + 7) / 8;
    std::vector<unsigned char> buf(len);
    mpz_class z;
    do {
        os_entropy(buf.data(), len);
        buf[0] &= static_cast<unsigned char>(0xff >> (8 * len - bits));
        // Imported most significant byte first, which makes the masked buf[0] the top byte of z.
        mpz_import(z.get_mpz_t(), len, 1, 1, 0, 0, buf.data());
    } while (z >= limit);
    return z;
}

// --- Value -------------------------------------------------------------------

namespace detail {

Value::Value(FieldRef f) : f_(std::move(f)) { element_init(&e_, F()); }

// Copying an empty value gives another empty value: without a field there is no element to
// initialise or set.
Value::Value(const Value &o) : f_(o.f_) {
    if (!f_) return;
    element_init(&e_, F());
    F()->set(&e_, &o.e_);
}

// The element's storage passes over by plain copy of e_. The source is left with a null f_, which
// is what tells its destructor not to clear that storage a second time.
Value::Value(Value &&o) noexcept : f_(std::move(o.f_)), e_(o.e_) {
    o.e_ = {nullptr, nullptr};
}

Value &Value::operator=(const Value &o) {
    if (this == &o) return *this;
    // The copy is finished before *this is touched, so if copying throws the old value is still
    // intact.
    Value copy(o);
    return *this = std::move(copy);
}

Value &Value::operator=(Value &&o) noexcept {
    if (this == &o) return *this;
    // The old element must be cleared before f_ is replaced, since that assignment may drop the
    // last reference to the field the element belongs to.
    if (f_) element_clear(&e_);
    f_ = std::move(o.f_);
    e_ = o.e_;
    o.e_ = {nullptr, nullptr};
    return *this;
}

Value::~Value() {
    // f_ is a member and is released only after this body, so the field still exists while its
    // element is cleared.
    if (f_) element_clear(&e_);
}

void Value::check_live() const {
    if (!f_) fail("use of an empty value (default-constructed or moved from)");
}

void Value::check_same(const Value &b, const char *op) const {
    check_live();
    b.check_live();
    // Fields are compared by the address of their record, not by their order. The same prime under
    // two implementation names therefore counts as two fields, and their elements do not mix.
    if (F() == b.F()) return;
    std::string what = std::string("the operands of ") + op + " belong to different fields or groups";
    if (!f_->label.empty() && !b.f_->label.empty()) what += " (" + f_->label + " and " + b.f_->label + ")";
    fail(what);
}

// Hands out a writable pointer even from a const value. It points into this object, so it must not
// be used after the value is destroyed or moved.
element *Value::raw() const {
    check_live();
    return &e_;
}

field *Value::raw_field() const {
    check_live();
    return F();
}

Bytes Value::to_bytes() const {
    check_live();
    // Values marked pairing_bytes use the pairing's own encoding. Field::from_bytes branches on
    // the same flag, and the two must stay in step for a value to survive the round trip.
    if (f_->pairing_bytes) {
        Bytes out(static_cast<size_t>(pairing_element_length_in_bytes(&e_, 1)));
        pairing_element_to_bytes(out.data(), &e_, 1);
        return out;
    }
    Bytes out(static_cast<size_t>(byte_length(&e_)));
    F()->to_bytes(out.data(), &e_);
    return out;
}

std::ostream &operator<<(std::ostream &os, const Value &v) {
    v.check_live();
    char *text = nullptr;
    size_t len = 0;
    // The field can only print to a FILE, so the text is collected in memory first. The buffer and
    // its length are settled by fclose, hence the write comes after it, and the buffer is then
    // ours to free.
    FILE *s = open_memstream(&text, &len);
    if (!s) fail("out of memory writing a value");
    v.F()->out_str(s, 10, &v.e_);
    std::fclose(s);
    os.write(text, static_cast<std::streamsize>(len));
    std::free(text);
    return os;
}

}  // namespace detail

// --- Element -----------------------------------------------------------------

Field Element::field() const {
    check_live();
    return Field(f_);
}

// The operators check first and compute second, because the field's functions get bare element
// pointers. The result is a new element sharing the operands' field.
Element Element::operator+(const Element &b) const {
    check_same(b, "+");
    Element r(f_);
    F()->add(&r.e_, &e_, &b.e_);
    return r;
}

Element Element::operator-(const Element &b) const {
    check_same(b, "-");
    Element r(f_);
    F()->sub(&r.e_, &e_, &b.e_);
    return r;
}

Element Element::operator*(const Element &b) const {
    check_same(b, "*");
    Element r(f_);
    F()->mul(&r.e_, &e_, &b.e_);
    return r;
}

Element Element::operator/(const Element &b) const {
    check_same(b, "/");
    if (b.is_zero()) fail("division by zero");
    Element r(f_);
    // r holds 1/b first and is then overwritten by the product a * (1/b).
    F()->invert(&r.e_, &b.e_);
    F()->mul(&r.e_, &e_, &r.e_);
    return r;
}

Element Element::operator-() const {
    check_live();
    Element r(f_);
    F()->neg(&r.e_, &e_);
    return r;
}

// Comparing elements of different fields, or an empty value, throws instead of returning false.
bool Element::operator==(const Element &b) const {
    check_same(b, "==");
    return F()->cmp(&e_, &b.e_) == 0;
}

Element Element::pow(const mpz_class &n) const {
    check_live();
    // A negative power is taken as the inverse raised to |n|, so x^-3 is (1/x)^3, and zero to a
    // negative power throws from inverse().
    Element base = n < 0 ? inverse() : *this;
    mpz_class m = abs(n);
    Element r(f_);
    F()->pow_mpz(&r.e_, &base.e_, m.get_mpz_t());
    return r;
}

Element Element::inverse() const {
    if (is_zero()) fail("inverse of zero");
    Element r(f_);
    F()->invert(&r.e_, &e_);
    return r;
}

bool Element::is_square() const {
    check_live();
    // Zero counts as a square and is settled without asking is_sqr. fi and quadratic rely on this
    // to turn away a zero as non-residue.
    return is_zero() || F()->is_sqr(&e_);
}

std::optional<Element> Element::sqrt() const {
    if (!is_square()) return std::nullopt;
    Element r(f_);
    // Zero skips the field's sqrt and gives back r as its constructor left it.
    if (!is_zero()) F()->sqrt(&r.e_, &e_);
    return r;
}

bool Element::is_zero() const {
    check_live();
    return F()->is0(&e_) != 0;
}

bool Element::is_one() const {
    check_live();
    return F()->is1(&e_) != 0;
}

mpz_class Element::to_mpz() const {
    check_live();
    if (f_->base || f_->degree != 1) fail("only an element of a prime field stands for an integer");
    mpz_class z;
    F()->to_mpz(z.get_mpz_t(), &e_);
    return z;
}

// --- Field -------------------------------------------------------------------

// One record per prime and implementation while any value of it lives, so
// that elements of two calls with the same p mix.
Field Field::prime(const mpz_class &p, std::string_view impl) {
    // GMP tests the absolute value, so p < 2 has to be ruled out separately. The test is
    // probabilistic for large p: 30 sets its number of rounds, and "probably prime" is accepted.
    if (p < 2 || mpz_probab_prime_p(p.get_mpz_t(), 30) == 0) fail("p is not a prime");
    fp_ctor init = implementation(impl, p);
    static std::mutex lock;
    // Weak references let the table find a live field without keeping it alive.
    static std::map<std::string, std::weak_ptr<const detail::FieldNode>> live;
    // The name is part of the key, so 19 with no name is stored as ":13" and with "tiny" as
    // "tiny:13".
    const std::string key = std::string(impl) + ":" + p.get_str(16);
    // Held until the new node is stored; otherwise two threads could build separate records for
    // one prime, and their elements would not mix.
    std::lock_guard<std::mutex> hold(lock);
    if (detail::FieldRef node = live[key].lock()) return Field(node);
    // Sweeps out dead entries, among them the empty one that live[key] has just inserted if the
    // key was new.
    for (auto it = live.begin(); it != live.end();) it = it->second.expired() ? live.erase(it) : std::next(it);
    mpz_class q = p;
    detail::FieldRef node = own_field(nullptr, 1, [&](field *f) { init(f, q.get_mpz_t()); });
    live[key] = node;
    return Field(node);
}

Field Field::fi(const Field &base) {
    Element minus_one = -base.one();
    // With q = 13, 5^2 = 25 = -1, so the base already has a root and is refused; with q = 19, -1
    // has no root and i is new.
    if (minus_one.is_square()) fail("-1 is a square of the base, so base(i) is no field");
    return Field(own_field(base.f_, 2, [&](field *f) { field_init_fi(f, base.raw()); }));
}

Field Field::quadratic(const Field &base, const Element &nqr) {
    if (nqr.field() != base) fail("the non-residue is not an element of the base");
    if (nqr.is_square()) fail("the non-residue is a square of the base");
    // field_init_quadratic is given only the base, so the non-residue has to be set there
    // beforehand. It is stored in the record that all holders of this base share.
    field_set_nqr(base.raw(), nqr.raw());
    return Field(own_field(base.f_, 2, [&](field *f) { field_init_quadratic(f, base.raw()); }));
}

// xi is a cube of F_q exactly when 3 does not divide q - 1 or
// xi^((q - 1)/3) = 1.
Field Field::cubic(const Field &base, const Element &xi) {
    if (xi.field() != base) fail("xi is not an element of the base");
    mpz_class q1 = base.order() - 1;
    // Zero needs its own test, as its power is 0 and not 1. For q = 19 the exponent is 6: xi = 2
    // gives 64 = 7 and is accepted, xi = 8 gives 1 and is refused.
    if (xi.is_zero() || q1 % 3 != 0 || xi.pow(q1 / 3).is_one()) fail("xi is a cube of the base");
    return Field(own_field(base.f_, 3, [&](field *f) { field_init_cubic(f, base.raw(), xi.raw()); }));
}


Element Field::zero() const {
    Element r(f_);
    F()->set0(&r.e_);
    return r;
}

Element Field::one() const {
    Element r(f_);
    F()->set1(&r.e_);
    return r;
}

Element Field::operator()(long v) const {
    Element r(f_);
    F()->set_si(&r.e_, v);
    return r;
}

Element Field::operator()(const mpz_class &v) const {
    Element r(f_);
    mpz_class t = v;
    F()->set_mpz(&r.e_, t.get_mpz_t());
    return r;
}

namespace {

// The integer of the text, or vek::Error naming it.
mpz_class integer_of(std::string_view text) {
    std::optional<mpz_class> v = detail::parse_integer(text);
    if (!v) fail("\"" + printable(text) + "\" is not a decimal or 0x-hexadecimal integer");
    return *v;
}

}  // namespace

Element Field::operator()(std::string_view text) const { return (*this)(integer_of(text)); }

Element Field::checked(const mpz_class &v) const {
    if (f_->base || f_->degree != 1) fail("checked elements from integers are of prime fields only");
    // The bound named is this field's modulus (r for a pairing's scalars).
    if (v < 0) fail("a negative integer where one below the modulus " + order().get_str() + " is needed: " + v.get_str());
    if (v >= order()) fail("an integer at or above the modulus " + order().get_str() + ": " + v.get_str());
    return (*this)(v);
}

Element Field::checked(std::string_view text) const { return checked(integer_of(text)); }

mpz_class Field::order() const {
    return mpz_class(f_->rec->order);
}

int Field::degree() const {
    int d = 1;
    // Each node's degree is relative to the field below it, so a cubic over a quadratic over a
    // prime field gives 3 * 2 * 1 = 6.
    for (const detail::FieldNode *n = f_.get(); n; n = n->base.get()) d *= n->degree;
    return d;
}

// A prime field draws one integer, an extension its coefficients.
Element Field::random(Rng *rng) const {
    // The recursion ends at the prime field: a cubic over a quadratic draws 3 * 2 = 6 integers,
    // lowest coefficient first.
    if (!f_->base) return (*this)(random_below(order(), rng));
    Field base(f_->base);
    std::vector<Element> c;
    for (int i = 0; i < f_->degree; i++) c.push_back(base.random(rng));
    return from_coefficients(c);
}

// An extension's bytes are its coefficients' bytes in order.
Element Field::from_coefficients(const std::vector<Element> &a) const {
    if (!f_->base) fail("a prime field has no coefficients");
    if (a.size() > static_cast<size_t>(f_->degree)) fail("more coefficients than the degree");
    Field base(f_->base);
    Bytes bytes;
    for (int i = 0; i < f_->degree; i++) {
        const size_t k = static_cast<size_t>(i);
        if (k < a.size() && a[k].field() != base) fail("a coefficient is not an element of the field below");
        // Coefficients left out at the end count as zero, so {a, b} over a cubic extension stands
        // for {a, b, 0}. The padding keeps the byte string at the full length that from_bytes
        // reads.
        Bytes c = k < a.size() ? a[k].to_bytes() : base.zero().to_bytes();
        bytes.insert(bytes.end(), c.begin(), c.end());
    }
    Element r(f_);
    F()->from_bytes(&r.e_, bytes.data());
    return r;
}

Element Field::gen() const {
    if (!f_->base) fail("a prime field adjoins nothing");
    // Coefficients 0 and 1 make the adjoined element itself, which is i for a field built by fi.
    return from_coefficients({Field(f_->base).zero(), Field(f_->base).one()});
}

std::vector<Element> Element::coefficients() const {
    check_live();
    if (!f_->base) return {*this};
    Field base(f_->base);
    Bytes bytes = to_bytes();
    // Undoes from_coefficients by cutting the bytes into equal shares: 96 bytes at degree 3 give
    // 32 for each coefficient. The results belong to the field directly below, which may itself be
    // an extension.
    const size_t n = bytes.size() / static_cast<size_t>(f_->degree);
    std::vector<Element> out;
    for (int i = 0; i < f_->degree; i++) {
        auto first = bytes.begin() + static_cast<std::ptrdiff_t>(n * static_cast<size_t>(i));
        std::optional<Element> c = base.from_bytes(Bytes(first, first + static_cast<std::ptrdiff_t>(n)));
        if (!c) fail("an extension whose bytes are not its coefficients'");
        out.push_back(*c);
    }
    return out;
}

std::optional<Element> Field::from_bytes(const Bytes &bytes) const {
    Element r(f_);
    if (f_->pairing_bytes) {
        int n = pairing_element_from_bytes(&r.e_, bytes.data(), bytes.size());
        // The decoder returns how many bytes it used, so a short count means trailing bytes, and
        // those are refused like a failed decoding.
        if (n < 0 || static_cast<size_t>(n) != bytes.size()) return std::nullopt;
        return r;
    }
    const int want = F()->fixed_length_in_bytes;
    // The length must be checked first because the field's from_bytes gets only a pointer. Fields
    // of variable length are refused altogether.
    if (want < 0 || bytes.size() != static_cast<size_t>(want)) return std::nullopt;
    F()->from_bytes(&r.e_, bytes.data());
    // Canonical only: the value must give back exactly these bytes.
    if (r.to_bytes() != bytes) return std::nullopt;
    return r;
}

}  // namespace vek
