// BIP-340 Schnorr signatures: the published vectors, libsecp256k1's
// schnorrsig module as a peer, and hostile bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "vek/schnorr.h"

#include "holders.h"

#ifdef VEK_HAVE_SECP256K1
#include <secp256k1.h>
#include <secp256k1_extrakeys.h>
#include <secp256k1_schnorrsig.h>
#endif

using namespace vek;

namespace {

using bytes = std::vector<unsigned char>;
using vek_testing::from_hex;
using vek_testing::to_hex;

// BIP-340's vectors spell their bytes in capitals.
std::string to_hex_upper(const unsigned char *p, size_t n) {
    // to_hex gives lowercase digits, while the tests compare whole strings with the file's cells,
    // so the case has to match exactly.
    std::string s = to_hex(p, n);
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// One line of the CSV, its fields in column order and all kept as text. An empty sk marks a row
// that only tests verification.
struct vector_row {
    std::string index, sk, pk, aux, msg, sig, result, comment;
};

// If the file cannot be opened, both getline calls fail and the result is empty, which the
// caller's check on the row count turns into a failure.
std::vector<vector_row> read_vectors() {
    std::ifstream in(VEK_TEST_DATA "/bip340/test-vectors.csv");
    std::vector<vector_row> rows;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        // With CRLF line ends getline leaves the '\r' in place. It would end up in the last cell,
        // and a blank line would not count as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        // The comment, last, may hold commas of its own.
        for (int i = 0; i < 7 && std::getline(ss, cell, ','); i++) f.push_back(cell);
        // Without a delimiter getline takes the rest of the line, commas included, so the comment
        // stays one cell.
        std::getline(ss, cell);
        f.push_back(cell);
        rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
    }
    return rows;
}

// Rows with a secret key check the derived public key and the signature byte for byte. Every row,
// with a key or not, then checks the verifier's answer, including rows that must be rejected.
TEST(Schnorr, Bip340Vectors) {
    auto rows = read_vectors();
    ASSERT_GE(rows.size(), 15u) << "missing tests/data/bip340/test-vectors.csv";
    for (const auto &v : rows) {
        // The verifier takes pk and sig as bare pointers without lengths, so their sizes are
        // asserted before the call.
        bytes pk = from_hex(v.pk), msg = from_hex(v.msg), sig = from_hex(v.sig);
        ASSERT_EQ(pk.size(), 32u);
        ASSERT_EQ(sig.size(), 64u);
        if (!v.sk.empty()) {
            bytes sk = from_hex(v.sk), aux = from_hex(v.aux);
            unsigned char out_pk[32], out_sig[64];
            ASSERT_EQ(schnorr_public_key(out_pk, sk.data()), 1) << v.index;
            EXPECT_EQ(to_hex_upper(out_pk, 32), v.pk) << v.index;
            // Signing with the row's own aux bytes is repeatable, which is why the output can be
            // compared with the published signature.
            ASSERT_EQ(schnorr_sign(out_sig, sk.data(), msg.data(), msg.size(), aux.data()), 1) << v.index;
            EXPECT_EQ(to_hex_upper(out_sig, 64), v.sig) << v.index;
        }
        EXPECT_EQ(schnorr_verify(pk.data(), msg.data(), msg.size(), sig.data()), v.result == "TRUE" ? 1 : 0)
            << v.index << " " << v.comment;
    }
}

TEST(Schnorr, TaggedHashAndMessagesOfAnyLength) {
    // The tagged hash is SHA-256(SHA-256(tag) || SHA-256(tag) || data).
    unsigned char a[32], b[32];
    // 17 is the length of the tag without its terminating zero. Null data is passed with length 0.
    bip340_tagged_hash(a, "BIP0340/challenge", 17, nullptr, 0);
    bip340_tagged_hash(b, "BIP0340/challenge", 17, reinterpret_cast<const unsigned char *>("x"), 1);
    EXPECT_NE(to_hex(a, 32), to_hex(b, 32));
    bytes sk = from_hex("B7E151628AED2A6ABF7158809CF4F3C762E7160F38B4DA56A784D9045190CFEF");
    unsigned char pk[32], sig[64];
    ASSERT_EQ(schnorr_public_key(pk, sk.data()), 1);
    // aux is null here, so the signatures are checked by verifying them and not against fixed
    // bytes.
    for (size_t len : {0, 1, 17, 100}) {
        bytes msg(len, 0x99);
        ASSERT_EQ(schnorr_sign(sig, sk.data(), msg.data(), len, nullptr), 1);
        EXPECT_EQ(schnorr_verify(pk, msg.data(), len, sig), 1) << len;
        // The shorter message is a prefix of the signed one, so only the length differs. At length
        // 0, len - 1 would wrap around to the largest size_t.
        if (len) {
            EXPECT_EQ(schnorr_verify(pk, msg.data(), len - 1, sig), 0) << len;
        }
    }
    // Refusals: keys out of range, null buffers.
    bytes zero(32, 0), n = from_hex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141");
    // Zero and the group order n are the values just outside the valid key range 1 to n - 1.
    EXPECT_EQ(schnorr_public_key(pk, zero.data()), 0);
    EXPECT_EQ(schnorr_sign(sig, n.data(), nullptr, 0, zero.data()), 0);
    // sig still held the valid signature of the loop's last round, so 128 zero digits show that
    // the refused call cleared all 64 bytes.
    EXPECT_EQ(to_hex(sig, 64), std::string(128, '0'));
    EXPECT_EQ(schnorr_sign(sig, sk.data(), nullptr, 5, zero.data()), 0);
    EXPECT_EQ(schnorr_verify(pk, nullptr, 5, sig), 0);
    EXPECT_EQ(schnorr_verify(nullptr, nullptr, 0, sig), 0);
}

TEST(Schnorr, AgreesWithLibsecp256k1) {
#ifndef VEK_HAVE_SECP256K1
    GTEST_SKIP() << "libsecp256k1 was not found by pkg-config (Debian: libsecp256k1-dev); the comparison is skipped";
#else
    secp256k1_context *ctx = secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY);
    // The fixed seed gives the same keys, messages and changed bits on every run.
    std::mt19937_64 g(340);
    auto fill = [&](unsigned char *p, size_t n) {
        for (size_t i = 0; i < n; i++) p[i] = static_cast<unsigned char>(g());
    };
    for (int i = 0; i < 48; i++) {
        unsigned char sk[32], aux[32], msg[40];
        fill(sk, 32);
        fill(aux, 32);
        fill(msg, sizeof msg);
        // Lengths run from 0 to 40, the whole of msg, and rounds 41 to 47 repeat 0 to 6.
        size_t len = static_cast<size_t>(i % 41);
        secp256k1_keypair kp;
        // The peer refuses a key that is zero or not below the group order, and ours must then
        // refuse it too.
        if (!secp256k1_keypair_create(ctx, &kp, sk)) {
            unsigned char pk[32];
            EXPECT_EQ(schnorr_public_key(pk, sk), 0);
            continue;
        }
        secp256k1_xonly_pubkey xpk;
        ASSERT_TRUE(secp256k1_keypair_xonly_pub(ctx, &xpk, nullptr, &kp));
        unsigned char their_pk[32], our_pk[32], theirs[64], ours[64];
        secp256k1_xonly_pubkey_serialize(ctx, their_pk, &xpk);
        ASSERT_EQ(schnorr_public_key(our_pk, sk), 1);
        EXPECT_EQ(to_hex(our_pk, 32), to_hex(their_pk, 32));
        secp256k1_schnorrsig_extraparams ep = SECP256K1_SCHNORRSIG_EXTRAPARAMS_INIT;
        // ndata carries the auxiliary randomness into the peer's nonce. Both signers need the same
        // aux for their signatures to be equal.
        ep.ndata = aux;
        ASSERT_TRUE(secp256k1_schnorrsig_sign_custom(ctx, theirs, msg, len, &kp, &ep));
        ASSERT_EQ(schnorr_sign(ours, sk, msg, len, aux), 1);
        EXPECT_EQ(to_hex(ours, 64), to_hex(theirs, 64));
        // Changed bytes: both verifiers give the same answer.
        unsigned char bad[64];
        std::memcpy(bad, ours, 64);
        // The mask has exactly one bit set, so bad always differs from ours in one bit of one
        // byte.
        bad[g() % 64] ^= static_cast<unsigned char>(1u << (g() % 8));
        for (const unsigned char *s : {static_cast<const unsigned char *>(ours), static_cast<const unsigned char *>(bad)})
            EXPECT_EQ(schnorr_verify(our_pk, msg, len, s), secp256k1_schnorrsig_verify(ctx, s, msg, len, &xpk));
        // A random x as the key: both parse it the same way.
        unsigned char x[32];
        fill(x, 32);
        secp256k1_xonly_pubkey rk;
        // Parsing fails when x is not the coordinate of a curve point. rk is then unusable, so the
        // peer's verifier is not called and the expected answer is 0.
        int parsed = secp256k1_xonly_pubkey_parse(ctx, &rk, x);
        EXPECT_EQ(schnorr_verify(x, msg, len, ours), parsed ? secp256k1_schnorrsig_verify(ctx, ours, msg, len, &rk) : 0);
    }
    secp256k1_context_destroy(ctx);
#endif
}

}  // namespace
