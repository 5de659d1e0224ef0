// Curves, points and pairings of the C++ layer.
#include <climits>
#include <map>
#include <mutex>
#include <string>

#include "vek/vek.hpp"

namespace vek {
namespace {

[[noreturn]] void fail(const std::string &what) { throw Error("vek: " + what); }

point *point_of(element *e) { return static_cast<point *>(e->data); }

// A copy of c, an element of the field F, as a value of F.
Element copy_in(const Field &F, element *c) {
    Element r = F.zero();
    r.raw_field()->set(r.raw(), c);
    return r;
}

curve_group_data *group_data(field *G) { return static_cast<curve_group_data *>(G->data); }

// A node that shares ownership with owner and views rec.
template <class Owner>
detail::FieldRef view(const std::shared_ptr<Owner> &owner, field *rec,
                      detail::FieldRef base = nullptr, int degree = 1) {
    auto node = std::make_shared<detail::FieldNode>();
    node->base = std::move(base);
    node->degree = degree;
    node->rec = std::shared_ptr<field>(owner, rec);
    return node;
}

// A curve and its group built by the layer; the coordinate field's node is
// kept by the group's node.
struct OwnedCurve {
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
detail::FieldRef named(void (*init)(field *)) {
    static std::mutex lock;
    static std::map<void (*)(field *), std::weak_ptr<const detail::FieldNode>> live;
    std::lock_guard<std::mutex> hold(lock);
    if (detail::FieldRef node = live[init].lock()) return node;
    auto owner = std::make_shared<OwnedGroup>();
    init(&owner->G);
    auto node = std::make_shared<detail::FieldNode>();
    node->coord = view(owner, group_data(&owner->G)->curve->field);
    node->rec = std::shared_ptr<field>(owner, &owner->G);
    live[init] = node;
    return node;
}

}  // namespace

// --- AdditiveGroup -----------------------------------------------------------

template <class Self>
Self AdditiveGroup<Self>::operator+(const Self &b) const {
    check_same(b, "+");
    Self r = make();
    F()->mul(&r.e_, &e_, &b.e_);
    return r;
}

template <class Self>
Self AdditiveGroup<Self>::operator-(const Self &b) const {
    check_same(b, "-");
    Self r = make();
    F()->sub(&r.e_, &e_, &b.e_);
    return r;
}

template <class Self>
Self AdditiveGroup<Self>::operator-() const {
    check_live();
    Self r = make();
    F()->invert(&r.e_, &e_);
    return r;
}

template <class Self>
Self AdditiveGroup<Self>::operator*(const mpz_class &n) const {
    check_live();
    Self r = make();
    mpz_class m = abs(n);
    F()->pow_mpz(&r.e_, &e_, m.get_mpz_t());
    if (n < 0) F()->invert(&r.e_, &r.e_);
    return r;
}

template <class Self>
bool AdditiveGroup<Self>::operator==(const Self &b) const {
    check_same(b, "==");
    return F()->cmp(&e_, &b.e_) == 0;
}

template <class Self>
Self AdditiveGroup<Self>::multi_mul(const std::vector<Self> &points,
                                    const std::vector<mpz_class> &scalars, int threads) {
    if (points.empty()) fail("multi_mul needs at least one point");
    if (points.size() != scalars.size()) fail("multi_mul needs one scalar for each point");
    if (points.size() > static_cast<size_t>(INT_MAX)) fail("multi_mul of too many points");
    std::vector<element> bases;
    std::vector<__mpz_struct> exps;  // views of the scalars, which outlive the call
    for (size_t i = 0; i < points.size(); i++) {
        points[0].check_same(points[i], "multi_mul");
        bases.push_back(*points[i].raw());
        exps.push_back(*scalars[i].get_mpz_t());
    }
    Self r = points[0].make();
    element_multi_pow_threads(r.raw(), bases.data(), reinterpret_cast<mpz_t *>(exps.data()),
                              static_cast<int>(points.size()), threads);
    return r;
}

template <class Self>
Self AdditiveGroup<Self>::multi_mul(const std::vector<Self> &points,
                                    const std::vector<Element> &scalars, int threads) {
    std::vector<mpz_class> n;
    for (const Element &s : scalars) n.push_back(s.to_mpz());
    return multi_mul(points, n, threads);
}

template <class Self>
bool AdditiveGroup<Self>::is_infinity() const {
    check_live();
    return point_of(&e_)->inf_flag != 0;
}

template <class Self>
Element AdditiveGroup<Self>::x() const {
    if (is_infinity()) fail("the point at infinity has no coordinates");
    return copy_in(Field(ref()->coord), &point_of(&e_)->x);
}

template <class Self>
Element AdditiveGroup<Self>::y() const {
    if (is_infinity()) fail("the point at infinity has no coordinates");
    return copy_in(Field(ref()->coord), &point_of(&e_)->y);
}

template class AdditiveGroup<Point>;
template class AdditiveGroup<G1>;
template class AdditiveGroup<G2>;

// --- Curve and Point ---------------------------------------------------------

Curve Curve::p256() { return Curve(named(curve_group_init_p256)); }
Curve Curve::secp256k1() { return Curve(named(curve_group_init_secp256k1)); }

Curve Curve::short_weierstrass(const Element &a, const Element &b, const mpz_class &order,
                               const mpz_class &cofactor) {
    if (a.field() != b.field()) fail("a and b belong to different fields");
    if (order < 1 || cofactor < 1) fail("the order and the cofactor must be positive");
    Element disc = a.field()(4) * a * a * a + a.field()(27) * b * b;
    if (disc.is_zero()) fail("the curve is singular (4a^3 + 27b^2 = 0)");
    auto owner = std::make_shared<OwnedCurve>();
    curve_init_cc_ab(&owner->c, a.raw(), b.raw());
    mpz_class n = order, h = cofactor;
    field_init_curve_group(&owner->G, &owner->c, n.get_mpz_t(), h.get_mpz_t());
    auto node = std::make_shared<detail::FieldNode>();
    node->coord = a.ref();
    node->rec = std::shared_ptr<field>(owner, &owner->G);
    return Curve(node);
}

Point Curve::infinity() const { return Point(group_); }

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
    if (!group_->coord->base) {
        int n = element_from_bytes_sec1(p.raw(), bytes.data(), bytes.size());
        if (n < 0) return {std::nullopt, n};
        return {p, 0};
    }
    const size_t full = static_cast<size_t>(raw()->fixed_length_in_bytes);
    const size_t compressed = static_cast<size_t>(element_length_in_bytes_compressed(p.raw()));
    int ok = 0;
    if (bytes.size() == full) ok = raw()->from_bytes(p.raw(), bytes.data());
    else if (bytes.size() == compressed) ok = element_from_bytes_compressed(p.raw(), bytes.data());
    else return {std::nullopt, VEK_DECODE_LENGTH};
    if (!ok || !element_is_valid(p.raw())) return {std::nullopt, VEK_DECODE_NOT_ON_CURVE};
    return {p, 0};
}

Point Curve::hash(std::string_view msg, std::string_view dst) const {
    Point p(group_);
    if (!hash_to_curve(p.raw(), msg.data(), msg.size(), dst.data(), dst.size()))
        fail("this curve has no standard hash");
    return p;
}

mpz_class Curve::order() const { return mpz_class(raw()->order); }

Field Curve::coordinate_field() const { return Field(group_->coord); }

Curve Point::curve() const {
    check_live();
    return Curve(ref());
}

Bytes Point::to_bytes(bool compressed) const {
    check_live();
    const detail::FieldNode &coord = *ref()->coord;
    if (!coord.base) {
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

struct Pairing::Core {
    std::shared_ptr<OwnedPairing> owner;
    mpz_class r;
    detail::FieldRef g1, g2, gt, zr;

    // Nodes for the record's four groups. G1 and G2 are curve groups; G2's
    // coordinates are F_p^2 over G1's F_p unless G2 is G1.
    explicit Core(std::shared_ptr<OwnedPairing> o) : owner(std::move(o)) {
        pairing *p = &owner->p;
        r = mpz_class(p->r);
        auto node = [&](field *rec, detail::FieldRef coord) {
            auto n = std::make_shared<detail::FieldNode>();
            n->coord = std::move(coord);
            n->pairing_bytes = true;
            n->rec = std::shared_ptr<field>(owner, rec);
            return detail::FieldRef(n);
        };
        field *fp = group_data(p->G1)->curve->field;
        field *fq = group_data(p->G2)->curve->field;
        detail::FieldRef c1 = view(owner, fp);
        detail::FieldRef c2 = fq == fp ? c1 : view(owner, fq, c1, 2);
        g1 = node(p->G1, c1);
        g2 = p->G2 == p->G1 ? g1 : node(p->G2, c2);
        gt = node(p->GT, nullptr);
        zr = node(p->Zr, nullptr);
    }
};

// One record per setup while any handle or value of it lives, so that two
// calls of Pairing::bls12_381() give values that mix.
template <class Init>
Pairing Pairing::build(const std::string &key, Init init) {
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<Core>> live;
    std::lock_guard<std::mutex> hold(lock);
    if (std::shared_ptr<Core> c = live[key].lock()) return Pairing(c);
    auto owner = std::make_shared<OwnedPairing>();
    init(&owner->p);
    auto core = std::make_shared<Core>(std::move(owner));
    live[key] = core;
    return Pairing(core);
}

Pairing Pairing::bls12_381() {
    return build("bls12_381", [](pairing *p) { pairing_init_bls12_381(p); });
}

Pairing Pairing::bn254() {
    return build("bn254", [](pairing *p) { pairing_init_bn254(p); });
}

Pairing Pairing::supersingular(int qbits, int rbits) {
    if (rbits < 2 || rbits + 2 > qbits) fail("supersingular parameters need 2 <= rbits <= qbits - 2");
    const std::string key = "supersingular:" + std::to_string(qbits) + ":" + std::to_string(rbits);
    return build(key, [&](pairing *p) {
        mpz_class q, r, h;
        pairing_gen_supersingular(q.get_mpz_t(), r.get_mpz_t(), h.get_mpz_t(), rbits, qbits);
        pairing_init_supersingular(p, q.get_mpz_t(), r.get_mpz_t());
    });
}

pairing *Pairing::raw() const { return &core_->owner->p; }

const mpz_class &Pairing::r() const { return core_->r; }

Field Pairing::scalars() const { return Field(core_->zr); }

Zr Pairing::zr(long v) const { return scalars()(v); }

Zr Pairing::zr(const mpz_class &v) const { return scalars()(v); }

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

G1 Pairing::random_g1(Rng *rng) const { return g1() * random_below(r(), rng); }

G2 Pairing::random_g2(Rng *rng) const { return g2() * random_below(r(), rng); }

GT Pairing::gt_one() const {
    GT e(core_->gt);
    raw()->GT->set1(e.raw());
    return e;
}

void Pairing::check_pair(const G1 &a, const G2 &b) const {
    const char *why = pairing_check_inputs(a.raw(), b.raw(), raw());
    if (why) fail(std::string("pairing: ") + why);
}

GT Pairing::pair(const G1 &a, const G2 &b) const {
    check_pair(a, b);
    GT e(core_->gt);
    pairing_apply(e.raw(), a.raw(), b.raw(), raw());
    return e;
}

GT Pairing::pair_product(const std::vector<std::pair<G1, G2>> &pairs) const {
    std::vector<element> as, bs;
    for (const auto &[a, b] : pairs) {
        check_pair(a, b);
        as.push_back(*a.raw());
        bs.push_back(*b.raw());
    }
    GT e(core_->gt);
    if (pairs.empty()) {
        raw()->GT->set1(e.raw());
        return e;
    }
    pairing_product(e.raw(), as.data(), bs.data(), static_cast<int>(pairs.size()), raw());
    return e;
}

G1 Pairing::hash_to_g1(std::string_view msg, std::string_view dst) const {
    G1 h(core_->g1);
    if (!hash_to_curve(h.raw(), msg.data(), msg.size(), dst.data(), dst.size()))
        fail("this pairing has no standard hash to G1");
    return h;
}

G2 Pairing::hash_to_g2(std::string_view msg, std::string_view dst) const {
    G2 h(core_->g2);
    if (!hash_to_curve(h.raw(), msg.data(), msg.size(), dst.data(), dst.size()))
        fail("this pairing has no standard hash to G2");
    return h;
}

template <class T>
Decoded<T> Pairing::decode(const detail::FieldRef &group, const Bytes &b) const {
    T v(group);
    int n = pairing_element_from_bytes(v.raw(), b.data(), b.size());
    if (n < 0) return {std::nullopt, n};
    if (static_cast<size_t>(n) != b.size()) return {std::nullopt, VEK_DECODE_LENGTH};
    return {std::move(v), 0};
}

Decoded<G1> Pairing::decode_g1(const Bytes &b) const { return decode<G1>(core_->g1, b); }
Decoded<G2> Pairing::decode_g2(const Bytes &b) const { return decode<G2>(core_->g2, b); }
Decoded<GT> Pairing::decode_gt(const Bytes &b) const { return decode<GT>(core_->gt, b); }
Decoded<Element> Pairing::decode_zr(const Bytes &b) const { return decode<Element>(core_->zr, b); }

Bytes G1::to_bytes(bool compressed) const {
    Bytes out(static_cast<size_t>(pairing_element_length_in_bytes(raw(), compressed)));
    pairing_element_to_bytes(out.data(), raw(), compressed);
    return out;
}

Bytes G2::to_bytes(bool compressed) const {
    Bytes out(static_cast<size_t>(pairing_element_length_in_bytes(raw(), compressed)));
    pairing_element_to_bytes(out.data(), raw(), compressed);
    return out;
}

// --- GT ----------------------------------------------------------------------

GT GT::operator*(const GT &b) const {
    check_same(b, "*");
    GT r(ref());
    F()->mul(&r.e_, &e_, &b.e_);
    return r;
}

GT GT::operator/(const GT &b) const {
    check_same(b, "/");
    GT r(ref());
    F()->invert(&r.e_, &b.e_);
    F()->mul(&r.e_, &e_, &r.e_);
    return r;
}

GT GT::pow(const mpz_class &n) const {
    check_live();
    GT r(ref());
    mpz_class m = abs(n);
    F()->pow_mpz(&r.e_, &e_, m.get_mpz_t());
    if (n < 0) F()->invert(&r.e_, &r.e_);
    return r;
}

GT GT::inverse() const {
    check_live();
    GT r(ref());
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

}  // namespace vek
