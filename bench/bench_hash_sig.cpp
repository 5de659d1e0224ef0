// Hashing to curves per suite, and BLS signatures: sign, verify, and n
// signatures checked one by one against one batch verification.
#include <benchmark/benchmark.h>

#include <cstring>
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

void hash_in(benchmark::State &state, field *G) {
    element P;
    element_init(&P, G);
    unsigned counter = 0;
    for (auto _ : state) {
        counter++;
        hash_to_curve(&P, &counter, sizeof counter, "BENCH-DST", 9);
        benchmark::DoNotOptimize(P.data);
    }
    element_clear(&P);
}

void BM_HashToCurve(benchmark::State &state) {
    const int which = static_cast<int>(state.range(0));
    if (which < 2) {
        field G;
        (which == 0 ? curve_group_init_p256 : curve_group_init_secp256k1)(&G);
        hash_in(state, &G);
        field_clear(&G);
    } else {
        pairing p;
        pairing_init_bls12_381(&p);
        hash_in(state, which == 2 ? p.G1 : p.G2);
        pairing_clear(&p);
    }
    static const char *const names[] = {"P-256", "secp256k1", "BLS12-381 G1", "BLS12-381 G2"};
    state.SetLabel(names[which]);
}
BENCHMARK(BM_HashToCurve)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

struct keyset {
    bls_variant v;
    int n;
    std::vector<std::vector<unsigned char>> pk, sig;
    std::vector<std::string> msg;
    std::vector<const unsigned char *> pks, sigs;
    std::vector<const void *> msgs;
    std::vector<size_t> lens;
    keyset(bls_variant v_, int n_) : v(v_), n(n_) {
        for (int i = 0; i < n; i++) {
            unsigned char ikm[32], sk[32];
            std::memset(ikm, i + 1, sizeof ikm);
            bls_keygen(sk, ikm, sizeof ikm, nullptr, 0);
            pk.emplace_back(static_cast<size_t>(bls_pk_length(v)));
            sig.emplace_back(static_cast<size_t>(bls_sig_length(v)));
            msg.push_back("message " + std::to_string(i));
            bls_sk_to_pk(pk.back().data(), sk, v);
            bls_sign(sig.back().data(), sk, msg.back().data(), msg.back().size(), v, BLS_BASIC);
        }
        for (int i = 0; i < n; i++) {
            pks.push_back(pk[i].data());
            sigs.push_back(sig[i].data());
            msgs.push_back(msg[i].data());
            lens.push_back(msg[i].size());
        }
    }
};

bls_variant variant_of(const benchmark::State &state) {
    return state.range(0) == 0 ? BLS_MIN_PK : BLS_MIN_SIG;
}

void BM_BlsSign(benchmark::State &state) {
    const bls_variant v = variant_of(state);
    unsigned char sk[32], ikm[32] = {1}, sig[96];
    bls_keygen(sk, ikm, sizeof ikm, nullptr, 0);
    for (auto _ : state) benchmark::DoNotOptimize(bls_sign(sig, sk, "message", 7, v, BLS_BASIC));
    state.SetLabel(v == BLS_MIN_PK ? "min-pk" : "min-sig");
}
BENCHMARK(BM_BlsSign)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// n verifications one by one, and the same n as one batch.
void BM_BlsVerifyEach(benchmark::State &state) {
    keyset k(variant_of(state), static_cast<int>(state.range(1)));
    for (auto _ : state)
        for (int i = 0; i < k.n; i++)
            benchmark::DoNotOptimize(bls_verify(k.pks[i], k.msgs[i], k.lens[i], k.sigs[i], k.v, BLS_BASIC));
    state.SetLabel(k.v == BLS_MIN_PK ? "min-pk" : "min-sig");
}
BENCHMARK(BM_BlsVerifyEach)->ArgsProduct({{0, 1}, {1, 8}})->Unit(benchmark::kMillisecond);

void BM_BlsBatchVerify(benchmark::State &state) {
    keyset k(variant_of(state), static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bls_batch_verify(k.pks.data(), k.msgs.data(), k.lens.data(),
                                                  k.sigs.data(), static_cast<size_t>(k.n), k.v, BLS_BASIC));
    state.SetLabel(k.v == BLS_MIN_PK ? "min-pk" : "min-sig");
}
BENCHMARK(BM_BlsBatchVerify)->ArgsProduct({{0, 1}, {8}})->Unit(benchmark::kMillisecond);

}  // namespace

// Hashing, signing and verifying in operations.png.
VEK_BENCH_PLOT("BM_HashToCurve/2", "hash", "hash to BLS12-381 G1");
VEK_BENCH_PLOT("BM_HashToCurve/3", "hash", "hash to BLS12-381 G2");
VEK_BENCH_PLOT("BM_HashToCurve/0", "hash", "hash to P-256");
VEK_BENCH_PLOT("BM_HashToCurve/1", "hash", "hash to secp256k1");
VEK_BENCH_PLOT("BM_BlsSign/0", "sign", "BLS sign (min-pk)");
VEK_BENCH_PLOT("BM_BlsSign/1", "sign", "BLS sign (min-sig)");
VEK_BENCH_PLOT("BM_BlsVerifyEach/0/1", "sign", "BLS verify (min-pk)");
VEK_BENCH_PLOT("BM_BlsVerifyEach/1/1", "sign", "BLS verify (min-sig)");
VEK_BENCH_PLOT("BM_BlsBatchVerify/0/8", "sign", "BLS batch verify of 8 (min-pk)");
