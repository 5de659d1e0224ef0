// Quadratic extensions F_q(sqrt d) and F_q(i): fixed cases, exhaustive
// checks over small fields against plain pair arithmetic, and differential
// checks over two-limb Montgomery bases against GMP integers. The field's
// laws (inverses, squares and roots, cmp, powers) on these fields and over
// every prime-field implementation are the shared battery's, in
// test_field_battery.cpp.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vek/fieldquadratic.h"
#include "vek/fp.h"
#include "vek/random.h"

using namespace vek;

namespace {

// These point into the element's own record: writing through them changes e, and they are valid
// only as long as e is.
element *x_of(element *e) { return &static_cast<fq_element_data *>(e->data)->x; }
element *y_of(element *e) { return &static_cast<fq_element_data *>(e->data)->y; }

// Reads a base coordinate as its least residue. mpz_get_ui keeps just the low word, so this serves
// the small primes and not the two-limb ones, which go through Big.
unsigned long coordinate(element *c) {
    mpz_t z;
    mpz_init(z);
    c->field->to_mpz(z, c);
    unsigned long v = mpz_get_ui(z);
    mpz_clear(z);
    return v;
}

// An extension element over a base below 2^64, as plain integers.
struct Pair {
    unsigned long x, y;
    bool operator==(const Pair &o) const { return x == o.x && y == o.y; }
    bool operator<(const Pair &o) const { return x != o.x ? x < o.x : y < o.y; }
};

std::ostream &operator<<(std::ostream &os, const Pair &a) {
    return os << "(" << a.x << ", " << a.y << ")";
}

Pair value(element *e) { return {coordinate(x_of(e)), coordinate(y_of(e))}; }

// The coordinates are reduced by the base's set_si, so they need not be below p but must fit in a
// long.
void set_pair(element *e, Pair v) {
    field *base = x_of(e)->field;
    base->set_si(x_of(e), static_cast<long>(v.x));
    base->set_si(y_of(e), static_cast<long>(v.y));
}

// Ties an element's storage to a scope. It must be declared after its field, so that element_clear
// still finds the field alive.
struct Elem {
    element e;
    explicit Elem(field *f) { element_init(&e, f); }
    // Delegating first gives the element its storage; set_pair needs the coordinates to exist
    // already.
    Elem(field *f, Pair v) : Elem(f) { set_pair(&e, v); }
    ~Elem() { element_clear(&e); }
    Elem(const Elem &) = delete;
    Elem &operator=(const Elem &) = delete;
};

// A prime field and an extension of it: F_p(i) when d is 0, otherwise
// F_p(sqrt d) with d made the base's cached non-residue.
struct Extension {
    // ext is built over the address of base, so an Extension can be neither copied nor moved, and
    // the destructor clears ext before base.
    field base;
    field ext;
    Extension(mpz_t p, long d) {
        field_init_fp(&base, p);
        if (d != 0) {
            element nqr;
            element_init(&nqr, &base);
            base.set_si(&nqr, d);
            // Must precede field_init_quadratic, which takes its d from the base's cached
            // non-residue. The base keeps a copy, so the local element can be cleared at once.
            field_set_nqr(&base, &nqr);
            element_clear(&nqr);
            field_init_quadratic(&ext, &base);
        } else {
            field_init_fi(&ext, &base);
        }
    }
    // The temporary integer lives until the delegated constructor returns, which is long enough
    // because the field keeps its own modulus.
    Extension(unsigned long p, long d) : Extension(mpz_class_ui(p).z, d) {}
    ~Extension() {
        field_clear(&ext);
        field_clear(&base);
    }
    Extension(const Extension &) = delete;
    Extension &operator=(const Extension &) = delete;

  private:
    struct mpz_class_ui {
        mpz_t z;
        explicit mpz_class_ui(unsigned long v) { mpz_init_set_ui(z, v); }
        ~mpz_class_ui() { mpz_clear(z); }
    };
};

// Everything written to a stream by write, and what write returned.
std::pair<std::string, long> capture(const std::function<long(FILE *)> &write) {
    char *buf = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buf, &size);
    long result = write(stream);
    // Closing flushes the stream and settles buf and size; before that they need not describe the
    // whole text. The buffer comes from malloc and is freed here after being copied.
    std::fclose(stream);
    std::string text(buf, size);
    std::free(buf);
    return {text, result};
}

// ---------------------------------------------------------------------------
// Fixed cases in F_19(sqrt 2), F_19(i) and F_17(sqrt 3). In F_17 with the
// non-residue 3 the base's sqrt of 4 is 15 = -2: for (2, 0) the first half
// (2 + sqrt N)/2 is then 0, which the base counts as a square.

enum class Op { mul, square, invert, sqrt, is_sqr };

// One row of the table: want is an exact pair, so for sqrt it fixes which of the two roots is
// returned, not merely that it squares back.
struct EdgeCase {
    int field;  // 0: F_19(sqrt 2), 1: F_19(i), 2: F_17(sqrt 3)
    Op op;
    Pair a, b;  // b is used by mul only
    Pair want;  // for is_sqr: {predicate, 0}
};

const char *op_name(Op op) {
    switch (op) {
    case Op::mul: return "mul";
    case Op::square: return "square";
    case Op::invert: return "invert";
    case Op::sqrt: return "sqrt";
    case Op::is_sqr: return "is_sqr";
    }
    return "?";
}

TEST(FieldQuadratic, EdgeCases) {
    Extension f19d(19, 2), f19i(19, 0), f17d(17, 3);
    field *fields[] = {&f19d.ext, &f19i.ext, &f17d.ext};
    // By hand in F_19(sqrt 2): (1, 2)(3, 4) = (3 + 2*8, 4 + 6) = (19, 10) = (0, 10). The inverse
    // of (1, 2) has norm 1 - 2*4 = -7 = 12 and 12^-1 = 8, giving (8, -16) = (8, 3). With i the
    // product's x is 3 - 8 = 14 instead, and the norm is 1 + 4 = 5.
    const EdgeCase cases[] = {
        {0, Op::mul, {1, 2}, {3, 4}, {0, 10}},
        {0, Op::square, {1, 2}, {}, {9, 4}},
        {0, Op::invert, {1, 2}, {}, {8, 3}},
        {0, Op::mul, {1, 2}, {8, 3}, {1, 0}},
        // Non-residues of F_19 are squares in the extension, with roots off
        // the base: (0, sqrt(c/2)).
        {0, Op::is_sqr, {2, 0}, {}, {1, 0}},
        {0, Op::is_sqr, {3, 0}, {}, {1, 0}},
        {0, Op::is_sqr, {18, 0}, {}, {1, 0}},
        {0, Op::sqrt, {2, 0}, {}, {0, 1}},
        {0, Op::sqrt, {3, 0}, {}, {0, 7}},
        {0, Op::sqrt, {4, 0}, {}, {17, 0}},
        {0, Op::sqrt, {9, 4}, {}, {1, 2}},
        {0, Op::sqrt, {0, 0}, {}, {0, 0}},
        {1, Op::mul, {1, 2}, {3, 4}, {14, 10}},
        {1, Op::square, {1, 2}, {}, {16, 4}},
        {1, Op::square, {0, 1}, {}, {18, 0}},
        {1, Op::invert, {1, 2}, {}, {4, 11}},
        {1, Op::mul, {1, 2}, {4, 11}, {1, 0}},
        {1, Op::is_sqr, {2, 0}, {}, {1, 0}},
        {1, Op::is_sqr, {1, 2}, {}, {1, 0}},
        {1, Op::is_sqr, {1, 1}, {}, {0, 0}},
        {1, Op::sqrt, {16, 4}, {}, {1, 2}},
        {1, Op::sqrt, {18, 0}, {}, {0, 1}},
        {1, Op::sqrt, {2, 0}, {}, {0, 6}},
        {1, Op::sqrt, {0, 0}, {}, {0, 0}},
        {2, Op::sqrt, {2, 0}, {}, {11, 0}},
        {2, Op::sqrt, {16, 0}, {}, {13, 0}},
        {2, Op::sqrt, {3, 0}, {}, {0, 1}},
    };
    for (const EdgeCase &c : cases) {
        field *f = fields[c.field];
        Elem a(f, c.a), b(f, c.b), r(f);
        Pair got{};
        switch (c.op) {
        case Op::mul: f->mul(&r.e, &a.e, &b.e); got = value(&r.e); break;
        case Op::square: f->square(&r.e, &a.e); got = value(&r.e); break;
        case Op::invert: f->invert(&r.e, &a.e); got = value(&r.e); break;
        case Op::sqrt: f->sqrt(&r.e, &a.e); got = value(&r.e); break;
        // The predicate is folded to 0 or 1 and put in x, so that one comparison serves all the
        // operations.
        case Op::is_sqr: got = {f->is_sqr(&a.e) != 0 ? 1UL : 0UL, 0}; break;
        }
        EXPECT_EQ(got, c.want) << "field " << c.field << ", " << op_name(c.op)
                               << " of " << c.a << " and " << c.b;
    }
}

TEST(FieldQuadratic, ConstructionAndSimpleSlots) {
    Extension f19d(19, 2), f19i(19, 0);
    for (field *f : {&f19d.ext, &f19i.ext}) {
        SCOPED_TRACE(f == &f19i.ext ? "F_19(i)" : "F_19(sqrt 2)");
        EXPECT_EQ(mpz_cmp_ui(f->order, 361), 0);
        EXPECT_EQ(f->fixed_length_in_bytes, 2);
        EXPECT_EQ(f->nqr, nullptr);

        Elem r(f), a(f, {1, 2}), b(f, {1, 3}), c(f, {2, 2});
        // A newly initialised element is already 0; no slot has written to r yet.
        EXPECT_EQ(value(&r.e), (Pair{0, 0}));
        EXPECT_EQ(f->is0(&r.e), 1);
        f->set_si(&r.e, -1);
        EXPECT_EQ(value(&r.e), (Pair{18, 0}));
        f->set1(&r.e);
        EXPECT_EQ(value(&r.e), (Pair{1, 0}));
        EXPECT_EQ(f->is1(&r.e), 1);

        mpz_t z;
        mpz_init_set_si(z, -20);
        f->set_mpz(&r.e, z);
        // -20 = 18 mod 19. The integer goes into x, and y, which was 0 before, must stay 0.
        EXPECT_EQ(value(&r.e), (Pair{18, 0}));
        set_pair(&r.e, {14, 10});
        f->to_mpz(z, &r.e);
        // Reading back as an integer yields x alone; the 10 in y is dropped.
        EXPECT_EQ(mpz_get_ui(z), 14u);
        mpz_set_ui(z, 22);  // 3 mod 19
        f->mul_mpz(&r.e, &a.e, z);
        EXPECT_EQ(value(&r.e), (Pair{3, 6}));
        mpz_clear(z);
        f->mul_si(&r.e, &a.e, -1);
        EXPECT_EQ(value(&r.e), (Pair{18, 17}));

        // is0 and is1 must look at both coordinates.
        const std::pair<Pair, int> is0_is1[] = {
            {{0, 0}, 0b01}, {{0, 3}, 0b00}, {{3, 0}, 0b00}, {{1, 0}, 0b10}, {{1, 5}, 0b00},
        };
        for (auto [v, want] : is0_is1) {
            set_pair(&r.e, v);
            // Bit 0 holds is0 and bit 1 holds is1, so 0b10 means one but not zero. The packing
            // also requires the slots to return exactly 0 or 1.
            EXPECT_EQ(f->is0(&r.e) | f->is1(&r.e) << 1, want) << v;
        }

        // b differs from a in y and c differs in x, so a cmp that skipped either coordinate would
        // be caught.
        EXPECT_NE(f->cmp(&a.e, &b.e), 0);
        EXPECT_NE(f->cmp(&a.e, &c.e), 0);
        f->set(&r.e, &a.e);
        EXPECT_EQ(f->cmp(&a.e, &r.e), 0);
    }

    // The embeddings of the base.
    field *base = &f19i.base;
    // six and one belong to f19i's base but are embedded in both extensions; the two bases are the
    // same F_19, so the residues mean the same in each.
    Elem six(base), one(base), r(&f19i.ext), s(&f19d.ext);
    base->set_si(&six.e, 6);
    base->set1(&one.e);
    // r starts with a nonzero y, because the embedding has to clear it as well as set x.
    set_pair(&r.e, {3, 4});
    element_field_to_fi(&r.e, &six.e);
    EXPECT_EQ(value(&r.e), (Pair{6, 0}));
    element_field_to_fi(&r.e, &one.e);
    EXPECT_EQ(f19i.ext.is1(&r.e), 1);
    set_pair(&s.e, {3, 4});
    element_field_to_quadratic(&s.e, &six.e);
    EXPECT_EQ(value(&s.e), (Pair{6, 0}));
}

TEST(FieldQuadratic, RandomDrawsBothCoordinates) {
    Extension f(19, 0);
    Elem r(&f.ext);
    // That every element turns up is the shared battery's check. x takes the
    // first draw and y the second: random points, and the demonstration's
    // output, depend on that order.
    unsigned long next = 3;
    // Replaces the random source with a counter that ignores the limit it is given. The values 3
    // and 4 are below 19, so they reach the coordinates unreduced.
    random_push(
        [](mpz_t z, mpz_t, void *data) { mpz_set_ui(z, (*static_cast<unsigned long *>(data))++); },
        &next);
    f.ext.random(&r.e);
    // Removes the counter before next goes out of scope, as the source holds a pointer to it.
    random_pop();
    EXPECT_EQ(value(&r.e), (Pair{3, 4}));
    EXPECT_EQ(next, 5u) << "one draw per coordinate";
}

TEST(FieldQuadratic, FromHashSplitsTheBytes) {
    Extension f(19, 2);
    const unsigned char bytes[] = {0x05, 0x14, 0x01};
    // In the last row x takes 3/2 = 1 byte, and y takes 0x14 + 256*0x01 = 276 = 14*19 + 10, so the
    // pair is (5, 10).
    struct {
        int len;
        Pair want;  // x from the first len/2 bytes, y from the rest
    } cases[] = {
        {0, {0, 0}},
        {1, {0, 5}},            // x from no bytes, y from 0x05
        {2, {5, 1}},            // 0x14 = 20 = 1
        {3, {5, 0x0114 % 19}},  // y from 0x14 0x01, least significant first
    };
    Elem r(&f.ext);
    for (auto c : cases) {
        // A nonzero start shows that a coordinate given no bytes is set to 0 rather than left
        // alone.
        set_pair(&r.e, {7, 7});
        f.ext.from_hash(&r.e, c.len, bytes);
        EXPECT_EQ(value(&r.e), c.want) << "length " << c.len;
    }
}

// The returned count leaves out the brackets and the blank: "[14 10]" is seven characters and
// reports 4, and the same element in base 16 reports 2.
TEST(FieldQuadratic, OutStrCountsTheCoordinatesOnly) {
    Extension f(19, 0);
    Elem a(&f.ext, {14, 10});
    auto [text, count] = capture([&](FILE *s) { return long(f.ext.out_str(s, 10, &a.e)); });
    EXPECT_EQ(text, "[14 10]");
    EXPECT_EQ(count, 4);
    std::tie(text, count) = capture([&](FILE *s) { return long(f.ext.out_str(s, 16, &a.e)); });
    EXPECT_EQ(text, "[e a]");
    EXPECT_EQ(count, 2);

    // A write that fails at any of the five places gives 0. An unbuffered
    // memory stream of k < 7 bytes fails somewhere within the seven.
    for (size_t k = 1; k < 7; k++) {
        char buf[8];
        FILE *s = fmemopen(buf, k, "w");
        ASSERT_NE(s, nullptr);
        // With buffering on, the write would appear to succeed and the error would come only at
        // fclose, too late for the return value.
        std::setvbuf(s, nullptr, _IONBF, 0);
        EXPECT_EQ(f.ext.out_str(s, 10, &a.e), 0u) << "room for " << k << " bytes";
        std::fclose(s);
    }
    // On this device each write fails for lack of space, so here the very first character is
    // refused.
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(f.ext.out_str(full, 10, &a.e), 0u);
    std::fclose(full);
}

TEST(FieldQuadratic, BytesAreXThenY) {
    Extension f(19, 2);
    Elem a(&f.ext, {14, 10}), r(&f.ext);
    unsigned char buf[2] = {0, 0};
    // One byte per coordinate, since 18, the largest residue, fits in a byte; the return value is
    // the number of bytes used.
    EXPECT_EQ(f.ext.to_bytes(buf, &a.e), 2);
    EXPECT_EQ(buf[0], 14);
    EXPECT_EQ(buf[1], 10);
    EXPECT_EQ(f.ext.from_bytes(&r.e, buf), 2);
    EXPECT_EQ(value(&r.e), (Pair{14, 10}));
}

TEST(FieldQuadratic, PrintInfoOfFi) {
    const std::string banner = "quadratic extension field using sqrt(-1), base field:\n";
    mpz_t p;
    // p = 2^64 + 51 needs two 64-bit limbs and is 3 mod 4, so -1 has no root in F_p and F_p(i)
    // exists. Its decimal form is the modulus expected below.
    mpz_init_set_ui(p, 1);
    mpz_mul_2exp(p, p, 64);
    mpz_add_ui(p, p, 51);
    Extension big(p, 0), small(19, 0);
    mpz_clear(p);

    auto [text, count] = capture([&](FILE *s) { return long(field_print_info(s, &big.ext)); });
    EXPECT_EQ(text, banner + "F_p: Montgomery representation,\nmodulus = 18446744073709551667\n");
    EXPECT_EQ(count, long(text.size()));

    // Whatever the base says about itself follows the banner unchanged.
    auto base_info = capture([&](FILE *s) { return long(field_print_info(s, &small.base)); });
    std::tie(text, count) = capture([&](FILE *s) { return long(field_print_info(s, &small.ext)); });
    EXPECT_EQ(text, banner + base_info.first);
    // The total is built from the count the base reported, not from its text, so the test holds
    // whatever the base's printer counts.
    EXPECT_EQ(count, long(banner.size()) + base_info.second);
}

TEST(FieldQuadratic, ExtensionCachesItsOwnNonResidue) {
    Extension f(19, 2);
    // The cache is empty after construction, so this call has to find a non-residue of the
    // extension; the second call must return the same pointer instead of searching again.
    element *n = field_get_nqr(&f.ext);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->field, &f.ext);
    EXPECT_EQ(f.ext.is_sqr(n), 0) << value(n);
    EXPECT_EQ(field_get_nqr(&f.ext), n);
    // The base's non-residue is the one the extension was built over.
    EXPECT_EQ(coordinate(f.base.nqr), 2u);
}

// A base whose encodings vary in length: F_19 with a one-byte encoding of
// nonzero values and an empty one of 0.
int short_length(element *x) { return x->field->is0(x) ? 0 : 1; }

// The length of an element is the sum of its coordinates' lengths when the base has no fixed one:
// (0, 3) takes 0 + 1 bytes and (3, 4) takes 2.
TEST(FieldQuadratic, VariableLengthBase) {
    Extension f19(19, 0);
    // A shallow copy: varlen shares the order and data of f19.base and must not be cleared. f19
    // has to outlive both varlen and ext.
    field varlen = f19.base;
    // -1 marks the length as variable. Both fields are changed before field_init_fi, which settles
    // the extension's length from its base.
    varlen.fixed_length_in_bytes = -1;
    varlen.length_in_bytes = short_length;
    field ext;
    field_init_fi(&ext, &varlen);
    EXPECT_EQ(ext.fixed_length_in_bytes, -1);
    ASSERT_NE(ext.length_in_bytes, nullptr);
    const std::pair<Pair, int> cases[] = {{{0, 0}, 0}, {{3, 0}, 1}, {{0, 3}, 1}, {{3, 4}, 2}};
    for (auto [v, want] : cases) {
        Elem a(&ext, v);
        EXPECT_EQ(ext.length_in_bytes(&a.e), want) << v;
    }
    // Releases only the extension's own order: the copied base shares F_19's.
    field_clear(&ext);
}

// ---------------------------------------------------------------------------
// Exhaustive checks over small extensions against pair arithmetic mod p (the
// same fields run the shared battery on every element).

struct SmallCase {
    const char *name;
    unsigned long p;
    long d;  // 0: F_p(i), d = -1
};

std::ostream &operator<<(std::ostream &os, const SmallCase &c) { return os << c.name; }

// Holds every element of the field, p^2 of them, next to a plain-integer model of the same
// arithmetic. For p = 19 that is 361 elements and 130321 ordered pairs in the loops over two
// operands.
class SmallExtension : public ::testing::TestWithParam<SmallCase> {
  protected:
    void SetUp() override {
        p = GetParam().p;
        // The model needs d as a residue: for F_p(i), marked by 0, it is p - 1, which stands for
        // -1.
        d = GetParam().d != 0 ? static_cast<unsigned long>(GetParam().d) : p - 1;
        f = std::make_unique<Extension>(p, GetParam().d);
        ext = &f->ext;
        for (unsigned long x = 0; x < p; x++)
            for (unsigned long y = 0; y < p; y++) all.push_back(std::make_unique<Elem>(ext, Pair{x, y}));
    }

    Pair add(Pair a, Pair b) const { return {(a.x + b.x) % p, (a.y + b.y) % p}; }
    // p is added before the subtraction because the integers are unsigned and would wrap below 0:
    // in F_19, 3 - 5 becomes 17.
    Pair sub(Pair a, Pair b) const { return {(a.x + p - b.x) % p, (a.y + p - b.y) % p}; }
    // The schoolbook product with t^2 replaced by d. It shares no code with the field, so a
    // mistake in the slots is not repeated here.
    Pair mul(Pair a, Pair b) const {
        return {(a.x * b.x + d * (a.y * b.y % p)) % p, (a.x * b.y + a.y * b.x) % p};
    }
    Pair scale(Pair a, unsigned long s) const { return {a.x * s % p, a.y * s % p}; }

    unsigned long p = 0, d = 0;
    std::unique_ptr<Extension> f;
    field *ext = nullptr;
    // Declared after f, so the elements are destroyed before the field they belong to.
    std::vector<std::unique_ptr<Elem>> all;  // index x*p + y holds (x, y)
};

TEST_P(SmallExtension, ArithmeticMatchesPairs) {
    Elem r(ext), t(ext);
    mpz_t big;
    mpz_init_set_ui(big, 1);
    mpz_mul_2exp(big, big, 70);  // 2^70, reduced through the base
    // 2^70 does not fit in an unsigned long, so GMP reduces it for the model. For p = 19, 2^18 =
    // 1, hence 2^70 = 2^16 = 5.
    unsigned long big_mod_p = mpz_fdiv_ui(big, p);
    for (auto &ea : all) {
        element *a = &ea->e;
        Pair va = value(a);
        ext->neg(&r.e, a);
        ASSERT_EQ(value(&r.e), sub({0, 0}, va)) << "neg " << va;
        ext->dbl(&r.e, a);
        ASSERT_EQ(value(&r.e), add(va, va)) << "dbl " << va;
        ext->square(&r.e, a);
        ASSERT_EQ(value(&r.e), mul(va, va)) << "square " << va;
        ext->halve(&r.e, a);
        // (p + 1)/2 is the inverse of 2: for p = 19 it is 10, and 2*10 = 20 = 1.
        ASSERT_EQ(value(&r.e), scale(va, (p + 1) / 2)) << "halve " << va;
        ext->mul_si(&r.e, a, -3);
        ASSERT_EQ(value(&r.e), scale(va, p - 3)) << "mul_si -3 " << va;
        ext->mul_mpz(&r.e, a, big);
        ASSERT_EQ(value(&r.e), scale(va, big_mod_p)) << "mul_mpz 2^70 " << va;

        // Results written over an operand.
        ext->set(&t.e, a);
        // Writing x of the result before the last read of x of the operand would spoil y, and only
        // an aliased call shows it. t is reloaded from a before each call because the one before
        // overwrote it.
        ext->square(&t.e, &t.e);
        ASSERT_EQ(value(&t.e), mul(va, va)) << "square in place " << va;
        ext->set(&t.e, a);
        ext->mul(&t.e, &t.e, &t.e);
        ASSERT_EQ(value(&t.e), mul(va, va)) << "mul(t, t, t) " << va;
        ext->set(&t.e, a);
        ext->neg(&t.e, &t.e);
        ASSERT_EQ(value(&t.e), sub({0, 0}, va)) << "neg in place " << va;

        for (auto &eb : all) {
            element *b = &eb->e;
            Pair vb = value(b);
            ext->add(&r.e, a, b);
            ASSERT_EQ(value(&r.e), add(va, vb)) << va << " + " << vb;
            ext->sub(&r.e, a, b);
            ASSERT_EQ(value(&r.e), sub(va, vb)) << va << " - " << vb;
            ext->mul(&r.e, a, b);
            ASSERT_EQ(value(&r.e), mul(va, vb)) << va << " * " << vb;
            // With two operands the result may share storage with the first or the second, and
            // either mistake can occur without the other, so both are tried for mul and for sub.
            ext->set(&t.e, a);
            ext->mul(&t.e, &t.e, b);
            ASSERT_EQ(value(&t.e), mul(va, vb)) << "mul(t = a, t, b) " << va << " " << vb;
            ext->set(&t.e, b);
            ext->mul(&t.e, a, &t.e);
            ASSERT_EQ(value(&t.e), mul(va, vb)) << "mul(t = b, a, t) " << va << " " << vb;
            ext->set(&t.e, a);
            ext->sub(&t.e, &t.e, b);
            ASSERT_EQ(value(&t.e), sub(va, vb)) << "sub(t = a, t, b) " << va << " " << vb;
            ext->set(&t.e, b);
            ext->sub(&t.e, a, &t.e);
            ASSERT_EQ(value(&t.e), sub(va, vb)) << "sub(t = b, a, t) " << va << " " << vb;
        }
    }
    mpz_clear(big);
}

TEST_P(SmallExtension, EncodingsAndText) {
    Elem r(ext);
    for (auto &ea : all) {
        element *a = &ea->e;
        Pair va = value(a);
        // The third byte is a guard: to_bytes must write two bytes and leave 0xAA standing.
        unsigned char buf[3] = {0, 0, 0xAA};
        ASSERT_EQ(ext->to_bytes(buf, a), 2) << va;
        ASSERT_EQ(buf[0], va.x) << va;
        ASSERT_EQ(buf[1], va.y) << va;
        ASSERT_EQ(buf[2], 0xAA) << va;
        // r holds another value first, so decoding has to set both coordinates itself.
        ext->set_si(&r.e, 5);
        ASSERT_EQ(ext->from_bytes(&r.e, buf), 2) << va;
        ASSERT_EQ(ext->cmp(&r.e, a), 0) << va;

        auto [text, count] = capture([&](FILE *s) { return long(ext->out_str(s, 10, a)); });
        std::string sx = std::to_string(va.x), sy = std::to_string(va.y);
        ASSERT_EQ(text, "[" + sx + " " + sy + "]");
        ASSERT_EQ(count, long(sx.size() + sy.size())) << text;
    }
}

TEST_P(SmallExtension, SignFollowsTheFirstNonzeroCoordinate) {
    field *base = &f->base;
    Elem n(ext);
    for (auto &ea : all) {
        element *a = &ea->e;
        int s = ext->sign(a);
        // y is consulted only when x is 0, as for (0, 3), whose sign is that of 3 in the base.
        int want = base->is0(x_of(a)) ? base->sign(y_of(a)) : base->sign(x_of(a));
        ASSERT_EQ(s, want) << value(a);
        if (ext->is0(a)) {
            ASSERT_EQ(s, 0);
            continue;
        }
        ext->neg(&n.e, a);
        // A negative product means that both signs are nonzero and opposite, which is what lets
        // the sign tell a root from its negative.
        ASSERT_LT(s * ext->sign(&n.e), 0) << "sign of " << value(a) << " and its negative";
    }
}

// Each d is a non-residue of its p: the nonzero squares mod 13 are 1, 3, 4, 9, 10 and 12, so 2
// qualifies. F_p(i) appears with 19 alone, as 13 and 17 are 1 mod 4 and already contain a root of
// -1.
INSTANTIATE_TEST_SUITE_P(Exhaustive, SmallExtension,
                         ::testing::Values(SmallCase{"F19_sqrt2", 19, 2}, SmallCase{"F19_i", 19, 0},
                                           SmallCase{"F13_sqrt2", 13, 2}, SmallCase{"F17_sqrt3", 17, 3},
                                           SmallCase{"F17_sqrt5", 17, 5}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Extensions of the Montgomery field of a two-limb prime against GMP.

struct BigCase {
    const char *name;
    unsigned long offset;  // p = 2^64 + offset
    bool fi;
};

std::ostream &operator<<(std::ostream &os, const BigCase &c) { return os << c.name; }

// Runs the field beside GMP integers mod p = 2^64 + offset. Operands are drawn as integers, loaded
// into elements, and the results read back, so comparisons are between plain residues and never
// between internal representations.
class BigExtension : public ::testing::TestWithParam<BigCase> {
  protected:
    void SetUp() override {
        mpz_inits(p, d, half, nullptr);
        mpz_set_ui(p, 1);
        mpz_mul_2exp(p, p, 64);
        mpz_add_ui(p, p, GetParam().offset);
        ASSERT_TRUE(mpz_probab_prime_p(p, 30));
        if (GetParam().fi) {
            // -1 is a non-residue exactly when p is 3 mod 4. As 4 divides 2^64, the offset
            // decides: 51 gives 3.
            ASSERT_EQ(mpz_fdiv_ui(p, 4), 3u);
            mpz_sub_ui(d, p, 1);
            f = std::make_unique<Extension>(p, 0);
        } else {
            long small = 2;
            // Takes the smallest non-residue from 2 up, keeping d and small equal, since the model
            // uses one and the constructor the other. For offset 13, p is 5 mod 8 and the search
            // ends at once with 2.
            for (mpz_set_ui(d, small); mpz_jacobi(d, p) != -1; mpz_set_ui(d, ++small)) {}
            f = std::make_unique<Extension>(p, small);
        }
        ext = &f->ext;
        base = &f->base;
        mpz_sub_ui(half, p, 1);
        mpz_tdiv_q_2exp(half, half, 1);
        gmp_randinit_default(state);
        // The fixed seed makes the draws the same on each run, so a failing operand comes back.
        gmp_randseed_ui(state, 20261220);
    }
    void TearDown() override {
        gmp_randclear(state);
        mpz_clears(p, d, half, nullptr);
    }

    // A pair of GMP integers in [0, p).
    struct Big {
        mpz_t x, y;
        Big() { mpz_inits(x, y, nullptr); }
        ~Big() { mpz_clears(x, y, nullptr); }
        Big(const Big &) = delete;
        Big &operator=(const Big &) = delete;
    };

    void random_big(Big &a) {
        mpz_urandomm(a.x, state, p);
        mpz_urandomm(a.y, state, p);
    }
    // set_mpz converts into the base's own representation and to_mpz, in read, converts back to
    // the least residue.
    void load(element *e, Big &a) {
        base->set_mpz(x_of(e), a.x);
        base->set_mpz(y_of(e), a.y);
    }
    void read(Big &a, element *e) {
        base->to_mpz(a.x, x_of(e));
        base->to_mpz(a.y, y_of(e));
    }
    // r = a*b in Z_p[t]/(t^2 - d); r may not be a or b.
    void mul(Big &r, Big &a, Big &b) {
        mpz_t t;
        mpz_init(t);
        mpz_mul(r.x, a.x, b.x);
        mpz_mul(t, a.y, b.y);
        mpz_mul(t, t, d);
        mpz_add(r.x, r.x, t);
        mpz_mod(r.x, r.x, p);
        // a.x and b.x are read again here, after r.x has been written; this is why r must be a
        // separate object.
        mpz_mul(r.y, a.x, b.y);
        mpz_addmul(r.y, a.y, b.x);
        mpz_mod(r.y, r.y, p);
        mpz_clear(t);
    }
    // The norm x^2 - d*y^2, which drives both the expected inverses and the expected square test.
    void norm(mpz_t n, Big &a) {
        mpz_t t;
        mpz_init(t);
        mpz_mul(n, a.x, a.x);
        mpz_mul(t, a.y, a.y);
        mpz_submul(n, t, d);
        // The difference can be negative; mpz_mod still returns a value in [0, p), which the later
        // comparisons and symbols rely on.
        mpz_mod(n, n, p);
        mpz_clear(t);
    }
    bool same(Big &a, Big &b) { return mpz_cmp(a.x, b.x) == 0 && mpz_cmp(a.y, b.y) == 0; }
    std::string show(Big &a) {
        char *s = nullptr;
        gmp_asprintf(&s, "(%Zd, %Zd)", a.x, a.y);
        std::string out(s);
        std::free(s);
        return out;
    }

    mpz_t p, d, half;
    gmp_randstate_t state;
    std::unique_ptr<Extension> f;
    field *ext = nullptr, *base = nullptr;
};

TEST_P(BigExtension, ProductsAndInversesMatchGmp) {
    Elem ea(ext), eb(ext), er(ext);
    Big a, b, want, got, inv;
    mpz_t n;
    mpz_init(n);
    for (int i = 0; i < 2000; i++) {
        random_big(a);
        random_big(b);
        // The first two rounds are forced: an element of the base, then both coordinates at p - 1,
        // the largest residue, where carries and final reductions are most strained.
        if (i == 0) mpz_set_ui(a.y, 0);  // a base element
        if (i == 1) {
            mpz_sub_ui(a.x, p, 1);
            mpz_sub_ui(a.y, p, 1);
        }
        load(&ea.e, a);
        load(&eb.e, b);

        ext->mul(&er.e, &ea.e, &eb.e);
        read(got, &er.e);
        mul(want, a, b);
        ASSERT_TRUE(same(got, want)) << show(a) << " * " << show(b) << " gave " << show(got);

        ext->square(&er.e, &ea.e);
        read(got, &er.e);
        mul(want, a, a);
        ASSERT_TRUE(same(got, want)) << show(a) << "^2 gave " << show(got);

        // (x, y)^-1 = (x/N, -y/N), then checked to multiply back to 1.
        norm(n, a);
        // The norm is 0 only for the zero element, because d is not a square. So this assertion
        // also states that a is invertible.
        ASSERT_NE(mpz_invert(n, n, p), 0);
        mpz_mul(inv.x, a.x, n);
        mpz_mod(inv.x, inv.x, p);
        mpz_mul(inv.y, a.y, n);
        mpz_neg(inv.y, inv.y);
        mpz_mod(inv.y, inv.y, p);
        mul(want, a, inv);
        // The expected inverse is proved against the model before the field's answer is compared
        // with it.
        ASSERT_EQ(mpz_cmp_ui(want.x, 1), 0);
        ASSERT_EQ(mpz_cmp_ui(want.y, 0), 0);
        ext->invert(&er.e, &ea.e);
        read(got, &er.e);
        ASSERT_TRUE(same(got, inv)) << show(a) << "^-1 gave " << show(got);
        // Inverting in place destroys ea, which is therefore the last use of it in the round; the
        // next round loads it anew.
        ext->invert(&ea.e, &ea.e);
        read(got, &ea.e);
        ASSERT_TRUE(same(got, inv)) << show(a) << "^-1 in place gave " << show(got);
    }
    mpz_clear(n);
}

TEST_P(BigExtension, SquareTestAndRootsMatchGmp) {
    Elem ea(ext), er(ext);
    Big a, root, back;
    mpz_t n;
    mpz_init(n);
    int squares = 0, base_residues = 0;
    for (int i = 0; i < 600; i++) {
        random_big(a);
        // Base elements of both kinds, 0 and pure multiples of the root.
        if (i <= 40) mpz_set_ui(a.y, 0);
        if (i == 40) mpz_set_ui(a.x, 0);
        if (i > 40 && i < 60) mpz_set_ui(a.x, 0);
        load(&ea.e, a);
        norm(n, a);
        // An element is a square in the extension exactly when its norm is one in the base, since
        // a^(p+1) is the norm. In F_19(i), (1, 2) has norm 5 = 9^2 and is a square; (1, 1) has
        // norm 2 and is not.
        bool is_square = mpz_sgn(n) == 0 || mpz_jacobi(n, p) == 1;
        ASSERT_EQ(ext->is_sqr(&ea.e) != 0, is_square) << show(a);
        if (i < 40) {
            // The norm of (x, 0) is x^2, so base elements are squares in the extension even when x
            // has no root in the base.
            ASSERT_TRUE(is_square) << "base element " << show(a);
            // Counts those whose root lies in the base; for the others the root is a multiple of
            // the square root of d, which is a different path to the answer.
            base_residues += mpz_jacobi(a.x, p) == 1;
        }
        if (!is_square) continue;
        squares++;
        ext->sqrt(&er.e, &ea.e);
        read(root, &er.e);
        // The root is squared by the GMP model, not by the field, and either sign of the root
        // passes.
        mul(back, root, root);
        ASSERT_TRUE(same(back, a)) << "sqrt of " << show(a) << " gave " << show(root);
    }
    // Guards against a loop that skips nearly everything: the 41 rounds with y = 0 are squares,
    // and about half of the general ones should be.
    EXPECT_GT(squares, 300);
    // Both kinds of base element were among the roots taken.
    EXPECT_GT(base_residues, 0);
    EXPECT_LT(base_residues, 40);
    mpz_clear(n);
}

TEST_P(BigExtension, BytesAreTwoLittleEndianCoordinates) {
    // p has 65 bits, so a coordinate takes (65 + 7)/8 = 9 bytes and an element 18, although the
    // limbs themselves occupy 16 bytes per coordinate.
    const int length = int((mpz_sizeinbase(p, 2) + 7) / 8);
    ASSERT_EQ(ext->fixed_length_in_bytes, 2 * length);
    mpz_t q2;
    mpz_init(q2);
    mpz_mul(q2, p, p);
    // The extension's order is the number of its elements, p^2.
    EXPECT_EQ(mpz_cmp(ext->order, q2), 0);
    mpz_clear(q2);

    Elem ea(ext), er(ext);
    Big a, got;
    std::vector<unsigned char> buf(2 * length), want(2 * length);
    for (int i = 0; i < 200; i++) {
        random_big(a);
        load(&ea.e, a);
        // mpz_export writes just the significant bytes and nothing for 0, so the upper bytes must
        // be zero beforehand.
        std::fill(want.begin(), want.end(), 0);
        // Both order arguments are -1: bytes of one unit each, least significant first. y starts
        // at the fixed offset length, however short x is.
        mpz_export(want.data(), nullptr, -1, 1, -1, 0, a.x);
        mpz_export(want.data() + length, nullptr, -1, 1, -1, 0, a.y);
        ASSERT_EQ(ext->to_bytes(buf.data(), &ea.e), 2 * length);
        ASSERT_EQ(buf, want) << show(a);
        ext->set1(&er.e);
        ASSERT_EQ(ext->from_bytes(&er.e, buf.data()), 2 * length);
        read(got, &er.e);
        ASSERT_TRUE(same(got, a)) << show(a);
    }
}

// The two primes cover both kinds of extension: 2^64 + 13 is 1 mod 4 and needs a searched d, while
// 2^64 + 51 is 3 mod 4 and allows i.
INSTANTIATE_TEST_SUITE_P(Montgomery, BigExtension,
                         ::testing::Values(BigCase{"p_2e64_13_sqrt_d", 13, false},
                                           BigCase{"p_2e64_51_i", 51, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
