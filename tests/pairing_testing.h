// What the pairing record's tests share: holders that release on every
// path, hex conversion, the known-answer file, and the three records built
// once per test program.
#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "holders.h"
#include "vek/curve.h"
#include "vek/field.h"
#include "vek/pairing.h"

namespace pairing_testing {

using namespace vek;
using vek_testing::Elt;
using vek_testing::from_hex;
using vek_testing::Z;

inline std::string hex(const std::vector<unsigned char> &b) { return vek_testing::to_hex(b); }

// The standard encoding of e as bytes.
inline std::vector<unsigned char> encode(element *e, int compressed) {
    std::vector<unsigned char> b(static_cast<size_t>(pairing_element_length_in_bytes(e, compressed)));
    int n = pairing_element_to_bytes(b.data(), e, compressed);
    EXPECT_EQ(n, static_cast<int>(b.size()));
    return b;
}

inline std::string enc_hex(element *e, int compressed) { return hex(encode(e, compressed)); }

// Decodes hex into e, expecting success.
inline void decode_ok(element *e, const std::string &h) {
    std::vector<unsigned char> b = from_hex(h);
    ASSERT_EQ(pairing_element_from_bytes(e, b.data(), b.size()), static_cast<int>(b.size())) << h;
}

inline const nlohmann::json &vectors() {
    static nlohmann::json j = [] {
        std::ifstream in(VEK_TEST_DATA "/pairing-curves/bls12_381_bn254.json");
        return nlohmann::json::parse(in);
    }();
    return j;
}

// out = the value of e, an element of p's GT, in the target field.
inline void gt_value(Elt &out, element *e, pairing *p) { pairing_gt_to_target(&out.e, e, p); }

inline curve *curve_of(field *group) {
    return static_cast<curve_group_data *>(group->data)->curve;
}

// The records, built once and never released while tests run.
inline pairing *bls() {
    static pairing *p = [] {
        pairing *q = new pairing;
        pairing_init_bls12_381(q);
        return q;
    }();
    return p;
}

inline pairing *bn() {
    static pairing *p = [] {
        pairing *q = new pairing;
        pairing_init_bn254(q);
        return q;
    }();
    return p;
}

// q = 3 mod 4 of 256 bits, r a 160-bit prime dividing q + 1.
inline pairing *ss() {
    static pairing *p = [] {
        pairing *q = new pairing;
        mpz_t Q, R, H;
        mpz_inits(Q, R, H, nullptr);
        pairing_gen_supersingular(Q, R, H, 160, 256);
        pairing_init_supersingular(q, Q, R);
        mpz_clears(Q, R, H, nullptr);
        return q;
    }();
    return p;
}

}  // namespace pairing_testing
