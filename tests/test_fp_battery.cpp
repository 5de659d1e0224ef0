// The prime-field implementations. Each runs the shared field battery at
// each prime it accepts (its laws, and every slot against plain GMP integer
// arithmetic), and all implementations valid at a prime run the same random
// program side by side. A new implementation joins by one line in kImpls.
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

#include "field_battery.h"
#include "fp_testing.h"
#include "vek/fp.h"
#include "vek/random.h"

using namespace vek;
using fptest::Elem;
using fptest::Z;
using fieldtest::describe;
using fieldtest::FieldBattery;
using fieldtest::PrimeFieldBattery;
using fieldtest::minus;
using fieldtest::power;
using fieldtest::value_of;

namespace {

// The split is at ULONG_MAX: accepts() calls a prime one-limb when it fits an unsigned long.
enum class Range { one_limb, multi_limb, any };

struct Impl {
    const char *name;
    fp_init_fn init;
    Range range;           // the primes its constructor takes
    long zero_pow_zero;    // pow_mpz(0, 0): GMP's 1, or 0 where zero is a flag
    bool cmp_orders;       // cmp has the sign of a - b (else only 0 for equal)
};

// The names become part of the battery's test names, joined with a prime label as in tiny_19, so
// they must stay unique and hold just letters, digits and underscores.
const Impl kImpls[] = {
    {"tiny", field_init_tiny_fp, Range::one_limb, 1, false},
    {"naive", field_init_naive_fp, Range::any, 1, true},
    {"mont", field_init_mont_fp, Range::multi_limb, 0, false},
    {"fast", field_init_fast_fp, Range::multi_limb, 1, true},
    {"faster", field_init_faster_fp, Range::multi_limb, 0, true},
};

// With a 64-bit unsigned long, 2^64 - 59 counts as one limb and 2^64 + 13 does not. The comparison
// is inclusive, so the boundary is the largest value the type can hold.
bool accepts(const Impl &impl, mpz_srcptr p) {
    bool one_limb = mpz_cmp_ui(p, ULONG_MAX) <= 0;
    switch (impl.range) {
        case Range::one_limb: return one_limb;
        case Range::multi_limb: return !one_limb;
        case Range::any: return true;
    }
    return false;
}

// The first prime of start, start + step, start + 2 step, ...
Z first_prime(Z start, Z step) {
    while (!mpz_probab_prime_p(start, 30)) mpz_add(start, start, step);
    // The loop has no bound, so start and step must share no factor, or the progression may hold
    // no prime. A negative step searches downward. The step also fixes the residue: starting at
    // 2^64 - 1 and going by -4, each candidate stays 3 mod 4.
    return start;
}

struct PrimeCase {
    std::string label;  // a test-name fragment
    Z p;
};

// The table is built on the first call and lives until the program ends. Test parameters and
// battery lambdas keep pointers to its elements, so the vector must not be changed once built.
const std::vector<PrimeCase> &primes() {
    static const std::vector<PrimeCase> all = [] {
        // Builds 2^256 - 2^224 + 2^192 + 2^96 - 1 term by term.
        Z p256 = power(256);
        mpz_sub(p256, p256, power(224));
        mpz_add(p256, p256, power(192));
        mpz_add(p256, p256, power(96));
        mpz_sub_ui(p256, p256, 1);
        Z p192 = power(192);
        mpz_sub(p192, p192, power(64));
        mpz_sub_ui(p192, p192, 1);
        // Residues matter as much as sizes here: a prime that is 1 mod 2^32 or 1 mod 2^40 leaves a
        // high power of two in p - 1, which makes general square root algorithms do long work,
        // while 3 mod 4 admits a single exponentiation.
        return std::vector<PrimeCase>{
            {"19", Z(19)},  // small enough to check on every element
            {"2e64m59", fptest::pow2_plus(64, -59)},
            {"below2e64_3mod4", first_prime(fptest::pow2_plus(64, -1), Z(-4))},
            {"above2e63_1mod2e32", first_prime(fptest::pow2_plus(63, 1), power(32))},
            {"2e64p13", fptest::pow2_plus(64, 13)},
            {"2e127m1", fptest::pow2_plus(127, -1)},
            {"2e128m159", fptest::pow2_plus(128, -159)},
            {"above2e128_1mod2e40", first_prime(fptest::pow2_plus(128, 1), power(40))},
            {"2e192m2e64m1", p192},
            {"2e255m19", fptest::pow2_plus(255, -19)},
            {"2e256m189", fptest::pow2_plus(256, -189)},
            {"p256", p256},
            {"above2e383_1mod16", first_prime(fptest::pow2_plus(383, 1), Z(16))},
            {"2e521m1", fptest::pow2_plus(521, -1)},
            {"below2e1024", first_prime(fptest::pow2_plus(1024, -1), Z(-2))},
            {"above2e1023_3mod4", first_prime(fptest::pow2_plus(1023, 3), Z(4))},
        };
    }();
    return all;
}

// ---------------------------------------------------------------------------
// The shared field battery (field_battery.h) on each implementation at each
// prime it accepts: the field's laws and every slot against GMP integers.

std::vector<fieldtest::BatteryCase> prime_cases() {
    std::vector<fieldtest::BatteryCase> out;
    for (const PrimeCase &pc : primes())
        for (const Impl &impl : kImpls) {
            if (!accepts(impl, pc.p)) continue;
            // Starts from the capabilities common to prime fields and overrides the two in which
            // the implementations differ.
            fieldtest::Caps caps = fieldtest::kPrime;
            caps.zero_pow_zero = impl.zero_pow_zero;
            caps.cmp_orders = impl.cmp_orders;
            fp_init_fn init = impl.init;
            // The lambda runs after this loop has ended, so it captures a pointer into the static
            // table and the init function by value, not the loop's references.
            const PrimeCase *prime = &pc;
            out.push_back({std::string(impl.name) + "_" + pc.label,
                           [init, prime] {
                               auto t = std::make_unique<fieldtest::Tower>();
                               // A local copy gives init a mutable integer without touching the
                               // shared table.
                               Z p = prime->p;
                               init(t->add(), p);
                               return std::unique_ptr<fieldtest::Subject>(std::move(t));
                           },
                           12, caps});
        }
    return out;
}

FIELD_BATTERY(Fp, prime_cases());

// GoogleTest finds these overloads through the parameter's type. Without this one a failing case
// would be reported by its pointer, not its prime.
void PrintTo(const PrimeCase *pc, std::ostream *os) { *os << describe(pc->p); }
void PrintTo(const Impl &impl, std::ostream *os) { *os << impl.name; }

// ---------------------------------------------------------------------------
// Every implementation valid at a prime runs one random program in step with
// the others and with an integer model; after every step all of them hold
// the same values and write the same bytes.

class FpLockstep : public ::testing::TestWithParam<const PrimeCase *> {};

// A random source that always yields the integer at data, reduced.
void fixed_mpz_random(mpz_t z, mpz_t limit, void *data) {
    // mpz_mod never returns a negative result, so a negative integer at data still lands in 0 to
    // limit - 1: -5 with limit 19 gives 14.
    mpz_mod(z, static_cast<mpz_ptr>(data), limit);
}

// Each step draws an operation, computes the expected result on the integer model, applies the
// operation in every lane, then checks the destination register. Results feed later steps, so an
// unreduced or badly represented value can surface in a later operation.
TEST_P(FpLockstep, AllImplementationsAgreeStepByStep) {
    const Z &p = GetParam()->p;
    const int regs = 5;
    // Lanes are held through unique_ptr because the elements are created with the address of f,
    // which has to stay put while the vector of lanes grows.
    struct Lane {
        const Impl *impl;
        field f;
        std::vector<std::unique_ptr<Elem>> r;
    };
    std::vector<std::unique_ptr<Lane>> lanes;
    for (const Impl &impl : kImpls) {
        if (!accepts(impl, p)) continue;
        auto lane = std::make_unique<Lane>();
        lane->impl = &impl;
        impl.init(&lane->f, const_cast<mpz_ptr>(p.v));
        for (int i = 0; i < regs; i++) lane->r.push_back(std::make_unique<Elem>(&lane->f));
        lanes.push_back(std::move(lane));
    }
    // One lane would have nothing to agree with. At present a one-limb prime gets two lanes and a
    // larger one gets four.
    ASSERT_GE(lanes.size(), 2u) << describe(p);
    std::vector<Z> model(regs);  // every register starts at 0

    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    // A seed taken from the bit length makes each run repeat the same program, so a failing step
    // number can be reproduced.
    gmp_randseed_ui(rs, mpz_sizeinbase(p, 2));
    // Uniform in 0 to n - 1. n must not be zero and must be small enough for the result to fit an
    // int.
    auto pick = [&](unsigned long n) {
        Z t;
        mpz_set_ui(t, n);
        mpz_urandomm(t, rs, t);
        return static_cast<int>(mpz_get_ui(t));
    };
    const int len = lanes[0]->f.fixed_length_in_bytes;
    // OPS counts the operations and bounds the draw. The strings in names are indexed by these
    // values, so both lists must keep the same order.
    enum Op { ADD, SUB, MUL, SQUARE, DBL, HALVE, NEG, INVERT, SET, SET0, SET1, SET_SI, SET_MPZ,
              MUL_SI, MUL_MPZ, POW, SQRT, FROM_HASH, FROM_BYTES, RANDOM, OPS };
    const char *names[] = {"add", "sub", "mul", "square", "dbl", "halve", "neg", "invert",
                           "set", "set0", "set1", "set_si", "set_mpz", "mul_si", "mul_mpz",
                           "pow_mpz", "sqrt", "from_hash", "from_bytes", "random"};
    // For odd p this is (p + 1) / 2. With p = 19 it is 10, and halving 7 gives 70 mod 19 = 13,
    // which doubles back to 26 mod 19 = 7.
    Z two_inv(2);
    mpz_invert(two_inv, two_inv, p);

    for (int step = 0; step < 600; step++) {
        // The indices are drawn independently from five registers, so the destination often
        // coincides with an operand, and in-place calls get exercised too.
        int op = pick(OPS), d = pick(regs), x = pick(regs), y = pick(regs);
        // Half the draws lie in -500 to 499. The rest sit at the ends of the type; LONG_MIN
        // matters because its magnitude does not fit a signed long.
        signed long s = pick(2) ? pick(1000) - 500 : (pick(2) ? LONG_MIN : LONG_MAX - pick(3));
        Z z, want;
        // Twice the bits of p, and negative about half the time, so operations taking an integer
        // must reduce it themselves.
        mpz_urandomb(z, rs, 2 * mpz_sizeinbase(p, 2));
        if (pick(2)) mpz_neg(z, z);
        if (op == POW) {  // 0^0 is not common ground
            mpz_abs(z, z);
            mpz_add_ui(z, z, 1);
        }
        // Longer than two encoded elements, so from_hash also meets input well beyond the field's
        // size.
        std::vector<unsigned char> bytes(static_cast<size_t>(len) * 2 + 3);
        for (auto &c : bytes) c = static_cast<unsigned char>(pick(256));
        if (pick(8) == 0) bytes = fptest::le_bytes(p, len);       // p itself: zero
        if (pick(8) == 0) std::fill(bytes.begin(), bytes.end(), 0);
        // Zero is a possible length; the expected value then stays 0.
        int hash_len = pick(static_cast<unsigned long>(bytes.size()) + 1);
        // from_bytes takes no length, so the model reads one encoded element's worth of bytes.
        if (op == FROM_BYTES) hash_len = std::min(len, static_cast<int>(bytes.size()));

        // Built before the step runs, because the destination may overwrite the operands it
        // prints.
        std::ostringstream context;
        context << describe(p) << ", step " << step << ": " << names[op] << "(r" << d << "; r"
                << x << " = " << model[x].str() << ", r" << y << " = " << model[y].str()
                << ", s = " << s << ", z = " << z.str() << ")";
        // These refer to the model itself, so model[d] may be assigned only after the last use of
        // a, which the square root check below still needs.
        const Z &a = model[x], &b = model[y];
        bool skip = false;
        switch (op) {
            case ADD: mpz_add(want, a, b); break;
            case SUB: mpz_sub(want, a, b); break;
            case MUL: mpz_mul(want, a, b); break;
            case SQUARE: mpz_mul(want, a, a); break;
            case DBL: mpz_mul_2exp(want, a, 1); break;
            case HALVE: mpz_mul(want, a, two_inv); break;
            case NEG: mpz_neg(want, a); break;
            // mpz_invert fails only for a = 0 when p is prime, and the expected inverse of zero is
            // then 0.
            case INVERT: if (!mpz_invert(want, a, p)) mpz_set_ui(want, 0); break;
            case SET: mpz_set(want, a); break;
            case SET0: mpz_set_ui(want, 0); break;
            case SET1: mpz_set_ui(want, 1); break;
            case SET_SI: mpz_set_si(want, s); break;
            case SET_MPZ: mpz_set(want, z); break;
            case MUL_SI: mpz_mul_si(want, a, s); break;
            case MUL_MPZ: mpz_mul(want, a, z); break;
            case POW: mpz_powm(want, a, z, p); break;
            // A nonzero operand without a root is skipped before any lane runs, leaving all
            // registers in step. For p = 19, 4 is used and 2 is skipped. Zero is kept.
            case SQRT: skip = mpz_sgn(a.v) != 0 && mpz_jacobi(a, p) != 1; break;
            case FROM_HASH:
            case FROM_BYTES:
                // Least significant byte first: the bytes 3, 1 give 3 + 256 = 259.
                if (hash_len > 0) mpz_import(want, static_cast<size_t>(hash_len), -1, 1, -1, 0, bytes.data());
                break;
            case RANDOM: mpz_set(want, z); break;
        }
        if (skip) continue;
        // The cases above may leave a negative or oversized integer; this brings it into 0 to p -
        // 1. With p = 19, 3 - 5 = -2 becomes 17.
        mpz_mod(want, want, p);

        for (auto &lane : lanes) {
            field &f = lane->f;
            element *r = lane->r[d]->get(), *ea = lane->r[x]->get(), *eb = lane->r[y]->get();
            switch (op) {
                case ADD: f.add(r, ea, eb); break;
                case SUB: f.sub(r, ea, eb); break;
                case MUL: f.mul(r, ea, eb); break;
                case SQUARE: f.square(r, ea); break;
                case DBL: f.dbl(r, ea); break;
                case HALVE: f.halve(r, ea); break;
                case NEG: f.neg(r, ea); break;
                case INVERT: f.invert(r, ea); break;
                case SET: f.set(r, ea); break;
                case SET0: f.set0(r); break;
                case SET1: f.set1(r); break;
                case SET_SI: f.set_si(r, s); break;
                case SET_MPZ: f.set_mpz(r, z); break;
                case MUL_SI: f.mul_si(r, ea, s); break;
                case MUL_MPZ: f.mul_mpz(r, ea, z); break;
                case POW: f.pow_mpz(r, ea, z); break;
                case SQRT: f.sqrt(r, ea); break;
                case FROM_HASH: f.from_hash(r, hash_len, bytes.data()); break;
                case FROM_BYTES: f.from_bytes(r, bytes.data()); break;
                case RANDOM:
                    // The source points at this step's z, so it must be popped before z goes out
                    // of scope. Pushing it afresh for each lane hands all of them the same
                    // integer.
                    random_push(fixed_mpz_random, z.v);
                    f.random(r);
                    random_pop();
                    break;
            }
        }
        if (op == SQRT) {
            // Roots may differ; each must square to the operand. Then all
            // lanes continue from the first lane's root.
            for (auto &lane : lanes) {
                // Compared with the model's operand, not the lane's, since the lane's register is
                // already overwritten when d equals x. For 4 mod 19 both 2 and 17 pass.
                Z root = value_of(lane->r[d]->get()), back;
                mpz_powm_ui(back, root, 2, p);
                ASSERT_EQ(back.str(), a.str()) << lane->impl->name << ", " << context.str();
            }
            want = value_of(lanes[0]->r[d]->get());
            for (auto &lane : lanes) lane->f.set_mpz(lane->r[d]->get(), want);
        }
        // Must precede the checks, whose cmp loop also compares register d with itself.
        model[d] = want;

        std::string want_bytes = fptest::hex(fptest::le_bytes(want, len));
        for (auto &lane : lanes) {
            field &f = lane->f;
            Elem &r = *lane->r[d];
            std::string who = std::string(lane->impl->name) + ", " + context.str();
            ASSERT_EQ(r.str(), want.str()) << who;
            ASSERT_EQ(fptest::hex(fptest::encode(r)), want_bytes) << who;
            ASSERT_EQ(f.is0(r.get()) != 0, mpz_sgn(want.v) == 0) << who << ": is0";
            ASSERT_EQ(f.is1(r.get()) != 0, mpz_cmp_ui(want.v, 1) == 0) << who << ": is1";
            // Zero counts as a square, though its Jacobi symbol is 0.
            ASSERT_EQ(f.is_sqr(r.get()) != 0, mpz_sgn(want.v) == 0 || mpz_jacobi(want, p) == 1)
                << who << ": is_sqr";
            int sg = f.sign(r.get());
            // Only the sign is compared, not its size: zero gives 0, odd values are positive and
            // even ones negative. As p is odd, negation flips parity: mod 19, 3 is positive and
            // its negative, 16, is negative.
            ASSERT_EQ((sg > 0) - (sg < 0), mpz_sgn(want.v) == 0 ? 0 : (mpz_odd_p(want.v) ? 1 : -1))
                << who << ": sign";
            // Only equality is tested, because not all implementations order their values.
            for (int j = 0; j < regs; j++)
                ASSERT_EQ(f.cmp(r.get(), lane->r[j]->get()) == 0, mpz_cmp(want, model[j]) == 0)
                    << who << ": cmp with r" << j << " = " << model[j].str();
        }
    }
    gmp_randclear(rs);
    for (auto &lane : lanes) {
        // Elements belong to the field, so they are released before it is cleared.
        lane->r.clear();
        field_clear(&lane->f);
    }
}

std::vector<const PrimeCase *> prime_pointers() {
    std::vector<const PrimeCase *> out;
    for (const PrimeCase &pc : primes()) out.push_back(&pc);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Fp, FpLockstep, ::testing::ValuesIn(prime_pointers()),
                         [](const auto &info) { return info.param->label; });

// ---------------------------------------------------------------------------
// Constructors refuse the primes of the other range, in every build type.

class FpConstructor : public ::testing::TestWithParam<Impl> {};

// The refused primes include one close to 2^64 on the wrong side for the implementation, where an
// off-by-one limit would show.
TEST_P(FpConstructor, RefusesPrimesOutsideItsRange) {
    const Impl &impl = GetParam();
    std::vector<Z> refused;
    std::string message;
    if (impl.range == Range::multi_limb) {
        refused = {fptest::pow2_plus(64, -59), Z(19)};
        message = "!mpz_fits_ulong_p\\(prime\\)";
    } else {
        refused = {fptest::pow2_plus(64, 13), fptest::pow2_plus(127, -1)};
        // This condition is contained in the negated one, so [^!] demands some other character in
        // front and keeps the two messages apart.
        message = "[^!]mpz_fits_ulong_p\\(prime\\)";
    }
    for (Z &q : refused) {
        // The statement runs in a child process, which must die with stderr matching the pattern;
        // the test itself carries on to the next prime.
        EXPECT_DEATH(
            {
                field f;
                impl.init(&f, q);
            },
            message)
            << impl.name << " with " << q.str();
    }
}

// An implementation that takes any prime has nothing to refuse, so it is left out.
std::vector<Impl> limited_impls() {
    std::vector<Impl> out;
    for (const Impl &impl : kImpls)
        if (impl.range != Range::any) out.push_back(impl);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Fp, FpConstructor, ::testing::ValuesIn(limited_impls()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
