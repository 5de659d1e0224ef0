// The library in thread pools: threads that each build their own fields,
// draw, take square roots and pair; threads that share one field whose
// non-residue is not yet cached; a random source chosen in main and read in
// workers; the prime-field choice changed while others build. `make
// test-thread` runs this suite under ThreadSanitizer, which must stay quiet.
#include <gmp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "vek/vek.h"

namespace {

using namespace vek;

constexpr int kThreads = 8;

// Runs body(i) on kThreads threads released together.
void run_together(const std::function<void(int)> &body) {
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            body(i);
        });
    }
    for (std::thread &t : threads) t.join();
}

std::string text(element *e) {
    char buf[512];
    int n = element_snprintf(buf, sizeof buf, "%B", e);
    return n < 0 ? "(unprintable)" : std::string(buf);
}

std::string hex(mpz_t z) {
    char *s = mpz_get_str(nullptr, 16, z);
    std::string out(s);
    free(s);
    return out;
}

// The first draws of a fresh GMP default state below limit: what every
// thread's deterministic source starts with.
std::vector<std::string> fresh_default_draws(mpz_t limit, int count) {
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    mpz_t z;
    mpz_init(z);
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) {
        mpz_urandomm(z, rs, limit);
        out.push_back(hex(z));
    }
    mpz_clear(z);
    gmp_randclear(rs);
    return out;
}

std::vector<std::string> draws(mpz_t limit, int count) {
    mpz_t z;
    mpz_init(z);
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) {
        vek_mpz_random(z, limit);
        out.push_back(hex(z));
    }
    mpz_clear(z);
    return out;
}

// Squares of random elements have roots whose squares give them back;
// returns the number of failures.
int root_failures(field *f, int count) {
    element a, s, r;
    element_init(&a, f);
    element_init(&s, f);
    element_init(&r, f);
    int failures = 0;
    for (int i = 0; i < count; i++) {
        f->random(&a);
        f->square(&s, &a);
        f->sqrt(&r, &s);
        f->square(&r, &r);
        failures += f->cmp(&r, &s) != 0;
    }
    element_clear(&a);
    element_clear(&s);
    element_clear(&r);
    return failures;
}

// Supersingular parameters: q = h*r - 1, y^2 = x^3 + x over F_q.
struct params {
    mpz_t q, r, h;
    params(int rbits, int qbits) {
        mpz_init(q);
        mpz_init(r);
        mpz_init(h);
        pairing_gen_supersingular(q, r, h, rbits, qbits);
    }
    ~params() {
        mpz_clear(q);
        mpz_clear(r);
        mpz_clear(h);
    }
};

// What one thread computes on its own records from shared, read-only
// parameters.
struct pairing_result {
    std::string fast, general, squared;
    bool bilinear = false;
};

// F_q, y^2 = x^3 + x, F_q(i) and the curve over it, built by the thread;
// P and Q of order r from fixed tags, so that every thread pairs the same
// points: the fast pairing, the general one of P and phi(Q) over F_q(i),
// and e(2P, Q) = e(P, Q)^2.
pairing_result pair_on_own_records(params &pp) {
    pairing_result out;
    field F, K;
    curve E, E2;
    field_init_fp(&F, pp.q);
    element a, b;
    element_init(&a, &F);
    element_init(&b, &F);
    F.set1(&a);
    curve_init_cc_ab(&E, &a, &b);
    element_clear(&a);
    element_clear(&b);
    field_init_fi(&K, &F);
    cc_init_map_curve(&E2, &E, &K, element_field_to_fi);
    {
        point P, Q, P2, Q2, dQ, twoP;
        point_init(&P, &E);
        point_init(&Q, &E);
        point_init(&twoP, &E);
        point_init(&P2, &E2);
        point_init(&Q2, &E2);
        point_init(&dQ, &E2);
        E.from_hash(&P, 1, "P");
        E.mul(&P, pp.h, &P);
        E.from_hash(&Q, 1, "Q");
        E.mul(&Q, pp.h, &Q);
        element e, g, sq;
        element_init(&e, &K);
        element_init(&g, &K);
        element_init(&sq, &K);
        tate_pairing_supersingular(&e, &P, &Q, pp.r);
        point_map(&P2, element_field_to_fi, &P);
        point_map(&Q2, element_field_to_fi, &Q);
        distortion_map(&dQ, &Q);
        tate_pairing(&g, &P2, &dQ, pp.r);
        E.dbl(&twoP, &P);
        tate_pairing_supersingular(&sq, &twoP, &Q, pp.r);
        out.fast = text(&e);
        out.general = text(&g);
        out.squared = text(&sq);
        K.square(&e, &e);
        out.bilinear = K.cmp(&e, &sq) == 0;
        element_clear(&e);
        element_clear(&g);
        element_clear(&sq);
        point_clear(&P);
        point_clear(&Q);
        point_clear(&twoP);
        point_clear(&P2);
        point_clear(&Q2);
        point_clear(&dQ);
    }
    E2.curve_clear(&E2);
    E.curve_clear(&E);
    field_clear(&K);
    field_clear(&F);
    return out;
}

class Threads : public ::testing::Test {
protected:
    void SetUp() override { random_set_deterministic(); }
    void TearDown() override {
        random_set_deterministic();
        option_fpinit = field_init_mont_fp;
    }
};

}  // namespace

// Eight threads, nothing shared but read-only parameters: each builds its
// own prime fields (one limb, four limbs) and F_q(i), draws, takes roots and
// pairs. Every thread's deterministic draws start from the default seed,
// and every thread gets the values one thread alone gets.
TEST_F(Threads, EachBuildsItsOwnFieldsDrawsRootsAndPairs) {
    params small(20, 40), wide(80, 256);
    mpz_t limit;
    mpz_init_set_str(limit, "1000000000000000000000000000057", 10);
    const std::vector<std::string> seeded = fresh_default_draws(limit, 4);
    pairing_result alone_small, alone_wide;
    std::thread([&] {
        alone_small = pair_on_own_records(small);
        alone_wide = pair_on_own_records(wide);
    }).join();

    struct result {
        std::vector<std::string> first_draws;
        int root_failures = -1;
        pairing_result small, wide;
    };
    std::vector<result> results(kThreads);
    run_together([&](int i) {
        result &r = results[i];
        r.first_draws = draws(limit, 4);
        mpz_t p;
        mpz_init_set_str(p, "0x7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed", 0);
        field F, T, K;
        field_init_fp(&F, p);
        mpz_set_ui(p, 1000003);  // 3 mod 4
        field_init_fp(&T, p);
        field_init_fi(&K, &T);
        r.root_failures = root_failures(&F, 8) + root_failures(&T, 8) + root_failures(&K, 8);
        field_clear(&K);
        field_clear(&T);
        field_clear(&F);
        mpz_clear(p);
        r.small = pair_on_own_records(small);
        r.wide = pair_on_own_records(wide);
    });
    for (int i = 0; i < kThreads; i++) {
        SCOPED_TRACE("thread " + std::to_string(i));
        const result &r = results[i];
        EXPECT_EQ(r.first_draws, seeded);
        EXPECT_EQ(r.root_failures, 0);
        for (auto [got, want] : {std::pair{&r.small, &alone_small}, {&r.wide, &alone_wide}}) {
            EXPECT_EQ(got->fast, want->fast);
            EXPECT_EQ(got->fast, got->general) << "fast pairing against the general one";
            EXPECT_NE(got->fast, "[1 0]") << "degenerate";
            EXPECT_TRUE(got->bilinear) << "e(2P, Q) = e(P, Q)^2";
        }
    }
    mpz_clear(limit);
}

// One field shared by every thread, its non-residue not yet found: the
// first square roots race to fill the cache, which is filled once, and
// every root is right.
TEST_F(Threads, SharedFieldsFirstSquareRootsFillTheCacheOnce) {
    const char *moduli[] = {"0x7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed",
                            "1000000009"};  // both 1 mod 4: the root needs the non-residue
    for (const char *text : moduli) {
        SCOPED_TRACE(text);
        mpz_t p;
        mpz_init_set_str(p, text, 0);
        field F;
        field_init_fp(&F, p);
        mpz_clear(p);
        ASSERT_EQ(F.nqr, nullptr);
        std::vector<element *> seen(kThreads);
        std::vector<int> failures(kThreads, -1);
        run_together([&](int i) {
            failures[i] = root_failures(&F, 4);
            seen[i] = field_get_nqr(&F);
        });
        for (int i = 0; i < kThreads; i++) {
            EXPECT_EQ(failures[i], 0) << "thread " << i;
            EXPECT_EQ(seen[i], seen[0]) << "thread " << i << " saw another non-residue";
        }
        EXPECT_FALSE(F.is_sqr(seen[0]));
        field_clear(&F);
    }
}

namespace {

// A source safe to call from any thread: counts its draws, gives limit - 1.
std::atomic<int> counted_draws{0};
void counting_source(mpz_t z, mpz_t limit, void *) {
    counted_draws++;
    mpz_sub_ui(z, limit, 1);
}

}  // namespace

// A source chosen in main is the source of every worker: a pushed one, and
// the operating system's entropy, which must not give the deterministic
// sequence. Changing the source while workers draw is defined.
TEST_F(Threads, SourceChosenInMainServesEveryThread) {
    mpz_t limit;
    mpz_init_set_ui(limit, 1000);
    counted_draws = 0;
    random_push(counting_source, nullptr);
    std::vector<std::vector<std::string>> got(kThreads);
    run_together([&](int i) { got[i] = draws(limit, 5); });
    random_pop();
    EXPECT_EQ(counted_draws.load(), 5 * kThreads);
    for (int i = 0; i < kThreads; i++)
        EXPECT_EQ(got[i], std::vector<std::string>(5, "3e7")) << "thread " << i;

    mpz_setbit(limit, 128);
    const std::vector<std::string> seeded = fresh_default_draws(limit, 2);
    random_set_file("/dev/urandom");
    run_together([&](int i) { got[i] = draws(limit, 2); });
    random_set_deterministic();
    for (int i = 0; i < kThreads; i++) EXPECT_NE(got[i], seeded) << "thread " << i;

    // One thread switches sources while the others draw; every draw is in range.
    std::vector<int> out_of_range(kThreads, -1);
    run_together([&](int i) {
        mpz_t z;
        mpz_init(z);
        out_of_range[i] = 0;
        for (int k = 0; k < 20; k++) {
            if (i == 0) {
                if (k % 2) random_set_file("/dev/urandom");
                else random_set_deterministic();
            } else {
                vek_mpz_random(z, limit);
                out_of_range[i] += mpz_cmp(z, limit) >= 0;
            }
        }
        mpz_clear(z);
    });
    random_set_deterministic();
    for (int i = 1; i < kThreads; i++) EXPECT_EQ(out_of_range[i], 0) << "thread " << i;
    mpz_clear(limit);
}

// vek_tweak_use_fp while other threads build fields with field_init_fp:
// each field is one of the two implementations and computes correctly.
TEST_F(Threads, ChoosingThePrimeFieldWhileOthersBuildFields) {
    std::vector<int> failures(kThreads, -1);
    run_together([&](int i) {
        failures[i] = 0;
        mpz_t p;
        mpz_init_set_str(p, "0xffffffffffffffffffffffffffffff61", 0);  // 2^128 - 159
        for (int k = 0; k < 20; k++) {
            if (i == 0) {
                vek_tweak_use_fp(k % 2 ? "naive" : "mont");
                continue;
            }
            field F;
            field_init_fp(&F, p);
            failures[i] += root_failures(&F, 1);
            element a, b;
            element_init(&a, &F);
            element_init(&b, &F);
            F.set_si(&a, 12345);
            F.invert(&b, &a);
            F.mul(&b, &b, &a);
            failures[i] += !F.is1(&b);
            element_clear(&a);
            element_clear(&b);
            field_clear(&F);
        }
        mpz_clear(p);
    });
    for (int i = 1; i < kThreads; i++) EXPECT_EQ(failures[i], 0) << "thread " << i;
}
