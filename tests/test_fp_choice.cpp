// The prime-field entry point: the single-limb field below 2^64, the
// implementation chosen by name above it.
#include <string>
#include <vector>

#include <gmp.h>
#include <gtest/gtest.h>

#include "vek/vek.h"

using namespace vek;

namespace {

struct Z {
    mpz_t z;
    explicit Z(const char *s) { mpz_init_set_str(z, s, 0); }
    ~Z() { mpz_clear(z); }
    Z(const Z &) = delete;
    Z &operator=(const Z &) = delete;
    operator mpz_ptr() { return z; }
};

const char *const one_limb_primes[] = {"2", "19", "0xFFFFFFFFFFFFFFC5"};  // up to 2^64 - 59
const char *const multi_limb_primes[] = {"0x1000000000000000D",  // 2^64 + 13
                                         "0x7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"};  // 2^127 - 1

struct Implementation {
    const char *name;
    fp_init_fn init;
};

const Implementation implementations[] = {
    {"tiny", field_init_tiny_fp},   {"naive", field_init_naive_fp},
    {"fast", field_init_fast_fp},   {"faster", field_init_faster_fp},
    {"mont", field_init_mont_fp},
};

// Two fields come from the same implementation when they hold the same
// operation functions (sign aside, which may depend on the parity of p).
bool same_slots(const field &a, const field &b) {
    return a.field_clear == b.field_clear && a.init == b.init && a.clear == b.clear &&
           a.set_si == b.set_si && a.set_mpz == b.set_mpz && a.set == b.set &&
           a.out_str == b.out_str && a.add == b.add && a.sub == b.sub && a.mul == b.mul &&
           a.square == b.square && a.dbl == b.dbl && a.halve == b.halve &&
           a.pow_mpz == b.pow_mpz && a.invert == b.invert && a.neg == b.neg &&
           a.cmp == b.cmp && a.is0 == b.is0 && a.is1 == b.is1 && a.to_bytes == b.to_bytes &&
           a.from_bytes == b.from_bytes && a.print_info == b.print_info;
}

// The name of the implementation that built f, found by building a field
// of the same prime with each constructor directly.
std::string implementation_of(const field &f) {
    Z p("0");
    mpz_set(p, f.order);
    bool one_limb = mpz_fits_ulong_p(p);
    for (const Implementation &impl : implementations) {
        if ((impl.init == field_init_tiny_fp) != one_limb) continue;
        field ref;
        impl.init(&ref, p);
        bool same = same_slots(f, ref);
        field_clear(&ref);
        if (same) return impl.name;
    }
    return "unknown";
}

// (p - 1)^2 = 1: the field built does arithmetic modulo p.
void expect_working_field(field *f, const char *prime) {
    element a;
    element_init(&a, f);
    f->set_si(&a, -1);
    f->mul(&a, &a, &a);
    EXPECT_TRUE(f->is1(&a)) << prime;
    element_clear(&a);
}

std::string built_by_entry_point(const char *prime) {
    Z p(prime);
    field f;
    field_init_fp(&f, p);
    expect_working_field(&f, prime);
    std::string name = implementation_of(f);
    field_clear(&f);
    return name;
}

class FpChoice : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = option_fpinit; }
    void TearDown() override { option_fpinit = saved_; }

  private:
    fp_init_fn saved_ = nullptr;
};

// The identification below can only fail usefully if the five
// implementations are told apart by their slots.
TEST_F(FpChoice, ImplementationsAreDistinguishable) {
    for (const char *prime : multi_limb_primes) {
        Z p(prime);
        std::vector<field> fields(4);
        int k = 0;
        for (const Implementation &impl : implementations)
            if (impl.init != field_init_tiny_fp) impl.init(&fields[k++], p);
        for (int i = 0; i < 4; i++)
            for (int j = i + 1; j < 4; j++)
                EXPECT_FALSE(same_slots(fields[i], fields[j])) << prime << " " << i << " " << j;
        for (field &f : fields) field_clear(&f);
    }
}

TEST_F(FpChoice, DefaultIsMontgomeryAboveOneLimb) {
    EXPECT_EQ(option_fpinit, field_init_mont_fp);
    for (const char *prime : multi_limb_primes) EXPECT_EQ(built_by_entry_point(prime), "mont") << prime;
    for (const char *prime : one_limb_primes) EXPECT_EQ(built_by_entry_point(prime), "tiny") << prime;
}

// Each name selects its constructor for primes of two or more limbs; a
// one-limb prime keeps the single-limb field whatever was chosen.
TEST_F(FpChoice, EveryNameSelectsItsImplementation) {
    for (const char *name : {"naive", "fast", "faster", "mont"}) {
        vek_tweak_use_fp(name);
        for (const char *prime : multi_limb_primes)
            EXPECT_EQ(built_by_entry_point(prime), name) << prime;
        for (const char *prime : one_limb_primes)
            EXPECT_EQ(built_by_entry_point(prime), "tiny") << "after " << name << ": " << prime;
    }
}

// Names are matched exactly: case, prefixes, extensions and the empty
// string leave the choice as it was.
TEST_F(FpChoice, NearMissesChangeNothing) {
    const char *misses[] = {"Naive", "NAIVE", "Fast", "MONT", "Mont", "fas", "faste", "fastest",
                            "fasterr", "mon", "montgomery", "nai", "naive ", " mont", "", nullptr};
    for (const char *start : {"naive", "fast", "faster", "mont"}) {
        for (const char *miss : misses) {
            vek_tweak_use_fp(start);
            fp_init_fn before = option_fpinit;
            vek_tweak_use_fp(miss);
            EXPECT_EQ(option_fpinit, before)
                << "from " << start << ", \"" << (miss ? miss : "(null)") << "\" changed the choice";
        }
        EXPECT_EQ(built_by_entry_point(multi_limb_primes[0]), start);
    }
}

// After "fast" then "mont" the Montgomery field is chosen again; a field
// built before a change keeps its implementation.
TEST_F(FpChoice, LaterChoiceWinsEarlierFieldsKeepTheirs) {
    Z p(multi_limb_primes[0]);
    field before;
    vek_tweak_use_fp("fast");
    field_init_fp(&before, p);
    EXPECT_EQ(implementation_of(before), "fast");
    vek_tweak_use_fp("mont");
    EXPECT_EQ(built_by_entry_point(multi_limb_primes[0]), "mont");
    EXPECT_EQ(implementation_of(before), "fast");
    expect_working_field(&before, "fast field built before the change");
    field_clear(&before);
}

}  // namespace
