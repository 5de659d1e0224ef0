// Hashing to curves per suite, and BLS signatures: sign, verify, and n
// signatures checked one by one against one batch verification; and the
// BLS targets in units of one BLS12-381 pairing_apply ("p") of the same run,
// each printed with met or not met when the program ends.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_report.h"
#include "vek/bls.h"
#include "vek/curve.h"
#include "vek/hash_to_curve.h"
#include "vek/named_curves.h"
#include "vek/pairing.h"

namespace {

using namespace vek;

// Times hashing, signing and verifying in two ways. Some benchmarks only loop over the operation;
// the target benchmarks hand it to in_pairings, which divides its CPU time by that of
// pairing_apply measured in the same round. Each result becomes a row in the map behind
// target_rows, and the destructor of report_at_exit prints that map at program exit. Inputs come
// from fixed seeds through keyset and signers64, built before the timed loops start.
void hash_in(benchmark::State &state, field *G) {
    element P;
    element_init(&P, G);
    unsigned counter = 0;
    for (auto _ : state) {
        // The bytes of the counter are the message, so each iteration hashes a new input. The 9 is
        // the length of the tag without its closing zero byte.
        counter++;
        hash_to_curve(&P, &counter, sizeof counter, "BENCH-DST", 9);
        benchmark::DoNotOptimize(P.data);
    }
    element_clear(&P);
}

// Arguments 0 and 1 build a curve group of their own; 2 and 3 borrow G1 or G2 from a pairing.
// Either way hash_in clears its element before it returns, so the group can be cleared right after
// the call.
void BM_HashToCurve(benchmark::State &state) {
    const int which = static_cast<int>(state.range(0));
    if (which < 2) {
        field G;
        (which == 0 ? curve_group_init_p256 : curve_group_init_secp256k1)(&G);
        hash_in(state, &G);
        field_clear(&G);
    } else {
        // G1 and G2 belong to the pairing here, so pairing_clear releases them and there is no
        // field_clear on this path.
        pairing p;
        pairing_init_bls12_381(&p);
        hash_in(state, which == 2 ? p.G1 : p.G2);
        pairing_clear(&p);
    }
    // The order of the names must follow the choices above: a new suite needs its branch, its name
    // and a wider DenseRange together.
    static const char *const names[] = {"P-256", "secp256k1", "BLS12-381 G1", "BLS12-381 G2"};
    state.SetLabel(names[which]);
}
BENCHMARK(BM_HashToCurve)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Signers with one key, one message and one signature each. The vectors pk, sig and msg own the
// bytes, while pks, sigs and msgs only point into them in the array form that the C functions
// take. A copied keyset would still point at the buffers of the first, so it is built in place and
// used there.
struct keyset {
    bls_variant v;
    int n;
    std::vector<std::vector<unsigned char>> pk, sig;
    std::vector<std::string> msg;
    std::vector<const unsigned char *> pks, sigs;
    std::vector<const void *> msgs;
    std::vector<size_t> lens, pk_lens, sig_lens;
    keyset(bls_variant v_, int n_) : v(v_), n(n_) {
        for (int i = 0; i < n; i++) {
            unsigned char ikm[32], sk[32];
            // Signer i gets 32 seed bytes of value i + 1: signer 0 all ones, signer 63 all 64s.
            // The keys are thus the same in each run, and signers64 can derive them again although
            // sk is not kept.
            std::memset(ikm, i + 1, sizeof ikm);
            bls_keygen(sk, sizeof sk, ikm, sizeof ikm, nullptr, 0);
            pk.emplace_back(static_cast<size_t>(bls_pk_length(v)));
            sig.emplace_back(static_cast<size_t>(bls_sig_length(v)));
            msg.push_back("message " + std::to_string(i));
            bls_sk_to_pk(pk.back().data(), pk.back().size(), sk, sizeof sk, v);
            bls_sign(sig.back().data(), sig.back().size(), sk, sizeof sk, msg.back().data(),
                     msg.back().size(), v, BLS_BASIC);
        }
        // Pointers are taken in a second loop, once the owning vectors have stopped growing. A
        // short string may keep its characters inside the string object, so a reallocation of msg
        // would move them and leave earlier pointers dangling.
        for (int i = 0; i < n; i++) {
            pks.push_back(pk[i].data());
            pk_lens.push_back(pk[i].size());
            sigs.push_back(sig[i].data());
            sig_lens.push_back(sig[i].size());
            msgs.push_back(msg[i].data());
            lens.push_back(msg[i].size());
        }
    }
};

// The first benchmark argument picks the variant: 0 is min-pk, anything else min-sig.
bls_variant variant_of(const benchmark::State &state) {
    return state.range(0) == 0 ? BLS_MIN_PK : BLS_MIN_SIG;
}

void BM_BlsSign(benchmark::State &state) {
    const bls_variant v = variant_of(state);
    // 96 bytes are enough for a signature of either variant; the min-pk one fills them.
    unsigned char sk[32], ikm[32] = {1}, sig[96];
    bls_keygen(sk, sizeof sk, ikm, sizeof ikm, nullptr, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(bls_sign(sig, sizeof sig, sk, sizeof sk, "message", 7, v, BLS_BASIC));
    state.SetLabel(v == BLS_MIN_PK ? "min-pk" : "min-sig");
}
BENCHMARK(BM_BlsSign)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// n verifications one by one, and the same n as one batch.
void BM_BlsVerifyEach(benchmark::State &state) {
    keyset k(variant_of(state), static_cast<int>(state.range(1)));
    // One iteration is the whole pass over n signatures, so the time reported for n = 8 is for
    // eight verifications and compares directly with one batch of 8.
    for (auto _ : state)
        for (int i = 0; i < k.n; i++)
            benchmark::DoNotOptimize(bls_verify(k.pks[i], k.pk_lens[i], k.msgs[i], k.lens[i], k.sigs[i],
                                                k.sig_lens[i], k.v, BLS_BASIC));
    state.SetLabel(k.v == BLS_MIN_PK ? "min-pk" : "min-sig");
}
// The product gives the runs 0/1, 0/8, 1/1 and 1/8, variant first and then n.
BENCHMARK(BM_BlsVerifyEach)->ArgsProduct({{0, 1}, {1, 8}})->Unit(benchmark::kMillisecond);

// Uses the same seeds and messages as BM_BlsVerifyEach, so the two differ only in how the
// signatures are checked.
void BM_BlsBatchVerify(benchmark::State &state) {
    keyset k(variant_of(state), static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bls_batch_verify(k.pks.data(), k.pk_lens.data(), k.msgs.data(),
                                                  k.lens.data(), k.sigs.data(), k.sig_lens.data(),
                                                  static_cast<size_t>(k.n), k.v, BLS_BASIC));
    state.SetLabel(k.v == BLS_MIN_PK ? "min-pk" : "min-sig");
}
BENCHMARK(BM_BlsBatchVerify)->ArgsProduct({{0, 1}, {8}})->Unit(benchmark::kMillisecond);

// The targets: each operation timed in rounds back to back with pairing_apply
// on BLS12-381 (CPU time of the thread), the median ratio over the rounds.
double thread_ns() {
    // This clock counts CPU time of the calling thread alone: time spent waiting for a core is
    // left out, and so is work done on other threads.
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The unit of measure: one pairing of two random points, which stay fixed for all rounds. The one
// instance is a static in in_pairings, shared by the target benchmarks.
struct pairing_unit {
    pairing p;
    element P, Q, e;
    pairing_unit() {
        pairing_init_bls12_381(&p);
        element_init(&P, p.G1);
        element_init(&Q, p.G2);
        element_init(&e, p.GT);
        p.G1->random(&P);
        p.G2->random(&Q);
    }
    double ns(int count) {
        double t0 = thread_ns();
        for (int i = 0; i < count; i++) pairing_apply(&e, &P, &Q, &p);
        benchmark::DoNotOptimize(e.data);
        return (thread_ns() - t0) / count;
    }
};

// limit and ratio are in pairings, op_us and p_us in microseconds. The ratio is the median of the
// ratios per round, so it need not equal op_us / p_us, whose medians are taken separately.
struct target_row {
    std::string what;
    double limit, ratio, op_us, p_us;
};

// Keyed by the description, so a repeated run replaces its row and the table comes out in
// alphabetical order.
std::map<std::string, target_row> &target_rows() {
    static std::map<std::string, target_row> rows;
    return rows;
}

// Runs op in the benchmark loop for the time the library reports, then in nine rounds of its own
// for the ratio. per_round is larger for short operations, to make the timed stretch longer
// against the clock's resolution. The callers fix their iteration count, which keeps the library
// from calling the whole function again and again to find one.
void in_pairings(benchmark::State &state, const std::string &what, double limit, int per_round,
                 const std::function<int()> &op) {
    static pairing_unit unit;
    for (auto _ : state) benchmark::DoNotOptimize(op());
    std::vector<double> ratios, ops, ps;
    for (int round = 0; round < 9; round++) {
        // The pairing is timed right before the operation in each round, so a change of clock
        // speed between rounds touches both sides and mostly cancels in t / one.
        double one = unit.ns(3);
        double t0 = thread_ns();
        int ok = 1;
        // A bitwise and: ok stays 1 only while op returns values with the lowest bit set, so op
        // should return 0 or 1 and not a length.
        for (int i = 0; i < per_round; i++) ok &= op();
        double t = (thread_ns() - t0) / per_round;
        if (!ok) state.SkipWithError("the operation failed");
        ratios.push_back(t / one);
        ops.push_back(t);
        ps.push_back(one);
    }
    // Takes the vector by value, so sorting leaves the caller's list in order. It needs at least
    // one entry; with nine rounds it picks index 4.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double r = median(ratios);
    // The times are in nanoseconds up to here; dividing by 1e3 gives the microseconds of the row.
    target_rows()[what] = {what, limit, r, median(ops) / 1e3, median(ps) / 1e3};
    state.counters["in_p"] = r;
    char label[80];
    std::snprintf(label, sizeof label, "%.3f p, target <= %g: %s", r, limit, r <= limit ? "met" : "not met");
    state.SetLabel(label);
}

// 64 min-pk signers of distinct messages, their keys decoded once.
struct signers64 {
    keyset k{BLS_MIN_PK, 64};
    std::vector<bls_public_key> keys = std::vector<bls_public_key>(64);
    std::vector<const bls_public_key *> key_ptrs;
    std::vector<unsigned char> agg = std::vector<unsigned char>(96), same = std::vector<unsigned char>(96);
    signers64() {
        for (int i = 0; i < 64; i++) {
            bls_public_key_init(&keys[i], BLS_MIN_PK);
            bls_public_key_from_bytes(&keys[i], k.pks[i], k.pk_lens[i]);
            // keys has its full size of 64 from the start, so these addresses stay valid.
            key_ptrs.push_back(&keys[i]);
        }
        // agg joins the signatures on the 64 distinct messages and serves the aggregate_verify
        // benchmarks.
        bls_aggregate(agg.data(), agg.size(), k.sigs.data(), k.sig_lens.data(), 64, BLS_MIN_PK);
        // Every signer on one message, for FastAggregateVerify.
        std::vector<std::vector<unsigned char>> s(64, std::vector<unsigned char>(96));
        std::vector<const unsigned char *> ptrs;
        for (int i = 0; i < 64; i++) {
            unsigned char ikm[32], sk[32];
            // The same seeds as in keyset, so these secret keys belong to the public keys in k and
            // keys. With other seeds the aggregate in same would not verify against key_ptrs.
            std::memset(ikm, i + 1, sizeof ikm);
            bls_keygen(sk, sizeof sk, ikm, sizeof ikm, nullptr, 0);
            // Signed under the proof-of-possession scheme, the one that defines
            // FastAggregateVerify; the signatures in k use the basic scheme.
            bls_sign(s[i].data(), 96, sk, sizeof sk, "one message", 11, BLS_MIN_PK, BLS_POP);
            ptrs.push_back(s[i].data());
        }
        // The lengths of k serve again, since both sets hold min-pk signatures of 96 bytes.
        bls_aggregate(same.data(), same.size(), ptrs.data(), k.sig_lens.data(), 64, BLS_MIN_PK);
    }
};

// Built at the first call and then shared, so its key generation and signing happen before
// in_pairings starts a clock.
signers64 &sixty_four() {
    static signers64 s;
    return s;
}

void BM_BlsTargetSign(benchmark::State &state) {
    unsigned char sk[32], ikm[32] = {3}, sig[96];
    bls_keygen(sk, sizeof sk, ikm, sizeof ikm, nullptr, 0);
    in_pairings(state, "bls_sign (min-pk)", 0.55, 4, [&] {
        // bls_sign returns the signature's length, and the comparison turns it into the 0 or 1
        // that in_pairings expects.
        return bls_sign(sig, sizeof sig, sk, sizeof sk, "message", 7, BLS_MIN_PK, BLS_POP) == 96;
    });
}
BENCHMARK(BM_BlsTargetSign)->Iterations(3)->Unit(benchmark::kMicrosecond);

void BM_BlsTargetVerify(benchmark::State &state) {
    // A single signer; key and signature are passed as bytes, so decoding them is part of each
    // timed call.
    keyset k(BLS_MIN_PK, 1);
    in_pairings(state, "bls_verify from bytes (min-pk)", 1.9, 3, [&] {
        return bls_verify(k.pks[0], k.pk_lens[0], k.msgs[0], k.lens[0], k.sigs[0], k.sig_lens[0],
                          BLS_MIN_PK, BLS_BASIC);
    });
}
BENCHMARK(BM_BlsTargetVerify)->Iterations(3)->Unit(benchmark::kMicrosecond);

void BM_BlsTargetAggregateVerify64(benchmark::State &state) {
    signers64 &s = sixty_four();
    in_pairings(state, "aggregate_verify, 64 distinct messages, from bytes", 40, 1, [&] {
        return bls_aggregate_verify(s.k.pks.data(), s.k.pk_lens.data(), s.k.msgs.data(), s.k.lens.data(),
                                    64, s.agg.data(), s.agg.size(), BLS_MIN_PK, BLS_BASIC);
    });
}
BENCHMARK(BM_BlsTargetAggregateVerify64)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BlsTargetAggregateVerify64Decoded(benchmark::State &state) {
    signers64 &s = sixty_four();
    bls_signature S;
    bls_signature_init(&S, BLS_MIN_PK);
    in_pairings(state, "aggregate_verify, 64 distinct messages, decoded keys", 40, 1, [&] {
        // The aggregate is decoded anew in each call into the same S. If decoding fails, && skips
        // the verification and the operation counts as failed.
        return bls_signature_from_bytes(&S, s.agg.data(), s.agg.size()) &&
               bls_aggregate_verify_decoded(s.key_ptrs.data(), s.k.msgs.data(), s.k.lens.data(), 64, &S,
                                            BLS_BASIC);
    });
    bls_signature_clear(&S);
}
BENCHMARK(BM_BlsTargetAggregateVerify64Decoded)->Iterations(1)->Unit(benchmark::kMillisecond);

// The signature comes as bytes (decoded and subgroup-checked in the timing);
// the keys were decoded once.
void BM_BlsTargetFastAggregateVerify64(benchmark::State &state) {
    signers64 &s = sixty_four();
    bls_signature S;
    bls_signature_init(&S, BLS_MIN_PK);
    in_pairings(state, "fast_aggregate_verify, 64 decoded keys", 2.0, 3, [&] {
        return bls_signature_from_bytes(&S, s.same.data(), s.same.size()) &&
               bls_fast_aggregate_verify_decoded(s.key_ptrs.data(), 64, "one message", 11, &S);
    });
    bls_signature_clear(&S);
}
BENCHMARK(BM_BlsTargetFastAggregateVerify64)->Iterations(3)->Unit(benchmark::kMicrosecond);

// hash_to_curve of a 32-byte message to G1 and G2 of BLS12-381.
void BM_HashTargets(benchmark::State &state) {
    pairing p;
    pairing_init_bls12_381(&p);
    const bool g2 = state.range(0) == 1;
    element P;
    element_init(&P, g2 ? p.G2 : p.G1);
    unsigned char msg[32] = {0};
    const char *dst = g2 ? "BLS_SIG_BLS12381G2_XMD:SHA-256_SSWU_RO_NUL_" : "BLS_SIG_BLS12381G1_XMD:SHA-256_SSWU_RO_NUL_";
    in_pairings(state, g2 ? "hash_to_curve to G2, 32-byte message" : "hash_to_curve to G1, 32-byte message",
                g2 ? 0.25 : 0.09, 20, [&] {
                    // Changes the message at each call. One run makes 3 + 9 * 20 = 183 calls,
                    // fewer than the 256 values of the byte, so no message repeats within it.
                    msg[0]++;
                    return hash_to_curve(&P, msg, sizeof msg, dst, std::strlen(dst));
                });
    element_clear(&P);
    pairing_clear(&p);
}
BENCHMARK(BM_HashTargets)->DenseRange(0, 1)->Iterations(3)->Unit(benchmark::kMicrosecond);

struct report {
    // The rows are built first, so that they outlive this.
    report() { target_rows(); }
    ~report() {
        // With a filter that leaves out the target benchmarks there are no rows, and nothing is
        // printed.
        if (target_rows().empty()) return;
        std::printf("\nBLS and hashing targets (p = one BLS12-381 pairing_apply in the same run)\n");
        for (const auto &[name, r] : target_rows())
            std::printf("  %-58s %7.3f p (%.0f us, p = %.0f us; target <= %g p): %s\n", r.what.c_str(),
                        r.ratio, r.op_us, r.p_us, r.limit, r.ratio <= r.limit ? "met" : "not met");
        std::fflush(stdout);
    }
} report_at_exit;

}  // namespace

// Hashing, signing and verifying in operations.png.
VEK_BENCH_PLOT("BM_HashToCurve/2", "hash", "hash to BLS12-381 G1");
VEK_BENCH_PLOT("BM_HashToCurve/3", "hash", "hash to BLS12-381 G2");
VEK_BENCH_PLOT("BM_HashToCurve/0", "hash", "hash to P-256");
VEK_BENCH_PLOT("BM_HashToCurve/1", "hash", "hash to secp256k1");
VEK_BENCH_PLOT("BM_BlsSign/0", "sign", "BLS sign (min-pk)");
VEK_BENCH_PLOT("BM_BlsSign/1", "sign", "BLS sign (min-sig)");
// The numbers after the name are the arguments: variant 0, then one signature.
VEK_BENCH_PLOT("BM_BlsVerifyEach/0/1", "sign", "BLS verify (min-pk)");
VEK_BENCH_PLOT("BM_BlsVerifyEach/1/1", "sign", "BLS verify (min-sig)");
// The time plotted is for the whole batch of 8, not for one signature.
VEK_BENCH_PLOT("BM_BlsBatchVerify/0/8", "sign", "BLS batch verify of 8 (min-pk)");
