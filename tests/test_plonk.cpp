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

#include "run_program.h"
#include "vek/snarkjs.hpp"
#include "vek/vek.hpp"

using namespace vek;
using nlohmann::json;

namespace {

// The trailing slash matters: folder and file names are appended to this directly. The macro is
// wrapped in std::string first so that the + builds a string.
const std::string kData = std::string(VEK_TEST_DATA) + "/plonk/";
// The names do two jobs: they are directories under kData, and their prefix picks the protocol
// through is_fflonk. A folder added here needs a cases.json and a c1 directory with
// verification_key.json, proof0.json and public0.json, since the loops below open those, and the
// totals and counts they expect must be adjusted.
const char *const kFolders[] = {"plonk_bn254", "plonk_bls12_381", "fflonk_bn254"};

// A missing or malformed file makes json::parse throw. The tests call load outside the try of
// answer, so such a failure breaks the test and is not taken for a refused proof.
json load(const std::string &path) {
    std::ifstream in(path);
    return json::parse(in);
}

// rfind with position 0 can match only at the very start, so this is a prefix test:
// "fflonk_bn254_0_inputs" gives 0, "plonk_bn254" gives npos.
bool is_fflonk(const std::string &folder) { return folder.rfind("fflonk", 0) == 0; }

// Reads the three files and verifies; the reader's message when one throws.
struct Answer {
    // Stays false when a reader throws, so false alone does not tell a refused file from a proof
    // that was read and failed; an empty error marks the second case.
    bool verified = false;
    std::string error;
};

// The inputs are read before the key and the proof, so their message wins if several documents are
// bad. Key and proof are arguments of one call, whose evaluation order C++ leaves open, so a test
// should spoil only one of those two at a time.
Answer answer(const std::string &folder, const json &vk, const json &proof, const json &pub) {
    Answer a;
    try {
        const std::vector<mpz_class> x = snarkjs::public_inputs(pub);
        if (is_fflonk(folder))
            a.verified = fflonk_verify(snarkjs::fflonk_verifying_key(vk), snarkjs::fflonk_proof(proof), x);
        else
            a.verified = plonk_verify(snarkjs::plonk_verifying_key(vk), snarkjs::plonk_proof(proof), x);
    } catch (const Error &e) {
        // Only Error becomes an answer. Any exception outside that type leaves the function and
        // fails the test that called it.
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
        // Each entry carries a name, three paths relative to the folder and the expected result.
        // The loop may run over the returned temporary because it is the range itself; a reference
        // into it, such as load(...)["x"], would be left dangling.
        for (const json &c : load(dir + "cases.json")) {
            const std::string name = c["name"];
            const Answer a = answer(folder, load(dir + c["vk"].get<std::string>()),
                                    load(dir + c["proof"].get<std::string>()),
                                    load(dir + c["public"].get<std::string>()));
            EXPECT_EQ(a.verified, c["expect"].get<bool>()) << folder << " " << name << " " << a.error;
            // The lookup goes by name alone, so an entry of kRefused applies in whichever folder
            // that name occurs. The text is matched as a substring, which lets "verification key:
            // " stand for a message that goes on to name any field.
            const auto refused = kRefused.find(name);
            if (refused == kRefused.end())
                EXPECT_EQ(a.error, "") << folder << " " << name;
            else
                EXPECT_NE(a.error.find(refused->second), std::string::npos) << folder << " " << name << ": " << a.error;
            valid += a.verified;
            cases++;
        }
    }
    // Totals over all three folders. They keep the loop from passing on a shortened cases.json,
    // where every remaining case could still agree with its expectation.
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
        // Read from a path, the message starts with the file's name where the JSON overload used
        // elsewhere in these tests says "verification key", hence the different text here.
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
        // The unchanged proof has to verify first; otherwise every EXPECT_FALSE below would hold
        // for a reason unrelated to the change. ASSERT ends the whole test, so the remaining
        // folders are skipped too.
        ASSERT_TRUE(answer(folder, vk, proof, pub).verified) << folder;
        // Two parallel lists: what[i] names the value that changes[i] alters, so both must be
        // pushed together.
        std::vector<std::function<void(json &)>> changes;
        std::vector<std::string> what;
        // An fflonk proof keeps evaluations and points in two sub-objects, while a PLONK proof has
        // both at its top level. For PLONK the two references therefore name the same object, and
        // the loops tell the entries apart by type and key.
        const json &scalars = is_fflonk(folder) ? proof["evaluations"] : proof;
        const json &points = is_fflonk(folder) ? proof["polynomials"] : proof;
        // Named copies, not structured bindings, which clang 14's lambdas
        // cannot capture.
        for (const auto &item : scalars.items()) {
            const std::string key = item.key();
            const json &value = item.value();
            // At the top level of a PLONK proof other strings may stand beside the evaluations, so
            // only keys starting with "eval_" count there. In fflonk's sub-object every string is
            // taken.
            if (!value.is_string() || (!is_fflonk(folder) && key.rfind("eval_", 0) != 0)) continue;
            what.push_back(key);
            // The key is captured by copy because it dies with each pass of the loop, while the
            // function runs later. What is captured by reference lives until the end of this
            // folder's pass, where the functions are called.
            changes.push_back([&, key](json &j) {
                json &v = is_fflonk(folder) ? j["evaluations"][key] : j[key];
                v = mpz_class(mpz_class(v.get<std::string>()) + 1).get_str();
            });
        }
        const Pairing P = groth16::curve(vk["curve"].get<std::string>());
        // The generator replaces each point because it is itself a valid point of the curve: the
        // reader accepts it, and the failure must come from the verification. A coordinate raised
        // by 1 would in general leave the curve and test something else.
        const G1 g = P.g1();
        const json gen = {g.x().to_mpz().get_str(), g.y().to_mpz().get_str(), "1"};
        for (const auto &item : points.items()) {
            const std::string key = item.key();
            const json &value = item.value();
            if (!value.is_array()) continue;
            what.push_back(key);
            changes.push_back([&, key](json &j) { (is_fflonk(folder) ? j["polynomials"][key] : j[key]) = gen; });
        }
        // fflonk gives 16 evaluations and 4 points, PLONK 6 and 9. Without the count, a renamed
        // key would silently drop out of the loop below.
        EXPECT_EQ(changes.size(), is_fflonk(folder) ? 16u + 4u : 6u + 9u) << folder;
        for (std::size_t i = 0; i < changes.size(); i++) {
            // A fresh copy each time, so that exactly one value differs from the valid proof.
            json bad = proof;
            changes[i](bad);
            const Answer a = answer(folder, vk, bad, pub);
            EXPECT_FALSE(a.verified) << folder << " " << what[i];
            // An empty error shows that the changed proof was still readable and that the verifier
            // turned it down, not the reader.
            EXPECT_EQ(a.error, "") << folder << " " << what[i];
        }
    }
}

// snarkjs's proofs with 0, 1 and 5 public inputs (domains of 8 and 16):
// each verifies, and fails with its last input (or, with none, its first
// evaluation) changed.
TEST(PlonkVectors, ProofsWithOtherNumbersOfInputs) {
    const std::string dir = std::string(VEK_TEST_DATA) + "/plonk_inputs/";
    const char *const folders[] = {"plonk_bn254_1_input",  "plonk_bn254_5_inputs",  "plonk_bls12_381_1_input",
                                   "plonk_bls12_381_5_inputs", "fflonk_bn254_0_inputs", "fflonk_bn254_1_input",
                                   "fflonk_bn254_5_inputs"};
    for (const char *folder : folders) {
        const std::string d = dir + folder + "/";
        const json vk = load(d + "verification_key.json"), proof = load(d + "proof.json"), pub = load(d + "public.json");
        EXPECT_TRUE(answer(folder, vk, proof, pub).verified) << folder;
        json bad_pub = pub, bad_proof = proof;
        // back() on an empty array is undefined, and the fflonk folder with 0 inputs has one. For
        // that folder the changed evaluation below is the only failing proof tried.
        if (!pub.empty()) {
            bad_pub.back() = mpz_class(mpz_class(pub.back().get<std::string>()) + 1).get_str();
            EXPECT_FALSE(answer(folder, vk, proof, bad_pub).verified) << folder;
        }
        json &e = is_fflonk(folder) ? bad_proof["evaluations"]["a"] : bad_proof["eval_a"];
        e = mpz_class(mpz_class(e.get<std::string>()) + 1).get_str();
        EXPECT_FALSE(answer(folder, vk, bad_proof, pub).verified) << folder;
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
            // With r = 13, an input 5 would become 18, which is 5 again modulo 13. A verifier that
            // reduced its inputs would accept both, and one statement would have several accepted
            // encodings.
            bad[i] = mpz_class(mpz_class(pub[i].get<std::string>()) + r).get_str();
            EXPECT_FALSE(answer(folder, vk, proof, bad).verified) << folder << " input " << i;
        }
        // An empty list is readable in itself, as the fflonk key with 0 inputs shows; here it
        // fails because the key's count is not 0.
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
    // ff picks the key to start from, change spoils a copy of it, and message is a substring the
    // resulting error must contain.
    struct Case {
        bool ff;
        std::function<void(json &)> change;
        std::string message;
    };
    // The two bad powers stop at different stages: 63 is already refused as a count when the JSON
    // is read, while 0 passes that and is refused by name as the key's power. k1 = r + 2 has the
    // residue of 2 but lies outside the range below r. The lambda for k1 refers to r, which must
    // outlive this list.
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
        // Each case starts from an untouched key, so the changes do not add up.
        json k = c.ff ? fflonk : plonk;
        c.change(k);
        try {
            if (c.ff)
                snarkjs::fflonk_verifying_key(k);
            else
                snarkjs::plonk_verifying_key(k);
            // Reached only if the reader accepted the spoiled key. ADD_FAILURE records it and lets
            // the remaining cases run, where FAIL would end the test.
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
    // raw() gives a writable pointer to the record inside vk, although vk is const. What is
    // written through k is what the C++ plonk_verify below sees.
    plonk_vk *k = vk.raw();
    EXPECT_EQ(plonk_vk_check(k), nullptr);
    mpz_class w(k->w);
    // 1 has order 1, so it cannot generate the key's domain. The verifier must refuse the key by
    // itself, since the reader's checks ran before this change.
    mpz_set_ui(k->w, 1);
    EXPECT_STREQ(plonk_vk_check(k), "w");
    EXPECT_FALSE(plonk_verify(vk, proof, x));
    mpz_set(k->w, w.get_mpz_t());
    // With the saved w back in place the same proof verifies again, so the refusal left nothing
    // behind in the record.
    EXPECT_TRUE(plonk_verify(vk, proof, x));
}

// The C records filled by hand: a key never prepared verifies through
// the plain sums and pairings, then prepared (twice: the second replaces
// the first) through the table and the lines, with the same answers.
TEST(PlonkKeys, RecordsVerifyPreparedOrNot) {
    const std::string pd = kData + "plonk_bls12_381/c1/", fd = kData + "fflonk_bn254/c1/";
    const plonk::VerifyingKey pk = snarkjs::read_plonk_verifying_key(pd + "verification_key.json");
    const fflonk::VerifyingKey fk = snarkjs::read_fflonk_verifying_key(fd + "verification_key.json");
    const plonk::Proof pp = snarkjs::read_plonk_proof(pd + "proof0.json");
    const fflonk::Proof fp = snarkjs::read_fflonk_proof(fd + "proof0.json");
    const std::vector<mpz_class> px = snarkjs::read_public(pd + "public0.json"),
                                 fx = snarkjs::read_public(fd + "public0.json");
    // mpz_t is an array type, so the vector only provides the storage: every entry needs its own
    // mpz_init_set here and mpz_clear at the end, and the vectors must keep their size.
    std::vector<mpz_t> pz(px.size()), fz(fx.size());
    for (std::size_t i = 0; i < px.size(); i++) mpz_init_set(pz[i], px[i].get_mpz_t());
    for (std::size_t i = 0; i < fx.size(); i++) mpz_init_set(fz[i], fx[i].get_mpz_t());

    const plonk_vk *pv = pk.raw();
    // The hand-filled key is built on the pairing that pk's record points to, so pk has to stay
    // alive until k and the proof are cleared.
    pairing *p = pv->p;
    plonk_vk k;
    plonk_vk_init(&k, p, pv->n_public);
    k.power = pv->power;
    mpz_set(k.k1, pv->k1);
    mpz_set(k.k2, pv->k2);
    mpz_set(k.w, pv->w);
    // from and to are matched by position, so a member added to one belongs at the same place in
    // the other. Each copy goes through the target's own field, which lets x2 share the loop with
    // the other points.
    const element *from[] = {&pv->qm, &pv->ql, &pv->qr, &pv->qo, &pv->qc, &pv->s1, &pv->s2, &pv->s3, &pv->x2};
    element *to[] = {&k.qm, &k.ql, &k.qr, &k.qo, &k.qc, &k.s1, &k.s2, &k.s3, &k.x2};
    for (int i = 0; i < 9; i++) to[i]->field->set(to[i], const_cast<element *>(from[i]));
    plonk_proof proof;
    plonk_proof_init(&proof, p);
    element *pts[] = {&proof.a, &proof.b, &proof.c, &proof.z, &proof.t1, &proof.t2, &proof.t3, &proof.wxi, &proof.wxiw};
    const plonk::Coordinates *cs[] = {&pp.a, &pp.b, &pp.c, &pp.z, &pp.t1, &pp.t2, &pp.t3, &pp.wxi, &pp.wxiw};
    // The C++ proof keeps its points as coordinate triples, so each is converted to three mpz_t
    // and decoded into the record's element; 0 means the point was accepted.
    for (int i = 0; i < 9; i++) {
        mpz_t c[3];
        for (int j = 0; j < 3; j++) mpz_init_set(c[j], (*cs[i])[j].get_mpz_t());
        ASSERT_EQ(groth16_point_from_coordinates(pts[i], c), 0);
        for (int j = 0; j < 3; j++) mpz_clear(c[j]);
    }
    mpz_set(proof.eval_a, pp.eval_a.get_mpz_t());
    mpz_set(proof.eval_b, pp.eval_b.get_mpz_t());
    mpz_set(proof.eval_c, pp.eval_c.get_mpz_t());
    mpz_set(proof.eval_s1, pp.eval_s1.get_mpz_t());
    mpz_set(proof.eval_s2, pp.eval_s2.get_mpz_t());
    mpz_set(proof.eval_zw, pp.eval_zw.get_mpz_t());
    // Preparation comes at the end of a round, so round 0 runs on the unprepared key, round 1
    // after one preparation and round 2 after a second. eval_c is raised and lowered again within
    // a round to leave the next one a valid proof. The last call passes 2 inputs to a key that
    // expects 3.
    for (int round = 0; round < 3; round++) {
        EXPECT_EQ(plonk_verify(&k, &proof, pz.data(), 3), 1) << round;
        mpz_add_ui(proof.eval_c, proof.eval_c, 1);
        EXPECT_EQ(plonk_verify(&k, &proof, pz.data(), 3), 0) << round;
        mpz_sub_ui(proof.eval_c, proof.eval_c, 1);
        EXPECT_EQ(plonk_verify(&k, &proof, pz.data(), 2), 0) << round;
        plonk_vk_prepare(&k);
    }
    plonk_proof_clear(&proof);
    plonk_vk_clear(&k);

    const fflonk_vk *fv = fk.raw();
    fflonk_vk g;
    fflonk_vk_init(&g, fv->p, fv->n_public);
    g.power = fv->power;
    // std::pair holds pointers here, because the mpz_t arrays decay when the pair is deduced. The
    // bindings are therefore copies of pointers, and mpz_set still writes into g.
    for (auto [a, b] : {std::pair{g.k1, fv->k1}, {g.k2, fv->k2}, {g.w, fv->w}, {g.w3, fv->w3}, {g.w4, fv->w4},
                        {g.w8, fv->w8}, {g.wr, fv->wr}})
        mpz_set(a, b);
    g.c0.field->set(&g.c0, const_cast<element *>(&fv->c0));
    g.x2.field->set(&g.x2, const_cast<element *>(&fv->x2));
    fflonk_proof fproof;
    fflonk_proof_init(&fproof, fv->p);
    element *fpts[] = {&fproof.c1, &fproof.c2, &fproof.w1, &fproof.w2};
    const fflonk::Coordinates *fcs[] = {&fp.c1, &fp.c2, &fp.w1, &fp.w2};
    for (int i = 0; i < 4; i++) {
        mpz_t c[3];
        for (int j = 0; j < 3; j++) mpz_init_set(c[j], (*fcs[i])[j].get_mpz_t());
        ASSERT_EQ(groth16_point_from_coordinates(fpts[i], c), 0);
        for (int j = 0; j < 3; j++) mpz_clear(c[j]);
    }
    // Copied by index, so the C++ proof and the C record must number the evaluations alike;
    // FFLONK_INV below relies on that numbering.
    for (int i = 0; i < FFLONK_EVALUATIONS; i++) mpz_set(fproof.eval[i], fp.evaluations[i].get_mpz_t());
    // The same three states as for PLONK: unprepared, prepared once, prepared twice. This time the
    // inv evaluation is changed and put back.
    for (int round = 0; round < 3; round++) {
        EXPECT_EQ(fflonk_verify(&g, &fproof, fz.data(), 3), 1) << round;
        mpz_add_ui(fproof.eval[FFLONK_INV], fproof.eval[FFLONK_INV], 1);
        EXPECT_EQ(fflonk_verify(&g, &fproof, fz.data(), 3), 0) << round;
        mpz_sub_ui(fproof.eval[FFLONK_INV], fproof.eval[FFLONK_INV], 1);
        fflonk_vk_prepare(&g);
    }
    fflonk_proof_clear(&fproof);
    fflonk_vk_clear(&g);
    for (mpz_t &z : pz) mpz_clear(z);
    for (mpz_t &z : fz) mpz_clear(z);
}

TEST(PlonkReaders, UnreadableAndMalformedFiles) {
    const std::string dir = kData + "fflonk_bn254/c1/";
    // Returns the reader's message, or "no error" if nothing was thrown. That text contains none
    // of the substrings searched for, so a reader that wrongly accepts its file fails the
    // expectation.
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
    // This file exists and opens, which separates the error for bad content from the one for an
    // unreadable path above.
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
    // Loaded again because "inv" was erased from the previous copy, and that error could hide the
    // one wanted here.
    proof = load(dir + "proof0.json");
    // "-1" is a JSON string, so it passes the check for the type and is refused for its content,
    // with a different message from the one a bare number gets.
    proof["evaluations"]["a"] = "-1";
    EXPECT_NE(message([&] { snarkjs::fflonk_proof(proof); }).find("evaluations: a is not a decimal number"),
              std::string::npos);
    EXPECT_EQ(snarkjs::protocol(load(dir + "verification_key.json")), "fflonk");
}

// The program takes its arguments in the order key, proof, public inputs.
ProgramRun run_example(const std::vector<std::string> &args) { return run_program(VEK_PLONK_EXAMPLE, args); }

// 0 for the valid proofs, 2 for the files the readers refuse, 1 for every
// other case.
TEST(PlonkExample, ExitStatusForEveryCaseAndForUnreadableFiles) {
    for (const char *folder : kFolders) {
        const std::string dir = kData + folder + "/";
        for (const json &c : load(dir + "cases.json")) {
            const std::string name = c["name"];
            const ProgramRun r = run_example({dir + c["vk"].get<std::string>(), dir + c["proof"].get<std::string>(),
                                       dir + c["public"].get<std::string>()});
            // kRefused is shared with the library test above, so the program must draw the same
            // line between unreadable files (2) and proofs that are read but fail (1).
            const int want = c["expect"].get<bool>() ? 0 : kRefused.count(name) ? 2 : 1;
            EXPECT_EQ(r.status, want) << folder << " " << name << ": " << r.out;
        }
    }
    const std::string c1 = kData + "plonk_bls12_381/c1/";
    // Status 2 also covers a missing file, a proof given in the key's place, a Groth16 key and too
    // few arguments, so a caller can tell all of these from a proof that failed.
    EXPECT_EQ(run_example({c1 + "verification_key.json", c1 + "missing.json", c1 + "public0.json"}).status, 2);
    EXPECT_EQ(run_example({c1 + "proof0.json", c1 + "proof0.json", c1 + "public0.json"}).status, 2);
    EXPECT_EQ(run_example({kData + "../groth16/bn254/verification_key.json", c1 + "proof0.json", c1 + "public0.json"})
                  .status,
              2);
    EXPECT_EQ(run_example({c1 + "verification_key.json"}).status, 2);
}

}  // namespace
