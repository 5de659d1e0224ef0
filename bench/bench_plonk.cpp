// PLONK and fflonk verification over one pairing_apply of the same curve, in
// the same run: the whole of plonk_verify (fflonk_verify) of the C++ layer
// from parsed files (the proof's points from their coordinates with the
// subgroup checks, the ranges of the evaluations and the inputs, the
// transcript, the scalar work, the multi-exponentiation, the product of two
// pairings) on snarkjs's proofs of the tests, 3 public inputs; the key is
// read and checked once, as a verifier holds it. Targets: at most 2.0 for
// PLONK on BN254 and BLS12-381, 1.8 for fflonk on BN254. The same call with
// the key's reading and checks included is timed beside it without a
// target. Each ratio is the median over rounds that time both sides back to
// back in CPU time of the thread; the label says whether the target is met.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <vek/snarkjs.hpp>
#include <vek/vek.hpp>

#include "bench_report.h"

namespace {

struct Setting {
    bool ff;
    nlohmann::json vk_json, proof_json;
    vek::Pairing P;
    std::vector<mpz_class> inputs;
    vek::G1 g;
    vek::G2 h;
    vek::GT out;

    explicit Setting(const std::string &folder)
        : ff(folder.rfind("fflonk", 0) == 0),
          vk_json(vek::snarkjs::read_json(std::string(VEK_PLONK_DATA) + "/" + folder + "/c1/verification_key.json")),
          proof_json(vek::snarkjs::read_json(std::string(VEK_PLONK_DATA) + "/" + folder + "/c1/proof0.json")),
          P(vek::groth16::curve(vk_json.at("curve").get<std::string>())),
          inputs(vek::snarkjs::read_public(std::string(VEK_PLONK_DATA) + "/" + folder + "/c1/public0.json")),
          g(P.g1() * 5), h(P.g2() * 7), out(P.gt_one()) {
        if (!verify(true)) {
            std::fprintf(stderr, "bench_plonk: %s does not verify\n", folder.c_str());
            std::abort();
        }
    }

    // The parsed proof (and key, when with_key) through the readers into
    // the verifier; the key read once otherwise.
    bool verify(bool with_key) {
        if (ff) {
            if (ffk.empty() || with_key) ffk.assign(1, vek::snarkjs::fflonk_verifying_key(vk_json));
            return vek::fflonk_verify(ffk[0], vek::snarkjs::fflonk_proof(proof_json), inputs);
        }
        if (pk.empty() || with_key) pk.assign(1, vek::snarkjs::plonk_verifying_key(vk_json));
        return vek::plonk_verify(pk[0], vek::snarkjs::plonk_proof(proof_json), inputs);
    }

    std::vector<vek::plonk::VerifyingKey> pk;  // one or none: the key types have no empty state
    std::vector<vek::fflonk::VerifyingKey> ffk;
};

Setting &setting(const std::string &folder) {
    static Setting bn(std::string("plonk_bn254")), bls(std::string("plonk_bls12_381")),
        ff(std::string("fflonk_bn254"));
    return folder == "plonk_bn254" ? bn : folder == "plonk_bls12_381" ? bls : ff;
}

double thread_nanoseconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

double apply_ns(Setting &s, int count) {
    double t0 = thread_nanoseconds();
    for (int i = 0; i < count; i++) {
        vek::pairing_apply(s.out.raw(), s.g.raw(), s.h.raw(), s.P.raw());
        benchmark::DoNotOptimize(s.out.raw()->data);
    }
    return (thread_nanoseconds() - t0) / count;
}

double verify_ns(Setting &s, int count, bool with_key) {
    double t0 = thread_nanoseconds();
    for (int i = 0; i < count; i++) {
        bool ok = s.verify(with_key);
        benchmark::DoNotOptimize(ok);
    }
    return (thread_nanoseconds() - t0) / count;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void over_apply(benchmark::State &state, const char *folder, bool with_key, double target) {
    Setting &s = setting(folder);
    for (auto _ : state) benchmark::DoNotOptimize(verify_ns(s, 1, with_key));
    std::vector<double> ratios;
    for (int round = 0; round < 7; round++) {
        double one = apply_ns(s, 5);
        double verify = verify_ns(s, 5, with_key);
        ratios.push_back(verify / one);
    }
    double ratio = median(ratios);
    state.counters["over_apply"] = ratio;
    if (target > 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "target <= %g: %s", target, ratio <= target ? "met" : "not met");
        state.SetLabel(buf);
    }
}

void BM_plonk_verify_bn254_3_inputs(benchmark::State &state) { over_apply(state, "plonk_bn254", false, 2.0); }
BENCHMARK(BM_plonk_verify_bn254_3_inputs)->Unit(benchmark::kMicrosecond);

void BM_plonk_verify_bls12_381_3_inputs(benchmark::State &state) {
    over_apply(state, "plonk_bls12_381", false, 2.0);
}
BENCHMARK(BM_plonk_verify_bls12_381_3_inputs)->Unit(benchmark::kMicrosecond);

void BM_fflonk_verify_bn254_3_inputs(benchmark::State &state) { over_apply(state, "fflonk_bn254", false, 1.8); }
BENCHMARK(BM_fflonk_verify_bn254_3_inputs)->Unit(benchmark::kMicrosecond);

void BM_plonk_verify_with_key_bn254(benchmark::State &state) { over_apply(state, "plonk_bn254", true, 0); }
BENCHMARK(BM_plonk_verify_with_key_bn254)->Unit(benchmark::kMicrosecond);

void BM_plonk_verify_with_key_bls12_381(benchmark::State &state) { over_apply(state, "plonk_bls12_381", true, 0); }
BENCHMARK(BM_plonk_verify_with_key_bls12_381)->Unit(benchmark::kMicrosecond);

void BM_fflonk_verify_with_key_bn254(benchmark::State &state) { over_apply(state, "fflonk_bn254", true, 0); }
BENCHMARK(BM_fflonk_verify_with_key_bn254)->Unit(benchmark::kMicrosecond);

}  // namespace

VEK_BENCH_PLOT("BM_plonk_verify_bls12_381_3_inputs", "snark", "PLONK verify (BLS12-381; 3 inputs)");
VEK_BENCH_PLOT("BM_plonk_verify_bn254_3_inputs", "snark", "PLONK verify (BN254; 3 inputs)");
VEK_BENCH_PLOT("BM_fflonk_verify_bn254_3_inputs", "snark", "fflonk verify (BN254; 3 inputs)");
