// Affine curve arithmetic, curve construction and maps. Small curves are
// checked exhaustively against a textbook integer model of the group law;
// curves over large primes by on-curve checks and scalar identities.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "curve_helpers.h"
#include "vek/vek.h"

using namespace vek;
using namespace curvetest;

namespace {

// One record is one run of the parameterised suite. count is the expected size of the whole group,
// so the y^2 = x^3 + x + 6 curve over F_19 has 17 finite points and O.
struct curve_case {
    long p, a, b;
    size_t count;  // points over F_p, O included
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of curve_case. Without it a failing run would show the parameter as raw bytes.
void PrintTo(const curve_case &c, std::ostream *os) {
    *os << "y^2 = x^3 + " << c.a << "x + " << c.b << " over F_" << c.p;
}

// y^2 = x^3 + x + 6 is the demonstration's curve; the a = 0 curve has three
// points of order 2; F_17 has p - 1 = 2^4, the deepest Tonelli-Shanks case.
const curve_case kSmallCurves[] = {
    {19, 1, 6, 18},
    {19, 0, 1, 12},
    {17, 16, 0, 16},
    {13, 1, 1, 18},
};

// Each test gets a new pair of curves from SetUp: E, the library curve under test, and ref, the
// integer model that supplies the expected values. The helpers put and get carry points between
// the two forms.
class SmallCurve : public ::testing::TestWithParam<curve_case> {
  protected:
    void SetUp() override {
        const curve_case &c = GetParam();
        sc = std::make_unique<small_curve>(c.p, c.a, c.b);
        all = sc->ref.points();
    }
    curve *E() { return &sc->E; }
    const int_curve &ref() { return sc->ref; }

    std::unique_ptr<small_curve> sc;
    // Every point of the model's group, O included, so loops that need a finite point have to skip
    // P.inf themselves.
    std::vector<pt> all;
};

TEST_P(SmallCurve, BruteForceCountAndFromXOfEveryAbscissa) {
    // The hard-coded counts anchor the model itself. The other tests take their expected values
    // from it and could not notice a wrong point list.
    ASSERT_EQ(all.size(), GetParam().count);
    owned_point q(E());
    owned_element x(&sc->F);
    for (long v = 0; v < ref().p; v++) {
        long r = ref().rhs(v);
        // Euler's criterion: a non-zero r is a square exactly when r^((p-1)/2) is 1. Over F_19
        // with a = 1 and b = 6, x = 0 gives r = 6 and 6^9 = 1, so it is tried. r = 0 is kept too,
        // as it gives the point with y = 0.
        if (r != 0 && pow_mod(r, (ref().p - 1) / 2, ref().p) != 1) continue;
        sc->F.set_si(x.get(), v);
        E()->from_x(q.get(), x.get());
        pt got = get(q.get());
        EXPECT_FALSE(got.inf) << "x = " << v;
        EXPECT_EQ(got.x, v);
        // Either root is a correct ordinate, so the result is checked against the equation and not
        // against a chosen sign.
        EXPECT_TRUE(ref().on(got)) << "from_x(" << v << ") = " << got;
        // The abscissa may be read from the result's own coordinates.
        sc->F.set_si(&q->x, v);
        // The comparison with got also requires from_x to pick the same root each time it is given
        // the same abscissa.
        E()->from_x(q.get(), &q->x);
        EXPECT_EQ(get(q.get()), got) << "from_x(q, q.x) with x = " << v;
        // Here the argument sits where the root will be stored, so from_x would go wrong if it
        // wrote y before its last use of x.
        sc->F.set_si(&q->y, v);
        E()->from_x(q.get(), &q->y);
        EXPECT_EQ(get(q.get()), got) << "from_x(q, q.y) with x = " << v;
    }
}

TEST_P(SmallCurve, AddAndDoubleMatchTheModelOnAllPairs) {
    owned_point u(E()), v(E()), r(E());
    for (const pt &P : all) {
        put(u.get(), P);
        E()->dbl(r.get(), u.get());
        EXPECT_EQ(get(r.get()), ref().add(P, P)) << "dbl " << P;
        // The operand is also the result from here on, so u no longer holds P and is loaded again
        // before its next use.
        E()->dbl(u.get(), u.get());
        EXPECT_EQ(get(u.get()), ref().add(P, P)) << "dbl in place " << P;
        // The tangent slope is (3x^2 + a) / 2y, which has no value at y = 0, and O has no
        // coordinates. Both cases are the caller's duty to exclude for dbl_no_check, while dbl has
        // to handle them itself.
        if (!P.inf && P.y != 0) {
            put(u.get(), P);
            E()->dbl_no_check(r.get(), u.get());
            EXPECT_EQ(get(r.get()), ref().add(P, P)) << "dbl_no_check " << P;
        }
        // The pairs include P = Q, P = -Q and O on either side, so each special case of the
        // addition is reached. For P = Q the operands are separate objects, so equality must be
        // found from their contents.
        for (const pt &Q : all) {
            pt want = ref().add(P, Q);
            put(u.get(), P);
            put(v.get(), Q);
            r->inf_flag = 0;  // a stale finite result must be overwritten
            E()->add(r.get(), u.get(), v.get());
            EXPECT_EQ(get(r.get()), want) << P << " + " << Q;
            E()->add(u.get(), u.get(), v.get());
            EXPECT_EQ(get(u.get()), want) << P << " + " << Q << " into the first";
            // The previous call replaced u by the sum, so P is restored. v still holds Q at this
            // point and is overwritten only by the last call.
            put(u.get(), P);
            E()->add(v.get(), u.get(), v.get());
            EXPECT_EQ(get(v.get()), want) << P << " + " << Q << " into the second";
        }
    }
}

TEST_P(SmallCurve, GroupAxiomsOnAllPairsAndTriples) {
    // o is never assigned: the test relies on a newly created point being O.
    owned_point o(E()), u(E()), v(E()), w(E()), s(E()), t(E());
    for (const pt &P : all) {
        put(u.get(), P);
        E()->add(s.get(), u.get(), o.get());
        EXPECT_EQ(get(s.get()), P) << P << " + O";
        E()->add(s.get(), o.get(), u.get());
        EXPECT_EQ(get(s.get()), P) << "O + " << P;
        E()->neg(s.get(), u.get());
        EXPECT_TRUE(ref().on(get(s.get())));
        // s still holds -P from the call to neg, which makes this the sum of opposite points. For
        // P = O it is O + O.
        E()->add(t.get(), u.get(), s.get());
        EXPECT_TRUE(t->inf_flag) << P << " + (-" << P << ")";
        E()->neg(u.get(), u.get());
        EXPECT_EQ(get(u.get()), get(s.get())) << "neg in place " << P;
        for (const pt &Q : all) {
            put(u.get(), P);
            put(v.get(), Q);
            E()->add(s.get(), u.get(), v.get());
            E()->add(t.get(), v.get(), u.get());
            // ASSERT ends the test at the first mismatch, so one broken sum does not lead to
            // thousands of reports from the triple loop.
            ASSERT_EQ(get(s.get()), get(t.get())) << P << " + " << Q << " commutes";
            // u and v are only read in this loop, so w alone is reloaded. s becomes (P + Q) + R
            // with the running sum as first operand, and t becomes P + (Q + R) with it as second
            // operand. A group of 18 points gives 5832 triples.
            for (const pt &R : all) {
                put(w.get(), R);
                E()->add(s.get(), u.get(), v.get());
                E()->add(s.get(), s.get(), w.get());
                E()->add(t.get(), v.get(), w.get());
                E()->add(t.get(), u.get(), t.get());
                ASSERT_EQ(get(s.get()), get(t.get())) << "(" << P << " + " << Q << ") + " << R;
            }
        }
    }
}

TEST_P(SmallCurve, MulMatchesRepeatedAdditionForEverySignedMultiple) {
    // N is the group order, so N * P is O for every P. The range from -2N to 2N therefore covers
    // zero, both signs, and scalars equal to and beyond the order of each point; for N = 18 that
    // is 73 scalars per point.
    const long N = static_cast<long>(all.size());
    owned_point u(E()), r(E());
    mpz_t n;
    mpz_init(n);
    for (const pt &P : all) {
        for (long k = -2 * N; k <= 2 * N; k++) {
            mpz_set_si(n, k);
            // The in-place multiplication at the end of the previous round left a multiple of P in
            // u, so P has to be loaded for every k.
            put(u.get(), P);
            // Marks r as finite, so that a mul which returned early for k = 0 without setting the
            // flag would be caught.
            r->inf_flag = 0;
            E()->mul(r.get(), n, u.get());
            EXPECT_EQ(get(r.get()), ref().mul(k, P)) << k << " * " << P;
            E()->mul(u.get(), n, u.get());
            EXPECT_EQ(get(u.get()), ref().mul(k, P)) << k << " * " << P << " in place";
        }
    }
    mpz_clear(n);
}

TEST_P(SmallCurve, CmpIsZeroExactlyForEqualPoints) {
    owned_point u(E()), v(E());
    for (const pt &P : all)
        for (const pt &Q : all) {
            put(u.get(), P);
            put(v.get(), Q);
            // The contract is exactly 0 or 1, not a sign as with memcmp, and it does not order the
            // points.
            EXPECT_EQ(E()->cmp(u.get(), v.get()), P == Q ? 0 : 1) << P << " vs " << Q;
        }
    // The stale coordinates of O take no part.
    put(u.get(), all[1]);
    // Index 2 needs a group of at least three points; the smallest curve in the table has 12.
    put(v.get(), all[2]);
    u->inf_flag = v->inf_flag = 1;
    EXPECT_EQ(E()->cmp(u.get(), v.get()), 0);
}

TEST_P(SmallCurve, RandomPointsAreFiniteAndOnTheCurve) {
    owned_point q(E());
    for (int i = 0; i < 200; i++) {
        E()->random(q.get());
        pt got = get(q.get());
        // The model counts O as a point of the curve, so the equation check alone would accept a
        // random that returned O.
        ASSERT_FALSE(got.inf);
        ASSERT_TRUE(ref().on(got)) << got;
    }
}

// Every first byte, alone and followed by a second byte: the field reads the
// bytes least significant first, and a non-square steps the first byte
// modulo 256, never the others.
TEST_P(SmallCurve, FromHashStepsTheFirstByteUntilASquare) {
    const long p = ref().p;
    owned_point q(E()), again(E()), byx(E());
    owned_element x(&sc->F);
    // With len 1 the abscissa is the byte itself; with len 2 it is byte + 201 * 256 = byte +
    // 51456, which modulo 19 is byte + 4.
    for (int len : {1, 2}) {
        for (int byte = 0; byte < 256; byte++) {
            unsigned char data[2] = {static_cast<unsigned char>(byte), 201};
            E()->from_hash(q.get(), len, data);
            // Stepping changes the first byte, so from_hash has to do it on a copy of its own.
            EXPECT_TRUE(data[0] == byte && data[1] == 201) << "the caller's bytes changed";
            E()->from_hash(again.get(), len, data);
            EXPECT_EQ(E()->cmp(q.get(), again.get()), 0) << "byte " << byte;

            const long high = len == 2 ? 201 * 256 : 0;
            // Retraces the steps in the model. With p = 19, a = 1, b = 6 and one byte 1, x = 1
            // gives 8, a non-square, and x = 2 gives 16, so the hash is the point at x = 2. A
            // right-hand side of 0 also stops the loop. The 256 values cover every residue modulo
            // these small primes, so the loop ends.
            int b = byte;
            while (pow_mod(ref().rhs((b + high) % p), (p - 1) / 2, p) == p - 1) b = (b + 1) % 256;
            sc->F.set_si(x.get(), (b + high) % p);
            // Comparing whole points, not just abscissas, requires from_hash to take the same root
            // as from_x.
            E()->from_x(byx.get(), x.get());
            EXPECT_EQ(get(q.get()), get(byx.get())) << "byte " << byte << ", len " << len;
        }
    }
}

TEST_P(SmallCurve, FromHashOfLongerAndEmptyInput) {
    owned_point q(E()), r(E());
    unsigned char data[5] = {7, 200, 3, 0, 255};
    unsigned char copy[5];
    memcpy(copy, data, sizeof data);
    E()->from_hash(q.get(), 5, data);
    // The hash must leave all five bytes as they were, whether or not it had to step the first
    // one.
    EXPECT_EQ(memcmp(data, copy, sizeof data), 0);
    EXPECT_TRUE(ref().on(get(q.get())));
    E()->from_hash(r.get(), 5, data);
    EXPECT_EQ(E()->cmp(q.get(), r.get()), 0);

    // len 0 reads nothing at data and hashes the single byte 0 instead; a
    // zero-sized heap block lets the address sanitizer catch any access.
    std::unique_ptr<unsigned char[]> empty(new unsigned char[0]);
    unsigned char zero[1] = {0};
    // At x = 0 the right-hand side is b, which is 6, 1, 0 and 1 for the four curves in the table.
    // None of these is a non-square, so no step happens here; CurveFromHash covers the case with a
    // step.
    E()->from_hash(q.get(), 0, empty.get());
    E()->from_hash(r.get(), 1, zero);
    // Two results that were both O might compare equal, so finiteness is checked on its own.
    EXPECT_FALSE(q->inf_flag);
    EXPECT_EQ(get(q.get()), get(r.get()));
    // With len 0 the pointer is not to be read at all, so a null one has to give the same point.
    E()->from_hash(q.get(), 0, nullptr);
    EXPECT_EQ(get(q.get()), get(r.get()));
}

// With b = 2, a non-square mod 19, the abscissa 0 fails and the first byte
// must be stepped: an empty input has no first byte of its own, so it is
// hashed as the single byte 0, which steps to 1.
TEST(CurveFromHash, EmptyInputThatNeedsAStep) {
    small_curve sc(19, 1, 2);
    owned_point q(&sc.E);
    std::unique_ptr<unsigned char[]> empty(new unsigned char[0]);
    sc.E.from_hash(q.get(), 0, empty.get());
    pt got = get(q.get());
    // x = 0 gives 2, a non-square modulo 19, and x = 1 gives 1 + 1 + 2 = 4 = 2^2, so one step is
    // enough.
    EXPECT_EQ(got.x, 1) << got;
    EXPECT_TRUE(sc.ref.on(got)) << got;
}

TEST_P(SmallCurve, DoublingWithoutChecksIsChosenByA) {
    // The slot holds a plain function pointer, so the choice made when the curve was built can be
    // checked by comparing addresses. Only the second curve in the table has a = 0.
    auto expected = GetParam().a == 0 ? cc_double_no_check_ais0 : cc_double_no_check;
    EXPECT_EQ(E()->dbl_no_check, expected);
}

INSTANTIATE_TEST_SUITE_P(Curves, SmallCurve, ::testing::ValuesIn(kSmallCurves));

// A random source that replays fixed values and counts the draws.
struct scripted_source {
    std::vector<long> values;
    size_t next = 0;
};

// Past the end of the script it hands out 0 but goes on counting, so surplus draws show up in next
// and not as a read outside the vector. The reduction keeps the result in [0, limit), and values
// already in that range pass unchanged.
void scripted_random(mpz_t z, mpz_t limit, void *data) {
    auto *s = static_cast<scripted_source *>(data);
    mpz_set_si(z, s->next < s->values.size() ? s->values[s->next] : 0);
    s->next++;
    mpz_mod(z, z, limit);
}

// One draw per attempt, for the abscissa only, until x^3 + x + 6 is a square
// (8 and 3 are not, 16 is); y is the field's own root, with no sign drawn.
TEST(CurveRandom, DrawsOneAbscissaPerAttemptAndTakesTheFieldsRoot) {
    small_curve sc(19, 1, 6);
    field_get_nqr(&sc.F);  // so that the square root draws nothing
    // The abscissas 1 and 5 are rejected and 2 is accepted. The fourth value must stay unread: a
    // draw for the sign of y would take it and raise the count to 4.
    scripted_source script{{1, 5, 2, 7}};
    owned_point q(&sc.E), byx(&sc.E);
    random_push(scripted_random, &script);
    sc.E.random(q.get());
    // The pushed source points at the local script, so it has to be removed before the script goes
    // out of scope.
    random_pop();
    EXPECT_EQ(script.next, 3u);
    owned_element x(&sc.F);
    sc.F.set_si(x.get(), 2);
    sc.E.from_x(byx.get(), x.get());
    EXPECT_EQ(get(q.get()), get(byx.get()));
}

// The a = 0 doubling gives what the general one gives with a = 0.
TEST(CurveDouble, NoCheckVariantsAgreeWhenAIsZero) {
    small_curve sc(19, 0, 1);
    owned_point u(&sc.E), r0(&sc.E), r1(&sc.E);
    for (const pt &P : sc.ref.points()) {
        // Neither variant checks for O or y = 0, so such points must not reach them.
        if (P.inf || P.y == 0) continue;
        put(u.get(), P);
        cc_double_no_check_ais0(r0.get(), u.get());
        cc_double_no_check(r1.get(), u.get());
        EXPECT_EQ(get(r0.get()), get(r1.get())) << P;
    }
}

// cc_mul reaches -p through the curve's neg slot, so a curve kind with its
// own negation keeps its meaning.
int neg_calls = 0;
// Counts and then forwards, so the arithmetic stays that of cc_neg. The counter is shared by the
// whole program, so a test has to reset it before each measured call.
void counting_neg(point *r, point *p) {
    neg_calls++;
    cc_neg(r, p);
}

TEST(CurveMul, NegativeScalarsGoThroughTheNegSlot) {
    small_curve sc(19, 1, 6);
    // Replaces the slot in this curve's record alone; other curves keep their own negation.
    sc.E.neg = counting_neg;
    owned_point R(&sc.E), r(&sc.E);
    put(R.get(), affine(0, 5));
    mpz_t n;
    mpz_init_set_si(n, -2);
    neg_calls = 0;
    sc.E.mul(r.get(), n, R.get());
    EXPECT_EQ(neg_calls, 1);
    // Doubling (0, 5) has slope 1/10 = 2 modulo 19, giving x = 4 and y = 2 * (0 - 4) - 5 = 6. So
    // 2R is (4, 6) and -2R is (4, 13).
    EXPECT_EQ(get(r.get()), affine(4, 13));
    mpz_set_ui(n, 2);
    neg_calls = 0;
    sc.E.mul(r.get(), n, R.get());
    EXPECT_EQ(neg_calls, 0);
    mpz_clear(n);
}

// After writing, the stream stands at its end, and C requires a repositioning call between output
// and input on the same stream; rewind does both jobs. ch is an int so that EOF stays distinct
// from every byte value.
std::string read_back(FILE *f) {
    std::string s;
    rewind(f);
    for (int ch; (ch = fgetc(f)) != EOF;) s += static_cast<char>(ch);
    return s;
}

TEST(PointOutStr, TextAndCounts) {
    small_curve sc(19, 1, 6);
    struct row {
        pt P;
        int base;
        const char *text;
    } rows[] = {
        {affine(4, 6), 10, "4 6"},
        {affine(0, 5), 0, "0 5"},
        {affine(18, 17), 16, "12 11"},
        {affine(18, 17), 2, "10010 10001"},
        {pt{}, 10, "O"},
    };
    owned_point q(&sc.E);
    for (const row &c : rows) {
        FILE *f = tmpfile();
        ASSERT_NE(f, nullptr);
        put(q.get(), c.P);
        // The result counts the characters written, with no newline or terminator: 3 for "4 6", 11
        // for the binary row and 1 for O.
        EXPECT_EQ(point_out_str(f, c.base, q.get()), static_cast<int>(strlen(c.text))) << c.text;
        EXPECT_EQ(read_back(f), c.text);
        fclose(f);
    }
}

TEST(PointOutStr, ExtensionCoordinatesAreBracketedPairs) {
    small_curve sc(19, 1, 6);
    field K;
    field_init_fi(&K, &sc.F);
    curve E2;
    cc_init_map_curve(&E2, &sc.E, &K, element_field_to_fi);
    {
        // The inner scope releases q before the curve and the field it belongs to are cleared.
        owned_point q(&E2);
        put_fi(q.get(), fi_point{{0, 0}, {5, 0}});
        FILE *f = tmpfile();
        ASSERT_NE(f, nullptr);
        // The count adds what the coordinate field reports (which leaves out
        // its brackets) and the blank.
        EXPECT_EQ(point_out_str(f, 0, q.get()), 5);
        // The text has 11 characters although the reported count is 5, made up of 2 for each
        // coordinate and 1 for the blank.
        EXPECT_EQ(read_back(f), "[0 0] [5 0]");
        fclose(f);
    }
    E2.curve_clear(&E2);
    field_clear(&K);
}

// Each of the three writes may fail; a full memory stream fails the first,
// the blank or the ordinate depending on its capacity, a read-only stream
// every one.
TEST(PointOutStr, FailingStreamsGiveZero) {
    small_curve sc(19, 1, 6);
    owned_point q(&sc.E), o(&sc.E);
    put(q.get(), affine(4, 6));
    FILE *ro = fopen("/dev/null", "r");
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(point_out_str(ro, 10, q.get()), 0);
    // O is written by a path of its own, as a single letter, so its failure needs a separate
    // check.
    EXPECT_EQ(point_out_str(ro, 10, o.get()), 0);
    fclose(ro);

    struct row {
        size_t capacity;
        // "4 6" needs three characters. Capacity 0 fails at the abscissa, 1 at the blank and 2 at
        // the ordinate; only 3 holds everything. A partial write still gives 0, not the number of
        // characters that did fit.
        int result;
    } rows[] = {{0, 0}, {1, 0}, {2, 0}, {3, 3}};
    for (const row &c : rows) {
        char buf[8] = {0};
        FILE *f = fmemopen(buf, c.capacity, "w");
        ASSERT_NE(f, nullptr);
        // Without buffering each write reaches the memory buffer at once. With a buffer the writes
        // would appear to succeed and the shortage would show only at the flush in fclose. The
        // call has to come before any output.
        setvbuf(f, nullptr, _IONBF, 0);
        EXPECT_EQ(point_out_str(f, 10, q.get()), c.result) << "capacity " << c.capacity;
        fclose(f);
    }
}

// Curves over primes of one and two limbs: equation, group identities and
// scalar identities.
class LargeCurve : public ::testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        mpz_init_set_str(p, GetParam(), 0);
        field_init_fp(&F, p);
        mpz_init_set_si(a, -3);
        mpz_init_set_ui(b, 7);
        // mpz_mod never returns a negative value, so a becomes p - 3, the reduced form that
        // on_curve later adds.
        mpz_mod(a, a, p);
        element ea, eb;
        element_init(&ea, &F);
        element_init(&eb, &F);
        F.set_mpz(&ea, a);
        F.set_mpz(&eb, b);
        curve_init_cc_ab(&E, &ea, &eb);
        // The curve stays in use after its coefficient elements are cleared, so it has to hold
        // copies of its own.
        element_clear(&ea);
        element_clear(&eb);
        gmp_randinit_default(rs);
        // The fixed seed repeats the same scalars and abscissas in each run. It does not govern
        // E.random, which is not given rs.
        gmp_randseed_ui(rs, 5);
    }
    void TearDown() override {
        gmp_randclear(rs);
        // Release runs against the order of construction: the curve needs its field, and the field
        // was built from p.
        E.curve_clear(&E);
        field_clear(&F);
        mpz_clear(p);
        mpz_clear(a);
        mpz_clear(b);
    }

    // y^2 - (x^3 + a x + b) mod p, computed with plain integers.
    bool on_curve(point *q) {
        if (q->inf_flag) return true;
        mpz_t x, y, l, r;
        mpz_inits(x, y, l, r, nullptr);
        F.to_mpz(x, &q->x);
        F.to_mpz(y, &q->y);
        mpz_mul(l, y, y);
        mpz_mul(r, x, x);
        mpz_add(r, r, a);
        // r is built as (x^2 + a) * x + b, which needs one multiplication fewer than separate
        // terms.
        mpz_mul(r, r, x);
        mpz_add(r, r, b);
        mpz_sub(l, l, r);
        // The difference may be negative, which divisibility allows for. The two comparisons also
        // require fully reduced coordinates, which the equation modulo p alone would not show.
        bool ok = mpz_divisible_p(l, p) && mpz_cmp(x, p) < 0 && mpz_cmp(y, p) < 0;
        mpz_clears(x, y, l, r, nullptr);
        return ok;
    }

    void random_scalar(mpz_t n, bool negative) {
        // Draws from 0 to 2^80 - 1, so zero is possible. Such scalars are usually longer than the
        // two smaller primes and always shorter than the 127-bit one.
        mpz_urandomb(n, rs, 80);
        if (negative) mpz_neg(n, n);
    }

    mpz_t p, a, b;
    field F;
    curve E;
    gmp_randstate_t rs;
};

TEST_P(LargeCurve, FromXRandomAndHashedPointsSatisfyTheEquation) {
    owned_point q(&E);
    owned_element x(&F);
    mpz_t v, r;
    mpz_inits(v, r, nullptr);
    int found = 0;
    for (int i = 0; i < 60; i++) {
        mpz_urandomm(v, rs, p);
        mpz_powm_ui(r, v, 3, p);
        mpz_addmul(r, a, v);
        mpz_add(r, r, b);
        mpz_mod(r, r, p);
        // For a prime p the Jacobi symbol is the Legendre symbol, and -1 marks a right-hand side
        // without a root. Zero is let through, since y = 0 is then a solution.
        if (mpz_jacobi(r, p) == -1) continue;
        found++;
        F.set_mpz(x.get(), v);
        E.from_x(q.get(), x.get());
        EXPECT_TRUE(on_curve(q.get())) << "from_x of " << mpz_get_str(nullptr, 10, v);
        E.random(q.get());
        EXPECT_TRUE(on_curve(q.get()));
        unsigned char bytes[3] = {static_cast<unsigned char>(i), 1, 2};
        E.from_hash(q.get(), 3, bytes);
        EXPECT_TRUE(on_curve(q.get()));
    }
    // About half of the 60 abscissas should have a root. The bound stops the test from passing
    // when the loop has skipped nearly everything.
    EXPECT_GT(found, 10);
    mpz_clears(v, r, nullptr);
}

TEST_P(LargeCurve, ScalarMultiplesAgreeWithSumsAndProducts) {
    owned_point P(&E), A(&E), B(&E), S(&E), T(&E);
    mpz_t n1, n2, n;
    mpz_inits(n1, n2, n, nullptr);
    for (int i = 0; i < 20; i++) {
        E.random(P.get());
        // The two conditions give every mix of signs within 20 rounds: only n1 is negative at i =
        // 1, only n2 at i = 2, and both at i = 10.
        random_scalar(n1, i % 3 == 1);
        random_scalar(n2, i % 4 == 2);
        E.mul(A.get(), n1, P.get());
        E.mul(B.get(), n2, P.get());
        EXPECT_TRUE(on_curve(A.get()));
        // These identities hold in any group, so the test needs no knowledge of the order of the
        // curve. A and B stay untouched for the checks further down.
        mpz_add(n, n1, n2);
        E.mul(S.get(), n, P.get());
        E.add(T.get(), A.get(), B.get());
        EXPECT_EQ(E.cmp(S.get(), T.get()), 0) << "(n1 + n2)P, i = " << i;
        mpz_mul(n, n1, n2);
        E.mul(S.get(), n, P.get());
        // B is n2 * P, so this is n1 * (n2 * P), compared with one multiplication by a product of
        // up to 160 bits.
        E.mul(T.get(), n1, B.get());
        EXPECT_EQ(E.cmp(S.get(), T.get()), 0) << "(n1 n2)P, i = " << i;
        mpz_neg(n, n1);
        E.mul(S.get(), n, P.get());
        E.neg(T.get(), A.get());
        EXPECT_EQ(E.cmp(S.get(), T.get()), 0) << "(-n1)P, i = " << i;
        // T still holds -A from the check above, so the sum has to be O.
        E.add(S.get(), A.get(), T.get());
        EXPECT_TRUE(S->inf_flag);
        E.dbl(S.get(), P.get());
        E.add(T.get(), P.get(), P.get());
        EXPECT_EQ(E.cmp(S.get(), T.get()), 0);
        // Overwrites P, so it has to be the last check of the round; the next round draws a new
        // point.
        E.mul(P.get(), n1, P.get());
        EXPECT_EQ(E.cmp(P.get(), A.get()), 0) << "mul in place";
    }
    mpz_clears(n1, n2, n, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Primes, LargeCurve,
                         ::testing::Values("0xffffffffffffffc5",   // 2^64 - 59
                                           "0x1000000000000000d",  // 2^64 + 13
                                           "0x7fffffffffffffffffffffffffffffff"));  // 2^127 - 1

// A curve of known prime order r over a four-limb prime: r*G = O and
// (r + 1)*G = G pin down the multiplication chain end to end.
TEST(KnownOrder, GeneratorTimesTheOrderIsO) {
    const char *hex[] = {
        "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff",  // p
        "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b",  // b
        "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296",  // G.x
        "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5",  // G.y
        "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551",  // r
    };
    mpz_t v[5];
    for (int i = 0; i < 5; i++) mpz_init_set_str(v[i], hex[i], 16);
    field F;
    field_init_fp(&F, v[0]);
    curve E;
    {
        owned_element ea(&F), eb(&F);
        F.set_si(ea.get(), -3);
        F.set_mpz(eb.get(), v[1]);
        curve_init_cc_ab(&E, ea.get(), eb.get());
    }
    {
        owned_point G(&E), r(&E);
        // A new point is O, and writing coordinates does not change that, so the flag is cleared
        // by hand.
        G->inf_flag = 0;
        F.set_mpz(&G->x, v[2]);
        F.set_mpz(&G->y, v[3]);
        E.mul(r.get(), v[4], G.get());
        EXPECT_TRUE(r->inf_flag);
        // From here v[4] is r + 1 and no longer the order. The first product only has to end at O;
        // this one also proves that the chain yields correct coordinates.
        mpz_add_ui(v[4], v[4], 1);
        E.mul(r.get(), v[4], G.get());
        EXPECT_EQ(E.cmp(r.get(), G.get()), 0);
    }
    E.curve_clear(&E);
    field_clear(&F);
    for (auto &z : v) mpz_clear(z);
}

// The coefficients of a curve built by cc_ab, b, cc_j or twisted.
long coeff_a(curve *c) { return to_long(&static_cast<cc_curve_data *>(c->data)->a); }
long coeff_b(curve *c) { return to_long(&static_cast<cc_curve_data *>(c->data)->b); }

TEST(CurveFromJ, EveryAdmissibleJInvariantOverF19) {
    small_curve sc(19, 1, 6);
    const long p = 19;
    struct row {
        long j, a, b;
    } listed[] = {{1, 8, 18}, {2, 17, 5}, {5, 7, 11}};
    for (long j = 1; j < p; j++) {
        // 1728 is 18 modulo 19, and the loop starts at 1, so the two special invariants 0 and 1728
        // are left out and 17 values remain.
        if (j == 1728 % p) continue;
        owned_element ej(&sc.F);
        sc.F.set_si(ej.get(), j);
        curve c;
        curve_init_cc_j(&c, ej.get());
        long a = coeff_a(&c), b = coeff_b(&c);
        long four_a3 = 4 * pow_mod(a, 3, p) % p;
        long disc = mod(four_a3 + 27 * b % p * b, p);
        ASSERT_NE(disc, 0) << "j = " << j << " gives a singular curve";
        // The definition j = 1728 * 4a^3 / (4a^3 + 27b^2), reduced between products. For j = 1 the
        // curve has a = 8 and b = 18: 4a^3 is 15, the denominator is 4 with inverse 5, and 18 * 15
        // * 5 = 1 modulo 19.
        EXPECT_EQ(1728 % p * four_a3 % p * inv_mod(disc, p) % p, j) << "a = " << a << ", b = " << b;
        // A curve and its quadratic twist share one j, so the formula alone does not settle the
        // coefficients. The listed rows pin down the exact pair for three invariants.
        for (const row &r : listed)
            if (r.j == j) EXPECT_TRUE(a == r.a && b == r.b) << "j = " << j;
        c.curve_clear(&c);
    }
}

TEST(CurveFromJ, LargePrime) {
    mpz_t p, j, a, b, t, u;
    mpz_inits(p, j, a, b, t, u, nullptr);
    mpz_set_str(p, "0x1000000000000000d", 0);
    field F;
    field_init_fp(&F, p);
    for (unsigned long jv : {2ul, 12345ul, 1ul << 62}) {
        owned_element ej(&F);
        mpz_set_ui(j, jv);
        F.set_mpz(ej.get(), j);
        curve c;
        curve_init_cc_j(&c, ej.get());
        auto *cd = static_cast<cc_curve_data *>(c.data);
        F.to_mpz(a, &cd->a);
        F.to_mpz(b, &cd->b);
        // j * (4a^3 + 27b^2) = 1728 * 4a^3 mod p
        mpz_powm_ui(t, a, 3, p);
        mpz_mul_ui(t, t, 4);
        mpz_mul(u, b, b);
        mpz_mul_ui(u, u, 27);
        // t must still be plain 4a^3 when it is added here; the factor 1728 is applied to it only
        // afterwards. Multiplying the fraction out avoids a modular inverse.
        mpz_add(u, u, t);
        mpz_mul(u, u, j);
        mpz_mul_ui(t, t, 1728);
        mpz_sub(t, t, u);
        EXPECT_TRUE(mpz_divisible_p(t, p)) << "j = " << jv;
        c.curve_clear(&c);
    }
    field_clear(&F);
    mpz_clears(p, j, a, b, t, u, nullptr);
}

TEST(CurveFromB, HasAZeroAndTheAIsZeroDoubling) {
    small_curve sc(19, 1, 6);
    owned_element eb(&sc.F);
    sc.F.set_si(eb.get(), 6);
    curve c;
    curve_init_b(&c, eb.get());
    EXPECT_EQ(coeff_a(&c), 0);
    EXPECT_EQ(coeff_b(&c), 6);
    EXPECT_EQ(c.dbl_no_check, cc_double_no_check_ais0);
    field K;
    field_init_fi(&K, &sc.F);
    curve c2;
    cc_init_map_curve(&c2, &c, &K, element_field_to_fi);
    EXPECT_EQ(c2.dbl_no_check, cc_double_no_check_ais0) << "the copy keeps the a = 0 doubling";
    c2.curve_clear(&c2);
    field_clear(&K);
    int_curve ref{19, 0, 6};
    owned_point q(&c);
    for (int i = 0; i < 50; i++) {
        c.random(q.get());
        EXPECT_TRUE(ref.on(get(q.get()))) << get(q.get());
    }
    c.curve_clear(&c);
}

TEST(Twist, QuadraticTwistOverF19WithNonResidue2) {
    small_curve sc(19, 1, 6);
    owned_element d(&sc.F);
    sc.F.set_si(d.get(), 2);
    // The twist depends on which non-residue is used, so it is fixed to 2 before twist_curve runs;
    // otherwise the expected coefficients would not be determined.
    field_set_nqr(&sc.F, d.get());
    EXPECT_EQ(sc.ref.points().size(), 18u);
    twist_curve(&sc.E);
    // The new coefficients are a * d^2 = 1 * 4 = 4 and b * d^3 = 6 * 8 = 48 = 10 modulo 19. The
    // record is changed in place, while sc.ref still describes the untwisted curve.
    EXPECT_EQ(coeff_a(&sc.E), 4);
    EXPECT_EQ(coeff_b(&sc.E), 10);
    int_curve twisted{19, 4, 10};
    // A curve and its quadratic twist together have 2p + 2 points: 18 + 22 = 40.
    EXPECT_EQ(twisted.points().size(), 22u);
    // The operations of the same record now work on the twisted equation.
    owned_point q(&sc.E), r(&sc.E);
    mpz_t n;
    mpz_init_set_ui(n, 22);
    for (int i = 0; i < 30; i++) {
        sc.E.random(q.get());
        ASSERT_TRUE(twisted.on(get(q.get()))) << get(q.get());
        sc.E.mul(r.get(), n, q.get());
        // The order of a point divides the group order, so 22 kills every point of the twist. A
        // routine still using the old coefficient a would break this.
        EXPECT_TRUE(r->inf_flag) << "22 * " << get(q.get());
    }
    mpz_clear(n);
}

TEST(Trace, RecurrenceValues) {
    struct row {
        int n;
        long t_n;
    } rows[] = {{0, 2}, {1, 2}, {2, -34}, {3, -106}, {4, 434}};
    mpz_t q, t, res;
    mpz_init_set_ui(q, 19);
    mpz_init_set_ui(t, 2);
    mpz_init(res);
    for (const row &r : rows) {
        compute_trace_n(res, q, t, r.n);
        EXPECT_EQ(mpz_get_si(res), r.t_n) << "n = " << r.n;
    }
    // This destroys the trace in t, so it has to follow the table loop.
    compute_trace_n(t, q, t, 3);  // the result may be the trace argument
    EXPECT_EQ(mpz_get_si(t), -106);
    mpz_clear(q);
    mpz_clear(t);
    mpz_clear(res);
}

// For every nonsingular curve over F_19: the count over F_19^2 found by
// trying every pair (x, y) of F_19(i) is 19^2 + 1 - t_2.
TEST(Trace, MatchesBruteForceCountsOverF19Squared) {
    const long p = 19;
    mpz_t q, t, t2;
    mpz_init_set_si(q, p);
    mpz_inits(t, t2, nullptr);
    for (long a = 0; a < p; a++)
        for (long b = 0; b < p; b++) {
            // A zero discriminant means a singular cubic, for which the point counts do not follow
            // the trace formula.
            if (mod(4 * pow_mod(a, 3, p) + 27 * b * b, p) == 0) continue;
            long n1 = static_cast<long>(int_curve{p, a, b}.points().size());
            // fi_points lists finite points only, so O is added here, whereas points() already
            // includes it.
            long n2 = static_cast<long>(fi_points(p, a, b).size()) + 1;
            mpz_set_si(t, p + 1 - n1);
            compute_trace_n(t2, q, t, 2);
            ASSERT_EQ(n2, p * p + 1 - mpz_get_si(t2)) << "a = " << a << ", b = " << b;
            // With n1 = 18 the trace is 2 and t_2 is -34, so the count is 361 + 1 + 34 = 396.
            if (a == 1 && b == 6) EXPECT_EQ(n2, 396);
        }
    mpz_clears(q, t, t2, nullptr);
}

// y^2 = x^3 + x + 6 over F_19 and its copy over F_19(i).
class MappedCurve : public ::testing::Test {
  protected:
    void SetUp() override {
        field_init_fi(&K, &sc.F);
        cc_init_map_curve(&E2, &sc.E, &K, element_field_to_fi);
    }
    void TearDown() override {
        // E2 works over K, and K is built on the field inside sc, so they are released in that
        // order. sc is a member and is destroyed after TearDown.
        E2.curve_clear(&E2);
        field_clear(&K);
    }
    small_curve sc{19, 1, 6};
    field K;
    curve E2;
};

TEST_F(MappedCurve, CoefficientsSlotsAndFromX) {
    auto *cd = static_cast<cc_curve_data *>(E2.data);
    EXPECT_EQ(E2.field, &K);
    EXPECT_NE(E2.data, sc.E.data);
    // The extra parentheses are needed because the preprocessor would split the macro argument at
    // the comma inside the braces.
    EXPECT_TRUE((get_fi(&cd->a) == fi_value{1, 0}));
    EXPECT_TRUE((get_fi(&cd->b) == fi_value{6, 0}));
    EXPECT_EQ(E2.random, sc.E.random);
    EXPECT_EQ(E2.from_x, sc.E.from_x);
    EXPECT_EQ(E2.from_hash, sc.E.from_hash);
    EXPECT_EQ(E2.neg, sc.E.neg);
    EXPECT_EQ(E2.add, sc.E.add);
    EXPECT_EQ(E2.dbl_no_check, sc.E.dbl_no_check);
    EXPECT_EQ(E2.dbl, sc.E.dbl);
    EXPECT_EQ(E2.mul, sc.E.mul);
    EXPECT_EQ(E2.cmp, sc.E.cmp);
    EXPECT_EQ(E2.curve_clear, sc.E.curve_clear);

    owned_point q(&E2);
    owned_element x(&K), y2(&K);
    K.set0(x.get());
    E2.from_x(q.get(), x.get());
    K.square(y2.get(), &q->y);
    // At x = 0 the equation leaves y^2 = b = 6. Squaring y avoids depending on which root was
    // taken.
    EXPECT_TRUE((get_fi(y2.get()) == fi_value{6, 0}));
}

// Checks y^2 = x^3 + x + 6 on pairs u + vi, where the constant 6 enters only the u part. Unlike
// the model's check it rejects O, so callers that may get O have to allow for it themselves.
bool on_e2(point *q) {
    fi_value x = get_fi(&q->x), y = get_fi(&q->y);
    fi_value r = fi_mul(fi_mul(x, x, 19), x, 19);
    r = {mod(r.u + x.u + 6, 19), mod(r.v + x.v, 19)};
    return !q->inf_flag && fi_mul(y, y, 19) == r;
}

// Either curve may be released first: the copy shares no data with its source.
TEST(MappedCurveLifetime, EitherCurveMayBeReleasedFirst) {
    for (bool source_first : {true, false}) {
        mpz_t q;
        mpz_init_set_ui(q, 19);
        field F, K;
        field_init_fp(&F, q);
        field_init_fi(&K, &F);
        curve E, E2;
        {
            owned_element a(&F), b(&F);
            F.set_si(a.get(), 1);
            F.set_si(b.get(), 6);
            curve_init_cc_ab(&E, a.get(), b.get());
        }
        cc_init_map_curve(&E2, &E, &K, element_field_to_fi);
        if (source_first) {
            // Only the source curve goes; its field F has to stay, because K is built on it. If
            // the copy pointed into the source's data, the random and add below would read
            // released memory.
            E.curve_clear(&E);
            owned_point u(&E2), r(&E2);
            E2.random(u.get());
            E2.add(r.get(), u.get(), u.get());
            EXPECT_TRUE(on_e2(r.get()) || r->inf_flag);
            E2.curve_clear(&E2);
        } else {
            E2.curve_clear(&E2);
            owned_point u(&E), r(&E);
            E.random(u.get());
            E.add(r.get(), u.get(), u.get());
            EXPECT_TRUE((r->inf_flag || int_curve{19, 1, 6}.on(get(r.get()))));
            E.curve_clear(&E);
        }
        field_clear(&K);
        field_clear(&F);
        mpz_clear(q);
    }
}

TEST_F(MappedCurve, PointMapIsAGroupHomomorphism) {
    owned_point u(&sc.E), v(&sc.E), s(&sc.E), mu(&E2), mv(&E2), ms(&E2), t(&E2);
    // Starts mu as a finite point with non-zero coordinates, so the map has to set the flag itself
    // to pass. u has not been assigned yet and is O.
    put_fi(mu.get(), fi_point{{1, 1}, {1, 1}});
    point_map(mu.get(), element_field_to_fi, u.get());
    EXPECT_TRUE(mu->inf_flag) << "map of O";
    put(u.get(), affine(0, 5));
    point_map(mu.get(), element_field_to_fi, u.get());
    EXPECT_FALSE(mu->inf_flag);
    EXPECT_TRUE((get_fi(&mu->x) == fi_value{0, 0}));
    EXPECT_TRUE((get_fi(&mu->y) == fi_value{5, 0}));

    const std::vector<pt> all = sc.ref.points();
    for (const pt &P : all)
        for (const pt &Q : all) {
            put(u.get(), P);
            put(v.get(), Q);
            sc.E.add(s.get(), u.get(), v.get());
            point_map(mu.get(), element_field_to_fi, u.get());
            point_map(mv.get(), element_field_to_fi, v.get());
            point_map(ms.get(), element_field_to_fi, s.get());
            E2.add(t.get(), mu.get(), mv.get());
            // The map of P + Q, added on the small curve, has to equal the sum of the two maps,
            // added over K. All 18 * 18 pairs are tried, so doublings and sums equal to O are
            // included.
            EXPECT_EQ(E2.cmp(t.get(), ms.get()), 0) << P << " + " << Q;
        }
}

TEST_F(MappedCurve, FrobeniusConjugatesAndFixesTheBaseField) {
    mpz_t q;
    mpz_init_set_ui(q, 19);
    owned_point u(&E2), r(&E2);
    const std::vector<fi_point> all = fi_points(19, 1, 6);
    // These are the 396 points over F_19(i) without O.
    ASSERT_EQ(all.size(), 395u);
    int fixed = 0;
    for (const fi_point &P : all) {
        put_fi(u.get(), P);
        r->inf_flag = 1;
        cc_frobenius(r.get(), u.get(), q);
        ASSERT_FALSE(r->inf_flag);
        fi_value x = get_fi(&r->x), y = get_fi(&r->y);
        // Raising u + vi to the power 19 leaves u and v unchanged and turns i into i^19 = -i, so
        // each coordinate becomes its conjugate. A point is fixed exactly when both v parts are 0.
        EXPECT_TRUE((x == fi_value{P.x.u, mod(-P.x.v, 19)}) && (y == fi_value{P.y.u, mod(-P.y.v, 19)}))
            << "(" << P.x.u << "+" << P.x.v << "i, " << P.y.u << "+" << P.y.v << "i)";
        if (P.x.v == 0 && P.y.v == 0) fixed++;
    }
    EXPECT_EQ(fixed, 17);  // the finite points of E over F_19
    u->inf_flag = 1;
    // r is marked finite first, so the flag checked below must have been set by the map of O.
    r->inf_flag = 0;
    cc_frobenius(r.get(), u.get(), q);
    EXPECT_TRUE(r->inf_flag);
    mpz_clear(q);
}

}  // namespace
