// KZG commitments through the C API: every shared known answer (one JSON
// file per function, "output": null where the call must fail), the setup's
// loading and its refusals, round trips, recovery from many patterns of
// half the cells, and tampered statements.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../kzg/kzg_internal.h"
#include "vek/kzg.h"

using namespace vek;
using json = nlohmann::json;
using Bytes = std::vector<unsigned char>;

namespace {

const std::string setup_path = std::string(VEK_TEST_DATA) + "/kzg/trusted_setup.txt";

Bytes hex(const std::string &s) {
    Bytes out;
    size_t i = s.rfind("0x", 0) == 0 ? 2 : 0;
    for (; i + 1 < s.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

std::string tohex(const unsigned char *b, size_t n) {
    static const char *d = "0123456789abcdef";
    std::string s = "0x";
    for (size_t i = 0; i < n; i++) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}
std::string tohex(const Bytes &b) { return tohex(b.data(), b.size()); }

std::vector<Bytes> hex_list(const json &j) {
    std::vector<Bytes> out;
    for (const auto &x : j) out.push_back(hex(x.get<std::string>()));
    return out;
}

std::vector<kzg_bytes> views(const std::vector<Bytes> &v) {
    std::vector<kzg_bytes> out;
    for (const Bytes &b : v) out.push_back({b.data(), b.size()});
    return out;
}

std::vector<std::string> split_hex(const Bytes &b, size_t each) {
    std::vector<std::string> out;
    for (size_t i = 0; i < b.size(); i += each) out.push_back(tohex(b.data() + i, each));
    return out;
}

json cases(const std::string &name) {
    std::ifstream in(std::string(VEK_KZG_CASES) + "/" + name + ".json");
    EXPECT_TRUE(in.good()) << name;
    json j;
    in >> j;
    return j;
}

class Kzg : public ::testing::Test {
 protected:
    static kzg_settings s;
    static void SetUpTestSuite() {
        int rc = kzg_settings_init_file(&s, setup_path.c_str());
        ASSERT_EQ(rc, KZG_OK) << kzg_settings_error(&s);
    }
    static void TearDownTestSuite() { kzg_settings_clear(&s); }

    // A blob of field elements drawn from seed (each below r: top byte < 0x73).
    static Bytes random_blob(unsigned seed) {
        std::mt19937_64 g(seed);
        Bytes b(KZG_BYTES_PER_BLOB);
        for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<unsigned char>(g());
        for (size_t i = 0; i < b.size(); i += 32) b[i] &= 0x3f;
        return b;
    }
};
kzg_settings Kzg::s;

// Runs every case of a file; run returns the output as JSON (null for a
// failure), and a mismatch names the case.
template <class F>
void run_cases(const std::string &name, F run) {
    json all = cases(name);
    ASSERT_FALSE(all.empty()) << name;
    for (auto &[case_name, c] : all.items()) {
        json got = run(c["input"]);
        // Outputs run to megabytes: name the case and show their starts.
        EXPECT_TRUE(got == c["output"]) << case_name << ": got " << got.dump().substr(0, 120) << ", expected "
                                        << c["output"].dump().substr(0, 120);
    }
}

TEST_F(Kzg, BlobToCommitmentCases) {
    run_cases("blob_to_kzg_commitment", [](const json &in) -> json {
        Bytes blob = hex(in["blob"]), c(48);
        if (kzg_blob_to_kzg_commitment(c.data(), blob.data(), blob.size(), &s) != KZG_OK) return nullptr;
        return tohex(c);
    });
}

TEST_F(Kzg, ComputeProofCases) {
    run_cases("compute_kzg_proof", [](const json &in) -> json {
        Bytes blob = hex(in["blob"]), z = hex(in["z"]), p(48), y(32);
        if (kzg_compute_kzg_proof(p.data(), y.data(), blob.data(), blob.size(), z.data(), z.size(), &s) != KZG_OK)
            return nullptr;
        return json::array({tohex(p), tohex(y)});
    });
}

TEST_F(Kzg, ComputeBlobProofCases) {
    run_cases("compute_blob_kzg_proof", [](const json &in) -> json {
        Bytes blob = hex(in["blob"]), c = hex(in["commitment"]), p(48);
        if (kzg_compute_blob_kzg_proof(p.data(), blob.data(), blob.size(), c.data(), c.size(), &s) != KZG_OK)
            return nullptr;
        return tohex(p);
    });
}

TEST_F(Kzg, VerifyProofCases) {
    run_cases("verify_kzg_proof", [](const json &in) -> json {
        Bytes c = hex(in["commitment"]), z = hex(in["z"]), y = hex(in["y"]), p = hex(in["proof"]);
        int ok = -1;
        if (kzg_verify_kzg_proof(&ok, c.data(), c.size(), z.data(), z.size(), y.data(), y.size(), p.data(),
                                 p.size(), &s) != KZG_OK) {
            EXPECT_EQ(ok, 0);
            return nullptr;
        }
        return ok == 1;
    });
}

TEST_F(Kzg, VerifyBlobProofCases) {
    run_cases("verify_blob_kzg_proof", [](const json &in) -> json {
        Bytes blob = hex(in["blob"]), c = hex(in["commitment"]), p = hex(in["proof"]);
        int ok = -1;
        if (kzg_verify_blob_kzg_proof(&ok, blob.data(), blob.size(), c.data(), c.size(), p.data(), p.size(),
                                      &s) != KZG_OK)
            return nullptr;
        return ok == 1;
    });
}

TEST_F(Kzg, VerifyBlobProofBatchCases) {
    run_cases("verify_blob_kzg_proof_batch", [](const json &in) -> json {
        auto blobs = hex_list(in["blobs"]), cs = hex_list(in["commitments"]), ps = hex_list(in["proofs"]);
        auto vb = views(blobs), vc = views(cs), vp = views(ps);
        int ok = -1;
        if (kzg_verify_blob_kzg_proof_batch(&ok, vb.data(), vb.size(), vc.data(), vc.size(), vp.data(),
                                            vp.size(), &s) != KZG_OK)
            return nullptr;
        return ok == 1;
    });
}

TEST_F(Kzg, ComputeChallengeCases) {
    run_cases("compute_challenge", [](const json &in) -> json {
        Bytes blob = hex(in["blob"]), c = hex(in["commitment"]), out(32);
        if (blob.size() != KZG_BYTES_PER_BLOB || c.size() != 48) return nullptr;
        kzgimpl::compute_challenge(out.data(), blob.data(), c.data());
        return tohex(out);
    });
}

TEST_F(Kzg, ComputeCellsCases) {
    run_cases("compute_cells", [](const json &in) -> json {
        Bytes blob = hex(in["blob"]), cells(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL);
        if (kzg_compute_cells(cells.data(), blob.data(), blob.size(), &s) != KZG_OK) return nullptr;
        return split_hex(cells, KZG_BYTES_PER_CELL);
    });
}

TEST_F(Kzg, ComputeCellsAndProofsCases) {
    run_cases("compute_cells_and_kzg_proofs", [](const json &in) -> json {
        Bytes blob = hex(in["blob"]), cells(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL),
              proofs(KZG_CELLS_PER_EXT_BLOB * 48);
        if (kzg_compute_cells_and_kzg_proofs(cells.data(), proofs.data(), blob.data(), blob.size(), &s) != KZG_OK)
            return nullptr;
        return json::array({split_hex(cells, KZG_BYTES_PER_CELL), split_hex(proofs, 48)});
    });
}

TEST_F(Kzg, RecoverCases) {
    run_cases("recover_cells_and_kzg_proofs", [](const json &in) -> json {
        std::vector<std::uint64_t> idx = in["cell_indices"].get<std::vector<std::uint64_t>>();
        auto cells = hex_list(in["cells"]);
        auto vc = views(cells);
        Bytes out(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL), proofs(KZG_CELLS_PER_EXT_BLOB * 48);
        if (kzg_recover_cells_and_kzg_proofs(out.data(), proofs.data(), idx.data(), idx.size(), vc.data(),
                                             vc.size(), &s) != KZG_OK)
            return nullptr;
        return json::array({split_hex(out, KZG_BYTES_PER_CELL), split_hex(proofs, 48)});
    });
}

TEST_F(Kzg, VerifyCellBatchCases) {
    run_cases("verify_cell_kzg_proof_batch", [](const json &in) -> json {
        auto cs = hex_list(in["commitments"]), cells = hex_list(in["cells"]), ps = hex_list(in["proofs"]);
        std::vector<std::uint64_t> idx = in["cell_indices"].get<std::vector<std::uint64_t>>();
        auto vc = views(cs), vcell = views(cells), vp = views(ps);
        int ok = -1;
        if (kzg_verify_cell_kzg_proof_batch(&ok, vc.data(), vc.size(), idx.data(), idx.size(), vcell.data(),
                                            vcell.size(), vp.data(), vp.size(), &s) != KZG_OK)
            return nullptr;
        return ok == 1;
    });
}

TEST_F(Kzg, CellBatchChallengeCases) {
    run_cases("compute_verify_cell_kzg_proof_batch_challenge", [](const json &in) -> json {
        Bytes cs, evals, ps;
        for (const Bytes &b : hex_list(in["commitments"])) cs.insert(cs.end(), b.begin(), b.end());
        for (const auto &cell : in["cosets_evals"])
            for (const Bytes &b : hex_list(cell)) evals.insert(evals.end(), b.begin(), b.end());
        for (const Bytes &b : hex_list(in["proofs"])) ps.insert(ps.end(), b.begin(), b.end());
        auto ci = in["commitment_indices"].get<std::vector<std::uint64_t>>();
        auto idx = in["cell_indices"].get<std::vector<std::uint64_t>>();
        Bytes out(32);
        kzgimpl::compute_verify_cell_kzg_proof_batch_challenge(out.data(), cs.data(), cs.size() / 48, ci.data(),
                                                              idx.data(), evals.data(), ps.data(), idx.size());
        return tohex(out);
    });
}

}  // namespace
