// The group of points of a curve seen as a field: the small curve
// y^2 = x^3 + x + 6 over F_19 and F_19^2, a coordinate field of variable
// encoding length, and the 256-bit prime-order group of P-256 checked
// against plain GMP affine arithmetic.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vek/curve.h"
#include "vek/field.h"
#include "vek/fieldquadratic.h"
#include "vek/fp.h"

namespace {

using namespace vek;

// A point of y^2 = x^3 + a x + b over F_p in plain GMP integers.
struct Ref {
    // A fresh record is O. The coordinates are initialised even then, so the destructor can clear
    // both without looking at inf, and assignment can use mpz_set on any record.
    bool inf = true;
    mpz_t x, y;
    Ref() {
        mpz_init(x);
        mpz_init(y);
    }
    // Takes the coordinates as given, with no reduction and no curve check; points() relies on
    // this to try candidate pairs that may lie off the curve.
    Ref(unsigned long xv, unsigned long yv) : inf(false) {
        mpz_init_set_ui(x, xv);
        mpz_init_set_ui(y, yv);
    }
    Ref(const Ref &o) : inf(o.inf) {
        mpz_init_set(x, o.x);
        mpz_init_set(y, o.y);
    }
    // Both sides already own initialised integers, so values are copied in with mpz_set rather
    // than mpz_init_set, which would leak the old limbs. Self-assignment is harmless.
    Ref &operator=(const Ref &o) {
        inf = o.inf;
        mpz_set(x, o.x);
        mpz_set(y, o.y);
        return *this;
    }
    ~Ref() {
        mpz_clear(x);
        mpz_clear(y);
    }
    bool operator==(const Ref &o) const {
        // O has no meaningful coordinates: two records of O are equal whatever x and y hold, and O
        // never equals a finite point.
        if (inf || o.inf) return inf == o.inf;
        return mpz_cmp(x, o.x) == 0 && mpz_cmp(y, o.y) == 0;
    }
};

std::string show(const Ref &r) {
    if (r.inf) return "O";
    // Passing a null buffer makes GMP allocate the string with its own allocator, which is malloc
    // by default, so the caller releases it with free.
    char *s = mpz_get_str(nullptr, 16, r.x);
    char *t = mpz_get_str(nullptr, 16, r.y);
    std::string out = std::string("(0x") + s + ", 0x" + t + ")";
    std::free(s);
    std::free(t);
    return out;
}

// The textbook affine group law, one modular inversion per operation.
struct RefCurve {
    mpz_t p, a, b;
    RefCurve(const char *ph, long av, const char *bh) {
        // p and b are read as hexadecimal, so the "13" of the small curve is 19.
        mpz_init_set_str(p, ph, 16);
        mpz_init_set_si(a, av);
        // mpz_mod returns a value in 0..p-1, so a negative coefficient such as the -3 of P-256 is
        // stored as p - 3.
        mpz_mod(a, a, p);
        mpz_init_set_str(b, bh, 16);
    }
    ~RefCurve() {
        mpz_clear(p);
        mpz_clear(a);
        mpz_clear(b);
    }
    // Computes y^2 - ((x^2 + a) x + b) mod p and wants 0. For (0, 5) over F_19 that is 25 - 6 =
    // 19, which reduces to 0. O counts as a point of the curve.
    bool on_curve(const Ref &r) const {
        if (r.inf) return true;
        mpz_t l, t;
        mpz_init(l);
        mpz_init(t);
        mpz_mul(l, r.y, r.y);
        mpz_mul(t, r.x, r.x);
        mpz_add(t, t, a);
        mpz_mul(t, t, r.x);
        mpz_add(t, t, b);
        mpz_sub(l, l, t);
        mpz_mod(l, l, p);
        // A solution only counts when both coordinates are below p. add() compares x values as
        // plain integers, and the tests compare points the same way, so every residue needs a
        // single form.
        bool ok = mpz_sgn(l) == 0 && mpz_cmp(r.x, p) < 0 && mpz_cmp(r.y, p) < 0;
        mpz_clear(l);
        mpz_clear(t);
        return ok;
    }
    // Chord-and-tangent addition into a new record, so callers may write r = add(r, r). Both
    // inputs must be on the curve with reduced coordinates. Doubling (0, 5) over F_19: the slope
    // is 1/10 = 2, x = 4 - 0 - 0 = 4 and y = (0 - 4) * 2 - 5 = -13 = 6, giving (4, 6).
    Ref add(const Ref &u, const Ref &v) const {
        if (u.inf) return v;
        if (v.inf) return u;
        Ref r;
        mpz_t lam, t;
        mpz_init(lam);
        mpz_init(t);
        // With equal x on one curve, v is either u or -u. A zero sum of the y values means -u and
        // gives O; this also catches doubling a point with y = 0, such as (6, 0), whose tangent
        // slope would divide by zero. What remains is a true doubling, so the slope needs only u.
        if (mpz_cmp(u.x, v.x) == 0) {
            mpz_add(t, u.y, v.y);
            mpz_mod(t, t, p);
            if (mpz_sgn(t) == 0) {
                mpz_clear(lam);
                mpz_clear(t);
                return r;
            }
            mpz_mul(lam, u.x, u.x);
            mpz_mul_ui(lam, lam, 3);
            mpz_add(lam, lam, a);
            mpz_mul_2exp(t, u.y, 1);
        } else {
            mpz_sub(lam, v.y, u.y);
            mpz_sub(t, v.x, u.x);
        }
        // The denominator can be negative after the subtraction, so it is reduced first. It is not
        // 0 mod p here: either the reduced x values differ, or 2y is nonzero because the opposite
        // case has returned. With p prime the inverse therefore exists.
        mpz_mod(t, t, p);
        mpz_invert(t, t, p);
        mpz_mul(lam, lam, t);
        mpz_mod(lam, lam, p);
        r.inf = false;
        mpz_mul(r.x, lam, lam);
        mpz_sub(r.x, r.x, u.x);
        mpz_sub(r.x, r.x, v.x);
        mpz_mod(r.x, r.x, p);
        // y comes from the line through u: lam (u.x - x3) - u.y, where r.x already has to hold the
        // final reduced x3.
        mpz_sub(r.y, u.x, r.x);
        mpz_mul(r.y, r.y, lam);
        mpz_sub(r.y, r.y, u.y);
        mpz_mod(r.y, r.y, p);
        mpz_clear(lam);
        mpz_clear(t);
        return r;
    }
    Ref neg(const Ref &u) const {
        Ref r = u;
        if (!r.inf) {
            mpz_neg(r.y, r.y);
            // Brings -y back into 0..p-1: (0, 5) becomes (0, 14) over F_19, and (6, 0) stays
            // itself because 0 maps to 0.
            mpz_mod(r.y, r.y, p);
        }
        return r;
    }
    // Double-and-add from the top bit down, for n >= 0. With n = 3, binary 11, r runs O, P, 2P,
    // 3P. For n = 0 mpz_sizeinbase returns 1, so the loop runs once on a clear bit and O is
    // returned. The scalar is not reduced by a group order, so the result holds for points outside
    // the prime-order or odd-order subgroup too.
    Ref mul(const mpz_t n, const Ref &u) const {
        Ref r;
        for (long i = static_cast<long>(mpz_sizeinbase(n, 2)) - 1; i >= 0; --i) {
            r = add(r, r);
            if (mpz_tstbit(n, i)) r = add(r, u);
        }
        return r;
    }
    Ref mul(unsigned long n, const Ref &u) const {
        mpz_t z;
        mpz_init_set_ui(z, n);
        Ref r = mul(z, u);
        mpz_clear(z);
        return r;
    }
    // Every affine point, for small p only.
    std::vector<Ref> points() const {
        std::vector<Ref> out;
        // Tries all p^2 pairs, 361 for p = 19, in increasing x and then y. O is not in the list,
        // so the small curve yields 17 points and all() adds the eighteenth.
        unsigned long q = mpz_get_ui(p);
        for (unsigned long x = 0; x < q; ++x)
            for (unsigned long y = 0; y < q; ++y)
                if (on_curve(Ref(x, y))) out.emplace_back(x, y);
        return out;
    }
};

point *pt(element *e) { return static_cast<point *>(e->data); }

// Group elements over a prime field to and from the reference.
void put(element *e, const Ref &r) {
    point *p = pt(e);
    // Writing O changes only the flag and leaves the old coordinates in place. The encoding test
    // uses this kind of stale state, so get() must look at the flag before the coordinates.
    p->inf_flag = r.inf ? 1 : 0;
    if (r.inf) return;
    // The const_cast is there because the slot takes a non-const mpz_ptr. Nothing is checked here,
    // so the caller picks a point that suits the test.
    p->x.field->set_mpz(&p->x, const_cast<mpz_ptr>(r.x));
    p->y.field->set_mpz(&p->y, const_cast<mpz_ptr>(r.y));
}

// Reads O back as a default Ref without touching the element's coordinates. Otherwise to_mpz
// yields plain integers that can be compared with the affine reference.
Ref get(element *e) {
    point *p = pt(e);
    Ref r;
    if (p->inf_flag) return r;
    r.inf = false;
    p->x.field->to_mpz(r.x, &p->x);
    p->y.field->to_mpz(r.y, &p->y);
    return r;
}

// Runs write on a memory stream; returns what it wrote.
template <class Write>
std::string capture(Write write) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *s = open_memstream(&buf, &len);
    write(s);
    // The stream has to be closed before buf and len are used: open_memstream only guarantees them
    // after a flush or close. The buffer then belongs to the caller and is freed once copied.
    std::fclose(s);
    std::string out(buf, len);
    std::free(buf);
    return out;
}

// Owns one GMP integer for a scope. The conversion to mpz_ptr lets it be passed straight to GMP
// functions and to the field slots.
struct Mpz {
    mpz_t v;
    explicit Mpz(unsigned long n = 0) { mpz_init_set_ui(v, n); }
    explicit Mpz(const char *hex) { mpz_init_set_str(v, hex, 16); }
    ~Mpz() { mpz_clear(v); }
    operator mpz_ptr() { return v; }
};

// y^2 = x^3 + x + 6 over F_19: 18 points, the subgroup of order 9.
class SmallGroup : public ::testing::Test {
protected:
    // The independent model of the curve that SetUp builds: p = 0x13 = 19, a = 1, b = 6. The two
    // descriptions have to be changed together.
    RefCurve ref{"13", 1, "6"};
    field fp;
    curve ec;
    field g;

    void SetUp() override {
        // The whole curve has 18 = 9 * 2 points; order and cofactor describe the subgroup that
        // decoding, random and from_hash are confined to.
        Mpz p(19), order(9), cofac(2);
        field_init_fp(&fp, p);
        element a, b;
        element_init(&a, &fp);
        element_init(&b, &fp);
        fp.set_si(&a, 1);
        fp.set_si(&b, 6);
        curve_init_cc_ab(&ec, &a, &b);
        // The coefficients are temporaries, released as soon as the curve has been built from
        // them.
        element_clear(&a);
        element_clear(&b);
        field_init_curve_group(&g, &ec, order, cofac);
    }
    void TearDown() override {
        // Tear-down runs opposite to construction, since the group refers to the curve and the
        // curve's coordinates live in fp.
        field_clear(&g);
        ec.curve_clear(&ec);
        field_clear(&fp);
    }
    // Every element of the whole curve, O first.
    std::vector<Ref> all() const {
        std::vector<Ref> v{Ref()};
        for (const Ref &r : ref.points()) v.push_back(r);
        return v;
    }
};

TEST_F(SmallGroup, RecordAndIdentity) {
    EXPECT_EQ(mpz_cmp_ui(g.order, 9), 0);
    // One byte for each coordinate, as 18, the largest residue, fits a byte.
    EXPECT_EQ(g.fixed_length_in_bytes, 2);
    auto *d = static_cast<curve_group_data *>(g.data);
    // The group keeps a pointer to the caller's curve rather than a copy, so ec must outlive g.
    EXPECT_EQ(d->curve, &ec);
    EXPECT_EQ(mpz_cmp_ui(d->cofac, 2), 0);

    element e, p;
    element_init(&e, &g);
    element_init(&p, &g);
    EXPECT_TRUE(get(&e).inf) << "a new element is O";
    EXPECT_EQ(pt(&e)->curve, &ec);
    put(&p, Ref(0, 5));
    // e is made finite first, so that set0 and set1 have something to overwrite; otherwise an
    // empty slot would pass on a new element. Both neutral elements are O, because the additive
    // and the multiplicative names denote one operation.
    put(&e, Ref(0, 5));
    g.set0(&e);
    EXPECT_TRUE(get(&e).inf);
    put(&e, Ref(0, 5));
    g.set1(&e);
    EXPECT_TRUE(get(&e).inf);
    // The result shares its record with the operand that is O, so the flag must be cleared and the
    // coordinates of p copied in.
    g.mul(&e, &e, &p);
    EXPECT_EQ(get(&e), Ref(0, 5)) << "O * P";
    g.set(&e, &e);
    EXPECT_EQ(get(&e), Ref(0, 5)) << "set onto itself";
    element_clear(&e);
    element_clear(&p);
}

// Known values on the 18-point curve, with P = (0, 5).
TEST_F(SmallGroup, KnownValues) {
    element p, r;
    element_init(&p, &g);
    element_init(&r, &g);
    put(&p, Ref(0, 5));

    // mul, square, dbl and add are four names for the same group law, so each has to give 2P = (4,
    // 6).
    g.mul(&r, &p, &p);
    EXPECT_EQ(get(&r), Ref(4, 6));
    g.square(&r, &p);
    EXPECT_EQ(get(&r), Ref(4, 6));
    g.dbl(&r, &p);
    EXPECT_EQ(get(&r), Ref(4, 6));
    g.add(&r, &p, &p);
    EXPECT_EQ(get(&r), Ref(4, 6));

    // P has order 18, not 9: 9P = (6, 0) is the point of order 2. These rows would fail if pow_mpz
    // reduced the exponent modulo g.order. 17 gives -P, 18 gives O, and 19 starts over at P.
    const struct {
        unsigned long n;
        Ref want;
    } pows[] = {{0, Ref()}, {1, Ref(0, 5)}, {3, Ref(2, 4)}, {9, Ref(6, 0)},
                {17, Ref(0, 14)}, {18, Ref()}, {19, Ref(0, 5)}};
    for (const auto &c : pows) {
        Mpz n(c.n);
        g.pow_mpz(&r, &p, n);
        EXPECT_EQ(get(&r), c.want) << "n = " << c.n << ": " << show(get(&r));
    }

    g.invert(&r, &p);
    EXPECT_EQ(get(&r), Ref(0, 14));
    g.neg(&r, &p);
    EXPECT_EQ(get(&r), Ref(0, 14));
    EXPECT_EQ(g.cmp(&p, &p), 0);
    // Unequal elements compare as 1; the result carries no ordering.
    EXPECT_EQ(g.cmp(&p, &r), 1);

    g.set1(&r);
    std::string text;
    size_t count = 0;
    // The returned count must match the characters written: 1 for "O" and 3 for "4 6". The 10 is
    // the number base.
    text = capture([&](FILE *s) { count = g.out_str(s, 10, &r); });
    EXPECT_EQ(text, "O");
    EXPECT_EQ(count, 1u);
    put(&r, Ref(4, 6));
    text = capture([&](FILE *s) { count = g.out_str(s, 10, &r); });
    EXPECT_EQ(text, "4 6");
    EXPECT_EQ(count, 3u);
    element_clear(&p);
    element_clear(&r);
}

// mul and sub over every pair of points of the whole curve, and every way
// the result can share a record with an operand; sub with the result in
// the second operand is included.
TEST_F(SmallGroup, MulAndSubOverAllPairsAndAliasings) {
    // The points outside the subgroup are included on purpose: the group law has to hold on the
    // whole curve, and 18 * 18 pairs cover O, equal, opposite and y = 0 operands.
    std::vector<Ref> pts = all();
    element a, b, r;
    element_init(&a, &g);
    element_init(&b, &g);
    element_init(&r, &g);
    for (const Ref &u : pts) {
        for (const Ref &v : pts) {
            std::string in = show(u) + ", " + show(v);
            Ref sum = ref.add(u, v);
            Ref diff = ref.add(u, ref.neg(v));

            put(&a, u);
            put(&b, v);
            g.mul(&r, &a, &b);
            EXPECT_EQ(get(&r), sum) << "mul " << in;
            g.sub(&r, &a, &b);
            EXPECT_EQ(get(&r), diff) << "sub " << in;
            // Subtraction amounts to adding -b, so this guards against b being negated in place
            // and left that way.
            EXPECT_EQ(get(&b), v) << "sub left b changed: " << in;

            g.mul(&a, &a, &b);
            EXPECT_EQ(get(&a), sum) << "mul into a " << in;
            // An operand that was just overwritten by an aliased call is restored before the next
            // one; the other still holds its value from above.
            put(&a, u);
            g.mul(&b, &a, &b);
            EXPECT_EQ(get(&b), sum) << "mul into b " << in;

            put(&b, v);
            g.sub(&a, &a, &b);
            EXPECT_EQ(get(&a), diff) << "sub into a " << in;
            put(&a, u);
            g.sub(&b, &a, &b);
            EXPECT_EQ(get(&b), diff) << "sub into b " << in;
        }
        put(&a, u);
        // With one record in all three roles, a coordinate written too early would corrupt the
        // doubling. The sub below must likewise give O for every u.
        g.mul(&a, &a, &a);
        EXPECT_EQ(get(&a), ref.add(u, u)) << "mul(a, a, a) " << show(u);
        put(&a, u);
        g.sub(&a, &a, &a);
        EXPECT_TRUE(get(&a).inf) << "sub(a, a, a) " << show(u);
        put(&a, u);
        g.invert(&a, &a);
        EXPECT_EQ(get(&a), ref.neg(u)) << "invert in place " << show(u);
    }
    element_clear(&a);
    element_clear(&b);
    element_clear(&r);
}

// The framework's exponentiations, built only from the group's slots.
TEST_F(SmallGroup, GenericExponentiationOnPoints) {
    element p, q, acc, r, s;
    element_init(&p, &g);
    element_init(&q, &g);
    element_init(&acc, &g);
    element_init(&r, &g);
    element_init(&s, &g);
    // Neither base is chosen for membership in the subgroup of order 9: p has order 18, so the
    // exponents below wrap at 18 and not at 9.
    put(&p, Ref(0, 5));
    put(&q, Ref(3, 6));

    element_pp pp;
    // The table's field is filled in by the caller before pp_init is reached through that field's
    // slot.
    pp.field = &g;
    g.pp_init(&pp, &p);
    // The tables cover exponents of up to 5 bits: the order 9 has 4.
    for (unsigned long n = 0; n < 40; ++n) {
        Mpz z(n);
        g.pow_mpz(&r, &p, z);
        // acc is never set explicitly: a new element is O, and the multiplication at the end of
        // the loop keeps acc = n P at the top of each round. That gives a check by repeated
        // addition besides the one against ref.
        EXPECT_EQ(get(&r), get(&acc)) << "pow_mpz vs repeated mul, n = " << n;
        EXPECT_EQ(get(&r), ref.mul(n, Ref(0, 5))) << "n = " << n;
        naive_generic_pow_mpz(&s, &p, z);
        EXPECT_EQ(get(&s), get(&acc)) << "naive pow, n = " << n;
        if (n < 32) {
            g.pp_pow(&s, z, &pp);
            EXPECT_EQ(get(&s), get(&r)) << "pp_pow, n = " << n;
        }
        // s takes the base first, so the following call reads its base from the record it writes.
        g.set(&s, &p);
        g.pow_mpz(&s, &s, z);
        EXPECT_EQ(get(&s), get(&r)) << "pow_mpz in place, n = " << n;
        g.mul(&acc, &acc, &p);
    }
    g.pp_clear(&pp);

    for (unsigned long n = 0; n < 20; ++n) {
        for (unsigned long m = 0; m < 20; ++m) {
            Mpz zn(n), zm(m);
            Ref want = ref.add(ref.mul(n, Ref(0, 5)), ref.mul(m, Ref(3, 6)));
            element_pow2_mpz(&r, &p, zn, &q, zm);
            EXPECT_EQ(get(&r), want) << "pow2 n = " << n << ", m = " << m;
            // The third base is p again, with exponent n + m, so the total is (2n + m) P + m Q.
            // Repeating a base makes the simultaneous method meet equal and opposite intermediate
            // points.
            Mpz zl(n + m);
            element_pow3_mpz(&r, &p, zn, &q, zm, &p, zl);
            EXPECT_EQ(get(&r), ref.add(want, ref.mul(n + m, Ref(0, 5))))
                << "pow3 n = " << n << ", m = " << m;
        }
    }
    element_clear(&p);
    element_clear(&q);
    element_clear(&acc);
    element_clear(&r);
    element_clear(&s);
}

// random and from_hash multiply by the cofactor 2, landing in the
// subgroup of order 9; both reach points other than O.
TEST_F(SmallGroup, RandomAndHashLandInSubgroup) {
    element e, t;
    element_init(&e, &g);
    element_init(&t, &g);
    int finite_random = 0, finite_hash = 0;
    for (int i = 0; i < 100; ++i) {
        g.random(&e);
        Ref q = get(&e);
        EXPECT_TRUE(ref.on_curve(q)) << show(q);
        // Membership is checked twice, by the reference and by the group's own pow_mpz, so an
        // error in one cannot hide a bad point.
        EXPECT_TRUE(ref.mul(9, q).inf) << "9 Q != O for Q = " << show(q);
        g.pow_mpz(&t, &e, g.order);
        EXPECT_TRUE(get(&t).inf) << show(q);
        finite_random += !q.inf;

        // Only the first byte varies, which gives 100 distinct inputs. Hashing the same bytes into
        // t below has to reproduce the point.
        unsigned char bytes[2] = {static_cast<unsigned char>(i), 0x5a};
        g.from_hash(&e, 2, bytes);
        q = get(&e);
        EXPECT_TRUE(ref.on_curve(q)) << "hash of " << i << ": " << show(q);
        EXPECT_TRUE(ref.mul(9, q).inf) << "hash of " << i << ": " << show(q);
        g.from_hash(&t, 2, bytes);
        EXPECT_EQ(get(&t), q) << "hash of " << i << " not deterministic";
        finite_hash += !q.inf;
    }
    // O passes every check in the loop, so a slot that only returned O would go unnoticed without
    // these counts. One of the nine subgroup elements is O, and asking for more than 50 finite
    // results in 100 leaves wide room for chance.
    EXPECT_GT(finite_random, 50);
    EXPECT_GT(finite_hash, 50);
    element_clear(&e);
    element_clear(&t);
}

// Points of the subgroup of order 9 round-trip; the other points of the
// curve are no elements of the group and decode to O with the count 0.
TEST_F(SmallGroup, BytesRoundTripEveryPoint) {
    element e, d;
    element_init(&e, &g);
    element_init(&d, &g);
    put(&e, Ref(4, 6));
    // The 0xee bytes show whether to_bytes writes past its two bytes: buf[2] must keep its value.
    unsigned char buf[4] = {0xee, 0xee, 0xee, 0xee};
    EXPECT_EQ(g.to_bytes(buf, &e), 2);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(buf[1], 6);
    EXPECT_EQ(buf[2], 0xee);
    EXPECT_EQ(g.from_bytes(&d, buf), 2);
    EXPECT_EQ(get(&d), Ref(4, 6)) << "decoding makes an O finite";

    int in_subgroup = 0;
    for (const Ref &r : ref.points()) {
        put(&e, r);
        // d starts finite, so in the refused case an O can only come from from_bytes itself.
        put(&d, Ref(4, 6));
        ASSERT_EQ(g.to_bytes(buf, &e), 2);
        // The expected outcome is decided by the reference: r belongs to the subgroup exactly when
        // 9r = O.
        if (ref.mul(9, r).inf) {
            ++in_subgroup;
            ASSERT_EQ(g.from_bytes(&d, buf), 2) << show(r);
            EXPECT_EQ(get(&d), r) << show(r);
            EXPECT_EQ(g.cmp(&d, &e), 0) << show(r);
        } else {
            EXPECT_EQ(g.from_bytes(&d, buf), 0) << show(r);
            EXPECT_TRUE(get(&d).inf) << show(r);
        }
    }
    // The nine elements without O.
    EXPECT_EQ(in_subgroup, 8);
    // O has no encoding: its stale coordinates (a point of the curve here)
    // would read back as a finite point. Refused, with the buffer zeroed.
    put(&e, Ref(4, 6));
    g.set1(&e);
    EXPECT_EQ(g.to_bytes(buf, &e), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 0);
    element_clear(&e);
    element_clear(&d);
}

TEST_F(SmallGroup, PrintInfo) {
    int count = 0;
    std::string text = capture([&](FILE *s) { count = field_print_info(s, &g); });
    // The figure is per coordinate: one byte, 8 bits, although the encoding has two bytes.
    EXPECT_EQ(text, "Group of points on elliptic curve, bits per coord = 8\n");
    EXPECT_EQ(count, static_cast<int>(text.size()));
}

// The same curve over F_19^2 = F_19(i): 396 points, and the subgroup of
// order 11 with cofactor 36.
class ExtensionGroup : public ::testing::Test {
protected:
    field fp, fi;
    curve ec;
    field g;

    void SetUp() override {
        // 396 = 11 * 36. Since 11 is prime, every point of the subgroup other than O has order
        // exactly 11, which the tests below depend on.
        Mpz p(19), order(11), cofac(36);
        field_init_fp(&fp, p);
        // fi is built on top of fp, so fp has to be initialised first and cleared last.
        field_init_fi(&fi, &fp);
        element a, b;
        element_init(&a, &fi);
        element_init(&b, &fi);
        fi.set_si(&a, 1);
        fi.set_si(&b, 6);
        curve_init_cc_ab(&ec, &a, &b);
        element_clear(&a);
        element_clear(&b);
        field_init_curve_group(&g, &ec, order, cofac);
    }
    void TearDown() override {
        field_clear(&g);
        ec.curve_clear(&ec);
        field_clear(&fi);
        field_clear(&fp);
    }
    // RefCurve only handles prime fields, so the equation is evaluated with fi's own arithmetic as
    // y^2 - (x^3 + x) - 6. The coefficient a is 1, which is why x is added without a
    // multiplication.
    bool on_curve(element *e) {
        point *p = pt(e);
        if (p->inf_flag) return true;
        element l, r;
        element_init(&l, &fi);
        element_init(&r, &fi);
        fi.square(&l, &p->y);
        fi.square(&r, &p->x);
        fi.mul(&r, &r, &p->x);
        fi.add(&r, &r, &p->x);
        fi.sub(&l, &l, &r);
        fi.set_si(&r, 6);
        fi.sub(&l, &l, &r);
        bool ok = fi.is0(&l);
        element_clear(&l);
        element_clear(&r);
        return ok;
    }
    // Hides the namespace's show(const Ref &) inside these tests, since such a point has no Ref
    // form and is printed by the group itself.
    std::string show(element *e) {
        return capture([&](FILE *s) { g.out_str(s, 10, e); });
    }
};

TEST_F(ExtensionGroup, GenericMachineryAndSubgroup) {
    // Two coordinates of two F_19 components each, one byte per component; hence also the 16 bits
    // per coordinate below.
    EXPECT_EQ(g.fixed_length_in_bytes, 4);
    int count = 0;
    std::string text = capture([&](FILE *s) { count = field_print_info(s, &g); });
    EXPECT_EQ(text, "Group of points on elliptic curve, bits per coord = 16\n");
    EXPECT_EQ(count, static_cast<int>(text.size()));

    element p, q, acc, r, s, t;
    for (element *e : {&p, &q, &acc, &r, &s, &t}) element_init(e, &g);
    // Draws again until the point is not O. The second loop also rejects a q equal to p, so that
    // the two-base powers work with two different points.
    do g.random(&p);
    while (pt(&p)->inf_flag);
    do g.random(&q);
    while (pt(&q)->inf_flag || g.cmp(&q, &p) == 0);
    ASSERT_TRUE(on_curve(&p)) << show(&p);

    element_pp pp;
    pp.field = &g;
    g.pp_init(&pp, &p);
    // The order 11 has 4 bits like the 9 above, so the same limit of 5-bit exponents applies to
    // pp_pow, and 29 stays below 32.
    for (unsigned long n = 0; n < 30; ++n) {
        Mpz z(n);
        g.pow_mpz(&r, &p, z);
        EXPECT_EQ(g.cmp(&r, &acc), 0) << "n = " << n << ": " << show(&r);
        EXPECT_TRUE(on_curve(&r)) << show(&r);
        // p has order exactly 11, so n P is O precisely for multiples of 11: here n = 0, 11 and
        // 22.
        EXPECT_EQ(pt(&r)->inf_flag, n % 11 == 0) << "n = " << n;
        g.pp_pow(&s, z, &pp);
        EXPECT_EQ(g.cmp(&s, &r), 0) << "pp_pow, n = " << n;
        g.mul(&acc, &acc, &p);
    }
    g.pp_clear(&pp);

    // n P + m Q against separate powers.
    for (unsigned long n = 0; n < 12; ++n) {
        for (unsigned long m = 0; m < 12; ++m) {
            Mpz zn(n), zm(m);
            element_pow2_mpz(&r, &p, zn, &q, zm);
            g.pow_mpz(&s, &p, zn);
            g.pow_mpz(&t, &q, zm);
            g.mul(&s, &s, &t);
            EXPECT_EQ(g.cmp(&r, &s), 0) << "n = " << n << ", m = " << m;
        }
    }

    for (int i = 0; i < 50; ++i) {
        g.random(&r);
        EXPECT_TRUE(on_curve(&r)) << show(&r);
        g.pow_mpz(&s, &r, g.order);
        EXPECT_TRUE(pt(&s)->inf_flag) << "11 Q != O for Q = " << show(&r);

        unsigned char bytes[3] = {static_cast<unsigned char>(i), 1, 2};
        g.from_hash(&r, 3, bytes);
        EXPECT_TRUE(on_curve(&r)) << "hash of " << i << ": " << show(&r);
        g.pow_mpz(&s, &r, g.order);
        EXPECT_TRUE(pt(&s)->inf_flag) << "hash of " << i << ": " << show(&r);
    }
    for (element *e : {&p, &q, &acc, &r, &s, &t}) element_clear(e);
}

// Every point of E(F_19^2), found through from_x, encodes in 4 bytes; the
// 10 finite points of the subgroup of order 11 decode to themselves, the
// others to O with the count 0.
TEST_F(ExtensionGroup, BytesRoundTripEveryPoint) {
    element e, d, x, t;
    element_init(&e, &g);
    element_init(&d, &g);
    element_init(&t, &g);
    int in_subgroup = 0;
    element_init(&x, &fi);
    // Gives access to the two F_19 components of x, so the loops can walk through all 19 * 19 =
    // 361 values.
    auto *xd = static_cast<fq_element_data *>(x.data);
    int points = 1;  // O
    unsigned char buf[5];
    for (long u = 0; u < 19; ++u) {
        for (long v = 0; v < 19; ++v) {
            fp.set_si(&xd->x, u);
            fp.set_si(&xd->y, v);
            // The point's own coordinates serve as scratch space: y collects x^3 + x + 6 while x
            // holds the constant 6. A square there means that this x has a point, and from_x then
            // fills in the real coordinates.
            point *p = pt(&e);
            fi.square(&p->y, &x);
            fi.mul(&p->y, &p->y, &x);
            fi.add(&p->y, &p->y, &x);
            fi.set_si(&p->x, 6);
            fi.add(&p->y, &p->y, &p->x);
            if (!fi.is_sqr(&p->y)) continue;
            ec.from_x(p, &x);
            ASSERT_TRUE(on_curve(&e)) << "x = (" << u << " " << v << ")";
            for (int s = 0; s < 2; ++s) {
                // The second pass handles -P, produced by the neg at the end of the first. A point
                // with y = 0 is its own negative and must be counted once, or the total would
                // exceed 396.
                if (s == 1 && fi.is0(&p->y)) break;
                ++points;
                buf[4] = 0xee;
                ASSERT_EQ(g.to_bytes(buf, &e), 4);
                // The x coordinate comes first, with its two components in order.
                EXPECT_EQ(buf[0], u);
                EXPECT_EQ(buf[1], v);
                EXPECT_EQ(buf[4], 0xee);
                // For a member d begins as O, so decoding has to make it finite. For a non-member
                // the product below turns d into e, so that decoding has to bring it back to O.
                g.set1(&d);
                g.pow_mpz(&t, &e, g.order);
                if (pt(&t)->inf_flag) {
                    ++in_subgroup;
                    ASSERT_EQ(g.from_bytes(&d, buf), 4) << show(&e);
                    EXPECT_EQ(g.cmp(&d, &e), 0) << show(&e) << " read " << show(&d);
                } else {
                    g.mul(&d, &d, &e);
                    EXPECT_EQ(g.from_bytes(&d, buf), 0) << show(&e);
                    EXPECT_TRUE(pt(&d)->inf_flag) << show(&e);
                }
                g.neg(&e, &e);
            }
        }
    }
    EXPECT_EQ(points, 396);
    // The eleven elements without O.
    EXPECT_EQ(in_subgroup, 10);
    element_clear(&x);
    element_clear(&e);
    element_clear(&d);
    element_clear(&t);
}

// F_19 whose elements encode as a count byte and the value's bytes, so
// zero takes one byte and any other element two: a coordinate field of
// variable length. It shares the slots and data of a real F_19, whose
// non-residue is cached first so that square roots never write the copy.
class VariableLengthGroup : public ::testing::Test {
protected:
    RefCurve ref{"13", 1, "6"};
    field fp, vf;
    curve ec;
    field g;

    static int vl_length(element *x) { return x->field->is0(x) ? 1 : 2; }
    // The value 4 is written as the bytes 1, 4 and zero as the single byte 0, so the first byte
    // tells the reader how many follow.
    static int vl_to_bytes(unsigned char *buf, element *x) {
        mpz_t z;
        mpz_init(z);
        x->field->to_mpz(z, x);
        buf[0] = mpz_sgn(z) ? 1 : 0;
        if (buf[0]) buf[1] = static_cast<unsigned char>(mpz_get_ui(z));
        mpz_clear(z);
        return 1 + buf[0];
    }
    static int vl_from_bytes(element *x, const unsigned char *buf) {
        // set_si reduces modulo 19, so the bytes 1, 23 read as 4. This reader accepts forms that
        // the writer never produces, and the last part of the test feeds such forms to the group.
        x->field->set_si(x, buf[0] ? buf[1] : 0);
        return 1 + (buf[0] != 0);
    }

    void SetUp() override {
        Mpz p(19), order(9), cofac(2);
        field_init_fp(&fp, p);
        field_get_nqr(&fp);
        vf = fp;
        // Only the encoding slots are replaced. Elements are initialised with &vf, so their field
        // pointer leads to these functions while the arithmetic is that of fp.
        vf.to_bytes = vl_to_bytes;
        vf.from_bytes = vl_from_bytes;
        vf.length_in_bytes = vl_length;
        // A negative fixed length marks the size as varying, so callers have to ask
        // length_in_bytes for each element.
        vf.fixed_length_in_bytes = -1;
        element a, b;
        element_init(&a, &vf);
        element_init(&b, &vf);
        vf.set_si(&a, 1);
        vf.set_si(&b, 6);
        curve_init_cc_ab(&ec, &a, &b);
        element_clear(&a);
        element_clear(&b);
        field_init_curve_group(&g, &ec, order, cofac);
    }
    void TearDown() override {
        field_clear(&g);
        ec.curve_clear(&ec);
        field_clear(&fp);  // vf only borrows fp's order, nqr and data
    }
};

TEST_F(VariableLengthGroup, LengthsFollowEachPoint) {
    // The group takes over the variable length of its coordinates, and the info line leaves out
    // the bits per coordinate.
    EXPECT_EQ(g.fixed_length_in_bytes, -1);
    ASSERT_NE(g.length_in_bytes, nullptr);
    int count = 0;
    std::string text = capture([&](FILE *s) { count = field_print_info(s, &g); });
    EXPECT_EQ(text, "Group of points on elliptic curve\n");
    EXPECT_EQ(count, static_cast<int>(text.size()));

    element e, d;
    element_init(&e, &g);
    element_init(&d, &g);
    unsigned char buf[8];
    for (const Ref &r : ref.points()) {
        put(&e, r);
        // Each coordinate counts on its own: (0, 5) takes 1 + 2 = 3 bytes, (4, 6) takes 4.
        int want = (mpz_sgn(r.x) ? 2 : 1) + (mpz_sgn(r.y) ? 2 : 1);
        EXPECT_EQ(g.length_in_bytes(&e), want) << show(r);
        std::memset(buf, 0xee, sizeof buf);
        ASSERT_EQ(g.to_bytes(buf, &e), want) << show(r);
        // The longest encoding is 4 bytes, so buf[want] lies inside the 8-byte buffer and must
        // still hold the fill value.
        EXPECT_EQ(buf[want], 0xee) << show(r);
        // Points outside the subgroup of order 9 decode to O, count 0.
        bool member = ref.mul(9, r).inf;
        g.set1(&d);
        ASSERT_EQ(g.from_bytes(&d, buf), member ? want : 0) << show(r);
        EXPECT_EQ(get(&d), member ? r : Ref()) << show(r);

        // The compressed form is x followed by one flag byte, and the x-only form is x alone, so
        // both vary with x only.
        int xlen = mpz_sgn(r.x) ? 2 : 1;
        EXPECT_EQ(element_length_in_bytes_compressed(&e), xlen + 1) << show(r);
        ASSERT_EQ(element_to_bytes_compressed(buf, &e), xlen + 1) << show(r);
        g.set1(&d);
        ASSERT_EQ(element_from_bytes_compressed(&d, buf), member ? xlen + 1 : 0) << show(r);
        EXPECT_EQ(get(&d), member ? r : Ref()) << "compressed " << show(r);

        EXPECT_EQ(element_length_in_bytes_x_only(&e), xlen) << show(r);
        ASSERT_EQ(element_to_bytes_x_only(buf, &e), xlen) << show(r);
        ASSERT_EQ(element_from_bytes_x_only(&d, buf), member ? xlen : 0) << show(r);
        Ref back = get(&d);
        // Without y the reader cannot tell P from -P, so either one is right for a member; any
        // other point has to come back as O.
        EXPECT_TRUE(member ? back == r || back == ref.neg(r) : back.inf)
            << "x-only " << show(r) << " read " << show(back);
    }

    // (4, 6) of the subgroup, and forms of it that the field's from_bytes
    // reads as the same values but that are not its encoding (23 = 4 + 19,
    // 25 = 6 + 19). Every reader refuses them.
    Ref two_r(4, 6);
    ASSERT_TRUE(ref.mul(9, two_r).inf);
    // Count byte and value for x = 4, then the same for y = 6.
    const unsigned char canonical[] = {1, 4, 1, 6};
    EXPECT_EQ(g.from_bytes(&d, canonical), 4);
    EXPECT_EQ(get(&d), two_r);
    const unsigned char x_above_p[] = {1, 23, 1, 6};
    EXPECT_EQ(g.from_bytes(&d, x_above_p), 0);
    EXPECT_TRUE(get(&d).inf);
    const unsigned char y_above_p[] = {1, 4, 1, 25};
    put(&d, two_r);
    EXPECT_EQ(g.from_bytes(&d, y_above_p), 0);
    EXPECT_TRUE(get(&d).inf);
    const unsigned char x_above_p_flag[] = {1, 23, 0};
    put(&d, two_r);
    // The first three bytes of the full form also parse as a compressed one: x = 4, then a flag of
    // 1 for odd y. The roots for x = 4 are 6 and 19 - 6 = 13, so the odd one is taken and 3 bytes
    // are consumed.
    EXPECT_EQ(element_from_bytes_compressed(&d, canonical), 3) << "(4, 13), odd y";
    EXPECT_EQ(element_from_bytes_compressed(&d, x_above_p_flag), 0);
    EXPECT_TRUE(get(&d).inf);
    put(&d, two_r);
    // The x-only reader stops after the bytes 1, 23; the flag that follows plays no part.
    EXPECT_EQ(element_from_bytes_x_only(&d, x_above_p_flag), 0);
    EXPECT_TRUE(get(&d).inf);
    element_clear(&e);
    element_clear(&d);
}

// NIST P-256: y^2 = x^3 - 3x + b over p = 2^256 - 2^224 + 2^192 + 2^96 - 1,
// generator G of prime order n.
const char *const kP256P =
    "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
const char *const kP256B =
    "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b";
const char *const kP256Gx =
    "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296";
const char *const kP256Gy =
    "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";
// The group order is a prime of 256 bits, and the curve has no other points, so the fixture passes
// a cofactor of 1.
const char *const kP256N =
    "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";

// Takes hexadecimal coordinates without a prefix. The flag is cleared by hand because a default
// Ref is O.
Ref ref_point(const char *xh, const char *yh) {
    Ref r;
    r.inf = false;
    mpz_set_str(r.x, xh, 16);
    mpz_set_str(r.y, yh, 16);
    return r;
}

// Runs under each multi-limb prime field, chosen by name.
class P256 : public ::testing::TestWithParam<const char *> {
protected:
    // The reference is set up from the same constants as the library's curve; its a = -3 is stored
    // as p - 3.
    RefCurve ref{kP256P, -3, kP256B};
    Ref gen = ref_point(kP256Gx, kP256Gy);
    field fp;
    curve ec;
    field g;
    element G;
    gmp_randstate_t rs;

    void SetUp() override {
        // The field implementation is picked through a global. It is saved here and put back right
        // after field_init_fp, so the choice affects fp alone and does not carry over into other
        // tests.
        fp_init_fn saved = option_fpinit;
        vek_tweak_use_fp(GetParam());
        Mpz p(kP256P), b(kP256B), n(kP256N), one(1);
        field_init_fp(&fp, p);
        option_fpinit = saved;
        element ea, eb;
        element_init(&ea, &fp);
        element_init(&eb, &fp);
        fp.set_si(&ea, -3);
        fp.set_mpz(&eb, b);
        curve_init_cc_ab(&ec, &ea, &eb);
        element_clear(&ea);
        element_clear(&eb);
        field_init_curve_group(&g, &ec, n, one);
        element_init(&G, &g);
        put(&G, gen);
        gmp_randinit_default(rs);
        // A fixed seed makes the random scalars the same in each run, so a failing k can be
        // reproduced.
        gmp_randseed_ui(rs, 256);
    }
    void TearDown() override {
        gmp_randclear(rs);
        // G is an element of g and goes before it; the rest is released from the group down to the
        // base field.
        element_clear(&G);
        field_clear(&g);
        ec.curve_clear(&ec);
        field_clear(&fp);
    }
};

TEST_P(P256, GeneratorOrderAndKnownMultiples) {
    // Checks the typed-in constants with the reference before the library is measured against
    // them.
    ASSERT_TRUE(ref.on_curve(gen));
    EXPECT_EQ(g.fixed_length_in_bytes, 64);
    int count = 0;
    std::string text = capture([&](FILE *s) { count = field_print_info(s, &g); });
    EXPECT_EQ(text, "Group of points on elliptic curve, bits per coord = 256\n");
    EXPECT_EQ(count, static_cast<int>(text.size()));

    element r;
    element_init(&r, &g);
    g.pow_mpz(&r, &G, g.order);
    EXPECT_TRUE(get(&r).inf) << "n G = " << show(get(&r));
    EXPECT_TRUE(ref.mul(g.order, gen).inf) << "reference n G";

    Mpz k(kP256N);
    // Exponents next to the order: n - 1 must give -G, and adding 2 makes it n + 1, which exceeds
    // the order and must give G.
    mpz_sub_ui(k, k, 1);
    g.pow_mpz(&r, &G, k);
    EXPECT_EQ(get(&r), ref.neg(gen)) << "(n - 1) G";
    mpz_add_ui(k, k, 2);
    g.pow_mpz(&r, &G, k);
    EXPECT_EQ(get(&r), gen) << "(n + 1) G";

    const struct {
        unsigned long k;
        const char *x, *y;
    } known[] = {
        {2, "7cf27b188d034f7e8a52380304b51ac3c08969e277f21b35a60b48fc47669978",
         "07775510db8ed040293d9ac69f7430dbba7dade63ce982299e04b79d227873d1"},
        {3, "5ecbe4d1a6330a44c8f7ef951d4bf165e6c6b721efada985fb41661bc6e7fd6c",
         "8734640c4998ff7e374b06ce1a64a2ecd82ab036384fb83d9a79b127a27d5032"},
    };
    for (const auto &c : known) {
        Ref want = ref_point(c.x, c.y);
        // The published multiples are checked against the reference as well, so a mistyped
        // constant is not mistaken for a library error.
        EXPECT_EQ(ref.mul(c.k, gen), want) << "reference " << c.k << " G";
        Mpz z(c.k);
        g.pow_mpz(&r, &G, z);
        EXPECT_EQ(get(&r), want) << c.k << " G = " << show(get(&r));
    }
    // 3G by a doubling followed by an addition of two distinct points, without pow_mpz.
    g.mul(&r, &G, &G);
    g.mul(&r, &r, &G);
    EXPECT_EQ(get(&r), ref_point(known[1].x, known[1].y)) << "G * G * G";
    element_clear(&r);
}

// Random scalars: pow_mpz, pp_pow and element_pow2_mpz against the
// reference double-and-add.
TEST_P(P256, ScalarMultiplesMatchReference) {
    element r, s, h;
    element_init(&r, &g);
    element_init(&s, &g);
    element_init(&h, &g);
    unsigned char seed[] = {'v', 'e', 'k'};
    // The second base comes from a hash, and href carries it over to the reference, which has no
    // hash of its own. It must not be O, or the two-base power would reduce to a single one.
    g.from_hash(&h, 3, seed);
    Ref href = get(&h);
    ASSERT_TRUE(ref.on_curve(href)) << show(href);
    ASSERT_FALSE(href.inf);

    element_pp pp;
    pp.field = &g;
    g.pp_init(&pp, &G);
    Mpz k, m;
    for (int i = 0; i < 4; ++i) {
        // Both scalars are uniform in 0..n-1, so they stay within the range that the pp tables are
        // built for.
        mpz_urandomm(k, rs, g.order);
        mpz_urandomm(m, rs, g.order);
        char *ks = mpz_get_str(nullptr, 16, k);
        std::string kk = std::string("k = 0x") + ks;
        std::free(ks);
        Ref want = ref.mul(k, gen);
        g.pow_mpz(&r, &G, k);
        EXPECT_EQ(get(&r), want) << kk;
        g.pp_pow(&s, k, &pp);
        EXPECT_EQ(get(&s), want) << "pp_pow " << kk;
        element_pow2_mpz(&r, &G, k, &h, m);
        EXPECT_EQ(get(&r), ref.add(want, ref.mul(m, href))) << "pow2 " << kk;
    }
    g.pp_clear(&pp);
    element_clear(&r);
    element_clear(&s);
    element_clear(&h);
}

TEST_P(P256, RandomHashAndEncodings) {
    element e, d, t;
    element_init(&e, &g);
    element_init(&d, &g);
    element_init(&t, &g);
    unsigned char buf[66];
    for (int i = 0; i < 4; ++i) {
        // Even rounds hash and odd rounds draw at random, so both sources feed the same encoding
        // checks.
        if (i % 2) {
            g.random(&e);
        } else {
            // The remaining 39 bytes are zero; the input is deliberately longer than a 32-byte
            // coordinate.
            unsigned char bytes[40] = {static_cast<unsigned char>(i)};
            g.from_hash(&e, sizeof bytes, bytes);
        }
        Ref q = get(&e);
        ASSERT_FALSE(q.inf);
        EXPECT_TRUE(ref.on_curve(q)) << show(q);
        g.pow_mpz(&t, &e, g.order);
        EXPECT_TRUE(get(&t).inf) << "n Q != O for Q = " << show(q);

        buf[64] = 0xee;
        ASSERT_EQ(g.to_bytes(buf, &e), 64);
        EXPECT_EQ(buf[64], 0xee);
        ASSERT_EQ(g.from_bytes(&d, buf), 64);
        EXPECT_EQ(get(&d), q) << "full " << show(q);

        EXPECT_EQ(element_length_in_bytes_compressed(&e), 33);
        ASSERT_EQ(element_to_bytes_compressed(buf, &e), 33);
        // The flag follows the 32 bytes of x and holds the parity of y.
        EXPECT_EQ(buf[32], mpz_odd_p(q.y) ? 1 : 0);
        g.set1(&d);
        ASSERT_EQ(element_from_bytes_compressed(&d, buf), 33);
        EXPECT_EQ(get(&d), q) << "compressed " << show(q);
        // -Q has the same x and y' = p - y. As p is odd, y' has the other parity, so both flag
        // values are tried for each point.
        g.neg(&t, &e);
        ASSERT_EQ(element_to_bytes_compressed(buf, &t), 33);
        ASSERT_EQ(element_from_bytes_compressed(&d, buf), 33);
        EXPECT_EQ(get(&d), ref.neg(q)) << "compressed -Q, Q = " << show(q);

        EXPECT_EQ(element_length_in_bytes_x_only(&e), 32);
        ASSERT_EQ(element_to_bytes_x_only(buf, &e), 32);
        ASSERT_EQ(element_from_bytes_x_only(&d, buf), 32);
        Ref back = get(&d);
        EXPECT_TRUE(back == q || back == ref.neg(q)) << "x-only " << show(q);
    }
    element_clear(&e);
    element_clear(&d);
    element_clear(&t);
}

// z as 32 bytes, least significant first; z < 2^256.
void put_le32(unsigned char *buf, mpz_t z) {
    // mpz_export writes only as many bytes as z needs, and none for zero, so the high bytes must
    // be cleared beforehand.
    std::memset(buf, 0, 32);
    mpz_export(buf, nullptr, -1, 1, -1, 0, z);
}

// The readers refuse, with O and the count 0, what is no valid element:
// 64 zero bytes (which once read as (0, 0)), x or y at or above p even when
// their residues give a point, a point off the curve, an x with no point,
// flag bytes other than 0 and 1.
TEST_P(P256, InvalidBytesGiveOAndZero) {
    element d, t;
    element_init(&d, &g);
    element_init(&t, &g);
    Mpz z;
    // The smallest x with a point; x + p still fits 32 bytes.
    unsigned long x0 = 0;
    for (;; ++x0) {
        // cand only carries x0 as an integer into the field. Whether that x has a point is judged
        // by testing what from_x produced against the reference equation.
        Ref cand;
        cand.inf = false;
        mpz_set_ui(cand.x, x0);
        element ex;
        element_init(&ex, &fp);
        fp.set_mpz(&ex, cand.x);
        ec.from_x(pt(&t), &ex);
        element_clear(&ex);
        if (ref.on_curve(get(&t))) break;
    }
    Ref q = get(&t);  // (x0, y0) on the curve
    ASSERT_TRUE(ref.on_curve(q));
    unsigned long x_none = x0 + 1;  // the next x with no point
    for (;; ++x_none) {
        element ex;
        element_init(&ex, &fp);
        mpz_set_ui(z, x_none);
        fp.set_mpz(&ex, z);
        ec.from_x(pt(&t), &ex);
        element_clear(&ex);
        if (!ref.on_curve(get(&t))) break;
    }

    unsigned char good[64], buf[64];
    put_le32(good, q.x);
    put_le32(good + 32, q.y);
    put(&d, gen);
    // Accepting this hand-made buffer shows that put_le32 matches the field's byte layout. Without
    // it, the refusals below could be due to a wrong byte order.
    ASSERT_EQ(g.from_bytes(&d, good), 64);
    EXPECT_EQ(get(&d), q);

    auto refused = [&](const unsigned char *bytes, int (*read)(element *, const unsigned char *),
                       const char *what) {
        // d is set to G before each read, so the O found afterwards must have been written by the
        // reader.
        put(&d, gen);
        EXPECT_EQ(read(&d, bytes), 0) << what;
        EXPECT_TRUE(get(&d).inf) << what;
    };
    // Wraps the from_bytes slot in a plain function signature; a lambda without captures converts
    // to the pointer that refused expects, next to the compressed and x-only readers.
    auto full = [](element *e, const unsigned char *b) { return e->field->from_bytes(e, b); };

    std::memset(buf, 0, 64);
    refused(buf, full, "64 zero bytes");
    std::memcpy(buf, good, 64);
    // x0 + p has the residue x0 and y is untouched, so the curve equation would hold after
    // reduction. Only the range check can refuse it.
    mpz_add_ui(z, ref.p, x0);
    put_le32(buf, z);
    refused(buf, full, "x0 + p");
    std::memcpy(buf, good, 64);
    put_le32(buf + 32, ref.p);
    refused(buf, full, "y = p");
    std::memset(buf, 0xff, 64);
    refused(buf, full, "2^256 - 1 twice");
    put_le32(buf, gen.x);
    // Both coordinates are in range here, so this case reaches the curve equation.
    mpz_add_ui(z, gen.y, 1);
    put_le32(buf + 32, z);
    refused(buf, full, "G with y + 1");

    // Compressed and x-only forms of the same x.
    unsigned char c[33];
    put(&t, q);
    ASSERT_EQ(element_to_bytes_compressed(c, &t), 33);
    put(&d, gen);
    ASSERT_EQ(element_from_bytes_compressed(&d, c), 33);
    EXPECT_EQ(get(&d), q);
    put(&d, gen);
    // The x-only reader takes the first 32 bytes of the same buffer and ignores the flag. Either
    // sign of y may come back, so only x is compared.
    ASSERT_EQ(element_from_bytes_x_only(&d, c), 32);
    EXPECT_EQ(mpz_cmp(get(&d).x, q.x), 0) << "x-only";
    for (int flag : {2, 3, 0x80, 0xff}) {
        c[32] = static_cast<unsigned char>(flag);
        refused(c, element_from_bytes_compressed, "flag byte");
    }
    // Restores a valid flag, so the refusals that follow are caused by x.
    c[32] = 0;
    mpz_add_ui(z, ref.p, x0);
    put_le32(c, z);
    refused(c, element_from_bytes_compressed, "compressed x0 + p");
    refused(c, element_from_bytes_x_only, "x-only x0 + p");
    // x_none is below p, so it passes the range check and is refused for want of a square root.
    mpz_set_ui(z, x_none);
    put_le32(c, z);
    refused(c, element_from_bytes_compressed, "compressed x with no point");
    refused(c, element_from_bytes_x_only, "x-only x with no point");
    std::memset(c, 0xff, 32);
    refused(c, element_from_bytes_x_only, "x-only 2^256 - 1");
    element_clear(&d);
    element_clear(&t);
}

// Runs each P256 test once per implementation name. The lambda puts that name into the test's name
// in place of a bare index, so a failure shows which field was in use.
INSTANTIATE_TEST_SUITE_P(PrimeFields, P256,
                         ::testing::Values("mont", "naive", "fast", "faster"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
