// PLONK (BN254, BLS12-381) and fflonk (BN254) verification: every case of
// snarkjs's vectors and which of them the readers refuse, naming the field;
// every point and evaluation of the valid proofs changed in turn; the key's
// checks; the readers' errors; the example's exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vek/snarkjs.hpp"
#include "vek/vek.hpp"

using namespace vek;
using nlohmann::json;

namespace {

const std::string kData = std::string(VEK_TEST_DATA) + "/plonk/";
const char *const kFolders[] = {"plonk_bn254", "plonk_bls12_381", "fflonk_bn254"};

json load(const std::string &path) {
    std::ifstream in(path);
    return json::parse(in);
}

bool is_fflonk(const std::string &folder) { return folder.rfind("fflonk", 0) == 0; }

// Reads the three files and verifies; the reader's message when one throws.
struct Answer {
    bool verified = false;
    std::string error;
};

Answer answer(const std::string &folder, const json &vk, const json &proof, const json &pub) {
    Answer a;
    try {
        const std::vector<mpz_class> x = snarkjs::public_inputs(pub);
        if (is_fflonk(folder))
            a.verified = fflonk_verify(snarkjs::fflonk_verifying_key(vk), snarkjs::fflonk_proof(proof), x);
        else
            a.verified = plonk_verify(snarkjs::plonk_verifying_key(vk), snarkjs::plonk_proof(proof), x);
    } catch (const Error &e) {
        a.error = e.what();
    }
    return a;
}

// The cases whose files the readers refuse, with what the message names.
const std::map<std::string, std::string> kRefused = {
    {"c1_A_x_number", "proof: A: not a list of three decimal strings [x, y, z]"},
    {"c1_C1_x_number", "proof: polynomials: C1: not a list of three decimal strings"},
    {"c1_eval_a_number", "proof: \"eval_a\" is not a decimal string"},
    {"c1_ql_number", "proof: evaluations: \"ql\" is not a decimal string"},
    {"c1_public_number", "public inputs: not a list of decimal strings"},
    {"c1_vk_curve_other", "verification key: "},
};

TEST(PlonkVectors, EveryCaseGivesItsExpectedAnswer) {
    int valid = 0, cases = 0;
    for (const char *folder : kFolders) {
        const std::string dir = kData + folder + "/";
        for (const json &c : load(dir + "cases.json")) {
            const std::string name = c["name"];
            const Answer a = answer(folder, load(dir + c["vk"].get<std::string>()),
                                    load(dir + c["proof"].get<std::string>()),
                                    load(dir + c["public"].get<std::string>()));
            EXPECT_EQ(a.verified, c["expect"].get<bool>()) << folder << " " << name << " " << a.error;
            const auto refused = kRefused.find(name);
            if (refused == kRefused.end())
                EXPECT_EQ(a.error, "") << folder << " " << name;
            else
                EXPECT_NE(a.error.find(refused->second), std::string::npos) << folder << " " << name << ": " << a.error;
            valid += a.verified;
            cases++;
        }
    }
    EXPECT_EQ(valid, 3);
    EXPECT_EQ(cases, 56);
}

// The other curve's key names the first point that is not on its curve.
TEST(PlonkVectors, KeyOfTheOtherCurveNamesItsFirstPoint) {
    const std::string dir = kData + "plonk_bn254/";
    try {
        snarkjs::read_plonk_verifying_key(dir + "invalid/c1_vk_curve_other.vk.json");
        FAIL() << "read";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("c1_vk_curve_other.vk.json: Qm: "), std::string::npos) << e.what();
    }
}

// Each of the proof's values changed alone makes the proof fail: each enters
// the transcript or the equation.
TEST(PlonkVectors, EveryPointAndEvaluationOfTheValidProofsMatters) {
    for (const char *folder : kFolders) {
        const std::string dir = kData + folder + "/c1/";
        const json vk = load(dir + "verification_key.json"), proof = load(dir + "proof0.json"),
                   pub = load(dir + "public0.json");
        ASSERT_TRUE(answer(folder, vk, proof, pub).verified) << folder;
        std::vector<std::function<void(json &)>> changes;
        std::vector<std::string> what;
        const json &scalars = is_fflonk(folder) ? proof["evaluations"] : proof;
        const json &points = is_fflonk(folder) ? proof["polynomials"] : proof;
        for (const auto &[key, value] : scalars.items()) {
            if (!value.is_string() || (!is_fflonk(folder) && key.rfind("eval_", 0) != 0)) continue;
            what.push_back(key);
            changes.push_back([&, key](json &j) {
                json &v = is_fflonk(folder) ? j["evaluations"][key] : j[key];
                v = mpz_class(mpz_class(v.get<std::string>()) + 1).get_str();
            });
        }
        const Pairing P = groth16::curve(vk["curve"].get<std::string>());
        const G1 g = P.g1();
        const json gen = {g.x().to_mpz().get_str(), g.y().to_mpz().get_str(), "1"};
        for (const auto &[key, value] : points.items()) {
            if (!value.is_array()) continue;
            what.push_back(key);
            changes.push_back([&, key](json &j) { (is_fflonk(folder) ? j["polynomials"][key] : j[key]) = gen; });
        }
        EXPECT_EQ(changes.size(), is_fflonk(folder) ? 16u + 4u : 6u + 9u) << folder;
        for (std::size_t i = 0; i < changes.size(); i++) {
            json bad = proof;
            changes[i](bad);
            const Answer a = answer(folder, vk, bad, pub);
            EXPECT_FALSE(a.verified) << folder << " " << what[i];
            EXPECT_EQ(a.error, "") << folder << " " << what[i];
        }
    }
}

// The inputs are checked against r and the key's count before any work;
// an input + r (the same residue) is refused as well.
TEST(PlonkVectors, InputsOutsideTheRangeOrOfTheWrongCount) {
    for (const char *folder : kFolders) {
        const std::string dir = kData + folder + "/c1/";
        const json vk = load(dir + "verification_key.json"), proof = load(dir + "proof0.json");
        const json pub = load(dir + "public0.json");
        const mpz_class r(groth16::curve(vk["curve"].get<std::string>()).r());
        for (std::size_t i = 0; i < pub.size(); i++) {
            json bad = pub;
            bad[i] = mpz_class(mpz_class(pub[i].get<std::string>()) + r).get_str();
            EXPECT_FALSE(answer(folder, vk, proof, bad).verified) << folder << " input " << i;
        }
        EXPECT_FALSE(answer(folder, vk, proof, json::array()).verified) << folder;
    }
}

// Keys whose numbers do not make a domain are refused when read, naming
// the field; so are a wrong protocol, a missing field, an fflonk key of
// BLS12-381.
TEST(PlonkKeys, ReadersRefuseInconsistentKeys) {
    const json plonk = load(kData + "plonk_bn254/c1/verification_key.json");
    const json fflonk = load(kData + "fflonk_bn254/c1/verification_key.json");
    const mpz_class r(Pairing::bn254().r());
    struct Case {
        bool ff;
        std::function<void(json &)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {false, [](json &j) { j["w"] = "1"; }, "verification key: w: "},
        {false, [](json &j) { j["power"] = 5; }, "verification key: w: "},  // w's order is 16, not 32
        {false, [](json &j) { j["power"] = 0; }, "verification key: power: "},
        {false, [](json &j) { j["power"] = 63; }, "\"power\" is not a count"},
        {false, [&](json &j) { j["k1"] = mpz_class(r + 2).get_str(); }, "verification key: k1: "},
        {false, [](json &j) { j["nPublic"] = -1; }, "\"nPublic\" is not a count"},
        {false, [](json &j) { j["protocol"] = "fflonk"; }, "\"protocol\" is not \"plonk\""},
        {false, [](json &j) { j.erase("S3"); }, "no \"S3\""},
        {false, [](json &j) { j["X_2"][0][0] = "1"; }, "verification key: X_2: "},
        {false, [](json &j) { j["Qm"][2] = "2"; }, "verification key: Qm: "},
        {true, [](json &j) { j["wr"] = "1"; }, "verification key: wr: "},
        {true, [](json &j) { j["w8"] = j["w4"]; }, "verification key: w8: "},
        {true, [](json &j) { j["w3"] = "1"; }, "verification key: w3: "},
        {true, [](json &j) { j["curve"] = "bls12381"; }, "\"curve\" is not \"bn128\""},
        {true, [](json &j) { j.erase("C0"); }, "no \"C0\""},
    };
    for (const Case &c : cases) {
        json k = c.ff ? fflonk : plonk;
        c.change(k);
        try {
            if (c.ff)
                snarkjs::fflonk_verifying_key(k);
            else
                snarkjs::plonk_verifying_key(k);
            ADD_FAILURE() << "read: " << c.message;
        } catch (const Error &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The C record's check, below the C++ layer: a key filled by hand.
TEST(PlonkKeys, RecordChecksAndVerifierRefuseAnUncheckedKey) {
    const std::string dir = kData + "plonk_bn254/c1/";
    const plonk::VerifyingKey vk = snarkjs::read_plonk_verifying_key(dir + "verification_key.json");
    const plonk::Proof proof = snarkjs::read_plonk_proof(dir + "proof0.json");
    const std::vector<mpz_class> x = snarkjs::read_public(dir + "public0.json");
    ASSERT_TRUE(plonk_verify(vk, proof, x));
    plonk_vk *k = vk.raw();
    EXPECT_EQ(plonk_vk_check(k), nullptr);
    mpz_class w(k->w);
    mpz_set_ui(k->w, 1);
    EXPECT_STREQ(plonk_vk_check(k), "w");
    EXPECT_FALSE(plonk_verify(vk, proof, x));
    mpz_set(k->w, w.get_mpz_t());
    EXPECT_TRUE(plonk_verify(vk, proof, x));
}

TEST(PlonkReaders, UnreadableAndMalformedFiles) {
    const std::string dir = kData + "fflonk_bn254/c1/";
    const auto message = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const Error &e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_NE(message([] { snarkjs::read_plonk_proof("/nonexistent/proof.json"); }).find("cannot be read"),
              std::string::npos);
    EXPECT_NE(message([&] { snarkjs::read_fflonk_proof(kData + "README.md"); }).find("not JSON"), std::string::npos);
    // A PLONK proof is no fflonk proof, and the other way round.
    EXPECT_NE(message([&] { snarkjs::read_fflonk_proof(kData + "plonk_bn254/c1/proof0.json"); })
                  .find("\"protocol\" is not \"fflonk\""),
              std::string::npos);
    EXPECT_NE(message([&] { snarkjs::read_plonk_verifying_key(dir + "verification_key.json"); })
                  .find("\"protocol\" is not \"plonk\""),
              std::string::npos);
    json proof = load(dir + "proof0.json");
    proof["evaluations"].erase("inv");
    EXPECT_NE(message([&] { snarkjs::fflonk_proof(proof); }).find("proof: evaluations: no \"inv\""), std::string::npos);
    proof = load(dir + "proof0.json");
    proof["evaluations"]["a"] = "-1";
    EXPECT_NE(message([&] { snarkjs::fflonk_proof(proof); }).find("evaluations: a is not a decimal number"),
              std::string::npos);
    EXPECT_EQ(snarkjs::protocol(load(dir + "verification_key.json")), "fflonk");
}

struct Ran {
    int status;
    std::string out;
};

Ran run_example(const std::vector<std::string> &args) {
    std::string cmd = std::string("'") + VEK_PLONK_EXAMPLE + "'";
    for (const std::string &a : args) cmd += " '" + a + "'";
    cmd += " 2>&1";
    FILE *f = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (f && std::fgets(buf, sizeof buf, f)) out += buf;
    int status = f ? pclose(f) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// 0 for the valid proofs, 2 for the files the readers refuse, 1 for every
// other case.
TEST(PlonkExample, ExitStatusForEveryCaseAndForUnreadableFiles) {
    for (const char *folder : kFolders) {
        const std::string dir = kData + folder + "/";
        for (const json &c : load(dir + "cases.json")) {
            const std::string name = c["name"];
            const Ran r = run_example({dir + c["vk"].get<std::string>(), dir + c["proof"].get<std::string>(),
                                       dir + c["public"].get<std::string>()});
            const int want = c["expect"].get<bool>() ? 0 : kRefused.count(name) ? 2 : 1;
            EXPECT_EQ(r.status, want) << folder << " " << name << ": " << r.out;
        }
    }
    const std::string c1 = kData + "plonk_bls12_381/c1/";
    EXPECT_EQ(run_example({c1 + "verification_key.json", c1 + "missing.json", c1 + "public0.json"}).status, 2);
    EXPECT_EQ(run_example({c1 + "proof0.json", c1 + "proof0.json", c1 + "public0.json"}).status, 2);
    EXPECT_EQ(run_example({kData + "../groth16/bn254/verification_key.json", c1 + "proof0.json", c1 + "public0.json"})
                  .status,
              2);
    EXPECT_EQ(run_example({c1 + "verification_key.json"}).status, 2);
}

}  // namespace
