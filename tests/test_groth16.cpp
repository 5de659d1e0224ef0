// Groth16 verification: every case of snarkjs's vectors on both curves and
// why each invalid one is refused; statements made from known exponents
// (0, 1 and 3 inputs, inputs at r - 1 and at r); the coordinate decoder's
// refusals; the key's and the readers' errors; the example's exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_program.h"
#include "vek/snarkjs.hpp"
#include "vek/vek.hpp"

using namespace vek;
using groth16::Coordinates;
using nlohmann::json;

namespace {

// The trailing slash lets a curve's directory or a file name be appended directly.
const std::string kData = std::string(VEK_TEST_DATA) + "/groth16/";
// Each name is both a directory below kData and the argument of pairing_of.
const char *const kCurves[] = {"bn254", "bls12_381"};

// The stream is not tested here: json::parse throws on one that could not be opened, so an absent
// vector file fails the test instead of passing with no cases.
json load(const std::string &path) {
    std::ifstream in(path);
    return json::parse(in);
}

// Any name but "bn254" gives BLS12-381, so pass only names from kCurves.
Pairing pairing_of(const std::string &curve) {
    return curve == "bn254" ? Pairing::bn254() : Pairing::bls12_381();
}

// The order of the field the coordinates live in, reached through the curve behind G1. Coordinates
// are bounded by this p, public inputs by the group order P.r(); the tests below need both.
mpz_class p_of(const Pairing &P) {
    return mpz_class(static_cast<curve_group_data *>(P.raw()->G1->data)->curve->field->order);
}

// Three numbers with z = 1. Infinity has no affine x and y to read, so it is handled first and
// written (0, 1, 0), the form of O that the decoder test expects to be accepted.
Coordinates coords(const G1 &g) {
    if (g.is_infinity()) return {0, 1, 0};
    return {g.x().to_mpz(), g.y().to_mpz(), 1};
}

// Six numbers, the constant coefficient of each F_p2 value before that of i: x0, x1, y0, y1, then
// z = (1, 0). Infinity is x = (0, 0), y = (1, 0), z = (0, 0).
Coordinates coords(const G2 &g) {
    if (g.is_infinity()) return {0, 0, 1, 0, 0, 0};
    std::vector<Element> x = g.x().coefficients(), y = g.y().coefficients();
    return {x[0].to_mpz(), x[1].to_mpz(), y[0].to_mpz(), y[1].to_mpz(), 1, 0};
}

// GMP integers for the C functions.
struct Mpzs {
    // The array has one slot more than v, so an empty list still gives a real array. The extra
    // slot is neither initialised nor cleared; n counts the used ones.
    explicit Mpzs(const std::vector<mpz_class> &v) : n(v.size()), z(new mpz_t[v.size() + 1]) {
        for (std::size_t i = 0; i < n; i++) mpz_init_set(z[i], v[i].get_mpz_t());
    }
    // Clears the integers before z frees the array that holds them. The unique_ptr member rules
    // out copies, so no integer is cleared twice.
    ~Mpzs() {
        for (std::size_t i = 0; i < n; i++) mpz_clear(z[i]);
    }
    std::size_t n;
    std::unique_ptr<mpz_t[]> z;
};

// The C decoder's answer for c in G1 (or G2); leaves the point in out.
int decode(const Coordinates &c, element *out) {
    // Only a pointer is handed on, not a length, so c must hold three numbers when out is in G1
    // and six when it is in G2.
    Mpzs z(c);
    return groth16_point_from_coordinates(out, z.z.get());
}

// Decodes into a temporary element and keeps only the code, for tests that ask why a point is
// refused. g2 picks the group and must agree with the length of c.
int decode(const Pairing &P, const Coordinates &c, bool g2) {
    element e;
    element_init(&e, g2 ? P.raw()->G2 : P.raw()->G1);
    int got = decode(c, &e);
    element_clear(&e);
    return got;
}

// --- snarkjs's vectors. ---

struct Case {
    // The curve's directory and the name given in cases.json; the tests select cases by name and
    // print both on failure.
    std::string curve, name;
    groth16::VerifyingKey vk;
    groth16::Proof proof;
    std::vector<mpz_class> inputs;
    // The verdict recorded in cases.json.
    bool expect;
};

// Joins each entry of both cases.json files with the proof and public input files it names,
// relative to the curve's directory. The key is read once per curve and copied into its cases, so
// every case stands alone.
std::vector<Case> all_cases() {
    std::vector<Case> out;
    for (const char *curve : kCurves) {
        const std::string dir = kData + curve + "/";
        groth16::VerifyingKey vk = snarkjs::read_verifying_key(dir + "verification_key.json");
        for (const json &c : load(dir + "cases.json")) {
            out.push_back({curve, c["name"], vk, snarkjs::read_proof(dir + c["proof"].get<std::string>()),
                           snarkjs::read_public(dir + c["public"].get<std::string>()), c["expect"]});
        }
    }
    return out;
}

TEST(Groth16Vectors, EveryValidProofIsAcceptedAndEveryInvalidOneRefused) {
    std::vector<Case> cases = all_cases();
    // Without this count, a shortened cases.json would let the loop below pass while checking
    // less.
    ASSERT_EQ(cases.size(), 15u);  // 7 on BN254, 8 on BLS12-381
    int valid = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(groth16_verify(c.vk, c.proof, c.inputs), c.expect) << c.curve << " " << c.name;
        // A true verdict adds 1, so the total shows that both verdicts occur and the loop has not
        // merely compared refusals.
        valid += c.expect;
    }
    EXPECT_EQ(valid, 4);
}

// The point each invalid case changes, and what the decoder says of it (0:
// the point decodes, and the equation fails).
TEST(Groth16Vectors, EachInvalidCaseIsRefusedForWhatItChanged) {
    struct Row {
        const char *name;
        char point;
        int code;
    };
    const Row rows[] = {
        {"a_x_plus_1", 'a', VEK_DECODE_NOT_ON_CURVE},
        {"b_coeffs_swapped", 'b', VEK_DECODE_NOT_ON_CURVE},
        {"a_infinity", 'a', 0},
        {"b_off_subgroup", 'b', VEK_DECODE_NOT_IN_SUBGROUP},
        {"c_off_subgroup", 'c', VEK_DECODE_NOT_IN_SUBGROUP},
    };
    // Counts the cases that were explained, so that a renamed case, which would match no row and
    // be skipped silently, shows up in the total at the end.
    int seen = 0;
    for (const Case &c : all_cases()) {
        const Pairing &P = c.vk.pairing();
        for (const Row &row : rows) {
            if (c.name != row.name) continue;
            seen++;
            // Only 'b' names a G2 point; the same test sets the group passed to decode.
            const Coordinates &pt = row.point == 'a' ? c.proof.a : row.point == 'b' ? c.proof.b : c.proof.c;
            EXPECT_EQ(decode(P, pt, row.point == 'b'), row.code) << c.curve << " " << c.name;
        }
        if (c.name == "public_plus_r") {
            // Refused for its range alone: the same value reduced verifies.
            seen++;
            // Makes sure the input really is out of range before r is taken off. An input of r +
            // 5, say, becomes 5, and the unchanged proof must then verify.
            ASSERT_GE(c.inputs[0], P.r());
            std::vector<mpz_class> reduced = c.inputs;
            reduced[0] -= P.r();
            EXPECT_TRUE(groth16_verify(c.vk, c.proof, reduced)) << c.curve;
        }
    }
    // The 15 cases less the 4 valid ones: each invalid case is matched by a row or by
    // public_plus_r.
    EXPECT_EQ(seen, 11);
}

// snarkjs's own verifier reduces coordinates at or above p; this one
// refuses them, in each coordinate of each point of the proof.
TEST(Groth16Vectors, CoordinatesAtOrAboveThePrimeAreRefused) {
    for (const Case &c : all_cases()) {
        if (c.name != "valid0") continue;
        const mpz_class p = p_of(c.vk.pairing());
        for (int which = 0; which < 3; which++) {
            // B has two numbers per coordinate and six in all, A and C one each and three in all.
            const size_t count = which == 1 ? 6 : 3;
            // For A and C the condition i + 1 < 3 gives i = 0, 1; for B, i + 2 < 6 gives i = 0 to
            // 3. That makes eight altered proofs per curve.
            for (size_t i = 0; i + (which == 1 ? 2 : 1) < count; i++) {  // x and y, not z
                groth16::Proof bad = c.proof;
                // A reference into bad, so the addition below changes the proof that is verified.
                Coordinates &pt = which == 0 ? bad.a : which == 1 ? bad.b : bad.c;
                // The residue mod p is unchanged, so the point would still be the right one after
                // reduction; only the range check can refuse it.
                pt[i] += p;
                EXPECT_FALSE(groth16_verify(c.vk, bad, c.inputs)) << c.curve << " point " << which << " coordinate " << i;
                EXPECT_EQ(decode(c.vk.pairing(), pt, which == 1), VEK_DECODE_NOT_CANONICAL);
            }
        }
    }
}

// --- Statements made from known exponents: for any A = a g1 and
// B = b g2, C = c g1 with c = (ab - alpha beta - l gamma) / delta solves the
// verification equation, l the exponent of L. ---

struct Statement {
    groth16::VerifyingKey vk;
    groth16::Proof proof;
};

// Draws every exponent at random, so the discrete logarithms of all points are known and C can be
// solved for without a circuit or a prover. For inputs x1, x2 the key's ic is l0 g1, u1 g1, u2 g1
// and the exponent of L is l0 + x1 u1 + x2 u2.
Statement make_statement(const Pairing &P, const std::vector<mpz_class> &inputs, Rng &rng) {
    // Adding 1 to a value below r - 1 gives 1 to r - 1, never zero: delta can be divided by and
    // none of the fixed points is infinity.
    auto zr = [&] { return P.zr(1 + rng.below(P.r() - 1)); };
    Element alpha = zr(), beta = zr(), gamma = zr(), delta = zr(), a = zr(), b = zr(), l = zr();
    // At this point l is the exponent of ic[0] alone; the loop then adds one term per input, so it
    // must finish before c is computed.
    std::vector<Coordinates> ic{coords(P.g1() * l)};
    for (const mpz_class &x : inputs) {
        Element u = zr();
        ic.push_back(coords(P.g1() * u));
        l += u * P.zr(x);
    }
    // With small numbers: a = 5, b = 4, alpha = 2, beta = 3, l = 1, gamma = 4, delta = 2 give c =
    // (20 - 6 - 4) / 2 = 5, and indeed 6 + 4 + 2 * 5 = 20 = a b.
    Element c = (a * b - alpha * beta - l * gamma) / delta;
    return {groth16::VerifyingKey(P, coords(P.g1() * alpha), coords(P.g2() * beta),
                                  coords(P.g2() * gamma), coords(P.g2() * delta), ic),
            {coords(P.g1() * a), coords(P.g2() * b), coords(P.g1() * c)}};
}

TEST(Groth16Statements, HoldExactlyForTheirInputsBelowR) {
    Rng rng(24);
    for (const char *curve : kCurves) {
        const Pairing P = pairing_of(curve);
        const mpz_class r = P.r();
        // The three-input list holds both ends of the allowed range, 0 and r - 1, beside a random
        // value.
        const std::vector<std::vector<mpz_class>> lists = {
            {}, {rng.below(r)}, {0, r - 1, rng.below(r)}};
        for (const std::vector<mpz_class> &x : lists) {
            SCOPED_TRACE(std::string(curve) + ", " + std::to_string(x.size()) + " inputs");
            Statement s = make_statement(P, x, rng);
            // The key counts public inputs, so ic[0], which belongs to no input, is left out.
            EXPECT_EQ(s.vk.inputs(), x.size());
            EXPECT_TRUE(groth16_verify(s.vk, s.proof, x));
            for (size_t i = 0; i < x.size(); i++) {
                std::vector<mpz_class> y = x;
                // The reduction keeps the changed input in range, r - 1 becoming 0, so the refusal
                // comes from the equation and not from the range check.
                y[i] = (x[i] + 1) % r;
                EXPECT_FALSE(groth16_verify(s.vk, s.proof, y)) << "input " << i << " changed";
                y[i] = x[i] + r;  // the same residue, but not below r
                EXPECT_FALSE(groth16_verify(s.vk, s.proof, y)) << "input " << i << " + r";
                // Negative for every x below r: 0 gives -r and r - 1 gives -1, again the same
                // residue.
                y[i] = x[i] - r;
                EXPECT_FALSE(groth16_verify(s.vk, s.proof, y)) << "input " << i << " - r";
            }
            std::vector<mpz_class> more = x;
            // A further input of 0 would add nothing to L, so only the check of the count can
            // refuse this list.
            more.push_back(0);
            EXPECT_FALSE(groth16_verify(s.vk, s.proof, more));
            // An empty list has no last element to drop, and end() - 1 would be undefined for it.
            if (!x.empty())
                EXPECT_FALSE(groth16_verify(s.vk, s.proof, std::vector<mpz_class>(x.begin(), x.end() - 1)));
            // A and C are both in G1, so the swapped proof still decodes and it is the equation
            // that fails.
            groth16::Proof swapped{s.proof.c, s.proof.b, s.proof.a};
            EXPECT_FALSE(groth16_verify(s.vk, swapped, x));
            groth16::Proof negated = s.proof;
            // A is not infinity and its order is odd, so y is not 0 and p - y stays between 1 and
            // p - 1: the point is canonical, on the curve and in the subgroup, but satisfies
            // another equation.
            negated.a[1] = p_of(P) - negated.a[1];  // -A
            EXPECT_FALSE(groth16_verify(s.vk, negated, x));
        }
    }
}

// The C function on decoded points; a proof of another pairing, the wrong
// count or a negative input give 0 rather than a stop.
TEST(Groth16Statements, TheCFunctionRefusesForeignOrBrokenPoints) {
    Rng rng(7);
    const Pairing P = Pairing::bn254(), Q = Pairing::bls12_381();
    const std::vector<mpz_class> x = {5};
    Statement s = make_statement(P, x, rng);
    // Owns the C array for the whole test; in.z.get() is only lent to the calls below.
    Mpzs in(x);
    groth16_proof pf, foreign;
    // The elements must belong to their groups before anything is decoded into them. The foreign
    // proof keeps its initial points, since belonging to the other pairing is what it is for.
    groth16_proof_init(&pf, P.raw());
    groth16_proof_init(&foreign, Q.raw());
    ASSERT_EQ(decode(s.proof.a, &pf.a), 0);
    ASSERT_EQ(decode(s.proof.b, &pf.b), 0);
    ASSERT_EQ(decode(s.proof.c, &pf.c), 0);
    // The last argument is the number of inputs: 1 matches the key, and the same array announced
    // as 0 long is refused on the next line.
    EXPECT_EQ(groth16_verify(s.vk.raw(), &pf, in.z.get(), 1), 1);
    EXPECT_EQ(groth16_verify(s.vk.raw(), &pf, in.z.get(), 0), 0);
    EXPECT_EQ(groth16_verify(s.vk.raw(), &foreign, in.z.get(), 1), 0);
    // Changes the array in place, so it has to follow the calls that need the input to be 5.
    mpz_neg(in.z[0], in.z[0]);  // -5
    EXPECT_EQ(groth16_verify(s.vk.raw(), &pf, in.z.get(), 1), 0);
    groth16_proof_clear(&foreign);
    groth16_proof_clear(&pf);
}

TEST(Groth16Statements, ThreadsShareOneKey) {
    Rng rng(11);
    const Pairing P = Pairing::bls12_381();
    const std::vector<mpz_class> x = {3, 4};
    Statement s = make_statement(P, x, rng);
    // Separate ints can be written by different threads without a race, which the packed bits of a
    // vector<bool> could not. The starting -1 would reveal a thread that stored no answer.
    std::vector<int> ok(4, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        // t is copied because the loop goes on changing it; the key, the proof and ok are captured
        // by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            std::vector<mpz_class> y = x;
            // Threads 0 and 2 keep the input 3 and threads 1 and 3 use 4, hence the expected 1, 0,
            // 1, 0.
            y[0] += t % 2;  // half of them with a wrong input
            ok[t] = groth16_verify(s.vk, s.proof, y);
        });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(ok, (std::vector<int>{1, 0, 1, 0}));
}

// --- The coordinate decoder. ---

TEST(Groth16Coordinates, TheFormsOfPointsAndTheirRefusals) {
    for (const char *curve : kCurves) {
        SCOPED_TRACE(curve);
        const Pairing P = pairing_of(curve);
        const mpz_class p = p_of(P);
        const Coordinates g = coords(P.g1()), h = coords(P.g2());
        struct Row {
            const char *what;
            Coordinates c;
            bool g2;
            int code;
        };
        // Most refused rows start from a generator and alter one thing, so the code returned
        // belongs to that change. (0, 0) is in range but lies on neither curve, as the constant
        // term of both equations is nonzero; x = p has the residue 0 and must be refused before it
        // is reduced.
        const Row rows[] = {
            {"G1 generator", g, false, 0},
            {"G1 -generator", {g[0], p - g[1], 1}, false, 0},
            {"G1 O", {0, 1, 0}, false, 0},
            {"G1 z = 2", {g[0], g[1], 2}, false, VEK_DECODE_NOT_CANONICAL},
            {"G1 z = p + 1", {g[0], g[1], p + 1}, false, VEK_DECODE_NOT_CANONICAL},
            {"G1 O as (1, 1, 0)", {1, 1, 0}, false, VEK_DECODE_NOT_CANONICAL},
            {"G1 O as (0, 2, 0)", {0, 2, 0}, false, VEK_DECODE_NOT_CANONICAL},
            {"G1 (0, 0)", {0, 0, 1}, false, VEK_DECODE_NOT_ON_CURVE},
            {"G1 x + p", {g[0] + p, g[1], 1}, false, VEK_DECODE_NOT_CANONICAL},
            {"G1 y - p", {g[0], g[1] - p, 1}, false, VEK_DECODE_NOT_CANONICAL},
            {"G1 x = p", {p, g[1], 1}, false, VEK_DECODE_NOT_CANONICAL},
            {"G1 off the curve", {g[0], g[1] + 1, 1}, false, VEK_DECODE_NOT_ON_CURVE},
            {"G2 generator", h, true, 0},
            {"G2 O", {0, 0, 1, 0, 0, 0}, true, 0},
            {"G2 z = (1, 1)", {h[0], h[1], h[2], h[3], 1, 1}, true, VEK_DECODE_NOT_CANONICAL},
            {"G2 z = (0, 1)", {h[0], h[1], h[2], h[3], 0, 1}, true, VEK_DECODE_NOT_CANONICAL},
            {"G2 O as (0, (0, 1), 0)", {0, 0, 0, 1, 0, 0}, true, VEK_DECODE_NOT_CANONICAL},
            {"G2 x.c1 + p", {h[0], h[1] + p, h[2], h[3], 1, 0}, true, VEK_DECODE_NOT_CANONICAL},
            {"G2 (0, 0)", {0, 0, 0, 0, 1, 0}, true, VEK_DECODE_NOT_ON_CURVE},
            {"G2 coefficients swapped", {h[1], h[0], h[3], h[2], 1, 0}, true, VEK_DECODE_NOT_ON_CURVE},
        };
        for (const Row &row : rows) {
            element e;
            element_init(&e, row.g2 ? P.raw()->G2 : P.raw()->G1);
            // Starting from the generator makes the check for O below meaningful: a fresh element
            // might be O already, and an untouched one would then pass.
            e.field->set(&e, row.g2 ? P.g2().raw() : P.g1().raw());  // not O beforehand
            EXPECT_EQ(decode(row.c, &e), row.code) << row.what;
            // The group operation is written as multiplication in these function tables, so is1
            // tests for the point at infinity.
            if (row.code != 0) EXPECT_TRUE(e.field->is1(&e)) << row.what << ": left at O";
            element_clear(&e);
        }
        // The values themselves.
        element e;
        // A code of 0 does not show which point was stored. Decoding the negated generator also
        // tells y from p - y, which a mix-up of sign would not survive.
        element_init(&e, P.raw()->G1);
        ASSERT_EQ(decode({g[0], p - g[1], 1}, &e), 0);
        EXPECT_EQ(e.field->cmp(&e, (-P.g1()).raw()), 0);
        element_clear(&e);
        // The same variable is initialised again for G2, which is allowed only because it was
        // cleared first.
        element_init(&e, P.raw()->G2);
        ASSERT_EQ(decode(h, &e), 0);
        EXPECT_EQ(e.field->cmp(&e, P.g2().raw()), 0);
        element_clear(&e);
    }
}

// --- The key's and the readers' errors. ---

std::string thrown(const std::function<void()> &f) {
    // Gives the message of a vek Error. An exception of another type is not caught and fails the
    // test, so callers also check that errors arrive as the library's own type.
    try {
        f();
    } catch (const Error &e) {
        return e.what();
    }
    // Contains none of the messages searched for, so a call that fails to throw fails its
    // expectation.
    return "(nothing thrown)";
}

TEST(Groth16Key, APointThatFailsItsChecksIsNamed) {
    const Pairing P = Pairing::bls12_381();
    const Coordinates g = coords(P.g1()), h = coords(P.g2());
    // Taken from the BLS12-381 vectors because BN254's G1 has cofactor 1: there, every point of
    // the curve is in the subgroup.
    const Coordinates off_subgroup =
        snarkjs::read_proof(kData + "bls12_381/invalid/c_off_subgroup.proof.json").c;
    struct Row {
        std::vector<Coordinates> points;  // alpha, beta, gamma, delta, ic...
        const char *message;
    };
    // Each of the first five rows spoils one point and leaves the others valid, so the name in the
    // message has to be that of the spoiled one. Messages are matched as substrings.
    const Row rows[] = {
        {{{g[0], g[1] + 1, 1}, h, h, h, g}, "alpha: not a point of the curve"},
        {{g, {h[0], h[1], h[2], h[3]}, h, h, g}, "beta: wrong number of coordinates"},
        {{g, h, h, {h[0] + 1, h[1], h[2], h[3], 1, 0}, g}, "delta: not a point of the curve"},
        {{g, h, {h[0], h[1], h[2], h[3], 0, 0}, h, g}, "gamma: a coordinate outside [0, p), or z not 1"},
        {{g, h, h, h, g, off_subgroup}, "ic[1]: "},
        {{g, h, h, h}, "needs ic[0]"},
    };
    for (const Row &row : rows) {
        // The first four points have fixed roles and the rest are ic. The last row has exactly
        // four, which leaves ic empty.
        std::vector<Coordinates> ic(row.points.begin() + 4, row.points.end());
        std::string what = thrown([&] {
            groth16::VerifyingKey(P, row.points[0], row.points[1], row.points[2], row.points[3], ic);
        });
        EXPECT_NE(what.find(row.message), std::string::npos) << what;
    }
    // The points are not of this curve either, yet the message expected is the one about the
    // pairing.
    EXPECT_NE(thrown([&] {
                  groth16::VerifyingKey(Pairing::supersingular(128, 64), g, h, h, h, {g});
              }).find("BN254 or BLS12-381"),
              std::string::npos);
}

TEST(Groth16Readers, MalformedFilesThrowNamingTheField) {
    const json vk = load(kData + "bn254/verification_key.json");
    const json proof = load(kData + "bn254/proof0.json");
    // j is taken by value, so the loaded document stays intact for the next row. A null value
    // means erase: substr(1) turns "/IC" into the key "IC", which works for top-level fields only,
    // while other values may be set at any depth.
    auto with = [](json j, const std::string &pointer, json value) {
        if (value.is_null()) j.erase(pointer.substr(1));
        else j[json::json_pointer(pointer)] = value;
        return j;
    };
    struct Row {
        json j;
        int kind;  // 0 key, 1 proof, 2 public inputs
        const char *message;
    };
    // Each row makes one change to a good document, or replaces it whole. The vk_delta_2 row is
    // well formed with an x of the wrong value, so it passes the reader's own checks and is
    // refused when the key is built; its message carries both prefixes.
    const Row rows[] = {
        {with(vk, "/IC", nullptr), 0, "no \"IC\""},
        {with(vk, "/IC", json::array()), 0, "\"IC\" is not a list of points"},
        {with(vk, "/nPublic", 5), 0, "nPublic"},
        {with(vk, "/nPublic", "3"), 0, "nPublic"},
        {with(vk, "/curve", "bn256"), 0, "unknown curve \"bn256\""},
        {with(vk, "/curve", nullptr), 0, "no \"curve\""},
        {with(vk, "/protocol", "plonk"), 0, "\"protocol\" is not \"groth16\""},
        {with(vk, "/vk_alpha_1/0", "0x12"), 0, "vk_alpha_1 is not a decimal number"},
        {with(vk, "/vk_beta_2/1/0", 5), 0, "vk_beta_2: not a list of three pairs of decimal strings"},
        {with(vk, "/vk_gamma_2/1", "7"), 0, "vk_gamma_2: not a list"},
        {with(vk, "/IC/2/0", "-1"), 0, "IC[2] is not a decimal number"},
        {with(vk, "/IC/1/1", "12 "), 0, "IC[1] is not a decimal number"},
        {with(vk, "/vk_delta_2/0/0", "1"), 0, "verification key: delta: not a point of the curve"},
        {json::array(), 0, "no \"curve\""},
        {with(proof, "/pi_b", nullptr), 1, "no \"pi_b\""},
        {with(proof, "/pi_a/0", ""), 1, "pi_a is not a decimal number"},
        {with(proof, "/protocol", "plonk"), 1, "protocol"},
        {json::object(), 2, "not a list"},
        {json::array({"1", "+2"}), 2, "is not a decimal number"},
        {json::array({"1", 2}), 2, "not a list of decimal strings"},
    };
    for (const Row &row : rows) {
        std::string what = thrown([&] {
            if (row.kind == 0) snarkjs::verifying_key(row.j);
            else if (row.kind == 1) snarkjs::proof(row.j);
            else snarkjs::public_inputs(row.j);
        });
        EXPECT_NE(what.find(row.message), std::string::npos) << row.message << " / " << what;
    }
    EXPECT_NE(thrown([&] { snarkjs::read_proof(kData + "no-such-file.json"); }).find("cannot be read"),
              std::string::npos);
    EXPECT_NE(thrown([&] { snarkjs::read_public(kData + "circuit.circom"); }).find("circuit.circom: not JSON"),
              std::string::npos);
    // Leading zeros are still decimal; the wrong number of a proof's
    // coordinates is the verifier's to refuse.
    EXPECT_EQ(snarkjs::public_inputs(json::array({"007"})), std::vector<mpz_class>{7});
    const groth16::VerifyingKey key = snarkjs::verifying_key(vk);
    groth16::Proof short_a = snarkjs::proof(proof);
    // Leaves A with two numbers. Unlike a malformed file this must give false, not an exception.
    short_a.a.pop_back();
    EXPECT_FALSE(groth16_verify(key, short_a, snarkjs::read_public(kData + "bn254/public0.json")));
}

// Points of any shape but [x, y, z] in G1 and [[x0, x1], [y0, y1], [z0, z1]]
// in G2 are refused, naming the field: the same numbers flattened,
// regrouped or nested once more would otherwise be read as a point (a proof
// whose pi_b is two lists of three verified).
TEST(Groth16Readers, PointsOfAnyOtherShapeAreRefusedNamingTheField) {
    const json vk = load(kData + "bn254/verification_key.json");
    const json proof = load(kData + "bn254/proof0.json");
    // Built from the valid point's own numbers, with "0" where filler is needed, so the refusal is
    // for the shape and not for a value.
    auto g1_shapes = [](const json &p) {
        const json x = p[0], y = p[1], z = p[2];
        return std::vector<json>{
            {x, y},
            {x, y, z, "0"},
            {{x}, {y}, {z}},
            json::array({p}),
            {{x, y}, {z, "0"}, {"0", "0"}},
            json::object({{"x", x}}),
        };
    };
    auto g2_shapes = [](const json &p) {
        // In order: x0, x1, y0, y1, z0, z1.
        const json a = p[0][0], b = p[0][1], c = p[1][0], d = p[1][1], e = p[2][0], f = p[2][1];
        return std::vector<json>{
            {a, b, c, d, e, f},                         // flat
            {{a, b, c}, {d, e, f}},                     // two lists of three
            {{a}, {b}, {c}, {d}, {e}, {f}},             // six lists of one
            {{{a}, {b}}, {{c}, {d}}, {{e}, {f}}},       // each number nested
            json::array({p}),                           // the point nested
            {{a, b}, {c, d}, {e, f}, {"0", "0"}},       // four pairs
            {{a, b, "0"}, {c, d}, {e, f}},              // a triple among pairs
            {{a, b}, {c, d}},                           // two pairs
        };
    };
    struct Field {
        // Points at vk or proof above; the address also decides which reader is called.
        const json *file;
        const char *pointer;
        bool g2;
        const char *message;
    };
    // Each message holds the end of the document's name as well as the field, so an error blamed
    // on the wrong point or the wrong file does not match.
    const Field fields[] = {
        {&proof, "/pi_a", false, "proof: pi_a: not a list of three decimal strings [x, y, z]"},
        {&proof, "/pi_b", true, "proof: pi_b: not a list of three pairs of decimal strings"},
        {&proof, "/pi_c", false, "proof: pi_c: not a list of three decimal strings"},
        {&vk, "/vk_alpha_1", false, "key: vk_alpha_1: not a list of three decimal strings"},
        {&vk, "/vk_beta_2", true, "key: vk_beta_2: not a list of three pairs of decimal strings"},
        {&vk, "/vk_gamma_2", true, "key: vk_gamma_2: not a list of three pairs"},
        {&vk, "/vk_delta_2", true, "key: vk_delta_2: not a list of three pairs"},
        {&vk, "/IC/2", false, "key: IC[2]: not a list of three decimal strings"},
    };
    for (const Field &f : fields) {
        const json::json_pointer at(f.pointer);
        const json &point = (*f.file)[at];
        for (const json &shape : f.g2 ? g2_shapes(point) : g1_shapes(point)) {
            // A fresh copy for each shape, so the document has exactly one wrong point; point
            // itself still refers to the original.
            json j = *f.file;
            j[at] = shape;
            std::string what = thrown([&] {
                if (f.file == &vk) snarkjs::verifying_key(j);
                else snarkjs::proof(j);
            });
            EXPECT_NE(what.find(f.message), std::string::npos) << f.pointer << " = " << shape << ": " << what;
        }
    }
    // The files themselves still read and verify.
    EXPECT_TRUE(groth16_verify(snarkjs::verifying_key(vk), snarkjs::proof(proof),
                               snarkjs::read_public(kData + "bn254/public0.json")));
}

// A directory, a file nested 100,000 deep (whole, and under a field) and a
// lone surrogate's escape each give vek::Error with a message.
TEST(Groth16Readers, HostileFilesGiveErrorsWithMessages) {
    const std::string dir = ::testing::TempDir() + "vek_groth16_readers/";
    std::filesystem::create_directories(dir);
    // Writes the text and returns the path. The stream is a temporary destroyed at the end of its
    // statement, so the file is flushed and closed before anyone reads it.
    auto file = [&](const std::string &name, const std::string &text) {
        std::ofstream(dir + name, std::ios::binary) << text;
        return dir + name;
    };
    const std::string open(100000, '['), close(100000, ']');
    struct Row {
        std::string path;
        const char *message;
    };
    // The NUL path needs the explicit length 5, as a plain literal would end at its first byte.
    // Depth alone is not an error: deep.json parses and is refused for lacking pi_a, and only the
    // unclosed one is not JSON.
    const Row rows[] = {
        {dir, "is a directory, not a file"},
        // Cut at the NUL, the path would name a file that reads.
        {kData + "bn254/proof0.json" + std::string("\0junk", 5), "proof0.json: the path holds a NUL byte"},
        {file("deep.json", open + close), "deep.json: no \"pi_a\""},
        {file("deep_pi_a.json", "{\"pi_a\": " + open + close + "}"),
         "deep_pi_a.json: pi_a: not a list of three decimal strings"},
        {file("unclosed.json", open), "unclosed.json: not JSON"},
        {file("surrogate.json", "{\"pi_a\": [\"\\ud800\", \"1\", \"1\"]}"), "surrogate.json: not JSON"},
    };
    for (const Row &row : rows) {
        std::string what = thrown([&] { snarkjs::read_proof(row.path); });
        EXPECT_NE(what.find(row.message), std::string::npos) << row.path << ": " << what;
    }
    // Reached even when a row fails, since the loop uses EXPECT and not ASSERT.
    std::filesystem::remove_all(dir);
}

// --- The example program. ---

ProgramRun run_example(const std::vector<std::string> &args) { return run_program(VEK_GROTH16_EXAMPLE, args); }

// Fixes the program's contract for scripts: 0 for a verified proof, 1 for a refused one, 2 when no
// verdict could be reached.
TEST(Groth16Example, ExitStatusForEveryCaseAndForUnreadableFiles) {
    for (const char *curve : kCurves) {
        const std::string dir = kData + curve + "/";
        for (const json &c : load(dir + "cases.json")) {
            ProgramRun r = run_example({dir + "verification_key.json", dir + c["proof"].get<std::string>(),
                                 dir + c["public"].get<std::string>()});
            const bool expect = c["expect"];
            EXPECT_EQ(r.status, expect ? 0 : 1) << curve << " " << c["name"] << ": " << r.out;
            EXPECT_EQ(r.out, expect ? "proof verified\n" : "proof refused\n") << c["name"];
        }
    }
    const std::string dir = kData + "bn254/";
    // In order: a key file that does not exist, a proof that is not JSON, a list of objects as
    // public inputs, a proof in the key's place, and one argument too few.
    const std::vector<std::vector<std::string>> unreadable = {
        {dir + "missing.json", dir + "proof0.json", dir + "public0.json"},
        {dir + "verification_key.json", kData + "circuit.circom", dir + "public0.json"},
        {dir + "verification_key.json", dir + "proof0.json", dir + "cases.json"},
        {dir + "proof0.json", dir + "proof0.json", dir + "public0.json"},
        {dir + "verification_key.json", dir + "proof0.json"},
    };
    for (const auto &args : unreadable) {
        ProgramRun r = run_example(args);
        EXPECT_EQ(r.status, 2) << r.out;
        // One newline means one line of explanation, whatever went wrong.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
}

}  // namespace
