// Ethereum's precompiles through the dispatcher, each in gas per second
// beside the yardstick the EIPs price against: ECRECOVER computed by
// libsecp256k1 (secp256k1_ecdsa_recover and the Keccak-256 of the key, 3,000
// gas) in the same run; target: every precompile at least as fast per gas
// (counter over_yardstick >= 1). Four more in units of one BLS12-381
// pairing_apply of the same run: PAIRING_CHECK of one pair at most 1.15,
// G1MSM of 128 points at most 12, G2MSM of 128 points at most 20,
// MAP_FP2_TO_G2 at most 0.3. Every ratio is the median over rounds that time
// both sides back to back in CPU time of the thread; the label says whether
// the target is met.
#include <gmp.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_report.h"
#include "vek/evm.h"
#include "vek/keccak.h"
#include "vek/kzg.h"
#include "vek/named_curves.h"
#include "vek/pairing.h"
#include "vek/random.h"

namespace {

using namespace vek;
using bytes = std::vector<unsigned char>;

// Counts only the calling thread, so work that a measured call handed to other threads would be
// missing from its figure.
double thread_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Takes a copy because sorting reorders it. The list must not be empty; the five rounds used here
// give index 2, the true middle, while an even count would give the upper of the two middle
// values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ns per call of f, over at least 3 ms of calls, in batches so that reading
// the clock stays out of short calls' figures.
template <class F>
double ns_per_call(F &&f) {
    // n counts the calls made so far and batch the calls between two clock readings. A call of 100
    // ns runs in batches of 1, 2, 4 and so on up to 8192 (1.6 ms after 16383 calls), then twice
    // more at 8192, and stops at 32767 calls after about 3.3 ms.
    long n = 0, batch = 1;
    const double t0 = thread_ns();
    double t = t0;
    // The n < 2 makes a call longer than 3 ms run twice, so its figure is still a mean of two.
    while (n < 2 || t - t0 < 3e6) {
        for (long i = 0; i < batch; i++) f();
        n += batch;
        t = thread_ns();
        // Doubling stops once 1 ms has passed, so the last batch cannot overshoot the 3 ms by a
        // large factor.
        if (t - t0 < 1e6) batch *= 2;
    }
    return (t - t0) / static_cast<double>(n);
}

// The yardstick: libsecp256k1's recovery of a key and its Keccak-256.
struct yardstick {
    // Initialised before the constructor's body runs, which signs with it.
    secp256k1_context *ctx = secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY);
    secp256k1_ecdsa_recoverable_signature sig;
    unsigned char msg[32];
    // Key and message are fixed byte patterns, and the null nonce function selects the library's
    // deterministic default, so every run recovers from the same signature.
    yardstick() {
        unsigned char sk[32];
        for (int i = 0; i < 32; i++) sk[i] = static_cast<unsigned char>(i + 1), msg[i] = static_cast<unsigned char>(7 * i);
        secp256k1_ecdsa_sign_recoverable(ctx, &sig, msg, sk, nullptr, nullptr);
    }
    void operator()() const {
        secp256k1_pubkey pk;
        unsigned char ser[65], h[32];
        size_t len = sizeof ser;
        // A failed recovery would time an early exit and make the yardstick look too fast, so it
        // ends the program.
        if (!secp256k1_ecdsa_recover(ctx, &pk, &sig, msg)) std::abort();
        secp256k1_ec_pubkey_serialize(ctx, ser, &len, &pk, SECP256K1_EC_UNCOMPRESSED);
        // The uncompressed key is 65 bytes; the first is the format prefix, and Ethereum hashes
        // only the 64 bytes of x and y.
        keccak256(h, ser + 1, 64);
        benchmark::DoNotOptimize(h);
    }
    // The input of the ECRECOVER precompile for the same signature.
    bytes precompile_input() const {
        unsigned char rs[64];
        int recid = 0;
        secp256k1_ecdsa_recoverable_signature_serialize_compact(ctx, rs, &recid, &sig);
        // Four words of 32 bytes: the message hash, v, r and s, 128 bytes in all.
        bytes in(msg, msg + 32);
        in.resize(64, 0);
        // v is a big-endian word, so its value sits in the last byte: recovery id 1 gives 28.
        in[63] = static_cast<unsigned char>(27 + recid);
        in.insert(in.end(), rs, rs + 64);
        return in;
    }
};

// Built at the first call and never freed, so all benchmarks share one context and one signature.
const yardstick &the_yardstick() {
    static const yardstick *y = new yardstick;
    return *y;
}

// The curves, the KZG setup and the generators, shared by all benchmarks. The elements refer to
// groups inside bls, and evm_set_kzg_settings receives the address of s, so the object must stay
// where it was built; rec() keeps it on the heap until exit.
struct records {
    pairing bls, bn;
    kzg_settings s;
    element g1, g2, gt;
    records() {
        pairing_init_bls12_381(&bls);
        pairing_init_bn254(&bn);
        if (kzg_settings_init_file(&s, VEK_KZG_SETUP) != KZG_OK) std::abort();
        // The precompile runs in the caller's thread, as a client calls it.
        kzg_settings_set_threads(&s, 1);
        evm_set_kzg_settings(&s);
        element_init(&g1, bls.G1);
        element_init(&g2, bls.G2);
        element_init(&gt, bls.GT);
        pairing_g1_generator(&g1, &bls);
        pairing_g2_generator(&g2, &bls);
    }
    // The unit of over_pairing: one pairing of the two generators, with the result overwritten at
    // each call.
    double pairing_ns() {
        return ns_per_call([&] { pairing_apply(&gt, &g1, &g2, &bls); });
    }
};

records &rec() {
    static records *r = new records;
    return *r;
}

// A repeatable 32-byte pattern, not reduced modulo any group order. Each byte is the one before
// plus 29 modulo 256, so the first byte fixes the rest and there are at most 256 different
// results; seed 5 starts with 655 mod 256 = 143, then 172.
bytes scalar(unsigned seed) {
    bytes b(32);
    for (int i = 0; i < 32; i++) b[i] = static_cast<unsigned char>(seed * 131 + i * 29 + (seed >> 3));
    return b;
}

// [s]g of a BLS12-381 group (or BN254's G1) in the precompiles' encoding.
bytes point(pairing *p, field *G, unsigned seed, bool eip2537) {
    // G must be one of p's own group pointers: the generator is chosen by comparing addresses, and
    // whatever is not p->G1 is treated as G2.
    element e;
    element_init(&e, G);
    if (G == p->G1) pairing_g1_generator(&e, p);
    else pairing_g2_generator(&e, p);
    mpz_t s;
    mpz_init(s);
    const bytes b = scalar(seed);
    // Reads the 32 bytes as one big-endian number, most significant byte first.
    mpz_import(s, 32, 1, 1, 1, 0, b.data());
    G->pow_mpz(&e, &e, s);
    mpz_clear(s);
    bytes out(eip2537 ? pairing_element_length_in_bytes_eip2537(&e) : pairing_element_length_in_bytes(&e, 0));
    if (eip2537) pairing_element_to_bytes_eip2537(out.data(), &e);
    else pairing_element_to_bytes(out.data(), &e, 0);
    element_clear(&e);
    return out;
}

bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes &b : parts) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Decodes a BN254 G1 point, negates it and encodes it again. The 64 bytes of output fit that
// group's two 32-byte coordinates only.
bytes negated(pairing *p, const bytes &g1_bn) {
    element e;
    element_init(&e, p->G1);
    pairing_element_from_bytes(&e, g1_bn.data(), g1_bn.size());
    p->G1->neg(&e, &e);
    bytes out(64);
    pairing_element_to_bytes(out.data(), &e, 0);
    element_clear(&e);
    return out;
}

// k entries of a point followed by its scalar, as the MSM precompiles read them. The two seed
// ranges, from 100 and from 1000, give the entries differing points and scalars.
bytes msm_input(pairing *p, field *G, int k) {
    bytes in;
    for (int i = 0; i < k; i++) {
        const bytes pt = point(p, G, 100 + i, true), s = scalar(1000 + i);
        in.insert(in.end(), pt.begin(), pt.end());
        in.insert(in.end(), s.begin(), s.end());
    }
    return in;
}

bytes point_evaluation_input() {
    // Must come before the call is run: building the records also registers the KZG settings with
    // the EVM layer.
    records &r = rec();
    bytes blob(KZG_BYTES_PER_BLOB, 0);
    for (size_t i = 0; i < KZG_FIELD_ELEMENTS_PER_BLOB; i++) {
        const bytes s = scalar(static_cast<unsigned>(i));
        // Byte 0 of each 32-byte element stays zero, which keeps the big-endian value below 2^248
        // and so below the scalar field's modulus; a larger value would not be a canonical field
        // element.
        std::memcpy(&blob[32 * i + 1], s.data() + 1, 31);
    }
    unsigned char c[48], proof[48], y[32], h[32];
    const bytes z = scalar(5);
    bytes zr = z;
    // The evaluation point needs the same bound as the blob's elements.
    zr[0] = 0;
    kzg_blob_to_kzg_commitment(c, blob.data(), blob.size(), &r.s);
    kzg_compute_kzg_proof(proof, y, blob.data(), blob.size(), zr.data(), 32, &r.s);
    size_t n = 32;
    evm_sha256(h, &n, c, 48);
    // The versioned hash is the SHA-256 of the commitment with its first byte replaced by the
    // version, 1.
    h[0] = 1;
    // Versioned hash, z, y, commitment and proof: 32 + 32 + 32 + 48 + 48 = 192 bytes. y is the
    // value that the proof computation returned for z, so the claim holds.
    return cat({bytes(h, h + 32), zr, bytes(y, y + 32), bytes(c, c + 48), bytes(proof, proof + 48)});
}

// P-256: a signature made here with the curve group (k and d are fixed: this
// is a timing input, not a key).
bytes p256_input() {
    field G;
    curve_group_init_p256(&G);
    element g, R, Q;
    element_init(&g, &G);
    element_init(&R, &G);
    element_init(&Q, &G);
    curve_group_generator(&g);
    mpz_t d, k, e, r, s, t;
    mpz_inits(d, k, e, r, s, t, nullptr);
    mpz_set_ui(d, 123456789);
    mpz_set_ui(k, 987654321);
    const bytes hb = scalar(77);
    mpz_import(e, 32, 1, 1, 1, 0, hb.data());
    G.pow_mpz(&R, &g, k);
    G.pow_mpz(&Q, &g, d);
    unsigned char rb[65], qb[65];
    element_to_bytes_sec1(rb, &R, 0);
    element_to_bytes_sec1(qb, &Q, 0);
    // r is the x coordinate of [k]g, which follows the one-byte prefix of the SEC1 encoding,
    // reduced modulo the group order.
    mpz_import(r, 32, 1, 1, 1, 0, rb + 1);
    mpz_mod(r, r, G.order);
    // ECDSA's s = (e + r d) / k modulo the order. s first holds the inverse of k; e needs no
    // reduction of its own because the last step reduces the whole product.
    mpz_mul(t, r, d);
    mpz_add(t, t, e);
    mpz_invert(s, k, G.order);
    mpz_mul(s, s, t);
    mpz_mod(s, s, G.order);
    bytes rr(32, 0), ss(32, 0);
    // mpz_export drops leading zero bytes, so the number is written right-aligned into the zeroed
    // 32 bytes: a 240-bit r takes 30 bytes and starts at offset 2.
    mpz_export(rr.data() + 32 - (mpz_sizeinbase(r, 2) + 7) / 8, nullptr, 1, 1, 1, 0, r);
    mpz_export(ss.data() + 32 - (mpz_sizeinbase(s, 2) + 7) / 8, nullptr, 1, 1, 1, 0, s);
    mpz_clears(d, k, e, r, s, t, nullptr);
    element_clear(&g);
    element_clear(&R);
    element_clear(&Q);
    // The elements belong to G, so they are cleared before it.
    field_clear(&G);
    // Hash, r, s and the key's x and y without the SEC1 prefix, five words of 32 bytes.
    return cat({hb, rr, ss, bytes(qb + 1, qb + 65)});
}

// One prepared precompile call that can be repeated. It drops the status of evm_run, so per_gas
// checks that once before timing.
struct call {
    unsigned address;
    bytes in;
    bytes out;
    std::uint64_t gas = 0;
    void operator()() {
        // Set anew for each call, since evm_run takes it by address and must see the full capacity
        // of out.
        size_t n = out.size();
        evm_run(out.data(), &n, &gas, address, in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
};

call make(unsigned address, bytes in) {
    call c{address, std::move(in), {}};
    // The size is read from c.in because in has been moved from. At least one byte is kept, so out
    // has storage even when the predicted output is empty.
    c.out.resize(std::max<size_t>(evm_output_size(address, c.in.size()), 1));
    // A first run before any timing fills gas and takes the cost of anything set up on first use.
    c();
    return c;
}

// Gas per second of the call beside the yardstick's 3,000 gas per recovery.
void per_gas(benchmark::State &state, call c) {
    const yardstick &y = the_yardstick();
    size_t n = c.out.size();
    // An input that the precompile rejects is reported as an error rather than timed, and this run
    // also supplies the gas used in the ratios below.
    const int rc = evm_run(c.out.data(), &n, &c.gas, c.address, c.in.data(), c.in.size());
    if (rc != EVM_OK) {
        state.SkipWithError(evm_error_text(rc));
        return;
    }
    for (auto _ : state) c();
    std::vector<double> ratios, mine, theirs;
    for (int round = 0; round < 5; round++) {
        // Gas over nanoseconds, times 1e9, is gas per second. A recovery of 30000 ns gives 100
        // Mgas/s; a call of 150 gas in 1000 ns gives 150 Mgas/s, hence a ratio of 1.5.
        const double ys = 3000.0 / ns_per_call(y) * 1e9;
        const double cs = static_cast<double>(c.gas) / ns_per_call(c) * 1e9;
        ratios.push_back(cs / ys);
        mine.push_back(cs);
        theirs.push_back(ys);
    }
    const double ratio = median(ratios);
    // Each counter is a median of its own, so the quotient of the two speeds may differ slightly
    // from over_yardstick.
    state.counters["Mgas_per_s"] = median(mine) / 1e6;
    state.counters["yardstick_Mgas_per_s"] = median(theirs) / 1e6;
    state.counters["over_yardstick"] = ratio;
    state.counters["gas"] = static_cast<double>(c.gas);
    char buf[64];
    std::snprintf(buf, sizeof buf, "target >= 1: %s", ratio >= 1 ? "met" : "not met");
    state.SetLabel(buf);
}

// The call in units of the same run's pairing_apply.
void over_pairing(benchmark::State &state, call c, double target) {
    // This loop yields the benchmark's own time per call, which is the figure VEK_BENCH_PLOT
    // draws; the ratio comes from the separate rounds below.
    for (auto _ : state) c();
    std::vector<double> ratios;
    for (int round = 0; round < 5; round++) {
        const double p = rec().pairing_ns();
        ratios.push_back(ns_per_call(c) / p);
    }
    const double ratio = median(ratios);
    state.counters["over_pairing"] = ratio;
    char buf[64];
    std::snprintf(buf, sizeof buf, "target <= %g: %s", target, ratio <= target ? "met" : "not met");
    state.SetLabel(buf);
}

pairing *bls() { return &rec().bls; }
pairing *bn() { return &rec().bn; }

void BM_yardstick_libsecp256k1_ecrecover(benchmark::State &state) {
    const yardstick &y = the_yardstick();
    for (auto _ : state) y();
}
BENCHMARK(BM_yardstick_libsecp256k1_ecrecover)->Unit(benchmark::kMicrosecond);

void BM_gas_ecrecover(benchmark::State &s) { per_gas(s, make(EVM_ECRECOVER, the_yardstick().precompile_input())); }
void BM_gas_sha256_1KiB(benchmark::State &s) { per_gas(s, make(EVM_SHA256, bytes(1024, 0x5a))); }
void BM_gas_ripemd160_1KiB(benchmark::State &s) { per_gas(s, make(EVM_RIPEMD160, bytes(1024, 0x5a))); }
void BM_gas_identity_1KiB(benchmark::State &s) { per_gas(s, make(EVM_IDENTITY, bytes(1024, 0x5a))); }
bytes modexp_input(size_t len) {
    bytes in(96, 0);
    // Three 32-byte big-endian lengths, for base, exponent and modulus. Only the last byte of each
    // is set, so len must stay below 256. The input is 96 + 3 len bytes: 192 for 32 and 480 for
    // 128.
    in[31] = in[63] = in[95] = static_cast<unsigned char>(len);
    for (int part = 0; part < 3; part++)
        for (size_t i = 0; i < len; i++) in.push_back(static_cast<unsigned char>(0x9b * i + 17 * part + 1));
    in.back() |= 1;  // an odd modulus, as RSA's and curves' are
    return in;
}
void BM_gas_modexp(benchmark::State &s) { per_gas(s, make(EVM_MODEXP, modexp_input(static_cast<size_t>(s.range(0))))); }
void BM_gas_blake2f(benchmark::State &s) {
    bytes in(213, 0);
    // The round count is a four-byte big-endian number of which only the low 16 bits are filled:
    // 10000 is 0x2710, stored as 0x27 and 0x10. Arguments above 65535 would be cut off.
    in[2] = static_cast<unsigned char>(s.range(0) >> 8);
    in[3] = static_cast<unsigned char>(s.range(0));
    // The last of the 213 bytes is the final-block flag, which must be 0 or 1.
    in[212] = 1;
    per_gas(s, make(EVM_BLAKE2F, in));
}
void BM_gas_bn254_add(benchmark::State &s) {
    per_gas(s, make(EVM_BN254_ADD, cat({point(bn(), bn()->G1, 1, false), point(bn(), bn()->G1, 2, false)})));
}
void BM_gas_bn254_mul(benchmark::State &s) {
    per_gas(s, make(EVM_BN254_MUL, cat({point(bn(), bn()->G1, 1, false), scalar(9)})));
}
void BM_gas_bn254_pairing_2(benchmark::State &s) {
    // The pairs (a, q) and (-a, q) cancel, so the product is one and the check succeeds.
    const bytes a = point(bn(), bn()->G1, 1, false), q = point(bn(), bn()->G2, 2, false);
    per_gas(s, make(EVM_BN254_PAIRING, cat({a, q, negated(bn(), a), q})));
}
void BM_gas_point_evaluation(benchmark::State &s) { per_gas(s, make(EVM_POINT_EVALUATION, point_evaluation_input())); }
void BM_gas_bls12_g1add(benchmark::State &s) {
    per_gas(s, make(EVM_BLS12_G1ADD, cat({point(bls(), bls()->G1, 1, true), point(bls(), bls()->G1, 2, true)})));
}
void BM_gas_bls12_g2add(benchmark::State &s) {
    per_gas(s, make(EVM_BLS12_G2ADD, cat({point(bls(), bls()->G2, 1, true), point(bls(), bls()->G2, 2, true)})));
}
void BM_gas_bls12_g1msm(benchmark::State &s) {
    per_gas(s, make(EVM_BLS12_G1MSM, msm_input(bls(), bls()->G1, static_cast<int>(s.range(0)))));
}
void BM_gas_bls12_g2msm(benchmark::State &s) {
    per_gas(s, make(EVM_BLS12_G2MSM, msm_input(bls(), bls()->G2, static_cast<int>(s.range(0)))));
}
// k pairs of a G1 and a G2 point in EIP-2537 encoding. They are not chosen to cancel; a product
// other than one is still a valid call, whose answer is zero.
bytes pairs(int k) {
    bytes in;
    for (int i = 0; i < k; i++) {
        const bytes a = point(bls(), bls()->G1, 10 + i, true), b = point(bls(), bls()->G2, 20 + i, true);
        in.insert(in.end(), a.begin(), a.end());
        in.insert(in.end(), b.begin(), b.end());
    }
    return in;
}
void BM_gas_bls12_pairing_check(benchmark::State &s) {
    per_gas(s, make(EVM_BLS12_PAIRING_CHECK, pairs(static_cast<int>(s.range(0)))));
}
// n base field elements of 64 bytes each, big-endian with the upper 32 bytes zero. One element is
// the input for G1; two, from neighbouring seeds, form the Fp2 element for G2.
bytes fp(unsigned seed, int n) {
    bytes in;
    for (int i = 0; i < n; i++) {
        bytes e(64, 0), b = scalar(seed + i);
        std::memcpy(&e[32], b.data(), 32);  // below 2^256 < p
        in.insert(in.end(), e.begin(), e.end());
    }
    return in;
}
void BM_gas_bls12_map_fp_to_g1(benchmark::State &s) { per_gas(s, make(EVM_BLS12_MAP_FP_TO_G1, fp(3, 1))); }
void BM_gas_bls12_map_fp2_to_g2(benchmark::State &s) { per_gas(s, make(EVM_BLS12_MAP_FP2_TO_G2, fp(3, 2))); }
void BM_gas_p256verify(benchmark::State &s) { per_gas(s, make(EVM_P256VERIFY, p256_input())); }

BENCHMARK(BM_gas_ecrecover)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_sha256_1KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_ripemd160_1KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_identity_1KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_modexp)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_blake2f)->Arg(12)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_bn254_add)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_bn254_mul)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_bn254_pairing_2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_point_evaluation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_bls12_g1add)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_bls12_g2add)->Unit(benchmark::kMicrosecond);
// EIP-2537 discounts the gas per point as the count grows, up to 128 points, so each size meets a
// different price and has to reach the target by itself.
BENCHMARK(BM_gas_bls12_g1msm)->Arg(1)->Arg(2)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_bls12_g2msm)->Arg(1)->Arg(2)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_bls12_pairing_check)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_bls12_map_fp_to_g1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_bls12_map_fp2_to_g2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gas_p256verify)->Unit(benchmark::kMicrosecond);

void BM_pairing_check_1_over_pairing(benchmark::State &s) {
    over_pairing(s, make(EVM_BLS12_PAIRING_CHECK, pairs(1)), 1.15);
}
void BM_g1msm_128_over_pairing(benchmark::State &s) {
    over_pairing(s, make(EVM_BLS12_G1MSM, msm_input(bls(), bls()->G1, 128)), 12);
}
void BM_g2msm_128_over_pairing(benchmark::State &s) {
    over_pairing(s, make(EVM_BLS12_G2MSM, msm_input(bls(), bls()->G2, 128)), 20);
}
void BM_map_fp2_to_g2_over_pairing(benchmark::State &s) {
    over_pairing(s, make(EVM_BLS12_MAP_FP2_TO_G2, fp(3, 2)), 0.3);
}
BENCHMARK(BM_pairing_check_1_over_pairing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_g1msm_128_over_pairing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_g2msm_128_over_pairing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_map_fp2_to_g2_over_pairing)->Unit(benchmark::kMicrosecond);

}  // namespace

// The first argument must equal the benchmark's registered name: figures are looked up by that
// string, and a name without a result is left out of the plot without a message.
VEK_BENCH_PLOT("BM_pairing_check_1_over_pairing", "pairing", "EIP-2537 PAIRING_CHECK (1 pair)");
VEK_BENCH_PLOT("BM_g1msm_128_over_pairing", "msm", "EIP-2537 G1MSM (128 points)");
VEK_BENCH_PLOT("BM_g2msm_128_over_pairing", "msm", "EIP-2537 G2MSM (128 points)");
VEK_BENCH_PLOT("BM_map_fp2_to_g2_over_pairing", "hash", "EIP-2537 MAP_FP2_TO_G2");

