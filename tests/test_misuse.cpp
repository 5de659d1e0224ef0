// Elements of two fields or groups (points of two curves) in one operation:
// every such call stops with a message naming the operation, never reads
// out of bounds or returns a value. Each structure is built lazily, so that
// a death test's child builds only what its case uses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "holders.h"
#include "vek/curve.h"
#include "vek/field.h"
#include "vek/fieldcubic.h"
#include "vek/fieldquadratic.h"
#include "vek/fp.h"
#include "vek/multi_pow.h"
#include "vek/named_curves.h"
#include "vek/pairing.h"

namespace {

using namespace vek;
using vek_testing::Elt;
using vek_testing::Pt;
using vek_testing::Z;

const char P256_P[] = "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
const char SECP_P[] = "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f";
const char BLS_P[] =
    "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffff"
    "aaab";

// EXPECT_DEATH takes its pattern as a regular expression and searches the child's standard error
// for it; this text has no special characters, so it matches literally. The tests put the
// operation's name in front, in nearly all cases after a ^, so that the message has to open a line
// of output.
const std::string kMismatch = ": the elements belong to different fields or groups";

// A prime field that lives as long as the process (a death test's child
// stops before it could release anything).
field *prime(void (*init)(field *, mpz_t), const char *hex) {
    // On the heap because elements refer to their field by pointer (x->field), so the address must
    // stay valid after the return. Each call makes a new record, even for the same p; the case
    // "mont built twice" counts on that.
    auto *f = new field;
    Z p(hex);
    init(f, p.z);
    return f;
}

field *prime_ui(void (*init)(field *, mpz_t), long p) {
    auto *f = new field;
    Z z(p);
    init(f, z.z);
    return f;
}

// The base field is left alive because the extension is built on it. p must be 3 mod 4, or -1 is a
// square and x^2 + 1 splits: 7 and 11 both fit, while mod 5 already 2 * 2 = -1.
field *fi_over(long p) {
    auto *f = new field;
    field_init_fi(f, prime_ui(field_init_fp, p));
    return f;
}

// xi must not be a cube mod p, or v^3 = xi has a root in the base and the result is no field. The
// cubes mod 7 are 1 and 6, so 3 works; mod 13 they are 1, 5, 8 and 12, so 2 works.
field *cubic_over(long p, long xi) {
    field *base = prime_ui(field_init_naive_fp, p);
    auto *f = new field;
    Elt x(base);
    base->set_si(&x.e, xi);
    field_init_cubic(f, base, &x.e);
    return f;
}

// The static makes repeated calls in one process return one object. Cases call this several times
// for elements meant to share a group, and a second build would put them in different records. The
// calls are made in a death test's child, so the parent's pointer stays unset and each child that
// needs the pairing builds its own.
pairing *bls() {
    static pairing *p = [] {
        auto *q = new pairing;
        pairing_init_bls12_381(q);
        return q;
    }();
    return p;
}

pairing *bn() {
    static pairing *p = [] {
        auto *q = new pairing;
        pairing_init_bn254(q);
        return q;
    }();
    return p;
}

// The function itself goes into a Pair as a factory, so listing it there builds nothing.
field *p256() {
    static field *G = [] {
        auto *f = new field;
        curve_group_init_p256(f);
        return f;
    }();
    return G;
}

field *secp256k1() {
    static field *G = [] {
        auto *f = new field;
        curve_group_init_secp256k1(f);
        return f;
    }();
    return G;
}

// Valid only for a group whose data is a curve_group_data, as with p256(), secp256k1() and the G1
// of a pairing; the cast is unchecked, so a prime field must not be passed.
curve *curve_of(field *G) { return static_cast<curve_group_data *>(G->data)->curve; }
field *coords_of(field *G) { return curve_of(G)->field; }

// Two structures of one kind: x and a are elements of the first, b of the
// second. Random elements, so that nothing is zero or the identity.
struct Pair {
    const char *name;
    // Factories rather than fields: they are called in run_pair, inside the child, so the parent
    // can hold the whole list without building a structure.
    std::function<field *()> first, second;
};

using Op = std::function<void(element *x, element *a, element *b)>;
struct SlotCase {
    // Becomes part of the death pattern, so it must be the name the message prints, which for
    // groups can differ from the slot called.
    const char *slot;  // the message's operation
    Op run;
};

// The body of one death test. If the operation returns instead of stopping, this returns too and
// EXPECT_DEATH reports a failure. x is given no value because the slots use it only as the result.
void run_pair(const Pair &k, const SlotCase &c) {
    field *F = k.first(), *G = k.second();
    Elt x(F), a(F), b(G);
    F->random(&a.e);
    G->random(&b.e);
    c.run(&x.e, &a.e, &b.e);
}

// Crosses the two lists, with one child process for each combination: 11 prime field pairs and 17
// slots make 187 children, so a new entry in either list multiplies the running time.
void expect_every_slot_stops(const std::vector<Pair> &kinds, const std::vector<SlotCase> &slots) {
    for (const Pair &k : kinds) {
        for (const SlotCase &c : slots) {
            // A crash alone does not pass: the child has to die and its output has to match, so a
            // segmentation fault without the message is a failure.
            EXPECT_DEATH(run_pair(k, c), std::string("^") + c.slot + kMismatch)
                << k.name << ", " << c.slot;
        }
    }
}

// The slots of a field table that take two or three elements.
const std::vector<SlotCase> &field_slots() {
    // The call goes through the table of x or a, and b is the foreign element. For add and mul, b
    // stands once as the second operand and once as the first; in the one-operand slots the
    // operand disagrees with the result x, so the result's field has to be compared as well. cmp
    // has no result and sets a against b.
    static const std::vector<SlotCase> slots = {
        {"add", [](element *x, element *a, element *b) { x->field->add(x, a, b); }},
        {"sub", [](element *x, element *a, element *b) { x->field->sub(x, a, b); }},
        {"mul", [](element *x, element *a, element *b) { x->field->mul(x, a, b); }},
        {"add", [](element *x, element *a, element *b) { x->field->add(x, b, a); }},
        {"mul", [](element *x, element *a, element *b) { x->field->mul(x, b, a); }},
        {"set", [](element *x, element *, element *b) { x->field->set(x, b); }},
        {"cmp", [](element *, element *a, element *b) { a->field->cmp(a, b); }},
        {"square", [](element *x, element *, element *b) { x->field->square(x, b); }},
        {"dbl", [](element *x, element *, element *b) { x->field->dbl(x, b); }},
        {"halve", [](element *x, element *, element *b) { x->field->halve(x, b); }},
        {"neg", [](element *x, element *, element *b) { x->field->neg(x, b); }},
        {"invert", [](element *x, element *, element *b) { x->field->invert(x, b); }},
        {"sqrt", [](element *x, element *, element *b) { x->field->sqrt(x, b); }},
        {"pow_mpz",
         [](element *x, element *, element *b) {
             Z n(5);
             x->field->pow_mpz(x, b, n.z);
         }},
        {"mul_mpz",
         [](element *x, element *, element *b) {
             Z n(5);
             x->field->mul_mpz(x, b, n.z);
         }},
        {"mul_si", [](element *x, element *, element *b) { x->field->mul_si(x, b, 5); }},
        {"frobenius", [](element *x, element *, element *b) { x->field->frobenius(x, b, 1); }},
    };
    return slots;
}

// Prime fields of every implementation: two 256-bit primes, whose
// elements have the same size (the wrong answer is silent), and 256 against
// 381 bits (the read runs past the shorter element).
TEST(Misuse, PrimeFieldSlotsStop) {
    std::vector<Pair> kinds;
    struct Impl {
        const char *name;
        void (*init)(field *, mpz_t);
    };
    // The initialisers share one signature, which lets prime() take whichever one the entry names.
    static const Impl impls[] = {{"mont", field_init_mont_fp},
                                 {"fast", field_init_fast_fp},
                                 {"faster", field_init_faster_fp},
                                 {"naive", field_init_naive_fp}};
    for (const Impl &i : impls) {
        // i is captured by value, so the factories do not depend on the loop variable when they
        // are called later.
        kinds.push_back({i.name, [i] { return prime(i.init, P256_P); },
                         [i] { return prime(i.init, SECP_P); }});
        kinds.push_back({i.name, [i] { return prime(i.init, P256_P); },
                         [i] { return prime(i.init, BLS_P); }});
    }
    kinds.push_back({"tiny", [] { return prime_ui(field_init_tiny_fp, 19); },
                     [] { return prime_ui(field_init_tiny_fp, 23); }});
    // Equal p is not enough: the two implementations may not mix even though both describe the
    // integers mod P256_P.
    kinds.push_back({"mont and naive", [] { return prime(field_init_mont_fp, P256_P); },
                     [] { return prime(field_init_naive_fp, P256_P); }});
    // Same implementation and same p, but two separate initialisations, which the slots still
    // treat as different fields. A copy of one record is accepted instead, as
    // IntendedMixesStillWork shows.
    kinds.push_back({"mont built twice", [] { return prime(field_init_mont_fp, P256_P); },
                     [] { return prime(field_init_mont_fp, P256_P); }});
    expect_every_slot_stops(kinds, field_slots());
}

TEST(Misuse, ExtensionSlotsStop) {
    // The second pair sets an extension against a prime field: the slots do not lift an element of
    // F_7 into F_7(i) by themselves; that takes element_field_to_quadratic.
    std::vector<Pair> kinds = {
        {"F_7(i), F_11(i)", [] { return fi_over(7); }, [] { return fi_over(11); }},
        {"F_7(i), F_7", [] { return fi_over(7); }, [] { return prime_ui(field_init_fp, 7); }},
        {"F_7(v), F_13(v)", [] { return cubic_over(7, 3); }, [] { return cubic_over(13, 2); }},
    };
    expect_every_slot_stops(kinds, field_slots());
}

// Groups: the group operation is mul (add is the same slot), sub is div,
// neg is invert.
TEST(Misuse, GroupSlotsStop) {
    // The second entry does two jobs: it calls through add, which must report itself as mul, and
    // it puts the foreign element first.
    const std::vector<SlotCase> slots = {
        {"mul", [](element *x, element *a, element *b) { x->field->mul(x, a, b); }},
        {"mul", [](element *x, element *a, element *b) { x->field->add(x, b, a); }},
        {"div", [](element *x, element *a, element *b) { x->field->sub(x, a, b); }},
        {"set", [](element *x, element *, element *b) { x->field->set(x, b); }},
        {"cmp", [](element *, element *a, element *b) { a->field->cmp(a, b); }},
        {"invert", [](element *x, element *, element *b) { x->field->invert(x, b); }},
        {"invert", [](element *x, element *, element *b) { x->field->neg(x, b); }},
        {"pow_mpz",
         [](element *x, element *, element *b) {
             Z n(5);
             x->field->pow_mpz(x, b, n.z);
         }},
    };
    // G1 with G2 and the two GT groups appear in both orders, so that each side is once the one
    // whose table is called. The order of the list matters, since kinds[4] is used below.
    std::vector<Pair> kinds = {
        {"P-256, secp256k1", p256, secp256k1},
        {"BLS12-381 G1, G2", [] { return bls()->G1; }, [] { return bls()->G2; }},
        {"BLS12-381 G2, G1", [] { return bls()->G2; }, [] { return bls()->G1; }},
        {"BLS12-381 G1, BN254 G1", [] { return bls()->G1; }, [] { return bn()->G1; }},
        {"BLS12-381 GT, BN254 GT", [] { return bls()->GT; }, [] { return bn()->GT; }},
        {"BN254 GT, BLS12-381 GT", [] { return bn()->GT; }, [] { return bls()->GT; }},
        {"P-256, BLS12-381 G1", p256, [] { return bls()->G1; }},
    };
    expect_every_slot_stops(kinds, slots);
    // Index 4, counted from 0, is the pair of GT of BLS12-381 and GT of BN254; an entry inserted
    // before it would silently change what is tested here.
    EXPECT_DEATH(run_pair(kinds[4], {"square", [](element *x, element *, element *b) {
                                         x->field->square(x, b);
                                     }}),
                 "^square" + kMismatch);
}

// The cases as a hostile caller met them, and the functions (not slots)
// that take more than one element.
TEST(Misuse, FunctionsStop) {
    // message is the whole pattern, unlike SlotCase::slot, because the curve functions have a text
    // of their own and one case cannot be anchored.
    struct Case {
        const char *name;
        std::function<void()> run;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"G1 mul with a G2 point",
         [] {
             pairing *P = bls();
             Elt x(P->G1), g1(P->G1), g2(P->G2);
             pairing_g1_generator(&g1.e, P);
             pairing_g2_generator(&g2.e, P);
             P->G1->mul(&x.e, &g1.e, &g2.e);
         },
         "^mul" + kMismatch},
        {"multi_pow over G1 and G2 bases",
         [] {
             pairing *P = bls();
             Elt x(P->G1), b[2] = {Elt(P->G1), Elt(P->G2)};
             pairing_g1_generator(&b[0].e, P);
             pairing_g2_generator(&b[1].e, P);
             // element_multi_pow takes a contiguous array of element, so the records are gathered
             // from their holders; exps does the same for the exponents. Only the second base is
             // foreign, so looking at the first alone would miss it.
             element bases[2] = {b[0].e, b[1].e};
             Z n0(3), n1(5);
             mpz_t exps[2];
             mpz_init_set(exps[0], n0.z);
             mpz_init_set(exps[1], n1.z);
             element_multi_pow(&x.e, bases, exps, 2);
         },
         "^element_multi_pow" + kMismatch},
        {"multi_pow into P-256 from G1 bases",
         [] {
             pairing *P = bls();
             // Here the bases agree among themselves and only the result belongs elsewhere. With a
             // count of 1, the addresses of single objects serve as the arrays.
             Elt x(p256()), b(P->G1);
             pairing_g1_generator(&b.e, P);
             Z n(3);
             element_multi_pow(&x.e, &b.e, &n.z, 1);
         },
         "^element_multi_pow" + kMismatch},
        {"P-256 F_p plus BLS12-381 F_p",
         [] {
             field *F = coords_of(p256()), *G = coords_of(bls()->G1);
             Elt x(F), a(F), b(G);
             F->set1(&a.e);
             // This is p - 1 for the 381-bit prime, a value too long for the 256-bit field of x
             // and a.
             G->set_si(&b.e, -1);
             F->add(&x.e, &a.e, &b.e);
         },
         "^add" + kMismatch},
        {"P-256 plus secp256k1 points on the curves",
         [] {
             // These calls go to the curve directly, below the group's element slots, so the
             // message is the curve's own and not kMismatch.
             curve *E = curve_of(p256());
             Elt g(p256()), h(secp256k1());
             curve_group_generator(&g.e);
             curve_group_generator(&h.e);
             Pt r(E);
             E->add(&r.p, static_cast<point *>(g.e.data), static_cast<point *>(h.e.data));
         },
         "^curve add: the points lie on different curves"},
        {"curve dbl into a point of another curve",
         [] {
             Elt g(p256());
             curve_group_generator(&g.e);
             // The operand lies on the curve whose dbl is called; only the result point is
             // foreign, so the destination has to be checked too.
             Pt r(curve_of(secp256k1()));
             curve_of(p256())->dbl(&r.p, static_cast<point *>(g.e.data));
         },
         "^curve dbl: the points lie on different curves"},
        {"curve mul into a point of another curve",
         [] {
             Elt g(p256());
             curve_group_generator(&g.e);
             Pt r(curve_of(secp256k1()));
             Z n(7);
             curve_of(p256())->mul(&r.p, n.z, static_cast<point *>(g.e.data));
         },
         "^curve mul: the points lie on different curves"},
        {"curve cmp across curves",
         [] {
             Elt g(p256()), h(secp256k1());
             curve_group_generator(&g.e);
             curve_group_generator(&h.e);
             curve_of(p256())->cmp(static_cast<point *>(g.e.data), static_cast<point *>(h.e.data));
         },
         "^curve cmp: the points lie on different curves"},
        {"GT of BLS12-381 times GT of BN254",
         [] {
             Elt x(bls()->GT), a(bls()->GT), b(bn()->GT);
             bls()->GT->random(&a.e);
             bn()->GT->random(&b.e);
             bls()->GT->mul(&x.e, &a.e, &b.e);
         },
         "^mul" + kMismatch},
        {"element_pow2_mpz with bases of two groups",
         [] {
             Elt x(p256()), a(p256()), b(secp256k1());
             curve_group_generator(&a.e);
             curve_group_generator(&b.e);
             Z n(3), m(5);
             element_pow2_mpz(&x.e, &a.e, n.z, &b.e, m.z);
         },
         "^element_pow2_mpz" + kMismatch},
        {"element_pow3_mpz with its third base of another field",
         [] {
             field *F = fi_over(7), *G = fi_over(11);
             // No values are set: which field each element belongs to must be enough to stop the
             // call. x, a and b agree, so the check has to reach the third base.
             Elt x(F), a(F), b(F), c(G);
             Z n(3);
             element_pow3_mpz(&x.e, &a.e, n.z, &b.e, n.z, &c.e, n.z);
         },
         "^element_pow3_mpz" + kMismatch},
        {"element_frobenius across fields",
         [] {
             field *F = fi_over(7), *G = fi_over(11);
             Elt x(F), a(G);
             // The expected name is that of the function, not of the frobenius slot, so the
             // mismatch must be reported under the outer name.
             element_frobenius(&x.e, &a.e, 1);
         },
         "^element_frobenius" + kMismatch},
        {"pp_pow with tables of another field",
         [] {
             field *F = prime_ui(field_init_naive_fp, 19), *G = prime_ui(field_init_naive_fp, 23);
             Elt g(G), x(F);
             G->set_si(&g.e, 2);
             // pp starts with its field and no table; the pp_init call through G is legitimate,
             // and only the later pp_pow through F is the misuse.
             element_pp pp{G, nullptr};
             G->pp_init(&pp, &g.e);
             Z n(3);
             F->pp_pow(&x.e, n.z, &pp);
         },
         // After pp_init's own line on standard error.
         "pp_pow" + kMismatch},
        {"pp_init of a base of another field",
         [] {
             field *F = prime_ui(field_init_naive_fp, 19), *G = prime_ui(field_init_naive_fp, 23);
             Elt g(G);
             // pp names F, which matches the table called; the base g alone is foreign.
             element_pp pp{F, nullptr};
             F->pp_init(&pp, &g.e);
         },
         "^pp_init" + kMismatch},
        {"field_set_nqr with an element of another field",
         [] {
             field *F = prime_ui(field_init_fp, 19), *G = prime_ui(field_init_fp, 23);
             Elt a(G);
             // 5 is a non-residue mod 23, so it is a proper value in its own field. Mod 19 it is a
             // square, since 9 * 9 = 81 = 5, so carrying the number over would give F a wrong
             // non-residue.
             G->set_si(&a.e, 5);
             field_set_nqr(F, &a.e);
         },
         "^field_set_nqr" + kMismatch},
        {"element_field_to_quadratic from another base",
         [] {
             field *K = fi_over(7);
             field *G = prime_ui(field_init_fp, 11);
             // The base here has a different p, 11 against 7. A rebuilt base with the same p is
             // accepted, as the last test shows.
             Elt r(K), a(G);
             element_field_to_quadratic(&r.e, &a.e);
         },
         "^element_field_to_quadratic" + kMismatch},
        {"element_field_to_cubic from another base",
         [] {
             field *K = cubic_over(7, 3);
             field *G = prime_ui(field_init_naive_fp, 13);
             Elt r(K), a(G);
             element_field_to_cubic(&r.e, &a.e);
         },
         "^element_field_to_cubic" + kMismatch},
        {"curve_init_cc_ab with a and b of two fields",
         [] {
             field *F = prime_ui(field_init_fp, 19), *G = prime_ui(field_init_fp, 23);
             Elt a(F), b(G);
             // Left uninitialised, as the call is expected to stop before a curve exists.
             curve E;
             curve_init_cc_ab(&E, &a.e, &b.e);
         },
         "^curve_init_cc_ab" + kMismatch},
    };
    for (const Case &c : cases) EXPECT_DEATH(c.run(), c.message) << c.name;
}

// What mixes on purpose keeps working: copies of one record share their
// elements; a base element, also of a prime field built again with the same
// p, goes into its extension; a point is multiplied by an integer; pairing
// takes G1 and G2.
TEST(Misuse, IntendedMixesStillWork) {
    // (The naive field keeps no data of its own, so its copies are not told
    // from other fields.)
    for (void (*init)(field *, mpz_t) :
         {field_init_mont_fp, field_init_fast_fp, field_init_faster_fp, field_init_tiny_fp}) {
        // The tiny implementation gets a 32-bit prime, 2^32 - 5, in place of the 256-bit one.
        Z p(init == field_init_tiny_fp ? "fffffffb" : P256_P);
        field F;
        init(&F, p.z);
        {
            Elt x(&F), a(&F), want(&F);
            F.set_si(&a.e, 1234567);
            F.set_si(&x.e, -89);
            // A plain copy of the record that shares what F points to, so only F is cleared at the
            // end. c then refers to &copy while a and x refer to &F, which means the check cannot
            // go by the address of the record alone.
            field copy = F;
            Elt c(&copy);
            copy.mul(&c.e, &a.e, &x.e);
            // The expected product, -109876463, is set directly in F instead of being multiplied
            // there.
            F.set_si(&want.e, -1234567L * 89);
            EXPECT_EQ(F.cmp(&c.e, &want.e), 0);
            // Compared again through the copy and with the operands swapped, so both records meet
            // an element of the other.
            EXPECT_EQ(copy.cmp(&want.e, &c.e), 0);
        }
        // The inner block has ended by now, so the holders are destroyed while their field still
        // exists.
        field_clear(&F);
    }

    for (void (*init)(field *, mpz_t) : {field_init_mont_fp, field_init_naive_fp}) {
        Z p(P256_P);
        field base, again, K, C;
        init(&base, p.z);
        // The slots would refuse to mix elements of base and again; the embeddings into K and C
        // below must take both.
        init(&again, p.z);
        // A quadratic extension needs a non-residue of its base, so this comes before
        // field_init_quadratic; the return value is not needed.
        field_get_nqr(&base);
        field_init_quadratic(&K, &base);
        {
            Elt xi(&base);
            // If this were a cube, v^3 - xi would have a root in base and C would not be a field.
            base.set_si(&xi.e, 3);  // not a cube mod p (p = 1 mod 3)
            field_init_cubic(&C, &base, &xi.e);
        }
        {
            Elt r(&K), s(&K), u(&C), v(&C), six(&base), seven(&again);
            base.set_si(&six.e, 6);
            again.set_si(&seven.e, 7);
            element_field_to_quadratic(&r.e, &six.e);
            // The expected value comes by another route, the integer set directly in the
            // extension, so the embedding is not compared with itself.
            K.set_si(&s.e, 6);
            EXPECT_EQ(K.cmp(&r.e, &s.e), 0);
            element_field_to_quadratic(&r.e, &seven.e);
            K.set_si(&s.e, 7);
            EXPECT_EQ(K.cmp(&r.e, &s.e), 0);
            element_field_to_cubic(&u.e, &seven.e);
            C.set_si(&v.e, 7);
            EXPECT_EQ(C.cmp(&u.e, &v.e), 0);
        }
        // The extensions go before the fields they are built on, and the elements went with the
        // block above.
        field_clear(&C);
        field_clear(&K);
        field_clear(&again);
        field_clear(&base);
    }

    // A local pairing instead of bls(), because this test runs in the parent and returns, so it
    // can release what it builds.
    pairing P;
    pairing_init_bls12_381(&P);
    {
        Elt g1(P.G1), g2(P.G2), e1(P.GT), e2(P.GT), t(P.G1);
        pairing_g1_generator(&g1.e, &P);
        pairing_g2_generator(&g2.e, &P);
        Z three(3);
        // Tests bilinearity with the integer 3: e(3 * g1, g2) must equal e(g1, g2)^3. The group is
        // written multiplicatively, so pow_mpz is the multiple of a point here and a true power in
        // GT below.
        P.G1->pow_mpz(&t.e, &g1.e, three.z);
        pairing_apply(&e1.e, &t.e, &g2.e, &P);
        pairing_apply(&e2.e, &g1.e, &g2.e, &P);
        P.GT->pow_mpz(&e2.e, &e2.e, three.z);
        EXPECT_EQ(P.GT->cmp(&e1.e, &e2.e), 0);
    }
    pairing_clear(&P);
}

}  // namespace
