// PLONK and fflonk inputs from outside: snarkjs's readers on fuzzed JSON,
// and snarkjs's valid proofs of the tests with one value replaced.
//
// JSON: the readers throw vek::Error and nothing else, and a proof they
// read verifies or not without throwing under the tests' keys. Values: a
// proof whose chosen evaluation, point coordinate or public input is
// replaced by the fuzzed integer verifies exactly when the integer is the
// value it replaced (an evaluation or input one of r apart, a coordinate
// one of p apart is refused, as snarkjs would not).
//
// Input: byte 0 picks the scheme and curve (0 PLONK on BN254, 1 on
// BLS12-381, 2 fflonk on BN254, from the low two bits mod 3) and the mode
// (bit 2: values); in JSON mode the rest is the text of a key, a proof or
// {"vk": key, "proof": proof, "public": inputs}; in values mode byte 1
// picks the value (mod their count) and the rest is its integer, big-endian.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_util.h"
#include "vek/snarkjs.hpp"

namespace {

using namespace vek;
using nlohmann::json;

struct Case {
    bool ff;
    json vk, proof, pub;
    std::optional<plonk::VerifyingKey> pk;
    std::optional<fflonk::VerifyingKey> fk;
    std::vector<mpz_class> inputs;
};

Case load(const char *folder) {
    const std::string d = std::string(VEK_PLONK_DATA) + "/" + folder + "/c1/";
    Case c{std::string(folder).rfind("fflonk", 0) == 0, snarkjs::read_json(d + "verification_key.json"),
           snarkjs::read_json(d + "proof0.json"), snarkjs::read_json(d + "public0.json"), {}, {}, {}};
    if (c.ff)
        c.fk.emplace(snarkjs::fflonk_verifying_key(c.vk));
    else
        c.pk.emplace(snarkjs::plonk_verifying_key(c.vk));
    c.inputs = snarkjs::public_inputs(c.pub);
    return c;
}

const Case &case_of(int which) {
    static const Case cases[] = {load("plonk_bn254"), load("plonk_bls12_381"), load("fflonk_bn254")};
    return cases[which];
}

// The verifier on parsed contents; vek::Error from the readers only.
bool verify(const Case &c, const json &proof, const json &pub) {
    const std::vector<mpz_class> x = snarkjs::public_inputs(pub);
    if (c.ff) {
        const fflonk::Proof pf = snarkjs::fflonk_proof(proof);
        return fflonk_verify(*c.fk, pf, x);
    }
    const plonk::Proof pf = snarkjs::plonk_proof(proof);
    return plonk_verify(*c.pk, pf, x);
}

void json_text(const Case &c, const uint8_t *data, size_t size) {
    const json j = json::parse(std::string(reinterpret_cast<const char *>(data), size), nullptr, false);
    if (j.is_discarded()) return;
    try {
        c.ff ? (void)snarkjs::fflonk_verifying_key(j) : (void)snarkjs::plonk_verifying_key(j);
    } catch (const Error &) {
    }
    const json &proof = j.is_object() && j.contains("proof") ? j.at("proof") : j;
    const json &pub = j.is_object() && j.contains("public") ? j.at("public") : c.pub;
    try {
        verify(c, proof, pub);
    } catch (const Error &) {
    }
}

// The JSON strings of the values a peer sends: evaluations, coordinates,
// public inputs, in file order.
std::vector<json *> values(json &proof, json &pub) {
    std::vector<json *> out;
    auto walk = [&](json &j, auto &self) -> void {
        if (j.is_string() && (j.get_ref<const std::string &>().find_first_not_of("0123456789") == std::string::npos))
            out.push_back(&j);
        else if (j.is_array() || j.is_object())
            for (json &v : j) self(v, self);
    };
    walk(proof, walk);
    walk(pub, walk);
    return out;
}

void replaced(const Case &c, const uint8_t *data, size_t size) {
    if (size < 1) return;
    json proof = c.proof, pub = c.pub;
    std::vector<json *> vs = values(proof, pub);
    json *v = vs[data[0] % vs.size()];
    mpz_class n;
    if (size > 1) mpz_import(n.get_mpz_t(), size - 1, 1, 1, 1, 0, data + 1);
    const bool same = n == mpz_class(v->get<std::string>());
    *v = n.get_str();
    bool ok = false;
    try {
        ok = verify(c, proof, pub);
    } catch (const Error &) {
        FUZZ_CHECK(!"a decimal string in place of another is no reader's error");
    }
    FUZZ_CHECK(ok == same);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const Case &c = case_of((data[0] & 3) % 3);
    if (data[0] & 4)
        replaced(c, data + 1, size - 1);
    else
        json_text(c, data + 1, size - 1);
    return 0;
}
