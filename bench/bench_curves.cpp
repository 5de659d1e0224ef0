// Scalar multiplication on P-256, secp256k1 and BLS12-381 G1 against
// OpenSSL's EC_POINT_mul and libsecp256k1 in the same run, the secret-scalar
// path against the variable-time one, and multi-scalar multiplication
// against separate multiplications, and the multiples of BLS12-381's G1 and
// G2. Each benchmark records its least time per operation over three
// repetitions, in CPU time of its thread. Prints one table of the
// operations beside their peers, then the targets, each with met or not
// met; --detail adds Google Benchmark's lines for every benchmark. Writes
// the figures for operations.png (bench_report.h).
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <secp256k1.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "../tests/standard_curves.h"
#include "bench_report.h"
#include "vek/pairing.h"
#include "vek/vek.h"

namespace {

using namespace vek;

// The CPU time used so far by the calling thread, in nanoseconds. Seconds and nanoseconds are
// joined into one double: 2 s and 500 ns give 2,000,000,500. A double holds whole nanoseconds
// exactly up to 2^53, about 104 days of CPU time. The value has meaning as a difference between
// two calls on the same thread. Work done by other threads is not in it, so a threaded operation
// has to be timed in another way.
double thread_nanoseconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e9 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec);
}

// The time per operation of each benchmark's last (longest) run.
// Never destroyed, so that the report at exit can still read it.
std::map<std::string, double> &timings() {
    static auto *t = new std::map<std::string, double>;
    return *t;
}

// Runs body once per iteration and records the time per call of body
// divided by ops: the least over the runs (each benchmark repeats), which
// other load on the machine can only raise.
template <class F>
void timed(benchmark::State &state, const char *key, F body, double ops = 1) {
    // The clock starts after the caller's setup and stops when the harness has run its iterations,
    // so building groups, points and scalars costs nothing here. With ops at 1, 640 iterations in
    // 64,000,000 ns give 100,000 ns per call of body.
    double start = thread_nanoseconds();
    for (auto _ : state) body();
    double per = (thread_nanoseconds() - start) / static_cast<double>(state.iterations()) / ops;
    // The harness may call a benchmark function several times, for trial runs as well as for
    // repetitions, and each call comes through here. The smallest value stays under the key. The
    // key is the link to the report: the tables below look figures up by the same string, so a
    // changed key must be changed there too.
    auto it = timings().find(key);
    if (it == timings().end() || per < it->second) timings()[key] = per;
    state.counters["ns_per_op"] = per;
}

// Fixed scalars below the order, from GMP's generator with a fixed seed.
struct scalars {
    // Hexadecimal text is the common form that GMP, OpenSSL and libsecp256k1 code here can each
    // convert from. The same order, count and seed give the same list, so a vek benchmark and its
    // peer can multiply by the same numbers.
    std::vector<std::string> hex;
    scalars(mpz_t order, int count, unsigned long seed) {
        gmp_randstate_t rs;
        gmp_randinit_default(rs);
        gmp_randseed_ui(rs, seed);
        mpz_t t;
        mpz_init(t);
        for (int i = 0; i < count; i++) {
            // The draw lies in 0 to order - 1, so zero is possible in principle, and a user that
            // cannot take zero must replace it.
            mpz_urandomm(t, rs, order);
            // Given a null buffer, mpz_get_str allocates the string with GMP's allocator, which is
            // malloc unless replaced; hence the free below once the text has been copied.
            char *s = mpz_get_str(nullptr, 16, t);
            hex.push_back(s);
            free(s);
        }
        mpz_clear(t);
        gmp_randclear(rs);
    }
};

constexpr int scalar_count = 64;

// Builds a group on its first request and hands out the same one afterwards, so a run limited to a
// few benchmarks pays for just the curves it uses. The groups are not deleted, and references to
// them stay valid until the process ends. The map has no lock: call this from one thread at a
// time.
stdcurves::group &curve(stdcurves::which w) {
    static std::map<stdcurves::which, stdcurves::group *> groups;
    auto it = groups.find(w);
    if (it == groups.end()) it = groups.emplace(w, new stdcurves::group(w)).first;
    return *it->second;
}

// Times pow_mpz on one random point, going round the 64 scalars: iteration 64 uses n[0] again. A
// variable-time multiplication depends on its scalar, so cycling averages over several instead of
// measuring a single lucky or unlucky one. The conversion from hexadecimal is done before timing.
void vek_variable_base(benchmark::State &state, stdcurves::which w, const char *key) {
    stdcurves::group &g = curve(w);
    scalars ks(g.order, scalar_count, 1);
    // The vector is made at its final size because mpz_t is an array type, which cannot be pushed
    // back or copied as an element. Each entry must then be initialized before use and cleared at
    // the end.
    std::vector<mpz_t> n(scalar_count);
    for (int i = 0; i < scalar_count; i++) mpz_init_set_str(n[i], ks.hex[i].c_str(), 16);
    element P, x;
    element_init(&P, &g.G);
    element_init(&x, &g.G);
    g.G.random(&P);
    int i = 0;
    timed(state, key, [&] {
        g.G.pow_mpz(&x, &P, n[i++ % scalar_count]);
        // Marks the result as used, so that the compiler cannot drop a multiplication whose output
        // nothing else reads.
        benchmark::DoNotOptimize(x.data);
    });
    element_clear(&P);
    element_clear(&x);
    for (mpz_t &z : n) mpz_clear(z);
}

void BM_P256_vek_pow_mpz(benchmark::State &state) {
    vek_variable_base(state, stdcurves::P256, "p256 vek variable");
}
// secp256k1 as a user builds it: the named group, whose pow_mpz uses the
// curve's endomorphism.
void BM_secp256k1_vek_pow_mpz(benchmark::State &state) {
    // The harness enters this function more than once, and the static makes the group a single
    // time for all of those calls. It is not deleted, so elements may refer to it for the rest of
    // the run.
    static field *G = [] {
        field *f = new field;
        curve_group_init_secp256k1(f);
        return f;
    }();
    scalars ks(G->order, scalar_count, 1);
    std::vector<mpz_t> n(scalar_count);
    for (int i = 0; i < scalar_count; i++) mpz_init_set_str(n[i], ks.hex[i].c_str(), 16);
    element P, x;
    element_init(&P, G);
    element_init(&x, G);
    G->random(&P);
    int i = 0;
    timed(state, "secp256k1 vek variable", [&] {
        G->pow_mpz(&x, &P, n[i++ % scalar_count]);
        benchmark::DoNotOptimize(x.data);
    });
    element_clear(&P);
    element_clear(&x);
    for (mpz_t &z : n) mpz_clear(z);
}

// Takes the same curve object, seed and scalar count as the variable-base benchmark, so the two
// figures differ by the multiplication routine and the random point, not by the scalars. OpenSSL's
// variable-base run uses seed 1 as well.
void BM_P256_vek_pow_secret(benchmark::State &state) {
    stdcurves::group &g = curve(stdcurves::P256);
    scalars ks(g.order, scalar_count, 1);
    std::vector<mpz_t> n(scalar_count);
    for (int i = 0; i < scalar_count; i++) mpz_init_set_str(n[i], ks.hex[i].c_str(), 16);
    element P, x;
    element_init(&P, &g.G);
    element_init(&x, &g.G);
    g.G.random(&P);
    int i = 0;
    timed(state, "p256 vek secret", [&] {
        element_pow_secret(&x, &P, n[i++ % scalar_count]);
        benchmark::DoNotOptimize(x.data);
    });
    element_clear(&P);
    element_clear(&x);
    for (mpz_t &z : n) mpz_clear(z);
}

// Times multiplication of a fixed base from a table: pp_init prepares the table for the generator
// once, outside the clock, and pp_pow then uses it for each scalar. The figure therefore leaves
// out the cost of the preparation.
void BM_P256_vek_pp_pow(benchmark::State &state) {
    // The named group, as a user builds it, and its standard generator.
    static field *G = [] {
        field *f = new field;
        curve_group_init_p256(f);
        return f;
    }();
    element gen;
    element_init(&gen, G);
    curve_group_generator(&gen);
    scalars ks(G->order, scalar_count, 2);
    std::vector<mpz_t> n(scalar_count);
    for (int i = 0; i < scalar_count; i++) mpz_init_set_str(n[i], ks.hex[i].c_str(), 16);
    element x;
    element_init(&x, G);
    element_pp pp;
    pp.field = G;
    // pp_init writes its message to standard error; keep it off the tables.
    std::fflush(stderr);
    // Descriptor 2 itself is redirected, so output is caught however the library writes it. A copy
    // of the old descriptor is kept to restore it afterwards. If /dev/null cannot be opened, null
    // is -1, the redirection is skipped and the message simply appears.
    int saved = dup(2), null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    G->pp_init(&pp, &gen);
    // Flushed while descriptor 2 still points to /dev/null; text left in the buffer until after
    // the next dup2 would come out on the real standard error.
    std::fflush(stderr);
    if (saved >= 0) dup2(saved, 2);
    if (null >= 0) close(null);
    if (saved >= 0) close(saved);
    int i = 0;
    timed(state, "p256 vek generator", [&] {
        G->pp_pow(&x, n[i++ % scalar_count], &pp);
        benchmark::DoNotOptimize(x.data);
    });
    // The table is released before the generator it was built from, and both while the group still
    // exists.
    G->pp_clear(&pp);
    element_clear(&gen);
    element_clear(&x);
    for (mpz_t &z : n) mpz_clear(z);
}

// OpenSSL's P-256, variable base and generator.
void openssl_p256(benchmark::State &state, bool generator, const char *key) {
    EC_GROUP *group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    BN_CTX *ctx = BN_CTX_new();
    EC_POINT *P = EC_POINT_new(group), *R = EC_POINT_new(group);
    BIGNUM *seed = BN_new();
    // P becomes 123457 times the generator. A base other than the generator is needed for the
    // variable-base figure, since a library may have ready tables for the generator itself.
    BN_set_word(seed, 123457);
    EC_POINT_mul(group, P, seed, nullptr, nullptr, ctx);
    stdcurves::group &g = curve(stdcurves::P256);
    scalars ks(g.order, scalar_count, 1);
    std::vector<BIGNUM *> n(scalar_count);
    for (int i = 0; i < scalar_count; i++) {
        // BN_hex2bn allocates a new BIGNUM when the pointer it is given holds null, and otherwise
        // writes into the number already there. The null therefore has to be set first; the loop
        // at the end frees what was allocated.
        n[i] = nullptr;
        BN_hex2bn(&n[i], ks.hex[i].c_str());
    }
    int i = 0;
    timed(state, key, [&] {
        BIGNUM *k = n[i++ % scalar_count];
        // EC_POINT_mul computes n * G + m * q from the arguments n, q, m. Passing k as n with null
        // for the rest uses the generator; passing null as n, with P and k, uses the variable base
        // alone.
        if (generator)
            EC_POINT_mul(group, R, k, nullptr, nullptr, ctx);
        else
            EC_POINT_mul(group, R, nullptr, P, k, ctx);
        benchmark::DoNotOptimize(R);
    });
    for (BIGNUM *b : n) BN_free(b);
    BN_free(seed);
    EC_POINT_free(P);
    EC_POINT_free(R);
    BN_CTX_free(ctx);
    EC_GROUP_free(group);
}

void BM_P256_openssl_EC_POINT_mul(benchmark::State &state) {
    openssl_p256(state, false, "p256 openssl variable");
}
void BM_P256_openssl_generator(benchmark::State &state) {
    openssl_p256(state, true, "p256 openssl generator");
}

// libsecp256k1: tweak_mul (variable base) and pubkey_create (generator).
void libsecp(benchmark::State &state, bool create, const char *key) {
    secp256k1_context *ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    stdcurves::group &g = curve(stdcurves::SECP256K1);
    scalars ks(g.order, scalar_count, 1);
    std::vector<std::vector<unsigned char>> k(scalar_count, std::vector<unsigned char>(32));
    mpz_t t;
    mpz_init(t);
    for (int i = 0; i < scalar_count; i++) {
        mpz_set_str(t, ks.hex[i].c_str(), 16);
        // Zero is not a valid secret key or multiplier for libsecp256k1, and both calls would
        // refuse it, so it is replaced by 1.
        if (mpz_sgn(t) == 0) mpz_set_ui(t, 1);
        size_t count = 0;
        std::vector<unsigned char> buf(32, 0);
        // mpz_export writes no leading zero bytes, so count can be below 32. The copy aligns the
        // bytes to the right: with count 31 they go to k[i][1] through k[i][31], and k[i][0] keeps
        // the zero it was made with. Without this the number would be read as 256 times too large.
        mpz_export(buf.data(), &count, 1, 1, 1, 0, t);
        std::copy(buf.begin(), buf.begin() + static_cast<long>(count), k[i].end() - static_cast<long>(count));
    }
    mpz_clear(t);
    unsigned char seed[32] = {0};
    // The secret key 7, big-endian, gives the base point 7 * G for the tweak benchmark.
    seed[31] = 7;
    secp256k1_pubkey base, pk;
    if (!secp256k1_ec_pubkey_create(ctx, &base, seed)) state.SkipWithError("pubkey_create failed");
    int i = 0;
    timed(state, key, [&] {
        const unsigned char *s = k[i++ % scalar_count].data();
        if (create) {
            benchmark::DoNotOptimize(secp256k1_ec_pubkey_create(ctx, &pk, s));
        } else {
            // The multiplication overwrites its key, so the base is restored first and every
            // iteration starts from the same point. The copy is inside the timed part, but it
            // moves just a small struct.
            pk = base;
            benchmark::DoNotOptimize(secp256k1_ec_pubkey_tweak_mul(ctx, &pk, s));
        }
    });
    secp256k1_context_destroy(ctx);
}

void BM_secp256k1_libsecp256k1_tweak_mul(benchmark::State &state) {
    libsecp(state, false, "secp256k1 libsecp256k1 tweak_mul");
}
void BM_secp256k1_libsecp256k1_pubkey_create(benchmark::State &state) {
    libsecp(state, true, "secp256k1 libsecp256k1 pubkey_create");
}

// 1,024 or 65,536 points of BLS12-381 G1 with scalars below r (255 bits).
constexpr int msm_count = 1024;
constexpr int msm_large = 65536;

// The points and scalars of one multi-scalar multiplication: term i is exp[i] * base[i]. Both
// vectors get their full size at once and are filled in index order, which the sums of earlier
// points rely on. The contents are not cleared by a destructor; they serve until the process ends.
struct msm_input {
    std::vector<element> base;
    std::vector<mpz_t> exp;
    explicit msm_input(int count) : base(count), exp(count) {
        stdcurves::group &g = curve(stdcurves::BLS12_381_G1);
        // With the same seed and order for both sizes, the scalars of the small input are the
        // first 1,024 of the large one.
        scalars ks(g.order, count, 3);
        for (int i = 0; i < count; i++) {
            element_init(&base[i], &g.G);
            // Past the first 1,024 random points, sums of two earlier ones:
            // as good as random for a sum and much cheaper to make.
            if (i < msm_count)
                g.G.random(&base[i]);
            else
                g.G.mul(&base[i], &base[i - msm_count], &base[i - msm_count + 1]);
            mpz_init_set_str(exp[i], ks.hex[i].c_str(), 16);
        }
    }
};

msm_input &msm() {
    static msm_input m(msm_count);
    return m;
}

// Kept apart from the small input so that the 65,536 points are made just when a benchmark that
// needs them runs. The first caller builds them before its own timing starts.
msm_input &msm_big() {
    static msm_input m(msm_large);
    return m;
}

// The first count points of the large input on one thread.
void msm_prefix(benchmark::State &state, int count, const char *key) {
    stdcurves::group &g = curve(stdcurves::BLS12_381_G1);
    msm_input &m = msm_big();
    element x;
    element_init(&x, &g.G);
    timed(state, key, [&] {
        element_multi_pow(&x, m.base.data(), m.exp.data(), count);
        benchmark::DoNotOptimize(x.data);
    });
    element_clear(&x);
}

void BM_BLS12_381_G1_multi_pow_4096(benchmark::State &state) {
    msm_prefix(state, 4096, "bls g1 multi_pow 4096");
}
void BM_BLS12_381_G1_multi_pow_65536(benchmark::State &state) {
    msm_prefix(state, msm_large, "bls g1 multi_pow 65536");
}

// No key is recorded here, since the calling thread's CPU time would miss the work of the other
// threads. The harness measures wall time, and main copies the figure from the reporter under this
// function's name; renaming the function means changing the lookup there.
void BM_BLS12_381_G1_multi_pow_65536_threads4(benchmark::State &state) {
    stdcurves::group &g = curve(stdcurves::BLS12_381_G1);
    msm_input &m = msm_big();
    element x;
    element_init(&x, &g.G);
    for (auto _ : state) {
        element_multi_pow_threads(&x, m.base.data(), m.exp.data(), msm_large, 4);
        benchmark::DoNotOptimize(x.data);
    }
    element_clear(&x);
}

void BM_BLS12_381_G1_multi_pow_1024(benchmark::State &state) {
    stdcurves::group &g = curve(stdcurves::BLS12_381_G1);
    msm_input &m = msm();
    element x;
    element_init(&x, &g.G);
    timed(state, "bls g1 multi_pow 1024", [&] {
        element_multi_pow(&x, m.base.data(), m.exp.data(), msm_count);
        benchmark::DoNotOptimize(x.data);
    });
    element_clear(&x);
}

// The baseline for the multi-scalar multiplication: the same 1,024 terms, each multiplied alone
// and then added to a running total. One call of body covers the whole sum, so its time can be
// divided directly into that of the combined routine.
void BM_BLS12_381_G1_separate_1024(benchmark::State &state) {
    stdcurves::group &g = curve(stdcurves::BLS12_381_G1);
    msm_input &m = msm();
    element x, t;
    element_init(&x, &g.G);
    element_init(&t, &g.G);
    timed(state, "bls g1 separate 1024", [&] {
        // The total has to start again from the group's identity in each iteration, or it would
        // carry over the previous sum.
        g.G.set1(&x);
        for (int i = 0; i < msm_count; i++) {
            g.G.pow_mpz(&t, &m.base[i], m.exp[i]);
            g.G.mul(&x, &x, &t);
        }
        benchmark::DoNotOptimize(x.data);
    });
    element_clear(&x);
    element_clear(&t);
}

void BM_BLS12_381_G1_multi_pow_1024_threads4(benchmark::State &state) {
    stdcurves::group &g = curve(stdcurves::BLS12_381_G1);
    msm_input &m = msm();
    element x;
    element_init(&x, &g.G);
    // CPU time of the calling thread says nothing here: wall time.
    for (auto _ : state) {
        element_multi_pow_threads(&x, m.base.data(), m.exp.data(), msm_count, 4);
        benchmark::DoNotOptimize(x.data);
    }
    element_clear(&x);
}

// Each registration asks for three repetitions, from which timed keeps the least, and limits the
// harness's own lines to the aggregates. A ratio in the report needs both of its benchmarks to
// have run, so a filter that leaves one out also leaves out that target.
BENCHMARK(BM_P256_vek_pow_mpz)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_P256_openssl_EC_POINT_mul)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_P256_vek_pp_pow)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_P256_openssl_generator)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_P256_vek_pow_secret)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_secp256k1_vek_pow_mpz)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_secp256k1_libsecp256k1_tweak_mul)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_secp256k1_libsecp256k1_pubkey_create)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BLS12_381_G1_multi_pow_1024)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BLS12_381_G1_separate_1024)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BLS12_381_G1_multi_pow_1024_threads4)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BLS12_381_G1_multi_pow_4096)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
// A fixed two iterations per repetition spare the harness its search for an iteration count, which
// would be slow with sums this large.
BENCHMARK(BM_BLS12_381_G1_multi_pow_65536)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BLS12_381_G1_multi_pow_65536_threads4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);

// The named groups of the pairing records (G1 and G2 split by their
// endomorphisms), each pairing's own pairing_apply as the unit, and the
// secret multiples of every named group's generator (fixed-base tables).
struct pairing_setup {
    pairing p;
    element P, Q, e;
    explicit pairing_setup(void (*init)(pairing *)) {
        // This must come first: the groups G1, G2 and GT, which the elements below are made in,
        // belong to the pairing it sets up.
        init(&p);
        element_init(&P, p.G1);
        element_init(&Q, p.G2);
        element_init(&e, p.GT);
        p.G1->random(&P);
        p.G2->random(&Q);
    }
};

// The setup is built on first use and not destroyed, so the groups that its pairing points to can
// be handed to other benchmarks at any time.
pairing_setup &bls() {
    static pairing_setup *s = new pairing_setup(pairing_init_bls12_381);
    return *s;
}
pairing_setup &bn() {
    static pairing_setup *s = new pairing_setup(pairing_init_bn254);
    return *s;
}

void pairing_unit(benchmark::State &state, pairing_setup &s, const char *key) {
    timed(state, key, [&] {
        pairing_apply(&s.e, &s.P, &s.Q, &s.p);
        benchmark::DoNotOptimize(s.e.data);
    });
}

// x = n * a in G for fixed random n: pow_mpz, element_pow_secret, or
// element_pow_secret of the generator.
enum named_op { NAMED_VARIABLE, NAMED_SECRET, NAMED_GENERATOR };
// The operation chooses both the base and the routine: a random point with pow_mpz, a random point
// with element_pow_secret, or the generator with element_pow_secret. The last two run the same
// call and differ in the base alone, so their figures show what the generator's tables save.
void named_mul(benchmark::State &state, field *G, named_op op, const char *key) {
    scalars ks(G->order, scalar_count, 5);
    std::vector<mpz_t> n(scalar_count);
    for (int i = 0; i < scalar_count; i++) mpz_init_set_str(n[i], ks.hex[i].c_str(), 16);
    element a, x;
    element_init(&a, G);
    element_init(&x, G);
    if (op == NAMED_GENERATOR)
        curve_group_generator(&a);
    else
        G->random(&a);
    element_pow_secret(&x, &a, n[0]);  // the generator's tables are built here
    int i = 0;
    timed(state, key, [&] {
        if (op == NAMED_VARIABLE)
            G->pow_mpz(&x, &a, n[i++ % scalar_count]);
        else
            element_pow_secret(&x, &a, n[i++ % scalar_count]);
        benchmark::DoNotOptimize(x.data);
    });
    element_clear(&a);
    element_clear(&x);
    for (mpz_t &z : n) mpz_clear(z);
}

// A group of its own, separate from the one inside the pp_pow benchmark, and built once however
// often the harness calls its user.
field *named_p256() {
    static field *f = [] {
        field *g = new field;
        curve_group_init_p256(g);
        return g;
    }();
    return f;
}
field *named_secp256k1() {
    static field *f = [] {
        field *g = new field;
        curve_group_init_secp256k1(g);
        return g;
    }();
    return f;
}

// This figure is the divisor for the pairing-based targets of BLS12-381; if a filter skips it,
// they are reported as not measured.
void BM_BLS12_381_pairing_apply(benchmark::State &state) { pairing_unit(state, bls(), "bls p"); }
void BM_BN254_pairing_apply(benchmark::State &state) { pairing_unit(state, bn(), "bn p"); }
void BM_BLS12_381_G1_pow_mpz(benchmark::State &state) {
    named_mul(state, bls().p.G1, NAMED_VARIABLE, "bls g1 variable");
}
void BM_BLS12_381_G1_pow_secret(benchmark::State &state) {
    named_mul(state, bls().p.G1, NAMED_SECRET, "bls g1 secret");
}
void BM_BLS12_381_G2_pow_mpz(benchmark::State &state) {
    named_mul(state, bls().p.G2, NAMED_VARIABLE, "bls g2 variable");
}
void BM_BLS12_381_G2_pow_secret(benchmark::State &state) {
    named_mul(state, bls().p.G2, NAMED_SECRET, "bls g2 secret");
}
void BM_BN254_G1_pow_mpz(benchmark::State &state) {
    named_mul(state, bn().p.G1, NAMED_VARIABLE, "bn g1 variable");
}
void BM_BN254_G2_pow_mpz(benchmark::State &state) {
    named_mul(state, bn().p.G2, NAMED_VARIABLE, "bn g2 variable");
}
void BM_BLS12_381_G1_generator_secret(benchmark::State &state) {
    named_mul(state, bls().p.G1, NAMED_GENERATOR, "bls g1 generator secret");
}
void BM_BLS12_381_G2_generator_secret(benchmark::State &state) {
    named_mul(state, bls().p.G2, NAMED_GENERATOR, "bls g2 generator secret");
}
void BM_P256_generator_secret(benchmark::State &state) {
    named_mul(state, named_p256(), NAMED_GENERATOR, "p256 vek generator secret");
}
void BM_secp256k1_generator_secret(benchmark::State &state) {
    named_mul(state, named_secp256k1(), NAMED_GENERATOR, "secp256k1 vek generator secret");
}
void BM_secp256k1_pow_secret(benchmark::State &state) {
    named_mul(state, named_secp256k1(), NAMED_SECRET, "secp256k1 vek secret");
}

BENCHMARK(BM_BLS12_381_pairing_apply)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BN254_pairing_apply)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BLS12_381_G1_pow_mpz)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BLS12_381_G1_pow_secret)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BLS12_381_G2_pow_mpz)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BLS12_381_G2_pow_secret)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BN254_G1_pow_mpz)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BN254_G2_pow_mpz)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BLS12_381_G1_generator_secret)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BLS12_381_G2_generator_secret)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_P256_generator_secret)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_secp256k1_generator_secret)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_secp256k1_pow_secret)->Repetitions(3)->ReportAggregatesOnly(true);

// The targets, printed when the program ends.
struct report {
    // Runs when static objects are destroyed, after main has returned and has added the wall times
    // to the map. It also runs when main returns early because of an unknown argument; the map is
    // then empty and the targets appear as not measured.
    ~report() {
        std::map<std::string, double> &t = timings();
        // num and den are keys of the timings map, and limit is the largest accepted value of num
        // / den. An example: 11,000 ns against 10,000 ns is 1.100x, which meets a limit of 1.2.
        struct target {
            const char *what, *num, *den;
            double limit;
        } targets[] = {
            {"P-256 variable base, vek pow_mpz / OpenSSL EC_POINT_mul", "p256 vek variable",
             "p256 openssl variable", 1.2},
            {"P-256 generator, vek pp_pow / OpenSSL EC_POINT_mul(G)", "p256 vek generator",
             "p256 openssl generator", 1.5},
            {"secp256k1 variable base, vek pow_mpz / secp256k1_ec_pubkey_tweak_mul",
             "secp256k1 vek variable", "secp256k1 libsecp256k1 tweak_mul", 1.1},
            {"P-256 element_pow_secret / OpenSSL EC_POINT_mul", "p256 vek secret",
             "p256 openssl variable", 1.3},
            {"secp256k1 element_pow_secret / secp256k1_ec_pubkey_tweak_mul", "secp256k1 vek secret",
             "secp256k1 libsecp256k1 tweak_mul", 1.2},
            {"BLS12-381 G1 multi_pow of 1024 / 1024 separate pow_mpz", "bls g1 multi_pow 1024",
             "bls g1 separate 1024", 0.2},
            {"BLS12-381 G1 pow_mpz / BLS12-381 pairing_apply", "bls g1 variable", "bls p", 0.10},
            {"BLS12-381 G1 element_pow_secret / BLS12-381 pairing_apply", "bls g1 secret", "bls p", 0.14},
            {"BLS12-381 G2 pow_mpz / BLS12-381 pairing_apply", "bls g2 variable", "bls p", 0.18},
            {"BLS12-381 G2 element_pow_secret / BLS12-381 pairing_apply", "bls g2 secret", "bls p", 0.28},
            {"BN254 G1 pow_mpz / BN254 pairing_apply", "bn g1 variable", "bn p", 0.11},
            {"BN254 G2 pow_mpz / BN254 pairing_apply", "bn g2 variable", "bn p", 0.20},
            {"P-256 element_pow_secret(G) / OpenSSL EC_POINT_mul(G)", "p256 vek generator secret",
             "p256 openssl generator", 1.5},
            {"secp256k1 element_pow_secret(G) / secp256k1_ec_pubkey_create",
             "secp256k1 vek generator secret", "secp256k1 libsecp256k1 pubkey_create", 1.0},
            {"BLS12-381 G1 element_pow_secret(G) / BLS12-381 pairing_apply",
             "bls g1 generator secret", "bls p", 0.05},
            {"BLS12-381 G1 multi_pow of 1,024, one thread / BLS12-381 pairing_apply",
             "bls g1 multi_pow 1024", "bls p", 15.0},
            {"BLS12-381 G1 multi_pow of 65,536, one thread / BLS12-381 pairing_apply",
             "bls g1 multi_pow 65536", "bls p", 550.0},
            {"BLS12-381 G1 multi_pow of 65,536, 4 threads (wall) / one thread",
             "bls g1 multi_pow 65536 threads4", "bls g1 multi_pow 65536", 0.3},
        };
        std::printf("\nCurve targets (ratios of CPU time per operation, same run)\n");
        for (const target &g : targets) {
            // Checked before the lookups below, because operator[] would insert a missing key with
            // the value zero and the ratio would be meaningless.
            if (!t.count(g.num) || !t.count(g.den)) {
                std::printf("  %-72s not measured\n", g.what);
                continue;
            }
            // The unrounded ratio is compared, so 1.2004 against a limit of 1.2 prints as 1.200x
            // and yet counts as not met.
            double r = t[g.num] / t[g.den];
            std::printf("  %-72s %6.3fx (target <= %.2fx): %s\n", g.what, r, g.limit,
                        r <= g.limit ? "met" : "not met");
        }
        // Figures without a target of their own, for the record.
        for (const char *k : {"bls g2 generator secret", "bls p", "bn p"})
            if (t.count(k)) std::printf("  %-72s %9.0f ns\n", k, t[k]);
        std::fflush(stdout);
    }
} report_at_exit;

// The operations beside their peers, in µs, and the figures of the
// picture of the operations users run.
struct shown {
    // vek and peer are keys of the timings map, and null means that the row has no such figure.
    // The first word of peer_name becomes the name of the series in the written figures, so its
    // spelling matters beyond the table.
    const char *what, *vek, *peer, *peer_name;
    const char *section, *op;  // in operations.png; op null: not drawn
};
const shown kShown[] = {
    {"P-256 variable base", "p256 vek variable", "p256 openssl variable",
     "OpenSSL EC_POINT_mul", "group", "P-256 multiple"},
    {"P-256 generator (pp_pow)", "p256 vek generator", "p256 openssl generator",
     "OpenSSL EC_POINT_mul(G)", "group", "P-256 generator multiple"},
    {"P-256 secret scalar (element_pow_secret)", "p256 vek secret", nullptr, nullptr, "group",
     "P-256 secret multiple"},
    {"secp256k1 variable base", "secp256k1 vek variable", "secp256k1 libsecp256k1 tweak_mul",
     "libsecp256k1 tweak_mul", "group", "secp256k1 multiple"},
    {"secp256k1 generator", nullptr, "secp256k1 libsecp256k1 pubkey_create",
     "libsecp256k1 pubkey_create", nullptr, nullptr},
    {"BLS12-381 G1 variable base", "bls g1 variable", nullptr, nullptr, "group",
     "BLS12-381 G1 multiple"},
    {"BLS12-381 G2 variable base", "bls g2 variable", nullptr, nullptr, "group",
     "BLS12-381 G2 multiple"},
    {"BLS12-381 pairing_apply (unit of operations.png)", "bls p", nullptr, nullptr,
     "pairing", vek_bench::kOpsUnit},
    {"BLS12-381 G1 multi_pow of 1,024", "bls g1 multi_pow 1024", "bls g1 separate 1024",
     "vek: 1,024 pow_mpz", "msm", "BLS12-381 G1 MSM of 1024"},
    {"BLS12-381 G1 multi_pow of 1,024, 4 threads (wall)", "bls g1 multi_pow 1024 threads4",
     nullptr, nullptr, "msm", "BLS12-381 G1 MSM of 1024 (4 threads)"},
    {"BLS12-381 G1 multi_pow of 4,096", "bls g1 multi_pow 4096", nullptr, nullptr, "msm",
     "BLS12-381 G1 MSM of 4096"},
    {"BLS12-381 G1 multi_pow of 65,536", "bls g1 multi_pow 65536", nullptr, nullptr, "msm",
     "BLS12-381 G1 MSM of 65536"},
    {"BLS12-381 G1 multi_pow of 65,536, 4 threads (wall)", "bls g1 multi_pow 65536 threads4",
     nullptr, nullptr, "msm", "BLS12-381 G1 MSM of 65536 (4 threads)"},
};

void print_table(std::map<std::string, double> &t, const std::string &out_dir) {
    // Returns null for a null key as well as for one not measured, and does not build a string
    // from a null pointer. The result points into the map, which this function does not insert
    // into, so it stays valid while the rows are printed.
    auto value = [&](const char *k) -> const double * {
        auto it = k ? t.find(k) : t.end();
        return it == t.end() ? nullptr : &it->second;
    };
    std::printf("Curve operations: us per operation, least of 3 repetitions in CPU time of the "
                "thread\n");
    std::printf("  %-50s %10s %10s %9s  %s\n", "operation", "vek", "peer", "vek/peer", "peer");
    std::vector<vek_bench::OpRow> rows;
    for (const shown &s : kShown) {
        const double *v = value(s.vek), *p = value(s.peer);
        // A row with neither figure is left out. With just one, the other columns keep their
        // defaults: a dash for vek, blanks for the peer and the ratio.
        if (!v && !p) continue;
        char vs[32] = "-", ps[32] = "", rs[32] = "";
        // The map holds nanoseconds and the table shows microseconds: 52,340 ns prints as 52.3.
        // The rows for the picture below keep the nanoseconds.
        if (v) std::snprintf(vs, sizeof vs, "%.1f", *v / 1e3);
        if (p) std::snprintf(ps, sizeof ps, "%.1f", *p / 1e3);
        if (v && p) std::snprintf(rs, sizeof rs, "%.2fx", *v / *p);
        std::printf("  %-50s %10s %10s %9s  %s\n", s.what, vs, ps, rs, s.peer_name ? s.peer_name : "");
        // Must stay ahead of the next line: a row that is not drawn may have a null section, from
        // which no string can be built.
        if (!s.op) continue;
        const std::string group = std::string("ops/") + s.section;
        if (v) rows.push_back({group, s.op, "vek", *v});
        // The separate multiplications are vek's too; only real peers are drawn.
        if (p && s.peer_name && std::strncmp(s.peer_name, "vek", 3) != 0) {
            std::string who = s.peer_name;
            // Cuts the name at its first space, so "OpenSSL EC_POINT_mul" and "OpenSSL
            // EC_POINT_mul(G)" both go under "OpenSSL". A name without a space is kept whole.
            rows.push_back({group, s.op, who.substr(0, who.find(' ')), *p});
        }
    }
    std::fflush(stdout);
    // A failed write gives a warning and does not change the exit status, since the table has
    // already been printed.
    if (!vek_bench::write_ops(out_dir, "bench_curves", rows))
        std::fprintf(stderr, "cannot write %s/ops-bench_curves.csv\n", out_dir.c_str());
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<char *> args(argv, argv + argc);
    std::string out_dir = "bench-out";
    // The program's own flags are handled before the harness sees the arguments, because any
    // argument that the harness does not know ends the run with status 1.
    vek_bench::take_flag(args, "--out-dir", &out_dir);
    const bool detail = vek_bench::take_flag(args, "--detail");
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    std::fprintf(stderr, "bench_curves: measuring scalar multiplication%s...\n",
                 detail ? "" : " (table follows; --detail shows each benchmark)");
    vek_bench::MedianReporter reporter(detail);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The threaded sum is timed by the harness in wall time.
    auto it = reporter.ns.find("BM_BLS12_381_G1_multi_pow_1024_threads4");
    // An absent entry, as after a filter, leaves the key out of the map, so that the table and the
    // targets treat the figure as not measured. Both copies must come before print_table, which
    // reads these keys.
    if (it != reporter.ns.end()) timings()["bls g1 multi_pow 1024 threads4"] = it->second;
    it = reporter.ns.find("BM_BLS12_381_G1_multi_pow_65536_threads4");
    if (it != reporter.ns.end()) timings()["bls g1 multi_pow 65536 threads4"] = it->second;
    print_table(timings(), out_dir);
    return 0;  // the targets follow, from report_at_exit
}
