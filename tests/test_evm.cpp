// Ethereum's precompiles: every published vector of EIP-2537 and EIP-7951
// through the dispatcher (output and gas, or failure), BN254's precompiles
// and the point evaluation from their EIPs' definitions, the gas formulas and
// the framing rules (padding, lengths, buffers).
#include <gtest/gtest.h>

#include <gmpxx.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "vek/evm.h"
#include "vek/keccak.h"
#include "vek/kzg.h"
#include "vek/named_curves.h"
#include "vek/pairing.h"

namespace {

using namespace vek;
using json = nlohmann::json;
using bytes = std::vector<unsigned char>;

// Reads two digits at a time; an odd last digit is dropped, so "abc" gives the single byte ab, and
// an empty string gives no bytes. std::stoi throws on a pair that does not start with a number.
bytes hex(const std::string &s) {
    bytes b;
    for (size_t i = 0; i + 1 < s.size(); i += 2) b.push_back(std::stoi(s.substr(i, 2), nullptr, 16));
    return b;
}

// Digits come out in lower case, so the strings compared with this must be lower case too.
std::string to_hex(const bytes &b) {
    static const char *d = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// A missing file is reported by name first; json::parse then throws on the unreadable stream,
// which ends the calling test.
json load(const std::string &name) {
    std::ifstream f(std::string(VEK_TEST_DATA) + "/precompiles/" + name);
    EXPECT_TRUE(f.good()) << name;
    return json::parse(f);
}

// out holds bytes only when rc is EVM_OK. gas is kept on refusals as well, since several tables
// below check the price of inputs that fail.
struct result {
    int rc;
    bytes out;
    std::uint64_t gas;
};

// Calls the dispatcher with a buffer of the size it asks for itself. The size is raised to at
// least one byte so that out.data() is a real pointer even where the answer is empty, as for the
// identity of no bytes.
result run(unsigned address, const bytes &in) {
    bytes out(std::max(evm_output_size(address, in.size()), size_t(1)));
    // len goes in as the buffer's capacity and comes back as the number of bytes written.
    size_t len = out.size();
    std::uint64_t gas = 0;
    int rc = evm_run(out.data(), &len, &gas, address, in.data(), in.size());
    // The reported length can be below the capacity, even 0 on success: a rejected P-256 signature
    // gives EVM_OK with no output. After an error, whatever the buffer holds is dropped.
    out.resize(rc == EVM_OK ? len : 0);
    return {rc, out, gas};
}

// Pairs a vector file with the precompile that must run it. The mul files go to the MSM addresses,
// because a single multiplication is an MSM of one pair.
struct vector_file {
    const char *name;
    unsigned address;
};

const vector_file eip2537_files[] = {
    {"eip2537_add_G1_bls.json", EVM_BLS12_G1ADD},
    {"eip2537_add_G2_bls.json", EVM_BLS12_G2ADD},
    {"eip2537_mul_G1_bls.json", EVM_BLS12_G1MSM},
    {"eip2537_msm_G1_bls.json", EVM_BLS12_G1MSM},
    {"eip2537_mul_G2_bls.json", EVM_BLS12_G2MSM},
    {"eip2537_pairing_check_bls.json", EVM_BLS12_PAIRING_CHECK},
    {"eip2537_map_fp_to_G1_bls.json", EVM_BLS12_MAP_FP_TO_G1},
    {"eip2537_map_fp2_to_G2_bls.json", EVM_BLS12_MAP_FP2_TO_G2},
};

// Here the cases carry an ExpectedError text instead of an output, so they go through
// expected_code rather than a byte comparison.
const vector_file eip2537_fail_files[] = {
    {"eip2537_fail-add_G1_bls.json", EVM_BLS12_G1ADD},
    {"eip2537_fail-add_G2_bls.json", EVM_BLS12_G2ADD},
    {"eip2537_fail-mul_G1_bls.json", EVM_BLS12_G1MSM},
    {"eip2537_fail-msm_G1_bls.json", EVM_BLS12_G1MSM},
    {"eip2537_fail-mul_G2_bls.json", EVM_BLS12_G2MSM},
    {"eip2537_fail-msm_G2_bls.json", EVM_BLS12_G2MSM},
    {"eip2537_fail-pairing_check_bls.json", EVM_BLS12_PAIRING_CHECK},
    {"eip2537_fail-map_fp_to_G1_bls.json", EVM_BLS12_MAP_FP_TO_G1},
    {"eip2537_fail-map_fp2_to_G2_bls.json", EVM_BLS12_MAP_FP2_TO_G2},
};

TEST(Eip2537, EveryVectorGivesItsOutputAndGas) {
    for (const auto &f : eip2537_files) {
        for (const auto &c : load(f.name)) {
            // The checks that follow are EXPECTs, so one bad vector is reported by name and the
            // remaining ones still run.
            const result r = run(f.address, hex(c["Input"]));
            EXPECT_EQ(r.rc, EVM_OK) << c["Name"];
            EXPECT_EQ(to_hex(r.out), c["Expected"].get<std::string>()) << c["Name"];
            EXPECT_EQ(r.gas, c["Gas"].get<std::uint64_t>()) << c["Name"];
        }
    }
}

// The error texts of the vectors name the check that fails; each code here
// must be that check's.
int expected_code(const std::string &e) {
    // The order of the tests matters: a text that mentions both a length and a subgroup counts as
    // a length error, because the first match wins.
    if (e.find("length") != std::string::npos) return EVM_ERR_LENGTH;
    if (e.find("subgroup") != std::string::npos) return EVM_ERR_NOT_IN_SUBGROUP;
    if (e.find("not on curve") != std::string::npos || e.find("not on the curve") != std::string::npos)
        return EVM_ERR_NOT_ON_CURVE;
    // Whatever matches none of the words above counts as an encoding error. A vector file with new
    // wording for a length, curve or subgroup failure would land here and show up as a mismatch.
    return EVM_ERR_ENCODING;
}

TEST(Eip2537, EveryFailVectorFailsWithItsReason) {
    for (const auto &f : eip2537_fail_files) {
        for (const auto &c : load(f.name)) {
            const result r = run(f.address, hex(c["Input"]));
            // Only the code is compared; the price of a failing input is not checked here.
            EXPECT_EQ(r.rc, expected_code(c["ExpectedError"])) << c["Name"] << ": " << c["ExpectedError"];
        }
    }
}

TEST(Eip2537, MsmGasFollowsTheDiscountTables) {
    // The products are taken before the division, which rounds down: 3 * 22500 * 923 = 62302500
    // gives 62302. The row of 1000 pairs needs its ull, since 1000 * 22500 * 524 = 11790000000
    // does not fit a 32-bit int.
    struct row {
        unsigned address;
        size_t k;
        std::uint64_t gas;
    };
    // k * cost * discount / 1000; beyond 128 pairs the last discount holds.
    const row rows[] = {
        {EVM_BLS12_G1MSM, 0, 0},        {EVM_BLS12_G1MSM, 1, 12000},
        {EVM_BLS12_G1MSM, 128, 797184}, {EVM_BLS12_G1MSM, 200, 200ull * 12000 * 519 / 1000},
        {EVM_BLS12_G2MSM, 0, 0},        {EVM_BLS12_G2MSM, 1, 22500},
        {EVM_BLS12_G2MSM, 2, 45000},    {EVM_BLS12_G2MSM, 3, 3 * 22500 * 923 / 1000},
        {EVM_BLS12_G2MSM, 128, 128 * 22500 * 524 / 1000},
        {EVM_BLS12_G2MSM, 1000, 1000ull * 22500 * 524 / 1000},
    };
    for (const auto &r : rows) {
        // One item is a point and a 32-byte scalar: 128 + 32 bytes in G1, 256 + 32 in G2. Pricing
        // needs only the length, so the input pointer passed below is null. With k = 0 the length
        // is 80 or 144, half an item, and the price must be 0; gas starts at 1 to show that the 0
        // was really written.
        const size_t item = r.address == EVM_BLS12_G1MSM ? 160 : 288;
        std::uint64_t gas = 1;
        // The count is floor(len / item): a trailing partial item is not priced.
        EXPECT_EQ(evm_gas(&gas, r.address, nullptr, r.k * item + item / 2), EVM_OK);
        EXPECT_EQ(gas, r.gas) << r.address << " k=" << r.k;
    }
}

TEST(Eip7951, EveryVectorGivesItsOutput) {
    // Counts the signatures that were accepted. A rejected one is still EVM_OK, with an empty
    // output, so rc alone cannot tell the two apart.
    size_t valid = 0;
    for (const auto &c : load("eip7951_test-vectors.json")) {
        const result r = run(EVM_P256VERIFY, hex(c["Input"]));
        ASSERT_EQ(r.rc, EVM_OK) << c["Name"];
        EXPECT_EQ(to_hex(r.out), c["Expected"].get<std::string>()) << c["Name"];
        // Osaka's price; the file carries the earlier 3450.
        EXPECT_EQ(r.gas, 6900u);
        valid += !r.out.empty();
    }
    // Guards against a vector file that holds almost nothing but rejected signatures, on which an
    // implementation that always answers empty would nearly pass.
    EXPECT_GT(valid, 100u);
}

TEST(Eip7951, OtherLengthsAnswerEmpty) {
    // The proper input is five 32-byte words, 160 bytes. These are nothing, one byte to either
    // side, and two whole inputs; unlike BN254 addition, this precompile neither pads nor cuts.
    for (size_t len : {0, 159, 161, 320}) {
        const result r = run(EVM_P256VERIFY, bytes(len, 1));
        EXPECT_EQ(r.rc, EVM_OK);
        EXPECT_TRUE(r.out.empty()) << len;
    }
}

// BN254 (EIP-196, EIP-197, EIP-1108).
const std::string g1 =
    "0000000000000000000000000000000000000000000000000000000000000001"
    "0000000000000000000000000000000000000000000000000000000000000002";
// 2G, and -G (y = p - 2).
const std::string g1x2 =
    "030644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd3"
    "15ed738c0e0a7c92e7845f96b2ae9c0a68a6a449e3538fc7ff3ebf7a5a18a2c4";
// Differs from the prime only in the last digit, 5 for 7. Adding this to G must give O, and
// pairing it with the same point of G2 must cancel G's pairing.
const std::string g1neg =
    "0000000000000000000000000000000000000000000000000000000000000001"
    "30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd45";
// EIP-197's generator of G2: x.c1, x.c0, y.c1, y.c0.
const std::string g2 =
    "198e9393920d483a7260bfb731fb5d25f1aa493335a9e71297e485b7aef312c2"
    "1800deef121f1e76426a00665e5c4479674322d4f75edadd46debd5cd992f6ed"
    "090689d0585ff075ec9e99ad690c3395bc4b313370b38ef355acdadcd122975b"
    "12c85ea5db8c6deb4aab71808dcb408fe3d1e7690c43d37b4ce6cc0166fa7daa";
// The prime of the coordinate field, hence the smallest value that is not a canonical coordinate.
// It is not the group order r, which the multiplication rows spell out.
const std::string p_hex = "30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd47";
// 128 digits, that is 64 bytes: the encoding of O in G1, both as input and as output.
const std::string zero64(128, '0');

TEST(Bn254, AddMulAndPairingKnownAnswers) {
    struct row {
        const char *what;
        unsigned address;
        std::string in;
        int rc;
        std::string out;
        std::uint64_t gas;
    };
    const std::string two(64, '0');
    // Strings are cut by digits, two to a byte. g1.substr(0, 127) + "3" turns y = 2 into 3, and 9
    // is not 1 + 3. Dropping two digits from a 192-byte pair leaves 191 bytes, which is no whole
    // pair, so the price is the base 45000 alone.
    const row rows[] = {
        {"G + G", EVM_BN254_ADD, g1 + g1, EVM_OK, g1x2, 150},
        {"G + -G", EVM_BN254_ADD, g1 + g1neg, EVM_OK, zero64, 150},
        {"O + G", EVM_BN254_ADD, zero64 + g1, EVM_OK, g1, 150},
        {"empty input is O + O", EVM_BN254_ADD, "", EVM_OK, zero64, 150},
        // (1, 2) then a short second point: zero padding makes it O.
        {"short input padded", EVM_BN254_ADD, g1 + "00", EVM_OK, g1, 150},
        {"long input cut", EVM_BN254_ADD, g1 + g1 + "ffff", EVM_OK, g1x2, 150},
        {"x = p", EVM_BN254_ADD, p_hex + g1.substr(64) + g1, EVM_ERR_ENCODING, "", 150},
        {"(1, 3) off the curve", EVM_BN254_ADD, g1.substr(0, 127) + "3" + g1, EVM_ERR_NOT_ON_CURVE, "",
         150},
        {"2 * G", EVM_BN254_MUL, g1 + std::string(63, '0') + "2", EVM_OK, g1x2, 6000},
        {"r * G", EVM_BN254_MUL,
         g1 + "30644e72e131a029b85045b68181585d2833e84879b9709143e1f593f0000001", EVM_OK, zero64, 6000},
        {"(r + 2) * G", EVM_BN254_MUL,
         g1 + "30644e72e131a029b85045b68181585d2833e84879b9709143e1f593f0000003", EVM_OK, g1x2, 6000},
        {"G alone: scalar padded to 0", EVM_BN254_MUL, g1, EVM_OK, zero64, 6000},
        {"e(G, H) e(-G, H) = 1", EVM_BN254_PAIRING, g1 + g2 + g1neg + g2, EVM_OK,
         std::string(63, '0') + "1", 45000 + 2 * 34000},
        {"e(G, H) != 1", EVM_BN254_PAIRING, g1 + g2, EVM_OK, std::string(64, '0'), 45000 + 34000},
        {"e(2G, H) e(-G, H) e(-G, H) = 1", EVM_BN254_PAIRING, g1x2 + g2 + g1neg + g2 + g1neg + g2,
         EVM_OK, std::string(63, '0') + "1", 45000 + 3 * 34000},
        {"empty product holds", EVM_BN254_PAIRING, "", EVM_OK, std::string(63, '0') + "1", 45000},
        {"one byte short", EVM_BN254_PAIRING, (g1 + g2).substr(2), EVM_ERR_LENGTH, "", 45000},
        {"G2 off the curve", EVM_BN254_PAIRING, g1 + g2.substr(0, 255) + "b", EVM_ERR_NOT_ON_CURVE, "",
         45000 + 34000},
    };
    // The price is compared for refused rows too: it follows from the address and the length, not
    // from whether the points are valid.
    for (const auto &r : rows) {
        const result got = run(r.address, hex(r.in));
        EXPECT_EQ(got.rc, r.rc) << r.what;
        EXPECT_EQ(to_hex(got.out), r.out) << r.what;
        EXPECT_EQ(got.gas, r.gas) << r.what;
    }
}

// A point of BN254's twist outside the group of order r (the twist's
// cofactor is large, so the first x = (i, 0) on it will do), found by the
// decoder that skips the subgroup check.
TEST(Bn254, PairingRefusesG2OutsideTheSubgroup) {
    pairing p;
    pairing_init_bn254(&p);
    element Q;
    element_init(&Q, p.G2);
    // A compressed point of G2: 32 bytes of x.c1, then 32 of x.c0. Only the last byte is ever set,
    // so x stays far below p.
    bytes x(64, 0);
    int found = 0;
    for (unsigned i = 1; i < 50 && !found; i++) {
        x[63] = static_cast<unsigned char>(i);  // x.c1 = 0, x.c0 = i
        // An answer of 64 means that some y fits this x. The second condition then passes over a
        // point that happens to lie in the subgroup, since that would not exercise the refusal.
        found = pairing_element_from_bytes_unchecked_subgroup(&Q, x.data(), x.size()) == 64 &&
                !pairing_in_subgroup(&Q, 0);
    }
    // Fatal on purpose: without a point found, the rest would test nothing meaningful.
    ASSERT_TRUE(found);
    bytes q(128);
    // The uncompressed form has the coefficient order the precompile reads, c1 first. Any other
    // order would most likely fail as off the curve and hide the subgroup check.
    ASSERT_EQ(pairing_element_to_bytes(q.data(), &Q, 0), 128);
    EXPECT_EQ(run(EVM_BN254_PAIRING, hex(g1 + to_hex(q))).rc, EVM_ERR_NOT_IN_SUBGROUP);
    // Q was initialised on p.G2, so it is cleared before the pairing that owns the group.
    element_clear(&Q);
    pairing_clear(&p);
}

TEST(HashesAndIdentity, KnownAnswersAndGas) {
    const bytes abc = {'a', 'b', 'c'};
    struct row {
        unsigned address;
        bytes in;
        std::string out;
        std::uint64_t gas;
    };
    // Prices grow by the 32-byte word, rounded up: SHA-256 costs 60 + 12 a word, RIPEMD-160 600 +
    // 120, identity 15 + 3. So 33 bytes through the identity are two words, 15 + 2 * 3 = 21.
    // RIPEMD-160's 20 bytes are padded on the left to 32.
    const row rows[] = {
        {EVM_SHA256, abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", 72},
        {EVM_SHA256, {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 60},
        {EVM_RIPEMD160, abc, "0000000000000000000000008eb208f7e05d987a9b044a8e98c6b087f15a0bfc", 720},
        {EVM_IDENTITY, abc, "616263", 18},
        {EVM_IDENTITY, {}, "", 15},
        {EVM_IDENTITY, bytes(33, 0), std::string(66, '0'), 21},
    };
    for (const auto &r : rows) {
        const result got = run(r.address, r.in);
        EXPECT_EQ(got.rc, EVM_OK);
        EXPECT_EQ(to_hex(got.out), r.out) << r.address;
        EXPECT_EQ(got.gas, r.gas) << r.address;
    }
}

// MODEXP on EIP-198's examples and the framing rules, priced by EIP-7883.
TEST(Modexp, ResultsGasAndBounds) {
    // A 32-byte big-endian word as 64 digits: 56 zeros and the value in eight. The buffer has nine
    // places for the eight digits and the terminating zero.
    auto word = [](unsigned v) { return std::string(56, '0') + [&] { char b[9]; std::snprintf(b, sizeof b, "%08x", v); return std::string(b); }(); };
    const std::string p = "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f";
    const std::string pm2 = "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2d";
    struct row {
        const char *what;
        std::string in;
        int rc;
        std::string out;
        std::uint64_t gas;
    };
    // The input is three length words, then base, exponent and modulus. With a 32-byte modulus and
    // a 256-bit exponent the price is 16 * 255 = 4080; small cases pay the floor of 500. In the
    // long row 2^(2^504) mod 7 is 2, as 2 has order 3 and 2^504 is 1 mod 3. The length 2^64 would
    // read as 0 if cut to 64 bits, so it must be refused, not truncated.
    const row rows[] = {
        // EIP-198: Fermat, 3^(p - 1) = 1 mod p; and an empty base.
        {"3^(p-1) mod p", word(1) + word(32) + word(32) + "03" + p.substr(0, 63) + "e" + p, EVM_OK,
         std::string(63, '0') + "1", 16 * 255},
        {"empty base", word(0) + word(32) + word(32) + pm2 + p, EVM_OK, std::string(64, '0'), 16 * 255},
        {"exponent of no bytes", word(1) + word(0) + word(1) + "05" + "07", EVM_OK, "01", 500},
        {"modulus 0", word(1) + word(1) + word(2) + "05" + "03" + "0000", EVM_OK, "0000", 500},
        {"modulus of no bytes", word(1) + word(1) + word(0) + "05" + "03", EVM_OK, "", 500},
        {"missing bytes are zeros", word(1) + word(1) + word(1) + "02" + "03", EVM_OK, "00", 500},
        {"2^3 mod 5 from a short tail", word(1) + word(1) + word(1) + "02" + "03" + "05", EVM_OK, "03", 500},
        // 64-byte exponent 0x01 00..00: 16 * 32 + 248 iterations; 64-byte
        // modulus: 2 * 8^2.
        {"long exponent's price", word(1) + word(64) + word(64) + "02" + "01" + std::string(126, '0') +
                                      std::string(126, '0') + "07",
         EVM_OK, std::string(126, '0') + "02", 128ull * (16 * 32 + 248)},
        {"a length of 1025", word(1) + word(1) + word(1025) + "02" + "03", EVM_ERR_LENGTH, "", UINT64_MAX},
        {"a length of 2^64", word(0) + std::string(47, '0') + "1" + std::string(16, '0') + word(1), EVM_ERR_LENGTH, "",
         UINT64_MAX},
        {"empty input", "", EVM_OK, "", 500},
    };
    for (const auto &r : rows) {
        const result got = run(EVM_MODEXP, hex(r.in));
        EXPECT_EQ(got.rc, r.rc) << r.what;
        EXPECT_EQ(to_hex(got.out), r.out) << r.what;
        // Refused lengths are priced at UINT64_MAX, more than any gas limit can pay.
        EXPECT_EQ(got.gas, r.gas) << r.what;
    }
}

// BLAKE2F against libcrypto's BLAKE2b-512: one final block of up to 128
// bytes from the parameter block's state is the whole hash.
TEST(Blake2f, OneBlockIsBlake2b512) {
    const std::uint64_t iv[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                                 0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                                 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};
    // The lengths include an empty message and an exactly full block: 128 bytes must still be
    // hashed as the one final block, with no empty block after it.
    for (size_t len : {0, 1, 3, 64, 127, 128}) {
        bytes msg(len);
        for (size_t i = 0; i < len; i++) msg[i] = static_cast<unsigned char>(i * 7 + 1);
        // The round count, 12, is the one big-endian number in this input; the state words and the
        // counter are little-endian.
        bytes in = {0, 0, 0, 12};
        for (int i = 0; i < 8; i++) {
            std::uint64_t h = iv[i] ^ (i == 0 ? 0x01010040ULL : 0);  // digest 64, no key, fanout and depth 1
            for (int j = 0; j < 8; j++) in.push_back(static_cast<unsigned char>(h >> (8 * j)));
        }
        bytes m = msg;
        m.resize(128, 0);
        in.insert(in.end(), m.begin(), m.end());
        // The 16-byte counter holds the message's length, not the padded 128, so the zeros added
        // above do not count as data. Its upper eight bytes stay zero.
        for (int j = 0; j < 16; j++) in.push_back(j < 8 ? static_cast<unsigned char>(len >> (8 * j)) : 0);
        // The final-block flag, at offset 4 + 64 + 128 + 16 = 212, which makes the input 213 bytes
        // long.
        in.push_back(1);
        unsigned char want[64];
        unsigned n = 0;
        ASSERT_EQ(EVP_Digest(msg.data(), len, want, &n, EVP_blake2b512(), nullptr), 1);
        const result got = run(EVM_BLAKE2F, in);
        EXPECT_EQ(got.rc, EVM_OK);
        EXPECT_EQ(to_hex(got.out), to_hex(bytes(want, want + 64))) << len;
        EXPECT_EQ(got.gas, 12u);
        bytes flag = in;
        // The flag may be 0 or 1 only; 2 is an encoding error although the length is right.
        flag[212] = 2;
        EXPECT_EQ(run(EVM_BLAKE2F, flag).rc, EVM_ERR_ENCODING);
        bytes shorter(in.begin(), in.end() - 1);
        EXPECT_EQ(run(EVM_BLAKE2F, shorter).rc, EVM_ERR_LENGTH);
    }
}

// ECRECOVER on a signature made here: d = 7, k = 11 over secp256k1 (the
// recovery path never sees d or k), and on the framing rules.
TEST(Ecrecover, RecoversTheSignersAddress) {
    field G;
    curve_group_init_secp256k1(&G);
    element g, R, Q;
    element_init(&g, &G);
    element_init(&R, &G);
    element_init(&Q, &G);
    curve_group_generator(&g);
    mpz_class n(G.order), d = 7, k = 11;
    // R = kG supplies r and the parity, and Q = dG is the public key that recovery must find
    // again.
    G.pow_mpz(&R, &g, k.get_mpz_t());
    G.pow_mpz(&Q, &g, d.get_mpz_t());
    unsigned char rb[65], qb[65];
    // The uncompressed SEC 1 form is a prefix byte, 32 bytes of x and 32 of y. So rb + 1 is R's x,
    // and rb[64], the last byte of y, carries its parity.
    ASSERT_EQ(element_to_bytes_sec1(rb, &R, 0), 65);
    ASSERT_EQ(element_to_bytes_sec1(qb, &Q, 0), 65);
    bytes e(32, 0);
    for (int i = 0; i < 32; i++) e[i] = static_cast<unsigned char>(3 * i + 1);
    mpz_class ez, rz, kinv, s;
    mpz_import(ez.get_mpz_t(), 32, 1, 1, 1, 0, e.data());
    mpz_import(rz.get_mpz_t(), 32, 1, 1, 1, 0, rb + 1);
    // x is a coordinate below the field's prime, which is larger than the group order, so r is its
    // residue mod n.
    rz %= n;
    mpz_invert(kinv.get_mpz_t(), k.get_mpz_t(), n.get_mpz_t());
    // The ECDSA equation s = (e + r d) / k mod n.
    s = kinv * (ez + rz * d) % n;
    const unsigned v = 27 + (rb[64] & 1);
    bytes in = e;
    // Makes room for v's word after the hash; v itself goes into the word's last byte.
    in.resize(64, 0);
    in[63] = static_cast<unsigned char>(v);
    bytes r32(32), s32(32);
    // mpz_export writes no leading zeros, so the start is moved to align the number to the right:
    // a 31-byte r would begin at index 1.
    mpz_export(r32.data() + 32 - (mpz_sizeinbase(rz.get_mpz_t(), 2) + 7) / 8, nullptr, 1, 1, 1, 0, rz.get_mpz_t());
    mpz_export(s32.data() + 32 - (mpz_sizeinbase(s.get_mpz_t(), 2) + 7) / 8, nullptr, 1, 1, 1, 0, s.get_mpz_t());
    in.insert(in.end(), r32.begin(), r32.end());
    in.insert(in.end(), s32.begin(), s32.end());
    unsigned char h[32];
    // The address is the last 20 bytes of the Keccak hash of x || y, without the prefix byte. The
    // precompile returns it in a 32-byte word, hence the 24 zero digits in front.
    keccak256(h, qb + 1, 64);
    const std::string address = std::string(24, '0') + to_hex(bytes(h + 12, h + 32));

    result r = run(EVM_ECRECOVER, in);
    EXPECT_EQ(r.rc, EVM_OK);
    EXPECT_EQ(to_hex(r.out), address);
    EXPECT_EQ(r.gas, 3000u);
    // Bytes past 128 are ignored.
    bytes longer = in;
    longer.push_back(9);
    EXPECT_EQ(to_hex(run(EVM_ECRECOVER, longer).out), address);
    // The other parity recovers another key; v outside {27, 28}, r = 0,
    // s = n and a high byte in v's word answer with nothing.
    bytes other = in;
    other[63] = static_cast<unsigned char>(v == 27 ? 28 : 27);
    const result o = run(EVM_ECRECOVER, other);
    EXPECT_EQ(o.rc, EVM_OK);
    EXPECT_EQ(o.out.size(), 32u);
    EXPECT_NE(to_hex(o.out), address);
    bytes bad_v = in;
    bad_v[63] = 29;
    bytes high_v = in;
    // The top byte of v's word, while its last byte is still a valid 27 or 28. Code that looked at
    // the last byte alone would accept this.
    high_v[32] = 1;
    bytes r0 = in;
    std::fill(r0.begin() + 64, r0.begin() + 96, 0);
    bytes sn = in;
    // n takes exactly 32 bytes, so it fills the word of s without an offset.
    mpz_export(sn.data() + 96, nullptr, 1, 1, 1, 0, n.get_mpz_t());
    // The last two inputs are short and count as padded with zeros, which makes v 0. Each refusal
    // still succeeds with an empty output and costs the full price.
    for (const bytes &b : {bad_v, high_v, r0, sn, bytes{}, bytes(64, 0)}) {
        const result x = run(EVM_ECRECOVER, b);
        EXPECT_EQ(x.rc, EVM_OK);
        EXPECT_TRUE(x.out.empty());
        EXPECT_EQ(x.gas, 3000u);
    }
    element_clear(&g);
    element_clear(&R);
    element_clear(&Q);
    field_clear(&G);
}

// A signature by the key of Ethereum's test suites' best-known account,
// whose address is a94f5374...6ebf0b.
TEST(Ecrecover, KnownAccount) {
    // Four words: the hash, v = 0x1c = 28, r and s.
    const result r = run(EVM_ECRECOVER, hex("18c547e4f7b0f325ad1e56f57e26c745b09a3e503d86e00e5255ff7f715d3d1c"
                                            "000000000000000000000000000000000000000000000000000000000000001c"
                                            "73b1693892219d736caba55bdb67216e485557ea6b6af75f37096c9aa6a5a75f"
                                            "eeb940b1d03b21e36b0e47e79769f095fe2ab855bd91e3a38756b7d75a9c4549"));
    EXPECT_EQ(r.rc, EVM_OK);
    EXPECT_EQ(to_hex(r.out), "000000000000000000000000a94f5374fce5edbc8e2a8697c15331677e6ebf0b");
}

// The point evaluation on a proof made here by the KZG functions, over the
// trusted setup of tests/data/kzg.
TEST(PointEvaluation, VerifiesAndRefuses) {
    kzg_settings s;
    ASSERT_EQ(kzg_settings_init_file(&s, (std::string(VEK_TEST_DATA) + "/kzg/trusted_setup.txt").c_str()),
              KZG_OK);
    bytes blob(KZG_BYTES_PER_BLOB, 0);
    // The blob's elements are 32-byte big-endian numbers, and only their two lowest bytes are set,
    // so each stays below the scalar field's modulus. Element 300, for example, gets the bytes 1
    // and 2100 mod 256 = 52.
    for (size_t i = 0; i < KZG_FIELD_ELEMENTS_PER_BLOB; i++) {
        blob[32 * i + 30] = static_cast<unsigned char>(i >> 8);
        blob[32 * i + 31] = static_cast<unsigned char>(i * 7);
    }
    unsigned char c[48], proof[48], y[32];
    bytes z(32, 0);
    z[31] = 5;
    ASSERT_EQ(kzg_blob_to_kzg_commitment(c, blob.data(), blob.size(), &s), KZG_OK);
    ASSERT_EQ(kzg_compute_kzg_proof(proof, y, blob.data(), blob.size(), z.data(), 32, &s), KZG_OK);
    bytes vh(32);
    {
        unsigned char h[32];
        size_t n = 32;
        ASSERT_EQ(evm_sha256(h, &n, c, 48), EVM_OK);
        // The versioned hash is the commitment's SHA-256 with its first byte replaced by the
        // version, 1.
        h[0] = 1;
        vh.assign(h, h + 32);
    }
    // The layout is hash, z and y of 32 bytes each, then commitment and proof of 48 each: 192
    // bytes, with y at offset 64.
    bytes in = vh;
    in.insert(in.end(), z.begin(), z.end());
    in.insert(in.end(), y, y + 32);
    in.insert(in.end(), c, c + 48);
    in.insert(in.end(), proof, proof + 48);

    // The settings are state shared by later calls, not an argument of evm_run. Setting null first
    // makes the result independent of which tests ran before.
    evm_set_kzg_settings(nullptr);
    EXPECT_EQ(run(EVM_POINT_EVALUATION, in).rc, EVM_ERR_NO_SETUP);
    evm_set_kzg_settings(&s);
    const result r = run(EVM_POINT_EVALUATION, in);
    EXPECT_EQ(r.rc, EVM_OK);
    // A successful check returns two constants, not y: the 4096 elements of a blob (0x1000) and
    // the modulus of the scalar field.
    EXPECT_EQ(to_hex(r.out), "0000000000000000000000000000000000000000000000000000000000001000"
                             "73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001");
    EXPECT_EQ(r.gas, 50000u);

    // Four inputs of the right length, each spoiled in one place: the version byte, the hash's
    // last byte, y's last byte, and y filled with 0xff, which is above the modulus. They share one
    // error code.
    bytes wrong_version = in, wrong_hash = in, wrong_y = in, y_too_big = in;
    wrong_version[0] = 2;
    wrong_hash[31] ^= 1;
    wrong_y[95] ^= 1;
    std::fill(y_too_big.begin() + 64, y_too_big.begin() + 96, 0xff);
    for (const bytes &b : {wrong_version, wrong_hash, wrong_y, y_too_big})
        EXPECT_EQ(run(EVM_POINT_EVALUATION, b).rc, EVM_ERR_KZG);
    bytes shorter(in.begin(), in.end() - 1), longer = in;
    longer.push_back(0);
    EXPECT_EQ(run(EVM_POINT_EVALUATION, shorter).rc, EVM_ERR_LENGTH);
    EXPECT_EQ(run(EVM_POINT_EVALUATION, longer).rc, EVM_ERR_LENGTH);
    // Detached before s is cleared, so that no later call depends on settings that are gone.
    evm_set_kzg_settings(nullptr);
    kzg_settings_clear(&s);
}

TEST(Dispatcher, AddressesBuffersAndSizes) {
    // Starts at 1 so that the loop shows an unknown address setting the gas to 0.
    std::uint64_t gas = 1;
    unsigned char out[256];
    size_t len = sizeof out;
    for (unsigned a : {0u, 0x12u, 0xffu, 0x101u}) {
        EXPECT_FALSE(evm_has_precompile(a));
        EXPECT_EQ(evm_run(out, &len, &gas, a, nullptr, 0), EVM_ERR_ADDRESS);
        EXPECT_EQ(gas, 0u);
        EXPECT_EQ(evm_gas(&gas, a, nullptr, 0), EVM_ERR_ADDRESS);
    }
    // A buffer one byte short is refused before any work.
    const bytes in = hex(g1 + g1);
    // A sum of two points takes 64 bytes. A null length pointer is refused with the same code.
    len = 63;
    EXPECT_EQ(evm_run(out, &len, &gas, EVM_BN254_ADD, in.data(), in.size()), EVM_ERR_BUFFER);
    EXPECT_EQ(evm_run(out, nullptr, &gas, EVM_BN254_ADD, in.data(), in.size()), EVM_ERR_BUFFER);
    EXPECT_EQ(evm_output_size(EVM_IDENTITY, 1000), 1000u);
    // An MSM returns one point however many pairs it is given, so the size is fixed, even for a
    // length that is not a multiple of 288.
    EXPECT_EQ(evm_output_size(EVM_BLS12_G2MSM, 1000), 256u);
    EXPECT_STREQ(evm_error_text(EVM_ERR_LENGTH), "invalid input length");
}

}  // namespace
