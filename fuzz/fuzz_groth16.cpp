// Groth16 inputs from outside: points from fuzzed coordinates, and snarkjs's
// readers on fuzzed JSON.
//
// Coordinates: a point decodes (0) only when every coordinate lies in
// [0, p) and z is 1 (or the point is O written (0, 1, 0)), and then its
// standard uncompressed encoding holds those coordinates; any other answer
// is one of the decoder's codes and leaves O. JSON: the readers throw
// vek::Error and nothing else, and a proof they read verifies or not
// without throwing.
//
// Input: byte 0 picks the curve (bit 0), the mode (bit 1: JSON), the group
// (bit 2: G2) and, for coordinates, their source (bits 3-4: bytes, a
// multiple of the generator, O's form, a multiple with z from bytes);
// byte 1 marks coordinates to which p is added (bit i) and byte 2 those
// that are negated; then the big-endian bytes of the coordinates or scalar.
// In JSON mode the rest is the text.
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
using groth16::Coordinates;

const Pairing &pairing_of(int curve) {
    static const Pairing bn = Pairing::bn254(), bls = Pairing::bls12_381();
    return curve ? bls : bn;
}

mpz_class p_of(const Pairing &P) {
    return mpz_class(static_cast<curve_group_data *>(P.raw()->G1->data)->curve->field->order);
}

Coordinates coords(const G1 &g) {
    if (g.is_infinity()) return {0, 1, 0};
    return {g.x().to_mpz(), g.y().to_mpz(), 1};
}

Coordinates coords(const G2 &g) {
    if (g.is_infinity()) return {0, 0, 1, 0, 0, 0};
    std::vector<Element> x = g.x().coefficients(), y = g.y().coefficients();
    return {x[0].to_mpz(), x[1].to_mpz(), y[0].to_mpz(), y[1].to_mpz(), 1, 0};
}

// A key of one input whose points are the generators.
const groth16::VerifyingKey &key_of(int curve) {
    auto make = [](const Pairing &P) {
        const Coordinates g = coords(P.g1()), h = coords(P.g2());
        return groth16::VerifyingKey(P, g, h, h, h, {g, g});
    };
    static const groth16::VerifyingKey bn = make(pairing_of(0)), bls = make(pairing_of(1));
    return curve ? bls : bn;
}

mpz_class from_be(const uint8_t *data, size_t len) {
    mpz_class z;
    mpz_import(z.get_mpz_t(), len, 1, 1, 1, 0, data);
    return z;
}

void coordinates(int curve, bool g2, int source, const uint8_t *data, size_t size) {
    if (size < 2) return;
    const Pairing &P = pairing_of(curve);
    const mpz_class p = p_of(P);
    const size_t len = (mpz_sizeinbase(p.get_mpz_t(), 2) + 7) / 8;
    const int k = g2 ? 2 : 1;
    const uint8_t add_p = data[0], negate = data[1];
    data += 2;
    size -= 2;
    Coordinates c(static_cast<size_t>(3 * k));
    const std::vector<unsigned char> raw = fuzz::exactly(data, size, 3 * k * len);
    for (int i = 0; i < 3 * k; i++) c[i] = from_be(raw.data() + i * len, len);
    if (source == 1 || source == 3) {
        // A multiple of the generator: with its own z, or z from the bytes.
        const mpz_class n = from_be(raw.data(), len);
        const Coordinates m = g2 ? coords(P.g2() * n) : coords(P.g1() * n);
        for (int i = 0; i < (source == 1 ? 3 : 2) * k; i++) c[i] = m[i];
    } else if (source == 2) {
        c = g2 ? Coordinates{0, 0, 1, 0, 0, 0} : Coordinates{0, 1, 0};
    }
    for (int i = 0; i < 3 * k && i < 8; i++) {
        if (add_p >> i & 1) c[i] += p;
        if (negate >> i & 1) c[i] = -c[i];
    }

    fuzz::E e(g2 ? P.raw()->G2 : P.raw()->G1);
    mpz_t zs[6];
    for (int i = 0; i < 3 * k; i++) mpz_init_set(zs[i], c[i].get_mpz_t());
    const int got = groth16_point_from_coordinates(&e, zs);
    for (int i = 0; i < 3 * k; i++) mpz_clear(zs[i]);
    FUZZ_CHECK(got == 0 || got == VEK_DECODE_NOT_CANONICAL || got == VEK_DECODE_NOT_ON_CURVE ||
               got == VEK_DECODE_NOT_IN_SUBGROUP);
    bool canonical = true;
    for (const mpz_class &v : c) canonical = canonical && v >= 0 && v < p;
    if (!canonical) FUZZ_CHECK(got == VEK_DECODE_NOT_CANONICAL);
    if (got != 0) {
        FUZZ_CHECK((&e)->field->is1(&e));
        return;
    }
    const bool z_one = c[2 * k] == 1 && (!g2 || c[5] == 0);
    FUZZ_CHECK(z_one || (&e)->field->is1(&e));
    if (!z_one) return;
    // The uncompressed encoding: x then y, each F_p^2 coefficient c1 first.
    std::vector<unsigned char> bytes(2 * k * len);
    FUZZ_CHECK(pairing_element_to_bytes(bytes.data(), &e, 0) == static_cast<int>(bytes.size()));
    for (int i = 0; i < 2 * k; i++) {
        const mpz_class v = from_be(bytes.data() + i * len, len);
        FUZZ_CHECK(v == c[g2 ? (i ^ 1) : i]);
    }
}

void json_text(int curve, const uint8_t *data, size_t size) {
    const nlohmann::json j =
        nlohmann::json::parse(std::string(reinterpret_cast<const char *>(data), size), nullptr, false);
    if (j.is_discarded()) return;
    try {
        groth16::VerifyingKey vk = snarkjs::verifying_key(j);
        FUZZ_CHECK(vk.inputs() + 1 == j.at("IC").size());
    } catch (const Error &) {
    }
    std::vector<mpz_class> inputs{1};
    try {
        if (j.is_object() && j.contains("public")) inputs = snarkjs::public_inputs(j.at("public"));
    } catch (const Error &) {
    }
    std::optional<groth16::Proof> proof;
    try {
        proof = snarkjs::proof(j);
    } catch (const Error &) {
    }
    // Outside any try: the verifier throws nothing, whatever the proof holds.
    if (proof) groth16_verify(key_of(curve), *proof, inputs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const int curve = data[0] & 1;
    if (data[0] & 2) {
        json_text(curve, data + 1, size - 1);
    } else {
        coordinates(curve, (data[0] & 4) != 0, (data[0] >> 3) & 3, data + 1, size - 1);
    }
    return 0;
}
