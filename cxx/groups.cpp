// Curves, points and pairings of the C++ layer.
#include <climits>
#include <map>
#include <mutex>
#include <string>

#include "../internal/pairing_internal.h"
#include "../internal/point_kernel.h"
#include "vek/vek.hpp"

namespace vek {
namespace {

[[noreturn]] void fail(const std::string &what) { throw Error("vek: " + what); }

// What RFC 9380 refuses (section 3.1: an empty DST), and a message that
// cannot be read; the C functions return 0 for both, as for a group with no
// suite, so the reason is told apart here.
void check_hash_inputs(std::string_view msg, std::string_view dst, const char *op) {
    if (dst.empty()) fail(std::string(op) + " needs a nonempty domain separation tag");
    if (!msg.data() && !msg.empty()) fail(std::string(op) + " was given a null message with a nonzero length");
}

// Valid only for elements of a curve group, whose data is a point. GT and field elements store
// something else behind the same pointer.
point *point_of(element *e) { return static_cast<point *>(e->data); }

// A copy of c, an element of the field F, as a value of F.
Element copy_in(const Field &F, element *c) {
    // The result has its own storage and holds its field's node, so it stays usable after the
    // point or curve it was read from is gone.
    Element r = F.zero();
    r.raw_field()->set(r.raw(), c);
    return r;
}

curve_group_data *group_data(field *G) { return static_cast<curve_group_data *>(G->data); }

// The record of a GT whose values are limbs (the named curves), else null.
const pairing_impl *gt_limbs_of(field *GT) {
    const pairing_impl *d = static_cast<const pairing_impl *>(GT->data);
    return d->fast ? d : nullptr;
}

// A node that shares ownership with owner and views rec.
template <class Owner>
detail::FieldRef view(const std::shared_ptr<Owner> &owner, field *rec,
                      detail::FieldRef base = nullptr, int degree = 1) {
    auto node = std::make_shared<detail::FieldNode>();
    node->base = std::move(base);
    node->degree = degree;
    // The aliasing constructor of shared_ptr: the pointer is rec, a part of the owner's record,
    // while the count is the owner's. Holding just this node therefore keeps the whole owner
    // alive, and rec is never deleted by itself.
    node->rec = std::shared_ptr<field>(owner, rec);
    return node;
}

// A curve and its group built by the layer; the coordinate field's node is
// kept by the group's node.
struct OwnedCurve {
    // The group refers to the curve, so it is cleared first. Both members are filled in after
    // construction, and the record must be initialised before the last reference goes.
    curve c;
    field G;
    ~OwnedCurve() {
        field_clear(&G);
        c.curve_clear(&c);
    }
};

// A built-in group, which owns its curve and coordinate field.
struct OwnedGroup {
    field G;
    ~OwnedGroup() { field_clear(&G); }
};

// One group per built-in curve while any handle or value of it lives, so
// that points of two calls of Curve::p256() mix.
detail::FieldRef named(void (*init)(field *), const char *label) {
    // The lock is held while the group is built, so two threads that ask at once get the same
    // record and not one each.
    static std::mutex lock;
    static std::map<void (*)(field *), std::weak_ptr<const detail::FieldNode>> live;
    std::lock_guard<std::mutex> hold(lock);
    // live[init] creates an empty entry for a function seen for the first time; its lock() is
    // null, as for a group that has expired, and both cases go on to build. The map holds weak
    // references, so it keeps no group alive by itself.
    if (detail::FieldRef node = live[init].lock()) return node;
    auto owner = std::make_shared<OwnedGroup>();
    init(&owner->G);
    auto node = std::make_shared<detail::FieldNode>();
    // Both the coordinate node and the group node point at owner, and owner knows of neither, so
    // there is no cycle and the last value released frees the record.
    node->coord = view(owner, group_data(&owner->G)->curve->field);
    node->rec = std::shared_ptr<field>(owner, &owner->G);
    node->label = label;
    live[init] = node;
    return node;
}

}  // namespace

// --- AdditiveGroup -----------------------------------------------------------

template <class Self>
Self AdditiveGroup<Self>::operator+(const Self &b) const {
    // Comes before any arithmetic because the records are handed to C code that assumes operands
    // of one group. The result is a fresh value, so neither operand changes.
    check_same(b, "+");
    Self r = make();
    // A group with a kernel goes straight to its point routine. Others go through the record,
    // which writes its group multiplicatively: mul there is the addition of points here.
    if (const point_kernel *k = point_kernel_of(&e_))
        k->add(point_of(&r.e_), point_of(&e_), point_of(&b.e_));
    else
        F()->mul(&r.e_, &e_, &b.e_);
    return r;
}

template <class Self>
Self AdditiveGroup<Self>::operator-(const Self &b) const {
    // Follows operator+: the kernel's routine where there is one, else the record's sub, which for
    // a group is the product with the inverse.
    check_same(b, "-");
    Self r = make();
    if (const point_kernel *k = point_kernel_of(&e_))
        k->sub(point_of(&r.e_), point_of(&e_), point_of(&b.e_));
    else
        F()->sub(&r.e_, &e_, &b.e_);
    return r;
}

template <class Self>
Self AdditiveGroup<Self>::operator-() const {
    check_live();
    Self r = make();
    if (const point_kernel *k = point_kernel_of(&e_))
        k->neg(point_of(&r.e_), point_of(&e_));
    else
        F()->invert(&r.e_, &e_);
    return r;
}

template <class Self>
Self AdditiveGroup<Self>::operator*(const mpz_class &n) const {
    check_live();
    Self r = make();
    // The record is given the absolute value and the sign is applied afterwards: for n = -3 it
    // computes 3P and then negates it. The kernel is not needed, as pow_mpz is the record's own
    // scalar multiplication.
    mpz_class m = abs(n);
    F()->pow_mpz(&r.e_, &e_, m.get_mpz_t());
    if (n < 0) F()->invert(&r.e_, &r.e_);
    return r;
}

template <class Self>
bool AdditiveGroup<Self>::operator==(const Self &b) const {
    check_same(b, "==");
    // cmp returns 0 for equal points, so the result does not depend on how the two were computed.
    if (const point_kernel *k = point_kernel_of(&e_)) return k->cmp(point_of(&e_), point_of(&b.e_)) == 0;
    return F()->cmp(&e_, &b.e_) == 0;
}

template <class Self>
Self AdditiveGroup<Self>::multi_mul(const std::vector<Self> &points,
                                    const std::vector<mpz_class> &scalars, int threads) {
    // The result and the group check both start from points[0], so an empty list cannot be handled
    // here; Curve::multi_mul and Pairing::multi_mul answer it, since they know the group.
    if (points.empty()) fail("multi_mul needs at least one point");
    if (points.size() != scalars.size()) fail("multi_mul needs one scalar for each point");
    // The C call takes the count as an int, and the cast below would change a larger value.
    if (points.size() > static_cast<size_t>(INT_MAX)) fail("multi_mul of too many points");
    // Holds copies of the element structs, not of their data: each still points at the storage of
    // the caller's point. They are inputs only and must not be cleared here.
    std::vector<element> bases;
    std::vector<__mpz_struct> exps;  // views of the scalars, which outlive the call
    for (size_t i = 0; i < points.size(); i++) {
        points[0].check_same(points[i], "multi_mul");
        bases.push_back(*points[i].raw());
        exps.push_back(*scalars[i].get_mpz_t());
    }
    Self r = points[0].make();
    // An mpz_t is an array of one __mpz_struct, so the contiguous vector has the layout of the
    // mpz_t array the C function expects.
    element_multi_pow_threads(r.raw(), bases.data(), reinterpret_cast<mpz_t *>(exps.data()),
                              static_cast<int>(points.size()), threads);
    return r;
}

// Converts each scalar to an integer and hands over to the version above, which does all the
// checks. The length check still holds because n has one entry for each scalar.
template <class Self>
Self AdditiveGroup<Self>::multi_mul(const std::vector<Self> &points,
                                    const std::vector<Element> &scalars, int threads) {
    std::vector<mpz_class> n;
    for (const Element &s : scalars) n.push_back(s.to_mpz());
    return multi_mul(points, n, threads);
}

template <class Self>
bool AdditiveGroup<Self>::is_infinity() const {
    // A value without a live record has no point behind its data, so this must come before
    // point_of.
    check_live();
    return point_of(&e_)->inf_flag != 0;
}

template <class Self>
Element AdditiveGroup<Self>::x() const {
    // At infinity the x and y fields of the point hold nothing meaningful, so reading them is
    // refused and not answered with a stray value.
    if (is_infinity()) fail("the point at infinity has no coordinates");
    return copy_in(Field(ref()->coord), &point_of(&e_)->x);
}

template <class Self>
Element AdditiveGroup<Self>::y() const {
    if (is_infinity()) fail("the point at infinity has no coordinates");
    return copy_in(Field(ref()->coord), &point_of(&e_)->y);
}

// The member templates are defined in this source file, so other files can link only to the
// instances made here. A further group type needs its own line.
template class AdditiveGroup<Point>;
template class AdditiveGroup<G1>;
template class AdditiveGroup<G2>;

// --- Curve and Point ---------------------------------------------------------

Curve Curve::p256() { return Curve(named(curve_group_init_p256, "P-256")); }
Curve Curve::secp256k1() { return Curve(named(curve_group_init_secp256k1, "secp256k1")); }

Curve Curve::short_weierstrass(const Element &a, const Element &b, const mpz_class &order,
                               const mpz_class &cofactor) {
    if (a.field() != b.field()) fail("a and b belong to different fields");
    if (order < 1 || cofactor < 1) fail("the order and the cofactor must be positive");
    // Example: a = -3 and b = 2 give 4 * (-27) + 27 * 4 = 0, a curve with a double point, which
    // has no group law on all its points. The test is done in the field, so values that vanish
    // only modulo p are caught too.
    Element disc = a.field()(4) * a * a * a + a.field()(27) * b * b;
    if (disc.is_zero()) fail("the curve is singular (4a^3 + 27b^2 = 0)");
    auto owner = std::make_shared<OwnedCurve>();
    curve_init_cc_ab(&owner->c, a.raw(), b.raw());
    // Local copies give the C call non-const integers to point at without casting away the
    // caller's const.
    mpz_class n = order, h = cofactor;
    field_init_curve_group(&owner->G, &owner->c, n.get_mpz_t(), h.get_mpz_t());
    auto node = std::make_shared<detail::FieldNode>();
    // The curve's coordinate field is the very node a came from, so the field lives as long as the
    // curve. Unlike named, nothing is cached: each call builds a group of its own.
    node->coord = a.ref();
    node->rec = std::shared_ptr<field>(owner, &owner->G);
    return Curve(node);
}

// A Point made from a group node alone starts as the identity.
Point Curve::infinity() const { return Point(group_); }

Point Curve::multi_mul(const std::vector<Point> &points, const std::vector<mpz_class> &scalars,
                       int threads) const {
    // With the group known, a sum of no terms is the identity. If only one of the lists is empty,
    // the call falls through and Point::multi_mul reports the mismatch.
    if (points.empty() && scalars.empty()) return infinity();
    // Compares the record's address, not its parameters, so points must come from this curve's own
    // group.
    if (!points.empty() && points[0].raw_field() != raw()) fail("multi_mul of points of another curve");
    return Point::multi_mul(points, scalars, threads);
}

Point Curve::generator() const {
    Point g(group_);
    if (!curve_group_generator(g.raw())) fail("this curve has no standard generator");
    return g;
}

Point Curve::point(const Element &x, const Element &y) const {
    Field k = coordinate_field();
    if (x.field() != k || y.field() != k) fail("the coordinates are not elements of the curve's field");
    Point p(group_);
    vek::point *q = point_of(p.raw());
    // A new point is the identity, so the flag has to be cleared for the coordinates to count. The
    // validity check below comes last, when flag, x and y are all in place; p is not handed out
    // until it passes.
    q->inf_flag = 0;
    k.raw()->set(&q->x, x.raw());
    k.raw()->set(&q->y, y.raw());
    if (!element_is_valid(p.raw())) fail("the point is not on the curve or not in its group");
    return p;
}

// A random multiple of the generator, or a hash of fresh random bytes on a
// curve without one.
Point Curve::random(Rng *rng) const {
    Point p(group_);
    if (curve_group_generator(p.raw())) return p * random_below(order(), rng);
    Bytes seed(64);
    // The bound 2^512 keeps z within 64 bytes, so mpz_export cannot write past the end of seed.
    mpz_class z = random_below(mpz_class(1) << 512, rng);
    mpz_export(seed.data(), nullptr, 1, 1, 0, 0, z.get_mpz_t());
    raw()->from_hash(p.raw(), static_cast<int>(seed.size()), seed.data());
    return p;
}

// SEC1 wherever the coordinates are a prime field; over an extension, x
// then y, or x and the sign byte of y (the readers check the point and its
// subgroup).
Decoded<Point> Curve::decode(const Bytes &bytes) const {
    Point p(group_);
    // No base means the coordinates form a prime field. Negative returns are error codes with the
    // values of vek_decode_error, which is why the cast is enough.
    if (!group_->coord->base) {
        int n = element_from_bytes_sec1(p.raw(), bytes.data(), bytes.size());
        if (n < 0) return {std::nullopt, static_cast<vek_decode_error>(n)};
        return {p, VEK_DECODE_OK};
    }
    const size_t full = static_cast<size_t>(raw()->fixed_length_in_bytes);
    const size_t compressed = static_cast<size_t>(element_length_in_bytes_compressed(p.raw()));
    int ok = 0;
    // Over an extension no prefix byte tells the forms apart, so the length decides, and any other
    // length is refused before the bytes are read. from_bytes takes no length, so this comparison
    // is also what keeps it inside the vector.
    if (bytes.size() == full) ok = raw()->from_bytes(p.raw(), bytes.data());
    else if (bytes.size() == compressed) ok = element_from_bytes_compressed(p.raw(), bytes.data());
    else return {std::nullopt, VEK_DECODE_LENGTH};
    if (!ok || !element_is_valid(p.raw())) return {std::nullopt, VEK_DECODE_NOT_ON_CURVE};
    return {p, VEK_DECODE_OK};
}

Point Curve::hash(std::string_view msg, std::string_view dst) const {
    check_hash_inputs(msg, dst, "hash");
    Point p(group_);
    // With empty tags and null messages already refused, a 0 here is left to mean that the group
    // has no suite.
    if (!hash_to_curve(p.raw(), msg.data(), msg.size(), dst.data(), dst.size()))
        fail("this curve has no standard hash");
    return p;
}

mpz_class Curve::order() const { return mpz_class(raw()->order); }

Field Curve::coordinate_field() const { return Field(group_->coord); }

Curve Point::curve() const {
    check_live();
    // The curve is rebuilt from the point's own node, so it works even after the Curve that made
    // the point has been destroyed.
    return Curve(ref());
}

Bytes Point::to_bytes(bool compressed) const {
    check_live();
    const detail::FieldNode &coord = *ref()->coord;
    if (!coord.base) {
        // Sized for the longest form, a prefix byte and two coordinates: 65 bytes when a
        // coordinate has 32. The call returns what it wrote, 33 when compressed, and the resize
        // cuts to that; SEC 1 gives infinity a single byte.
        Bytes out(1 + 2 * static_cast<size_t>(coord.rec->fixed_length_in_bytes));
        int n = element_to_bytes_sec1(out.data(), raw(), compressed ? 1 : 0);
        out.resize(static_cast<size_t>(n));
        return out;
    }
    if (is_infinity()) fail("the point at infinity has no encoding over an extension field");
    if (!compressed) return Value::to_bytes();
    Bytes out(static_cast<size_t>(element_length_in_bytes_compressed(raw())));
    element_to_bytes_compressed(out.data(), raw());
    return out;
}

// --- Pairing ---------------------------------------------------------------

namespace {

struct OwnedPairing {
    pairing p;
    ~OwnedPairing() { pairing_clear(&p); }
};

}  // namespace

// The shared state behind every Pairing handle. Its nodes own the pairing record through owner and
// not the Core, so a point that holds a node does not need a Core to stay valid.
struct Pairing::Core {
    std::shared_ptr<OwnedPairing> owner;
    std::string name;
    mpz_class r, p;
    detail::FieldRef g1, g2, gt, zr, target;

    // Nodes for the record's four groups. G1 and G2 are curve groups; G2's
    // coordinates are F_p^2 over G1's F_p unless G2 is G1.
    Core(std::shared_ptr<OwnedPairing> o, std::string label) : owner(std::move(o)), name(std::move(label)) {
        // This local p hides the member p, so the prime is assigned through this->p below.
        pairing *p = &owner->p;
        r = mpz_class(p->r);
        auto node = [&](field *rec, detail::FieldRef coord, const char *group, bool pairing_bytes = true) {
            auto n = std::make_shared<detail::FieldNode>();
            n->coord = std::move(coord);
            n->pairing_bytes = pairing_bytes;
            // Gives labels such as "BLS12-381 G1". They appear in error messages, and
            // eip2537_bytes tests their beginning, so the form of name, a space and the group
            // matters.
            n->label = name + " " + group;
            n->rec = std::shared_ptr<field>(owner, rec);
            return detail::FieldRef(n);
        };
        field *fp = group_data(p->G1)->curve->field;
        field *fq = group_data(p->G2)->curve->field;
        // The number of elements of G1's coordinate field, which is the prime p itself.
        this->p = mpz_class(fp->order);
        detail::FieldRef c1 = view(owner, fp);
        // When both groups use one coordinate field they share one node. Otherwise G2's node has
        // c1 as its base and degree 2, which g2(x0, x1, y0, y1) checks through degree().
        detail::FieldRef c2 = fq == fp ? c1 : view(owner, fq, c1, 2);
        g1 = node(p->G1, c1, "G1");
        // In a symmetric setup G1 and G2 are the same record and get the same node, label
        // included.
        g2 = p->G2 == p->G1 ? g1 : node(p->G2, c2, "G2");
        gt = node(p->GT, nullptr, "GT");
        zr = node(p->Zr, nullptr, "Zr");
        // Miller values: bytes through pairing_target_to_bytes, not GT's.
        target = node(pairing_target_field(p), nullptr, "target field", false);
    }
};

// One record per setup while any handle or value of it lives, so that two
// calls of Pairing::bls12_381() give values that mix.
template <class Init>
Pairing Pairing::build(const std::string &key, Init init) {
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<Core>> live;
    std::lock_guard<std::mutex> hold(lock);
    // The map holds weak references and so keeps no Core alive; a missing or expired entry locks
    // to null and is built again. The lock spans the build, so one key never has two builds
    // running at once.
    if (std::shared_ptr<Core> c = live[key].lock()) return Pairing(c);
    auto owner = std::make_shared<OwnedPairing>();
    init(&owner->p);
    // Drops the sizes from the key: "supersingular:512:160" becomes "supersingular". A key without
    // a colon is kept whole, since find then returns npos.
    const std::string name = key.substr(0, key.find(':'));
    auto core = std::make_shared<Core>(std::move(owner), name);
    live[key] = core;
    return Pairing(core);
}

// A named record costs about a millisecond to build (its tables and
// constants), so each is built once, on first use, and kept to the end of
// the process: a function-local static is thread-safe to initialise, and
// one never destroyed cannot be released before a value that outlives it
// in another static.
Pairing Pairing::bls12_381() {
    static const Pairing *once =
        new Pairing(build("BLS12-381", [](pairing *p) { pairing_init_bls12_381(p); }));
    return *once;
}

Pairing Pairing::bn254() {
    static const Pairing *once = new Pairing(build("BN254", [](pairing *p) { pairing_init_bn254(p); }));
    return *once;
}

Pairing Pairing::supersingular(int qbits, int rbits) {
    // Example: rbits 160 with qbits 162 passes, while 161 is refused because 162 > 161.
    if (rbits < 2 || rbits + 2 > qbits) fail("supersingular parameters need 2 <= rbits <= qbits - 2");
    // Both sizes are in the key, so calls with equal sizes share one record and other sizes get
    // their own.
    const std::string key = "supersingular:" + std::to_string(qbits) + ":" + std::to_string(rbits);
    return build(key, [&](pairing *p) {
        // GMP's default generator from its default seed, of this call alone:
        // the thread's deterministic source would give parameters that
        // depend on what the thread drew before, so that two processes (a
        // pickle's writer and reader) could mean two pairings by one size.
        struct Fresh {
            gmp_randstate_t rs;
            Fresh() { gmp_randinit_default(rs); }
            ~Fresh() { gmp_randclear(rs); }
        } fresh;
        // Captures nothing, so that it converts to the plain function pointer the C generator
        // takes; the random state reaches it through data.
        auto draw = [](mpz_t z, mpz_t limit, void *data) {
            mpz_urandomm(z, static_cast<Fresh *>(data)->rs, limit);
        };
        mpz_class q, r, h;
        pairing_gen_supersingular_from(q.get_mpz_t(), r.get_mpz_t(), h.get_mpz_t(), rbits, qbits, draw, &fresh);
        // The record is made from q and r; the cofactor h is an output of the generator that is
        // not needed further.
        pairing_init_supersingular(p, q.get_mpz_t(), r.get_mpz_t());
    });
}

// Borrowed: the record belongs to the core and is valid while a handle or a value of this pairing
// lives.
pairing *Pairing::raw() const { return &core_->owner->p; }

const mpz_class &Pairing::r() const { return core_->r; }

const mpz_class &Pairing::p() const { return core_->p; }

const std::string &Pairing::name() const { return core_->name; }

Field Pairing::g1_field() const { return Field(core_->g1->coord); }

Field Pairing::g2_field() const { return Field(core_->g2->coord); }

Zr Pairing::zr(std::string_view text) const { return scalars()(text); }

Zr Pairing::zr_checked(const mpz_class &v) const { return scalars().checked(v); }

Zr Pairing::zr_checked(std::string_view text) const { return scalars().checked(text); }

Field Pairing::scalars() const { return Field(core_->zr); }

Zr Pairing::zr(long v) const { return scalars()(v); }

Zr Pairing::zr(const mpz_class &v) const { return scalars()(v); }

// Draws below r, the order of the groups, so the scalar needs no further reduction.
Zr Pairing::random_zr(Rng *rng) const { return scalars()(random_below(r(), rng)); }

G1 Pairing::g1() const {
    G1 g(core_->g1);
    pairing_g1_generator(g.raw(), raw());
    return g;
}

G2 Pairing::g2() const {
    G2 g(core_->g2);
    pairing_g2_generator(g.raw(), raw());
    return g;
}

// A point of group from coordinates of its field, checked for the curve
// and the subgroup.
template <class T>
T Pairing::point_at(const detail::FieldRef &group, const Element &x, const Element &y) const {
    // G1 and G2 can differ in coordinate field, so the coordinates are compared with the field of
    // the group asked for. This also fixes the field in which the curve equation below is
    // evaluated.
    Field k(group->coord);
    if (x.field() != k || y.field() != k)
        fail("the coordinates are not elements of " + group->label + "'s field");
    T v(group);
    vek::point *q = point_of(v.raw());
    q->inf_flag = 0;
    k.raw()->set(&q->x, x.raw());
    k.raw()->set(&q->y, y.raw());
    // The coefficients are read from the record, so one body serves G1 and G2 though their curves
    // differ.
    auto *cd = static_cast<cc_curve_data *>(q->curve->data);
    Element a = copy_in(k, &cd->a), b = copy_in(k, &cd->b);
    // Horner's form of x^3 + ax + b: with x = 2, a = 1, b = 3 it is (4 + 1) * 2 + 3 = 13. It is
    // tested before the subgroup, whose test is meaningful only for a point on the curve, and each
    // failure gets its own message.
    if (y * y != (x * x + a) * x + b) fail("the point is not on the curve of " + group->label);
    if (!pairing_in_subgroup(v.raw(), 1)) fail("the point is not in the subgroup of " + group->label);
    return v;
}

G1 Pairing::g1(const Element &x, const Element &y) const { return point_at<G1>(core_->g1, x, y); }

G1 Pairing::g1(const mpz_class &x, const mpz_class &y) const {
    Field k = g1_field();
    // The integers become field elements through checked, then take the same curve and subgroup
    // tests as any other coordinates.
    return g1(k.checked(x), k.checked(y));
}

G1 Pairing::g1(std::string_view x, std::string_view y) const {
    Field k = g1_field();
    return g1(k.checked(x), k.checked(y));
}

G2 Pairing::g2(const Element &x, const Element &y) const { return point_at<G2>(core_->g2, x, y); }

G2 Pairing::g2(const mpz_class &x0, const mpz_class &x1, const mpz_class &y0, const mpz_class &y1) const {
    Field k = g2_field();
    // In a symmetric setup G2's coordinates are single elements of F_p, so four integers have no
    // meaning there and the two-argument form must be used.
    if (k.degree() != 2) fail("G2 of " + name() + " has coordinates in F_p: give x and y");
    Field fp = g1_field();
    return g2(k.from_coefficients({fp.checked(x0), fp.checked(x1)}),
              k.from_coefficients({fp.checked(y0), fp.checked(y1)}));
}

G2 Pairing::g2(std::string_view x0, std::string_view x1, std::string_view y0, std::string_view y1) const {
    Field fp = g1_field();
    // The text is parsed in F_p and passed on as integers, so the degree check is made in the
    // integer version. Text that does not parse therefore throws before a wrong degree does.
    return g2(fp.checked(x0).to_mpz(), fp.checked(x1).to_mpz(), fp.checked(y0).to_mpz(), fp.checked(y1).to_mpz());
}

G1 Pairing::g1_identity() const { return G1(core_->g1); }

G2 Pairing::g2_identity() const { return G2(core_->g2); }

// The identity is returned only when both lists are empty; one empty list goes on to G1::multi_mul
// and throws there. The type G1 does not say which pairing a point is from, so the record is
// compared first.
G1 Pairing::multi_mul(const std::vector<G1> &points, const std::vector<mpz_class> &scalars, int threads) const {
    if (points.empty() && scalars.empty()) return g1_identity();
    if (!points.empty() && points[0].raw_field() != raw()->G1) fail("multi_mul of points not of " + core_->g1->label);
    return G1::multi_mul(points, scalars, threads);
}

G1 Pairing::multi_mul(const std::vector<G1> &points, const std::vector<Element> &scalars, int threads) const {
    if (points.empty() && scalars.empty()) return g1_identity();
    if (!points.empty() && points[0].raw_field() != raw()->G1) fail("multi_mul of points not of " + core_->g1->label);
    return G1::multi_mul(points, scalars, threads);
}

G2 Pairing::multi_mul(const std::vector<G2> &points, const std::vector<mpz_class> &scalars, int threads) const {
    if (points.empty() && scalars.empty()) return g2_identity();
    if (!points.empty() && points[0].raw_field() != raw()->G2) fail("multi_mul of points not of " + core_->g2->label);
    return G2::multi_mul(points, scalars, threads);
}

G2 Pairing::multi_mul(const std::vector<G2> &points, const std::vector<Element> &scalars, int threads) const {
    if (points.empty() && scalars.empty()) return g2_identity();
    if (!points.empty() && points[0].raw_field() != raw()->G2) fail("multi_mul of points not of " + core_->g2->label);
    return G2::multi_mul(points, scalars, threads);
}

// A random multiple of the generator, so the result is in the subgroup without a separate test.
G1 Pairing::random_g1(Rng *rng) const { return g1() * random_below(r(), rng); }

G2 Pairing::random_g2(Rng *rng) const { return g2() * random_below(r(), rng); }

GT Pairing::gt_one() const {
    GT e(core_->gt);
    // The one is set explicitly, as in pair_product, and does not lean on the state of a new GT
    // value.
    raw()->GT->set1(e.raw());
    return e;
}

// Names both groups when a point is of another pairing or group.
void Pairing::check_pair(const G1 &a, const G2 &b) const {
    // Both values must be live before their nodes are read for the labels on the next lines.
    a.check_live();
    b.check_live();
    const std::string &la = a.ref()->label, &lb = b.ref()->label;
    if (a.F() != raw()->G1) fail("pairing: the first point is of " + la + ", not of " + core_->g1->label);
    if (b.F() != raw()->G2) fail("pairing: the second point is of " + lb + ", not of " + core_->g2->label);
    // Returns null when the inputs are acceptable, else the reason as text, which is passed on to
    // the caller.
    const char *why = pairing_check_inputs(a.raw(), b.raw(), raw());
    if (why) fail(std::string("pairing: ") + why);
}

// The points are checked once, here, with the layer's messages; the record
// is then called past its own checks.
GT Pairing::pair(const G1 &a, const G2 &b) const {
    check_pair(a, b);
    GT e(core_->gt);
    pairing_apply_prechecked(e.raw(), a.raw(), b.raw(), raw());
    return e;
}

GT Pairing::pair_product(const std::vector<std::pair<G1, G2>> &pairs) const {
    // Copies of the structs that share the points' data, valid while pairs is. Every pair is
    // checked before the product starts, so one bad point means no pairing work is done.
    std::vector<element> as, bs;
    for (const auto &[a, b] : pairs) {
        check_pair(a, b);
        as.push_back(*a.raw());
        bs.push_back(*b.raw());
    }
    GT e(core_->gt);
    // The product of no pairings is 1, set here without calling the record.
    if (pairs.empty()) {
        raw()->GT->set1(e.raw());
        return e;
    }
    pairing_product_prechecked(e.raw(), as.data(), bs.data(), static_cast<int>(pairs.size()), raw());
    return e;
}

MillerValue Pairing::miller_loop(const std::vector<std::pair<G1, G2>> &pairs) const {
    std::vector<element> as, bs;
    for (const auto &[a, b] : pairs) {
        check_pair(a, b);
        as.push_back(*a.raw());
        bs.push_back(*b.raw());
    }
    // The value also carries the pairing's record, which to_bytes needs for its encoding.
    MillerValue f(core_->target, raw());
    pairing_miller_product_prechecked(f.raw(), as.data(), bs.data(), static_cast<int>(pairs.size()), raw());
    return f;
}

GT Pairing::final_exp(const MillerValue &f) const {
    f.check_live();
    // Compares the field's address, so a value of another record is refused even where the two
    // labels read the same.
    if (f.F() != core_->target->rec.get())
        fail("final_exp: the value is of " + f.ref()->label + ", not of " + core_->target->label);
    // Only decode_miller and products of nonzero values make a MillerValue,
    // so zero, where the record stops, cannot reach it.
    GT e(core_->gt);
    pairing_final_exp(e.raw(), f.raw(), raw());
    return e;
}

Decoded<MillerValue> Pairing::decode_miller(const Bytes &b) const {
    MillerValue f(core_->target, raw());
    // The length is passed along, so a wrong size is reported through the negative code like any
    // other fault in the bytes.
    int n = pairing_target_from_bytes(f.raw(), b.data(), b.size(), raw());
    if (n < 0) return {std::nullopt, static_cast<vek_decode_error>(n)};
    return {std::move(f), VEK_DECODE_OK};
}

G1 Pairing::hash_to_g1(std::string_view msg, std::string_view dst) const {
    check_hash_inputs(msg, dst, "hash_to_g1");
    G1 h(core_->g1);
    // check_hash_inputs has ruled out the other causes of a 0, which is what makes this message
    // accurate. On BN254 and the like the outcome depends on whether the group has a suite.
    if (!hash_to_curve(h.raw(), msg.data(), msg.size(), dst.data(), dst.size()))
        fail("this pairing has no standard hash to G1");
    return h;
}

G2 Pairing::hash_to_g2(std::string_view msg, std::string_view dst) const {
    check_hash_inputs(msg, dst, "hash_to_g2");
    G2 h(core_->g2);
    if (!hash_to_curve(h.raw(), msg.data(), msg.size(), dst.data(), dst.size()))
        fail("this pairing has no standard hash to G2");
    return h;
}

template <class T>
Decoded<T> Pairing::decode(const detail::FieldRef &group, const Bytes &b) const {
    T v(group);
    int n = pairing_element_from_bytes(v.raw(), b.data(), b.size());
    if (n < 0) return {std::nullopt, static_cast<vek_decode_error>(n)};
    // A return of zero or more is the number of bytes read. Trailing bytes are refused: a valid
    // encoding with one byte appended gives VEK_DECODE_LENGTH and no value.
    if (static_cast<size_t>(n) != b.size()) return {std::nullopt, VEK_DECODE_LENGTH};
    return {std::move(v), VEK_DECODE_OK};
}

template <class T>
Decoded<T> Pairing::decode_eip2537(const detail::FieldRef &group, const Bytes &b, bool subgroup) const {
    // A wrong pairing is a mistake in the calling code, so it throws; faults in the bytes come
    // back as a code in the result.
    if (name() != "BLS12-381") fail("EIP-2537's encodings are of BLS12-381, not of " + name());
    T v(group);
    int n = subgroup ? pairing_element_from_bytes_eip2537(v.raw(), b.data(), b.size())
                     : pairing_element_from_bytes_eip2537_unchecked_subgroup(v.raw(), b.data(), b.size());
    if (n < 0) return {std::nullopt, static_cast<vek_decode_error>(n)};
    return {std::move(v), VEK_DECODE_OK};
}

Decoded<G1> Pairing::decode_g1_eip2537(const Bytes &b) const { return decode_eip2537<G1>(core_->g1, b, true); }
Decoded<G2> Pairing::decode_g2_eip2537(const Bytes &b) const { return decode_eip2537<G2>(core_->g2, b, true); }
// The point returned may lie outside the subgroup of order r. EIP-2537's additions accept such
// points, but its multiplications and pairings do not, so the caller must test before using one
// there.
Decoded<G1> Pairing::decode_g1_eip2537_unchecked_subgroup(const Bytes &b) const {
    return decode_eip2537<G1>(core_->g1, b, false);
}
Decoded<G2> Pairing::decode_g2_eip2537_unchecked_subgroup(const Bytes &b) const {
    return decode_eip2537<G2>(core_->g2, b, false);
}

Decoded<G1> Pairing::decode_g1(const Bytes &b) const { return decode<G1>(core_->g1, b); }
Decoded<G2> Pairing::decode_g2(const Bytes &b) const { return decode<G2>(core_->g2, b); }
Decoded<GT> Pairing::decode_gt(const Bytes &b) const { return decode<GT>(core_->gt, b); }
// Scalars go through the same strict decoding as the groups but come back as a plain Element.
Decoded<Element> Pairing::decode_zr(const Bytes &b) const { return decode<Element>(core_->zr, b); }

Bytes G1::to_bytes(bool compressed) const {
    // The length is asked for with the same compressed flag as the write below, so the buffer
    // always fits the form chosen.
    Bytes out(static_cast<size_t>(pairing_element_length_in_bytes(raw(), compressed)));
    pairing_element_to_bytes(out.data(), raw(), compressed);
    return out;
}

Bytes G2::to_bytes(bool compressed) const {
    Bytes out(static_cast<size_t>(pairing_element_length_in_bytes(raw(), compressed)));
    pairing_element_to_bytes(out.data(), raw(), compressed);
    return out;
}

namespace {

Bytes eip2537_bytes(const detail::FieldNode &node, element *e) {
    // rfind from position 0 tests only the beginning of the label: "BLS12-381 G1" passes and
    // "BN254 G1" throws.
    if (node.label.rfind("BLS12-381 ", 0) != 0) fail("EIP-2537's encodings are of BLS12-381, not of " + node.label);
    Bytes out(static_cast<size_t>(pairing_element_length_in_bytes_eip2537(e)));
    pairing_element_to_bytes_eip2537(out.data(), e);
    return out;
}

}  // namespace

Bytes G1::to_eip2537() const { return eip2537_bytes(*ref(), raw()); }

Bytes G2::to_eip2537() const { return eip2537_bytes(*ref(), raw()); }

// --- GT ----------------------------------------------------------------------

GT GT::operator*(const GT &b) const {
    check_same(b, "*");
    GT r(ref());
    // The named curves keep GT values as limbs and multiply them directly; other setups go through
    // the generic field record. Both operands have the same record by the check above, so one test
    // covers all three values.
    if (const pairing_impl *d = gt_limbs_of(F()))
        gt_limbs_mul(gt_limbs(&r.e_), gt_limbs(&e_), gt_limbs(&b.e_), d);
    else
        F()->mul(&r.e_, &e_, &b.e_);
    return r;
}

GT GT::operator/(const GT &b) const {
    check_same(b, "/");
    GT r(ref());
    if (const pairing_impl *d = gt_limbs_of(F()))
        gt_limbs_div(gt_limbs(&r.e_), gt_limbs(&e_), gt_limbs(&b.e_), d);
    else
        F()->sub(&r.e_, &e_, &b.e_);  // GT's sub is its division
    return r;
}

GT GT::pow(const mpz_class &n) const {
    check_live();
    GT r(ref());
    // The sign is handled apart, as for points: n = -2 squares the value and then inverts the
    // square.
    mpz_class m = abs(n);
    F()->pow_mpz(&r.e_, &e_, m.get_mpz_t());
    if (n < 0) F()->invert(&r.e_, &r.e_);
    return r;
}

GT GT::inverse() const {
    check_live();
    GT r(ref());
    // For these curves r divides p^6 + 1, so the conjugate, which is the power p^6, equals the
    // inverse of a GT element. This avoids a field inversion and holds only for values that are in
    // GT.
    if (const pairing_impl *d = gt_limbs_of(F()))
        gt_limbs_conjugate(gt_limbs(&r.e_), gt_limbs(&e_), d);
    else
        F()->invert(&r.e_, &e_);
    return r;
}

bool GT::is_one() const {
    check_live();
    return F()->is1(&e_) != 0;
}

bool GT::operator==(const GT &b) const {
    check_same(b, "==");
    return F()->cmp(&e_, &b.e_) == 0;
}

Bytes GT::to_bytes() const {
    check_live();
    Bytes out(static_cast<size_t>(pairing_element_length_in_bytes(raw(), 0)));
    pairing_element_to_bytes(out.data(), raw(), 0);
    return out;
}

// --- MillerValue -------------------------------------------------------------

MillerValue MillerValue::operator*(const MillerValue &b) const {
    // Multiplies in the target field, before the final exponentiation. Since that step is itself a
    // power, final_exp(f * g) equals final_exp(f) * final_exp(g), so partial products can be
    // gathered and finished once.
    check_same(b, "*");
    MillerValue r(ref(), pairing_);
    F()->mul(&r.e_, &e_, &b.e_);
    return r;
}

bool MillerValue::operator==(const MillerValue &b) const {
    check_same(b, "==");
    // Compares the field elements themselves. Two values may differ here and still give the same
    // GT after final_exp, so compare those results when the pairing is what matters.
    return F()->cmp(&e_, &b.e_) == 0;
}

bool MillerValue::is_one() const {
    check_live();
    return F()->is1(&e_) != 0;
}

Bytes MillerValue::to_bytes() const {
    check_live();
    // Sized from the field's fixed length and then cut to the count the call returns, because the
    // target's encoding is produced by the pairing and not by the field record.
    Bytes out(static_cast<size_t>(F()->fixed_length_in_bytes));
    const int n = pairing_target_to_bytes(out.data(), raw(), pairing_);
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace vek
