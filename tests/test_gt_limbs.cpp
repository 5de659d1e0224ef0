// GT of BLS12-381 and BN254 on limbs, and the points of the named groups:
// what a value and its operations cost on the heap, counted by a malloc that counts (every allocation of the
// library goes through malloc: its own, operator new's and GMP's default
// functions), and the slots on the edges the limbs bring (zero
// coefficients, aliasing, exponents around r) against the target field.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "pairing_testing.h"
#include "vek/vek.hpp"

namespace {

std::atomic<long> allocations{0};

void note_allocation() { allocations.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

// GCC says AddressSanitizer by a macro, clang (before 17) by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VEK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEK_TEST_ASAN 1
#endif
#endif

#if defined(VEK_TEST_ASAN)
// AddressSanitizer owns malloc; it calls a hook on each allocation instead.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *));
namespace {
void on_malloc(const volatile void *, size_t) { note_allocation(); }
void on_free(const volatile void *) {}
const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}  // namespace
#else
// The C library's allocator behind a count.
extern "C" {
void *__libc_malloc(size_t n);
void *__libc_calloc(size_t count, size_t n);
void *__libc_realloc(void *p, size_t n);
void *__libc_memalign(size_t alignment, size_t n);
void __libc_free(void *p);

void *malloc(size_t n) noexcept {
    note_allocation();
    return __libc_malloc(n);
}
void *calloc(size_t count, size_t n) noexcept {
    note_allocation();
    return __libc_calloc(count, n);
}
void *realloc(void *p, size_t n) noexcept {
    note_allocation();
    return __libc_realloc(p, n);
}
void *memalign(size_t alignment, size_t n) noexcept {
    note_allocation();
    return __libc_memalign(alignment, n);
}
void *aligned_alloc(size_t alignment, size_t n) noexcept {
    note_allocation();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void **out, size_t alignment, size_t n) noexcept {
    note_allocation();
    void *p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void *p) noexcept { __libc_free(p); }
}
namespace {
const int hooks_installed = 1;
}  // namespace
#endif

namespace {

using namespace pairing_testing;

// Allocations since construction.
struct Counter {
    long start = allocations.load();
    long operator()() const { return allocations.load() - start; }
};

struct Curve12 {
    const char *name;
    pairing *(*get)();
};

class GtLimbs : public ::testing::TestWithParam<Curve12> {};

// The counter counts: a block of the test's own shows up.
TEST(AllocationCounter, SeesAnAllocation) {
    ASSERT_TRUE(hooks_installed);
    Counter c;
    void *volatile p = std::malloc(24);
    std::free(p);
    std::string *s = new std::string(100, 'x');
    delete s;
    EXPECT_GE(c(), 2);
}

TEST_P(GtLimbs, AtMostOneAllocationPerValueAndNoneForItsOperations) {
    pairing *p = GetParam().get();
    field *GT = p->GT;
    Elt P(p->G1), Q(p->G2), a(GT), b(GT), x(GT);
    GT->random(&a.e);
    GT->random(&b.e);
    p->G1->random(&P.e);
    p->G2->random(&Q.e);
    pairing_apply(&x.e, &P.e, &Q.e, p);  // the kernels' constants, once
    Z n;
    mpz_tdiv_q_2exp(n.z, p->r, 1);
    {
        Counter c;
        element e;
        element_init(&e, GT);
        EXPECT_LE(c(), 1) << "element_init";
        element_clear(&e);
    }
    struct Op {
        const char *name;
        std::function<void()> run;
    };
    const Op ops[] = {
        {"mul", [&] { GT->mul(&x.e, &a.e, &b.e); }},
        {"square", [&] { GT->square(&x.e, &a.e); }},
        {"invert", [&] { GT->invert(&x.e, &a.e); }},
        {"div", [&] { GT->sub(&x.e, &a.e, &b.e); }},
        {"pow below r", [&] { GT->pow_mpz(&x.e, &a.e, n.z); }},
        {"set, cmp, is1, set1",
         [&] {
             GT->set(&x.e, &a.e);
             EXPECT_EQ(GT->cmp(&x.e, &a.e), 0);
             EXPECT_FALSE(GT->is1(&x.e));
             GT->set1(&x.e);
         }},
        {"pairing_apply", [&] { pairing_apply(&x.e, &P.e, &Q.e, p); }},
        {"pairing_product of two",
         [&] {
             element in1[2] = {P.e, P.e}, in2[2] = {Q.e, Q.e};  // views of P and Q
             pairing_product(&x.e, in1, in2, 2, p);
         }},
    };
    for (const Op &op : ops) {
        Counter c;
        op.run();
        EXPECT_EQ(c(), 0) << op.name;
    }
}

// The C++ layer: a pairing or a product of GT values costs the one block
// of the result.
TEST(GtLimbsCxx, OneAllocationPerResult) {
    vek::Pairing P = vek::Pairing::bls12_381();
    vek::G1 g = P.g1();
    vek::G2 h = P.g2();
    vek::GT e = P.pair(g, h);
    {
        Counter c;
        vek::GT f = P.pair(g, h);
        EXPECT_LE(c(), 1) << "pair";
        Counter d;
        vek::GT k = e * f;
        EXPECT_LE(d(), 1) << "GT product";
        EXPECT_EQ(k, e.pow(2));
    }
}

// The identity's w-coefficients are zero: the conjugate must keep them zero
// (p - 0 is not reduced), or 1^-1 would not compare equal to 1. Then a^-1,
// a/b with every aliasing, and exponents around r and below zero, against
// the target field.
TEST_P(GtLimbs, SlotsAgreeWithTheTargetField) {
    pairing *p = GetParam().get();
    field *GT = p->GT;
    field *K = pairing_target_field(p);
    Elt one(GT), x(GT), a(GT), b(GT), y(GT);
    Elt ka(K), kb(K), kx(K), k(K);
    GT->set1(&one.e);
    GT->invert(&x.e, &one.e);
    EXPECT_TRUE(GT->is1(&x.e));
    EXPECT_EQ(GT->cmp(&x.e, &one.e), 0);
    GT->sub(&x.e, &one.e, &one.e);
    EXPECT_TRUE(GT->is1(&x.e));

    GT->random(&a.e);
    GT->random(&b.e);
    gt_value(ka, &a.e, p);
    gt_value(kb, &b.e, p);
    EXPECT_NE(GT->cmp(&a.e, &b.e), 0);
    EXPECT_FALSE(GT->is1(&a.e));

    K->invert(&k.e, &ka.e);
    GT->invert(&x.e, &a.e);
    gt_value(kx, &x.e, p);
    EXPECT_EQ(K->cmp(&kx.e, &k.e), 0) << "invert";
    GT->set(&x.e, &a.e);
    GT->invert(&x.e, &x.e);
    gt_value(kx, &x.e, p);
    EXPECT_EQ(K->cmp(&kx.e, &k.e), 0) << "invert in place";

    K->invert(&k.e, &kb.e);
    K->mul(&k.e, &ka.e, &k.e);
    GT->sub(&x.e, &a.e, &b.e);
    gt_value(kx, &x.e, p);
    EXPECT_EQ(K->cmp(&kx.e, &k.e), 0) << "div";
    GT->set(&x.e, &a.e);
    GT->sub(&x.e, &x.e, &b.e);
    gt_value(kx, &x.e, p);
    EXPECT_EQ(K->cmp(&kx.e, &k.e), 0) << "div into a";
    GT->set(&x.e, &b.e);
    GT->sub(&x.e, &a.e, &x.e);
    gt_value(kx, &x.e, p);
    EXPECT_EQ(K->cmp(&kx.e, &k.e), 0) << "div into b";
    GT->sub(&x.e, &a.e, &a.e);
    EXPECT_TRUE(GT->is1(&x.e)) << "a / a";

    GT->set(&x.e, &a.e);
    GT->mul(&x.e, &x.e, &x.e);
    GT->square(&y.e, &a.e);
    EXPECT_EQ(GT->cmp(&x.e, &y.e), 0) << "mul with every operand the result";

    // a^n for n = r, r + 1, 2r - 1, -1, -(r + 2), 0.
    struct Exp {
        const char *name;
        long multiple_of_r, plus;  // n = multiple_of_r * r + plus
        long power;                // a^n = a^power
    };
    const Exp exps[] = {{"r", 1, 0, 0},   {"r + 1", 1, 1, 1},     {"2r - 1", 2, -1, -1},
                        {"-1", 0, -1, -1}, {"-(r + 2)", -1, -2, -2}, {"0", 0, 0, 0}};
    for (const Exp &t : exps) {
        Z n;
        mpz_mul_si(n.z, p->r, t.multiple_of_r);
        if (t.plus >= 0) mpz_add_ui(n.z, n.z, static_cast<unsigned long>(t.plus));
        else mpz_sub_ui(n.z, n.z, static_cast<unsigned long>(-t.plus));
        GT->pow_mpz(&x.e, &a.e, n.z);
        GT->set1(&y.e);
        for (long i = 0; i < (t.power < 0 ? -t.power : t.power); i++) GT->mul(&y.e, &y.e, &a.e);
        if (t.power < 0) GT->invert(&y.e, &y.e);
        EXPECT_EQ(GT->cmp(&x.e, &y.e), 0) << "a^(" << t.name << ")";
    }
    GT->set(&x.e, &a.e);
    Z big("1f00000000000000000000000000000000000000000000000000000000000123");
    GT->pow_mpz(&x.e, &x.e, big.z);
    mpz_mod(big.z, big.z, p->r);
    K->pow_mpz(&k.e, &ka.e, big.z);
    gt_value(kx, &x.e, p);
    EXPECT_EQ(K->cmp(&kx.e, &k.e), 0) << "pow in place";

    // The bytes of a value are its target field coefficients', big-endian
    // (the field's own bytes reversed in each coefficient), and decode back.
    std::vector<unsigned char> bytes = encode(&a.e, 0);
    std::vector<unsigned char> own(bytes.size());
    ASSERT_EQ(K->to_bytes(own.data(), &ka.e), static_cast<int>(own.size()));
    const size_t L = own.size() / 12;
    for (size_t i = 0; i < own.size(); i += L) std::reverse(own.begin() + i, own.begin() + i + L);
    EXPECT_EQ(hex(bytes), hex(own));
    Elt d(GT);
    ASSERT_EQ(pairing_element_from_bytes(&d.e, bytes.data(), bytes.size()), static_cast<int>(bytes.size()));
    EXPECT_EQ(GT->cmp(&d.e, &a.e), 0);
}

// pairing_gt_to_target takes an element of the record's GT and one of its
// target field, and stops on anything else.
TEST(GtToTarget, RefusesElementsOfOtherGroups) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    pairing *b = pairing_testing::bls(), *n = pairing_testing::bn();
    Elt e(b->GT), f(pairing_target_field(b)), g(n->GT), h(pairing_target_field(n));
    EXPECT_DEATH(pairing_gt_to_target(&f.e, &g.e, b), "x is not an element of the pairing's GT");
    EXPECT_DEATH(pairing_gt_to_target(&h.e, &e.e, b),
                 "out is not an element of the pairing's target field");
}

// A point of a named group and its coordinates are one block, apart from
// every other point's: a copy costs nothing more and changing the source
// leaves the copy as it was.
TEST(PointStorage, OneAllocationPerPointOfEachNamedGroup) {
    field p256, k1;
    curve_group_init_p256(&p256);
    curve_group_init_secp256k1(&k1);
    pairing *b = pairing_testing::bls(), *n = pairing_testing::bn();
    const struct {
        const char *name;
        field *G;
    } groups[] = {{"P-256", &p256},          {"secp256k1", &k1},       {"BLS12-381 G1", b->G1},
                  {"BLS12-381 G2", b->G2}, {"BN254 G1", n->G1}, {"BN254 G2", n->G2}};
    for (const auto &g : groups) {
        SCOPED_TRACE(g.name);
        field *G = g.G;
        Elt a(G), a2(G);
        G->random(&a.e);
        G->mul(&a2.e, &a.e, &a.e);
        Counter c;
        element e;
        element_init(&e, G);
        EXPECT_LE(c(), 1) << "element_init";
        Counter d;
        G->set(&e, &a.e);
        EXPECT_EQ(d(), 0) << "set";
        G->set(&a.e, &a2.e);
        EXPECT_NE(G->cmp(&e, &a.e), 0);
        G->mul(&e, &e, &e);
        EXPECT_EQ(G->cmp(&e, &a2.e), 0);
        element_clear(&e);
    }
    field_clear(&p256);
    field_clear(&k1);
}

TEST(PointStorage, CxxPointsAreOneBlock) {
    vek::Pairing P = vek::Pairing::bls12_381();
    vek::G1 g = P.g1();
    vek::G2 h = P.g2();
    Counter c;
    vek::G1 g1 = g;
    EXPECT_LE(c(), 1) << "G1 copy";
    Counter d;
    vek::G2 h1 = h;
    EXPECT_LE(d(), 1) << "G2 copy";
    EXPECT_EQ(g1, g);
    EXPECT_EQ(h1, h);
}

const Curve12 curves[] = {{"bls12_381", pairing_testing::bls}, {"bn254", pairing_testing::bn}};

INSTANTIATE_TEST_SUITE_P(Records, GtLimbs, ::testing::ValuesIn(curves),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
