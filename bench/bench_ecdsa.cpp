// ECDSA and BIP-340 Schnorr against libsecp256k1 (secp256k1) and OpenSSL's
// ECDSA_do_sign / ECDSA_do_verify (P-256). Each target is timed in rounds,
// vek's operation and the peer's back to back on the same inputs (CPU time
// of the thread), and the median ratio over the rounds is the figure: on a
// shared machine the ratio holds better than either time.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>
#include <secp256k1.h>
#include <secp256k1_extrakeys.h>
#include <secp256k1_recovery.h>
#include <secp256k1_schnorrsig.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include "bench_report.h"
#include "vek/ecdsa.h"
#include "vek/schnorr.h"

using namespace vek;

namespace {

// Only the difference of two readings has a meaning. The reading leaves out time when the thread
// is not running, so a busy machine disturbs it less than a wall clock would.
double thread_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Mean nanoseconds per call. ok is only ever and-ed, so one zero return out of count leaves it
// false for good; the caller must set it to true first. The std::function call is part of the time
// on both sides alike.
double per_op(int count, const std::function<int()> &op, bool *ok) {
    double t0 = thread_ns();
    for (int i = 0; i < count; i++) *ok &= op() != 0;
    return (thread_ns() - t0) / count;
}

// Times ours and theirs in 11 rounds of per_round calls each; the label
// gives the median ratio ours / theirs and the target.
void versus(benchmark::State &state, double limit, int per_round, const std::function<int()> &ours,
            const std::function<int()> &theirs) {
    // The library's own loop times ours alone and gives the benchmark its reported time; the ratio
    // comes only from the rounds below.
    for (auto _ : state) benchmark::DoNotOptimize(ours());
    std::vector<double> ratios, a, b;
    bool ok = true;
    // The ratio is taken within a round, so a slow spell that covers both halves of a round
    // largely cancels out. With per_round 200, each side runs 11 * 200 = 2200 times.
    for (int round = 0; round < 11; round++) {
        double t_ours = per_op(per_round, ours, &ok);
        double t_theirs = per_op(per_round, theirs, &ok);
        ratios.push_back(t_ours / t_theirs);
        a.push_back(t_ours);
        b.push_back(t_theirs);
    }
    if (!ok) state.SkipWithError("an operation failed");
    // Takes its vector by value, so sorting leaves the caller's rounds in order. Of 11 values it
    // returns index 5, the middle one.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // The median of the per-round ratios, which need not equal vek_us / peer_us: those two medians
    // may come from different rounds.
    const double r = median(ratios);
    state.counters["ratio"] = r;
    state.counters["vek_us"] = median(a) / 1e3;
    state.counters["peer_us"] = median(b) / 1e3;
    char label[96];
    // A limit of 0 means that there is no target, and the label then gives the ratio alone. With a
    // limit of 1.1, a ratio of 1.05 reads "1.050x the peer, target <= 1.1: met".
    if (limit > 0)
        std::snprintf(label, sizeof label, "%.3fx the peer, target <= %g: %s", r, limit,
                      r <= limit ? "met" : "not met");
    else
        std::snprintf(label, sizeof label, "%.3fx the peer", r);
    state.SetLabel(label);
}

// One secret key and one digest in the forms both libraries take. ctx has a default initializer,
// so it exists before the constructor's body uses it.
struct k1_case {
    secp256k1_context *ctx = secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY);
    unsigned char sk[32], digest[32], sig[64], pub[65], xonly[32], ssig[64], aux[32] = {7};
    int recid = 0;
    secp256k1_pubkey pk;
    secp256k1_ecdsa_signature s;
    secp256k1_ecdsa_recoverable_signature rs;
    secp256k1_keypair kp;
    secp256k1_xonly_pubkey xpk;
    // The order matters: sk and digest come first, as the keys and signatures of both libraries
    // are made from them. sig, with its recid, is vek's signature and s and rs are the peer's, so
    // each side later verifies or recovers from its own.
    k1_case() {
        ecdsa_keygen(sk, ECDSA_SECP256K1);
        sha256(digest, "a message", 9);
        ecdsa_public_key(pub, ECDSA_SECP256K1, sk, 0);
        ecdsa_sign_recoverable(sig, &recid, sk, digest);
        // These calls return 0 on failure, and the chain stops at the first one. The null pointers
        // choose the default nonce function and, in the last call, decline the parity of the
        // public key.
        if (!secp256k1_ec_pubkey_create(ctx, &pk, sk) || !secp256k1_ecdsa_sign(ctx, &s, digest, sk, nullptr, nullptr) ||
            !secp256k1_ecdsa_sign_recoverable(ctx, &rs, digest, sk, nullptr, nullptr) ||
            !secp256k1_keypair_create(ctx, &kp, sk) || !secp256k1_keypair_xonly_pub(ctx, &xpk, nullptr, &kp))
            std::abort();
        schnorr_public_key(xonly, sk);
        schnorr_sign(ssig, sk, digest, 32, aux);
        // The generator's tables are built on first use, outside the timings.
        ecdsa_verify(ECDSA_SECP256K1, pub, 65, digest, sig, 64, 0);
    }
    ~k1_case() { secp256k1_context_destroy(ctx); }
};

// Built on the first call and shared by the secp256k1 and Schnorr benchmarks. They call it before
// versus, so the setup stays out of the timings.
k1_case &k1() {
    static k1_case c;
    return c;
}

// Here the key goes the other way than in k1_case: OpenSSL generates it and vek gets it as bytes.
struct p256_case {
    EC_KEY *key = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
    unsigned char sk[32], digest[32], sig[64], pub[65];
    ECDSA_SIG *s = nullptr;
    p256_case() {
        if (!key || !EC_KEY_generate_key(key)) std::abort();
        // Pads with leading zeros to 32 bytes. A scalar that fits in 31 bytes gets one zero in
        // front, where an unpadded export would shift it.
        BN_bn2binpad(EC_KEY_get0_private_key(key), sk, 32);
        // The uncompressed form is a tag byte and two 32-byte coordinates, hence 65 bytes.
        EC_POINT_point2oct(EC_KEY_get0_group(key), EC_KEY_get0_public_key(key), POINT_CONVERSION_UNCOMPRESSED,
                           pub, 65, nullptr);
        sha256(digest, "a message", 9);
        ecdsa_sign(sig, ECDSA_P256, sk, digest, 0);
        s = ECDSA_do_sign(digest, 32, key);
        ecdsa_verify(ECDSA_P256, pub, 65, digest, sig, 64, 0);
    }
    // ECDSA_do_sign hands its result to the caller, so s is freed here along with the key.
    ~p256_case() {
        ECDSA_SIG_free(s);
        EC_KEY_free(key);
    }
};

p256_case &p256() {
    static p256_case c;
    return c;
}

void BM_EcdsaVerifySecp256k1(benchmark::State &state) {
    k1_case &c = k1();
    // libsecp256k1 accepts only signatures with a low s, so vek's side passes ECDSA_LOW_S to hold
    // to the same rule.
    versus(state, 1.1, 200,
           [&] { return ecdsa_verify(ECDSA_SECP256K1, c.pub, 65, c.digest, c.sig, 64, ECDSA_LOW_S); },
           [&] { return secp256k1_ecdsa_verify(c.ctx, &c.s, c.digest, &c.pk); });
}
// The fixed count bounds only the library's loop; the rounds in versus come on top of it.
BENCHMARK(BM_EcdsaVerifySecp256k1)->Iterations(50)->Unit(benchmark::kMicrosecond);

void BM_EcdsaSignSecp256k1(benchmark::State &state) {
    k1_case &c = k1();
    unsigned char out[64];
    secp256k1_ecdsa_signature s;
    versus(state, 1.2, 200, [&] { return ecdsa_sign(out, ECDSA_SECP256K1, c.sk, c.digest, 1); },
           [&] { return secp256k1_ecdsa_sign(c.ctx, &s, c.digest, c.sk, nullptr, nullptr); });
}
BENCHMARK(BM_EcdsaSignSecp256k1)->Iterations(50)->Unit(benchmark::kMicrosecond);

void BM_EcdsaRecoverSecp256k1(benchmark::State &state) {
    k1_case &c = k1();
    unsigned char out[65];
    secp256k1_pubkey pk;
    // recid must be the one made with sig, while the peer's rs carries its own inside.
    versus(state, 0, 200, [&] { return ecdsa_recover(out, c.digest, c.sig, c.recid); },
           [&] { return secp256k1_ecdsa_recover(c.ctx, &pk, &c.rs, c.digest); });
}
BENCHMARK(BM_EcdsaRecoverSecp256k1)->Iterations(50)->Unit(benchmark::kMicrosecond);

void BM_EcdsaVerifyP256(benchmark::State &state) {
    p256_case &c = p256();
    versus(state, 1.2, 200, [&] { return ecdsa_verify(ECDSA_P256, c.pub, 65, c.digest, c.sig, 64, 0); },
           [&] { return ECDSA_do_verify(c.digest, 32, c.s, c.key); });
}
BENCHMARK(BM_EcdsaVerifyP256)->Iterations(50)->Unit(benchmark::kMicrosecond);

void BM_EcdsaSignP256(benchmark::State &state) {
    p256_case &c = p256();
    unsigned char out[64];
    versus(state, 1.2, 200, [&] { return ecdsa_sign(out, ECDSA_P256, c.sk, c.digest, 0); },
           [&] {
               // Each call allocates a signature, so it is freed within the call, and the peer's
               // time includes both.
               ECDSA_SIG *s = ECDSA_do_sign(c.digest, 32, c.key);
               ECDSA_SIG_free(s);
               return s != nullptr;
           });
}
BENCHMARK(BM_EcdsaSignP256)->Iterations(50)->Unit(benchmark::kMicrosecond);

void BM_SchnorrSign(benchmark::State &state) {
    k1_case &c = k1();
    unsigned char out[64];
    // The peer starts from the ready keypair kp, vek from the bytes of sk. Both overwrite the same
    // out, which nobody reads.
    versus(state, 0, 200, [&] { return schnorr_sign(out, c.sk, c.digest, 32, c.aux); },
           [&] { return secp256k1_schnorrsig_sign32(c.ctx, out, c.digest, &c.kp, c.aux); });
}
BENCHMARK(BM_SchnorrSign)->Iterations(50)->Unit(benchmark::kMicrosecond);

void BM_SchnorrVerify(benchmark::State &state) {
    k1_case &c = k1();
    // Both sides check the same signature, made by vek, so the peer also confirms it: a rejection
    // returns 0 and ends in the error of versus.
    versus(state, 0, 200, [&] { return schnorr_verify(c.xonly, c.digest, 32, c.ssig); },
           [&] { return secp256k1_schnorrsig_verify(c.ctx, c.ssig, c.digest, 32, &c.xpk); });
}
BENCHMARK(BM_SchnorrVerify)->Iterations(50)->Unit(benchmark::kMicrosecond);

// The first string repeats the name of a benchmark function above. The compiler does not tie the
// two together, so rename them together.
VEK_BENCH_PLOT("BM_EcdsaSignSecp256k1", "sign", "ECDSA sign (secp256k1)");
VEK_BENCH_PLOT("BM_EcdsaVerifySecp256k1", "sign", "ECDSA verify (secp256k1)");
VEK_BENCH_PLOT("BM_EcdsaRecoverSecp256k1", "sign", "ECDSA recover (secp256k1)");
VEK_BENCH_PLOT("BM_EcdsaSignP256", "sign", "ECDSA sign (P-256)");
VEK_BENCH_PLOT("BM_EcdsaVerifyP256", "sign", "ECDSA verify (P-256)");
VEK_BENCH_PLOT("BM_SchnorrSign", "sign", "BIP-340 sign");
VEK_BENCH_PLOT("BM_SchnorrVerify", "sign", "BIP-340 verify");

}  // namespace
