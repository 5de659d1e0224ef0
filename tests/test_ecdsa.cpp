// ECDSA on secp256k1 and P-256: RFC 6979's published signatures, libsecp256k1
// and OpenSSL as peers on random keys and digests, and hostile bytes.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>

#include <array>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "vek/ecdsa.h"

#include "holders.h"

#ifdef VEK_HAVE_SECP256K1
#include <secp256k1.h>
#include <secp256k1_recovery.h>
#endif

using namespace vek;

namespace {

using bytes = std::vector<unsigned char>;
using vek_testing::from_hex;
using vek_testing::to_hex;

// The two group orders serve as hostile input. Their 64 digits decode to exactly 32 bytes, so each
// fits one half of a 64-byte signature or stands as a secret key one past the largest valid one.
const char *const k1_n = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
const char *const k1_p = "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f";
const char *const r1_n = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";

// The fixed seed gives every run the same keys and digests, so a failing round can be repeated.
// Each byte is the low eight bits of one 64-bit draw, so adding or reordering fills changes all
// later values.
struct rng {
    std::mt19937_64 g{20270104};
    void fill(unsigned char *p, size_t n) {
        for (size_t i = 0; i < n; i++) p[i] = static_cast<unsigned char>(g());
    }
};

// A key and a digest, the digest of "msg"; the key drawn until in range.
struct case_data {
    unsigned char sk[32], digest[32];
};

// Rejection sampling: ecdsa_public_key returns 0 for a key outside 1 to n - 1, so its result
// serves as the range check and the public key itself is thrown away. The digest is drawn after
// the key has been accepted.
case_data draw(rng &r, int curve) {
    case_data c;
    unsigned char pub[65];
    do r.fill(c.sk, 32);
    while (!ecdsa_public_key(pub, curve, c.sk, 0));
    r.fill(c.digest, 32);
    return c;
}

// The blocks of RFC 6979's appendix A.2.5 that the file holds: the key, and
// per message r and s.
struct rfc_vector {
    std::string message, r, s;
};

TEST(Ecdsa, Sha256KnownAnswers) {
    unsigned char out[32];
    sha256(out, "abc", 3);
    EXPECT_EQ(to_hex(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // An empty message may come with a null pointer, and the hash must be that of zero bytes.
    sha256(out, nullptr, 0);
    EXPECT_EQ(to_hex(out, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Reads the vectors first, then signs each message and takes the signature through DER, both key
// forms and the low-s rule. Nonces are derived from key and digest, so r and s can be compared
// byte for byte.
TEST(Ecdsa, Rfc6979P256Sha256) {
    std::ifstream in(VEK_TEST_DATA "/ecdsa/rfc6979_p256_sha256.txt");
    ASSERT_TRUE(in) << "missing tests/data/ecdsa/rfc6979_p256_sha256.txt";
    std::string line, x, ux, uy;
    std::vector<rfc_vector> vs;
    // Skips the equals sign and the one space after it: in "x = AB" the sign is at index 2, so the
    // value starts at index 4.
    auto value = [](const std::string &l) { return l.substr(l.find('=') + 2); };
    while (std::getline(in, line)) {
        // Indentation is dropped before matching and blank lines are passed over, so the prefix
        // tests below can insist on position 0.
        size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos) continue;
        line = line.substr(at);
        // rfind with position 0 is a starts-with test, so "Ux = " is not taken for "x = ". The r
        // and s lines go into the latest message, which means the file must put the message line
        // before them.
        if (line.rfind("x = ", 0) == 0) x = value(line);
        else if (line.rfind("Ux = ", 0) == 0) ux = value(line);
        else if (line.rfind("Uy = ", 0) == 0) uy = value(line);
        else if (line.rfind("With SHA-256, message = \"", 0) == 0) {
            // The message is what lies between the first and the last quote. For "sample" the
            // quotes are at 24 and 31, so 31 - 24 - 1 = 6 characters are taken.
            size_t q = line.find('"');
            vs.push_back({line.substr(q + 1, line.rfind('"') - q - 1), "", ""});
        } else if (line.rfind("r = ", 0) == 0) vs.back().r = value(line);
        else if (line.rfind("s = ", 0) == 0) vs.back().s = value(line);
    }
    // Without this count, a file that parsed to nothing would let the loop below pass without
    // checking a signature.
    ASSERT_EQ(vs.size(), 2u);
    bytes sk = from_hex(x);
    unsigned char pub[65];
    ASSERT_EQ(ecdsa_public_key(pub, ECDSA_P256, sk.data(), 0), 65);
    // Decoding the file's hex and encoding it again puts both sides in the same letter case. The
    // leading 04 marks the uncompressed form, followed by x and y of 32 bytes each.
    EXPECT_EQ(to_hex(pub, 65), "04" + std::string(to_hex(from_hex(ux).data(), 32)) + to_hex(from_hex(uy).data(), 32));
    for (const auto &v : vs) {
        unsigned char digest[32], sig[64];
        sha256(digest, v.message.data(), v.message.size());
        ASSERT_EQ(ecdsa_sign(sig, ECDSA_P256, sk.data(), digest, 0), 1);
        EXPECT_EQ(to_hex(sig, 32), to_hex(from_hex(v.r).data(), 32)) << v.message;
        EXPECT_EQ(to_hex(sig + 32, 32), to_hex(from_hex(v.s).data(), 32)) << v.message;
        EXPECT_EQ(ecdsa_verify(ECDSA_P256, pub, 65, digest, sig, 64, 0), 1);
        // 72 bytes is the largest DER form: a two-byte sequence header and two integers of 2 + 33
        // bytes, the 33rd being the zero byte that keeps a high leading bit from reading as a
        // sign.
        unsigned char der[72], back[64];
        size_t n = ecdsa_signature_to_der(der, sig);
        ASSERT_GT(n, 0u);
        EXPECT_EQ(ecdsa_verify(ECDSA_P256, pub, 65, digest, der, n, ECDSA_DER), 1);
        ASSERT_EQ(ecdsa_signature_from_der(back, der, n), 1);
        EXPECT_EQ(std::memcmp(back, sig, 64), 0);
        // The compressed key serves as well; another digest does not verify.
        unsigned char cpub[33];
        ASSERT_EQ(ecdsa_public_key(cpub, ECDSA_P256, sk.data(), 1), 33);
        EXPECT_EQ(ecdsa_verify(ECDSA_P256, cpub, 33, digest, sig, 64, 0), 1);
        // One flipped bit is enough. This comes last in the loop body because it spoils the digest
        // for the checks above.
        digest[31] ^= 1;
        EXPECT_EQ(ecdsa_verify(ECDSA_P256, pub, 65, digest, sig, 64, 0), 0);
    }
    // "sample" has s > n/2: the low-s form is n - s, and the low-s rule
    // refuses the published one.
    unsigned char digest[32], sig[64], low[64];
    sha256(digest, "sample", 6);
    ASSERT_EQ(ecdsa_sign(sig, ECDSA_P256, sk.data(), digest, 0), 1);
    EXPECT_EQ(ecdsa_verify(ECDSA_P256, pub, 65, digest, sig, 64, ECDSA_LOW_S), 0);
    ASSERT_EQ(ecdsa_sign(low, ECDSA_P256, sk.data(), digest, 1), 1);
    // Normalizing works in place here and returns 1 because s was changed. The last check of this
    // test gets 0, since a low s is left as it is.
    EXPECT_EQ(ecdsa_signature_normalize(sig, ECDSA_P256, sig), 1);
    EXPECT_EQ(std::memcmp(sig, low, 64), 0);
    EXPECT_EQ(ecdsa_verify(ECDSA_P256, pub, 65, digest, low, 64, ECDSA_LOW_S), 1);
    EXPECT_EQ(ecdsa_signature_normalize(sig, ECDSA_P256, low), 0);
}

// Signs and verifies on random input, and on secp256k1 also recovers the public key from
// signature, digest and id.
TEST(Ecdsa, RoundTripsOnBothCurvesWithRecovery) {
    rng r;
    for (int curve : {ECDSA_SECP256K1, ECDSA_P256}) {
        for (int i = 0; i < 20; i++) {
            case_data c = draw(r, curve);
            unsigned char pub[65], sig[64];
            ASSERT_EQ(ecdsa_public_key(pub, curve, c.sk, 0), 65);
            // Low s is asked for because the next line verifies under ECDSA_LOW_S, and because the
            // recoverable signature below must come out as the same 64 bytes.
            ASSERT_EQ(ecdsa_sign(sig, curve, c.sk, c.digest, 1), 1);
            EXPECT_EQ(ecdsa_verify(curve, pub, 65, c.digest, sig, 64, ECDSA_LOW_S), 1);
            if (curve != ECDSA_SECP256K1) continue;
            unsigned char rsig[64], rec[65];
            // Starts outside the valid range, so the checks below fail if signing does not write
            // the id.
            int id = -1;
            ASSERT_EQ(ecdsa_sign_recoverable(rsig, &id, c.sk, c.digest), 1);
            EXPECT_EQ(std::memcmp(rsig, sig, 64), 0);
            ASSERT_GE(id, 0);
            ASSERT_LE(id, 1);  // x >= n has probability about 2^-128
            ASSERT_EQ(ecdsa_recover(rec, c.digest, rsig, id), 1);
            EXPECT_EQ(to_hex(rec, 65), to_hex(pub, 65));
            // The other parity gives another key (or none).
            if (ecdsa_recover(rec, c.digest, rsig, id ^ 1)) {
                EXPECT_NE(to_hex(rec, 65), to_hex(pub, 65));
            }
        }
    }
}

// Two keys in a row must differ, which an honest generator fails only with negligible probability,
// and a key that yields a public key is in range. An unknown curve number is refused with 0.
TEST(Ecdsa, KeygenDrawsKeysInRange) {
    for (int curve : {ECDSA_SECP256K1, ECDSA_P256}) {
        unsigned char a[32], b[32], pub[65];
        ASSERT_EQ(ecdsa_keygen(a, curve), 1);
        ASSERT_EQ(ecdsa_keygen(b, curve), 1);
        EXPECT_NE(to_hex(a, 32), to_hex(b, 32));
        EXPECT_EQ(ecdsa_public_key(pub, curve, a, 0), 65);
    }
    unsigned char sk[32];
    EXPECT_EQ(ecdsa_keygen(sk, 7), 0);
}

// A valid signature of each curve, and the bytes that must all be refused.
TEST(Ecdsa, HostileSignaturesAndKeys) {
    rng g;
    for (int curve : {ECDSA_SECP256K1, ECDSA_P256}) {
        case_data c = draw(g, curve);
        unsigned char pub[65], cpub[33], sig[64];
        ASSERT_EQ(ecdsa_public_key(pub, curve, c.sk, 0), 65);
        ASSERT_EQ(ecdsa_public_key(cpub, curve, c.sk, 1), 33);
        ASSERT_EQ(ecdsa_sign(sig, curve, c.sk, c.digest, 0), 1);
        ASSERT_EQ(ecdsa_verify(curve, pub, 65, c.digest, sig, 64, 0), 1);
        bytes n = from_hex(curve == ECDSA_SECP256K1 ? k1_n : r1_n);
        bytes s(sig, sig + 64);
        // Each helper copies the good signature and replaces one half, r in bytes 0 to 31 or s in
        // bytes 32 to 63. The other half stays valid, so a refusal must come from the half
        // replaced.
        auto with_r = [&](const bytes &r) { bytes t = s; std::copy(r.begin(), r.end(), t.begin()); return t; };
        auto with_s = [&](const bytes &v) { bytes t = s; std::copy(v.begin(), v.end(), t.begin() + 32); return t; };
        bytes zero(32, 0), ff(32, 0xff);
        // r + n (the same value mod n) must not pass for r.
        bytes sigs[] = {with_r(zero), with_s(zero), with_r(n), with_s(n), with_r(ff), with_s(ff)};
        // Valid halves run from 1 to n - 1. Zero and n are the nearest values outside, both 0
        // modulo n, and 32 bytes of ff lie above the order of either curve.
        for (const bytes &b : sigs) EXPECT_EQ(ecdsa_verify(curve, pub, 65, c.digest, b.data(), 64, 0), 0);
        // Lengths: the signature and the key.
        EXPECT_EQ(ecdsa_verify(curve, pub, 65, c.digest, sig, 63, 0), 0);
        // The array holds 64 bytes, so a claimed length of 65 must be refused by the length alone,
        // before a 65th byte is read.
        EXPECT_EQ(ecdsa_verify(curve, pub, 65, c.digest, sig, 65, 0), 0);
        EXPECT_EQ(ecdsa_verify(curve, pub, 64, c.digest, sig, 64, 0), 0);
        // This is bare x and y without the prefix byte, a form some interfaces use but this one
        // refuses.
        EXPECT_EQ(ecdsa_verify(curve, pub + 1, 64, c.digest, sig, 64, 0), 0);
        EXPECT_EQ(ecdsa_verify(curve, cpub, 32, c.digest, sig, 64, 0), 0);
        EXPECT_EQ(ecdsa_verify(curve, pub, 0, c.digest, sig, 64, 0), 0);
        // A null key or signature is refused with 0 even when the length given with it is right.
        EXPECT_EQ(ecdsa_verify(curve, nullptr, 65, c.digest, sig, 64, 0), 0);
        EXPECT_EQ(ecdsa_verify(curve, pub, 65, c.digest, nullptr, 64, 0), 0);
        EXPECT_EQ(ecdsa_verify(9, pub, 65, c.digest, sig, 64, 0), 0);
        // Keys: infinity, off the curve, x >= p, a bad prefix, the hybrid form.
        unsigned char inf = 0x00;
        EXPECT_EQ(ecdsa_verify(curve, &inf, 1, c.digest, sig, 64, 0), 0);
        bytes off(pub, pub + 65);
        // For a given x only y and p - y lie on the curve, so flipping the last bit of y leaves
        // the curve except in a negligible case.
        off[64] ^= 1;
        EXPECT_EQ(ecdsa_verify(curve, off.data(), 65, c.digest, sig, 64, 0), 0);
        // Both coordinates become 2^256 - 1, above the field prime of either curve. They must be
        // refused, not reduced modulo p.
        bytes big(65, 0xff);
        big[0] = 0x04;
        EXPECT_EQ(ecdsa_verify(curve, big.data(), 65, c.digest, sig, 64, 0), 0);
        bytes prefix(pub, pub + 65);
        // The hybrid prefixes 06 and 07 state the parity of y, so one of the two is right for this
        // key. Trying both makes sure the well-formed hybrid key is refused too. 02 is a good
        // prefix, but not for 65 bytes.
        for (unsigned char p : {0x00, 0x02, 0x05, 0x06, 0x07}) {
            prefix[0] = p;
            EXPECT_EQ(ecdsa_verify(curve, prefix.data(), 65, c.digest, sig, 64, 0), 0) << int(p);
        }
        bytes cbad(cpub, cpub + 33);
        cbad[0] ^= 1;  // the other y: the negated key
        EXPECT_EQ(ecdsa_verify(curve, cbad.data(), 33, c.digest, sig, 64, 0), 0);
        // A key of the other curve.
        unsigned char other[65];
        // The same secret key gives a well-formed point on the other curve, whose coordinates do
        // not satisfy this curve's equation. Only the curve check can tell it apart.
        int o = curve == ECDSA_P256 ? ECDSA_SECP256K1 : ECDSA_P256;
        ASSERT_EQ(ecdsa_public_key(other, o, c.sk, 0), 65);
        EXPECT_EQ(ecdsa_verify(curve, other, 65, c.digest, sig, 64, 0), 0);
        // Signing with a key out of range.
        unsigned char out[64];
        // The three keys are 0, n and 2^256 - 1: just below the valid range, just above it, and
        // the largest 32 bytes can hold.
        EXPECT_EQ(ecdsa_sign(out, curve, zero.data(), c.digest, 0), 0);
        EXPECT_EQ(ecdsa_sign(out, curve, n.data(), c.digest, 0), 0);
        EXPECT_EQ(ecdsa_sign(out, curve, ff.data(), c.digest, 0), 0);
        // A refused signing leaves zeros in the output, so a caller that misses the return value
        // does not go on with stray bytes.
        EXPECT_EQ(to_hex(out, 64), std::string(128, '0'));
        EXPECT_EQ(ecdsa_public_key(out, curve, n.data(), 0), 0);
    }
}

TEST(Ecdsa, RecoverRefusesWhatHasNoKey) {
    rng g;
    case_data c = draw(g, ECDSA_SECP256K1);
    unsigned char sig[64], pub[65];
    int id;
    ASSERT_EQ(ecdsa_sign_recoverable(sig, &id, c.sk, c.digest), 1);
    // Recovery ids run from 0 to 3; these lie below, just above and far above.
    for (int bad : {-1, 4, 100}) EXPECT_EQ(ecdsa_recover(pub, c.digest, sig, bad), 0);
    // r + n >= p for any r >= p - n: ids 2 and 3 have no point then.
    bytes s(sig, sig + 64);
    bytes r = from_hex("ffffffffffffffffffffffffffffffff00000000000000000000000000000001");
    std::copy(r.begin(), r.end(), s.begin());
    EXPECT_EQ(ecdsa_recover(pub, c.digest, s.data(), 2), 0);
    EXPECT_EQ(ecdsa_recover(pub, c.digest, s.data(), 3), 0);
    // A refused recovery leaves all 65 output bytes zero, as a refused signing does with its 64.
    EXPECT_EQ(to_hex(pub, 65), std::string(130, '0'));
    // r = 0, s = 0, r = n, s = n.
    bytes n = from_hex(k1_n), zero(32, 0);
    // half chooses the place: 0 overwrites r at offset 0, 1 overwrites s at offset 32. The id
    // stays at the valid 0, so the range of r and s alone decides.
    for (int half = 0; half < 2; half++)
        for (const bytes &v : {n, zero}) {
            bytes t(sig, sig + 64);
            std::copy(v.begin(), v.end(), t.begin() + 32 * half);
            EXPECT_EQ(ecdsa_recover(pub, c.digest, t.data(), 0), 0);
        }
    // An r that is no x of the curve (x = 5: 5^3 + 7 = 132 is no square mod p).
    bytes t(sig, sig + 64);
    std::fill(t.begin(), t.begin() + 32, 0);
    // The halves are big-endian, so the value 5 goes into the last byte of r.
    t[31] = 5;
    EXPECT_EQ(ecdsa_recover(pub, c.digest, t.data(), 0), 0);
    (void)k1_p;
}

// Strict DER: each row is a signature's bytes and whether they are DER.
TEST(Ecdsa, StrictDer) {
    const std::string r = "c0ffee" + std::string(56, '0') + "01";
    const std::string s = "1234" + std::string(58, '0') + "05";
    const std::string ri = "022100" + r, si = "0220" + s;
    // The sequence length 0x45 is 69: r takes 2 + 33 bytes with its zero byte, s takes 2 + 32.
    // With the two header bytes the whole signature is 71 bytes, and the rows below vary these
    // lengths.
    const std::string ok = "3045" + ri + si;
    // r = 0xc0ffee... needs its zero byte; s = 0x1234... must not have one.
    struct row {
        std::string der;
        bool valid;
        const char *what;
    } rows[] = {
        {ok, true, "minimal"},
        {"3046" + ri + "022100" + s, false, "s with a superfluous zero byte"},
        {"3044" "0220" + r + si, false, "r negative"},
        {"308145" + ri + si, false, "long-form length"},
        {ok + "00", false, "a byte after the sequence"},
        {"3046" + ri + si + "00", false, "a byte inside the sequence"},
        {"3145" + ri + si, false, "not a sequence"},
        {"3045" "032100" + r + si, false, "r not an integer"},
        {"3044" + ri + si, false, "sequence length short"},
        {ok.substr(0, ok.size() - 2), false, "truncated"},
        {"3006" "020101" "020100", true, "s = 0 is DER (ecdsa_verify refuses it)"},
        {"3007" "020101" "02020001", false, "1 with a superfluous zero byte"},
        {"3005" "020101" "0200", false, "empty integer"},
        {"3006" "020101" "020101", true, "r = s = 1"},
        {"3027" "022201" + std::string(64, '0') + "020101", false, "r of 33 bytes"},
        {"", false, "empty"},
        {"30", false, "one byte"},
    };
    for (const row &w : rows) {
        bytes d = from_hex(w.der);
        unsigned char sig[64];
        EXPECT_EQ(ecdsa_signature_from_der(sig, d.data(), d.size()), w.valid ? 1 : 0) << w.what;
    }
    bytes d = from_hex(ok);
    unsigned char sig[64], der[72];
    ASSERT_EQ(ecdsa_signature_from_der(sig, d.data(), d.size()), 1);
    EXPECT_EQ(to_hex(sig, 32), r);
    EXPECT_EQ(to_hex(sig + 32, 32), s);
    // Strict DER has one encoding for each pair of values, so parsing and writing again must give
    // back the very bytes that were read.
    ASSERT_EQ(ecdsa_signature_to_der(der, sig), d.size());
    EXPECT_EQ(to_hex(der, d.size()), ok);
    // Writing is stricter than parsing: with r = 0 the writer returns length 0, while the parser
    // above accepts a zero integer as well-formed DER.
    std::memset(sig, 0, 32);
    EXPECT_EQ(ecdsa_signature_to_der(der, sig), 0u);
}

#ifdef VEK_HAVE_SECP256K1
// Owns the library context for one test. The destructor also runs when a failed ASSERT returns
// early. A copy would destroy the same context twice, so pass it by reference.
struct secp_ctx {
    secp256k1_context *c = secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY);
    ~secp_ctx() { secp256k1_context_destroy(c); }
};
#endif

// Runs the same keys and digests through both libraries and compares signatures, ids, public keys
// and DER byte for byte, then feeds both random signatures to recover from. Without the library
// the test reports itself as skipped, not passed.
TEST(Ecdsa, AgreesWithLibsecp256k1) {
#ifndef VEK_HAVE_SECP256K1
    GTEST_SKIP() << "libsecp256k1 was not found by pkg-config (Debian: libsecp256k1-dev); the comparison is skipped";
#else
    secp_ctx ctx;
    rng g;
    for (int i = 0; i < 64; i++) {
        case_data c = draw(g, ECDSA_SECP256K1);
        // Signatures: libsecp256k1's default nonce is RFC 6979's, and its s is low.
        secp256k1_ecdsa_recoverable_signature rs;
        ASSERT_TRUE(secp256k1_ecdsa_sign_recoverable(ctx.c, &rs, c.digest, c.sk, nullptr, nullptr));
        unsigned char theirs[64], ours[64];
        int their_id, our_id;
        secp256k1_ecdsa_recoverable_signature_serialize_compact(ctx.c, theirs, &their_id, &rs);
        ASSERT_EQ(ecdsa_sign_recoverable(ours, &our_id, c.sk, c.digest), 1);
        EXPECT_EQ(to_hex(ours, 64), to_hex(theirs, 64));
        EXPECT_EQ(our_id, their_id);
        // Keys and recovery.
        secp256k1_pubkey pk;
        ASSERT_TRUE(secp256k1_ec_pubkey_create(ctx.c, &pk, c.sk));
        unsigned char their_pub[65], our_pub[65];
        size_t len = 65;
        secp256k1_ec_pubkey_serialize(ctx.c, their_pub, &len, &pk, SECP256K1_EC_UNCOMPRESSED);
        ASSERT_EQ(ecdsa_public_key(our_pub, ECDSA_SECP256K1, c.sk, 0), 65);
        EXPECT_EQ(to_hex(our_pub, 65), to_hex(their_pub, 65));
        // Reuses our_pub, so the comparison after it is about the recovered key and no longer
        // about the derived one.
        ASSERT_EQ(ecdsa_recover(our_pub, c.digest, ours, our_id), 1);
        EXPECT_EQ(to_hex(our_pub, 65), to_hex(their_pub, 65));
        // DER, both ways.
        secp256k1_ecdsa_signature sg;
        secp256k1_ecdsa_recoverable_signature_convert(ctx.c, &sg, &rs);
        unsigned char their_der[72], our_der[72];
        // The length goes in as the buffer's capacity and comes back as the number of bytes
        // written, so it must be set again before each call. The same holds for len with the
        // public keys.
        size_t their_len = sizeof their_der;
        secp256k1_ecdsa_signature_serialize_der(ctx.c, their_der, &their_len, &sg);
        size_t our_len = ecdsa_signature_to_der(our_der, ours);
        EXPECT_EQ(to_hex(our_der, our_len), to_hex(their_der, their_len));
        EXPECT_EQ(ecdsa_verify(ECDSA_SECP256K1, their_pub, 65, c.digest, their_der, their_len,
                               ECDSA_DER | ECDSA_LOW_S), 1);
        // Random r, s and id: both recover the same key or both refuse.
        unsigned char junk[64], our_rec[65];
        g.fill(junk, 64);
        // Ids 2 and 3 stand for x = r + n, which must stay below p. That needs r < p - n, a bound
        // slightly above 2^128, which a random r practically never meets. Clearing the top 16
        // bytes puts r below 2^128, so every eighth round can reach those ids.
        if (i % 8 == 0) std::memset(junk, 0, 16);  // small r
        int id = static_cast<int>(g.g() & 3);
        secp256k1_ecdsa_recoverable_signature js;
        // Parsing fails when r or s is not below n, and js then holds nothing usable. The && below
        // keeps recovery from running on it, and the id is masked to 0 to 3 because the parser
        // demands that range.
        int parsed = secp256k1_ecdsa_recoverable_signature_parse_compact(ctx.c, &js, junk, id);
        secp256k1_pubkey rk;
        int theirs_ok = parsed && secp256k1_ecdsa_recover(ctx.c, &rk, &js, c.digest);
        int ours_ok = ecdsa_recover(our_rec, c.digest, junk, id);
        ASSERT_EQ(ours_ok, theirs_ok) << to_hex(junk, 64) << " id " << id;
        if (ours_ok) {
            len = 65;
            secp256k1_ec_pubkey_serialize(ctx.c, their_pub, &len, &rk, SECP256K1_EC_UNCOMPRESSED);
            EXPECT_EQ(to_hex(our_rec, 65), to_hex(their_pub, 65));
            // And verification of that recovered key agrees (high s included).
            secp256k1_ecdsa_signature js2;
            secp256k1_ecdsa_recoverable_signature_convert(ctx.c, &js2, &js);
            secp256k1_ecdsa_signature norm;
            // libsecp256k1 verifies only low s, so its copy is normalized first. Here the junk
            // signature must pass as it stands without flags, and its normalized form must pass
            // under ECDSA_LOW_S.
            secp256k1_ecdsa_signature_normalize(ctx.c, &norm, &js2);
            EXPECT_EQ(secp256k1_ecdsa_verify(ctx.c, &norm, c.digest, &rk), 1);
            unsigned char low[64];
            ecdsa_signature_normalize(low, ECDSA_SECP256K1, junk);
            EXPECT_EQ(ecdsa_verify(ECDSA_SECP256K1, our_rec, 65, c.digest, junk, 64, 0), 1);
            EXPECT_EQ(ecdsa_verify(ECDSA_SECP256K1, our_rec, 65, c.digest, low, 64, ECDSA_LOW_S), 1);
        }
    }
#endif
}

// OpenSSL's ECDSA on P-256: its random-nonce signatures verify here, ours
// verify there.
TEST(Ecdsa, AgreesWithOpenSsl) {
    rng g;
    for (int curve : {ECDSA_P256, ECDSA_SECP256K1}) {
        // One key object per curve; EC_KEY_generate_key puts a new key pair into it each round.
        EC_KEY *key = EC_KEY_new_by_curve_name(curve == ECDSA_P256 ? NID_X9_62_prime256v1 : NID_secp256k1);
        ASSERT_TRUE(key);
        for (int i = 0; i < 16; i++) {
            ASSERT_TRUE(EC_KEY_generate_key(key));
            unsigned char sk[32], pub[65], ours[65];
            // BN_bn2binpad fills with leading zeros up to 32 bytes. A plain conversion would drop
            // them, and a key with a zero top byte would come out short and shifted.
            ASSERT_EQ(BN_bn2binpad(EC_KEY_get0_private_key(key), sk, 32), 32);
            ASSERT_EQ(EC_POINT_point2oct(EC_KEY_get0_group(key), EC_KEY_get0_public_key(key),
                                         POINT_CONVERSION_UNCOMPRESSED, pub, 65, nullptr), 65u);
            ASSERT_EQ(ecdsa_public_key(ours, curve, sk, 0), 65);
            EXPECT_EQ(to_hex(ours, 65), to_hex(pub, 65));
            unsigned char digest[32];
            g.fill(digest, 32);
            // OpenSSL draws its nonce at random, so the bytes cannot be compared with ours, only
            // verified. Its s may also be high, which is why the verification below sets no low-s
            // flag.
            ECDSA_SIG *s = ECDSA_do_sign(digest, 32, key);
            ASSERT_TRUE(s);
            unsigned char rs[64];
            BN_bn2binpad(ECDSA_SIG_get0_r(s), rs, 32);
            BN_bn2binpad(ECDSA_SIG_get0_s(s), rs + 32, 32);
            // The get0 calls lend pointers into s, so it may be freed only after r and s have been
            // copied to rs.
            ECDSA_SIG_free(s);
            EXPECT_EQ(ecdsa_verify(curve, pub, 65, digest, rs, 64, 0), 1);
            unsigned char mine[64];
            ASSERT_EQ(ecdsa_sign(mine, curve, sk, digest, 0), 1);
            ECDSA_SIG *m = ECDSA_SIG_new();
            // ECDSA_SIG_set0 takes ownership of both numbers. ECDSA_SIG_free releases them with m,
            // and freeing them separately would be a double free.
            ECDSA_SIG_set0(m, BN_bin2bn(mine, 32, nullptr), BN_bin2bn(mine + 32, 32, nullptr));
            // The result must be compared with 1: OpenSSL returns 0 for a bad signature but -1 for
            // an error, which would count as true.
            EXPECT_EQ(ECDSA_do_verify(digest, 32, m, key), 1);
            // The DER of both sides is the same bytes.
            unsigned char *der = nullptr;
            // With a null pointer passed in, the encoder allocates the buffer itself, and the
            // caller must release it with OPENSSL_free.
            int n = i2d_ECDSA_SIG(m, &der);
            unsigned char our_der[72];
            size_t our_n = ecdsa_signature_to_der(our_der, mine);
            EXPECT_EQ(to_hex(our_der, our_n), to_hex(der, static_cast<size_t>(n)));
            OPENSSL_free(der);
            ECDSA_SIG_free(m);
        }
        EC_KEY_free(key);
    }
}

}  // namespace

// The C++ layer: lengths and keys out of range throw, bad signatures are
// false, and recovery without a key is empty.
#include "vek/ecdsa.hpp"

namespace {

TEST(EcdsaCxx, ThrowsOnCallerErrorsAndRefusesBadBytes) {
    EXPECT_EQ(vek::ecdsa::curve_named("P-256"), ECDSA_P256);
    EXPECT_EQ(vek::ecdsa::curve_named("secp256k1"), ECDSA_SECP256K1);
    EXPECT_THROW(vek::ecdsa::curve_named("P-384"), vek::Error);
    vek::Bytes sk = vek::ecdsa::keygen(ECDSA_SECP256K1), digest(32, 7);
    // Three separate caller errors: a key of the wrong length, a key of the right length but out
    // of range, and a digest of the wrong length.
    EXPECT_THROW(vek::ecdsa::sign(ECDSA_SECP256K1, vek::Bytes(31), digest), vek::Error);
    EXPECT_THROW(vek::ecdsa::sign(ECDSA_SECP256K1, vek::Bytes(32), digest), vek::Error);
    EXPECT_THROW(vek::ecdsa::sign(ECDSA_SECP256K1, sk, vek::Bytes(33)), vek::Error);
    vek::Bytes pub = vek::ecdsa::public_key(ECDSA_SECP256K1, sk);
    auto [sig, id] = vek::ecdsa::sign_recoverable(sk, digest);
    EXPECT_TRUE(vek::ecdsa::verify(ECDSA_SECP256K1, pub, digest, sig, false, true));
    EXPECT_TRUE(vek::ecdsa::verify(ECDSA_SECP256K1, pub, digest, vek::ecdsa::to_der(sig), true));
    // Verification answers false for a digest of the wrong length, where signing throws for one.
    EXPECT_FALSE(vek::ecdsa::verify(ECDSA_SECP256K1, pub, vek::Bytes(31), sig));
    EXPECT_FALSE(vek::ecdsa::verify(ECDSA_SECP256K1, {}, digest, sig));
    EXPECT_EQ(vek::ecdsa::recover(digest, sig, id), pub);
    EXPECT_FALSE(vek::ecdsa::recover(digest, vek::Bytes(64), id));
    EXPECT_FALSE(vek::ecdsa::recover(digest, vek::Bytes(63), id));
    EXPECT_EQ(vek::ecdsa::from_der(vek::ecdsa::to_der(sig)), sig);
    // The 64-byte form is not DER, so parsing it gives an empty result and does not throw.
    EXPECT_FALSE(vek::ecdsa::from_der(sig));
    vek::Bytes pk = vek::schnorr::public_key(sk), msg = {1, 2, 3};
    // The third argument may be left empty; the last line of this test shows that 31 bytes there
    // throw.
    vek::Bytes ssig = vek::schnorr::sign(sk, msg, {});
    EXPECT_TRUE(vek::schnorr::verify(pk, msg, ssig));
    EXPECT_FALSE(vek::schnorr::verify(pk, {}, ssig));
    EXPECT_THROW(vek::schnorr::sign(sk, msg, vek::Bytes(31)), vek::Error);
}

}  // namespace

// The double multiplication under verification and recovery, against the
// group's plain pow2 on sums that meet the generator's own multiples
// (Q = G, Q = -G, sums of O) as well as random ones.
#include "../internal/jacobian.h"
#include "vek/named_curves.h"

namespace {

// Computes a*G + b*Q twice, by the generic element_pow2_mpz and by jac_generator_mul_add, and
// demands the same point, on P-256 (which = 0) and secp256k1 (which = 1).
TEST(EcdsaKernel, GeneratorMulAddMatchesPow2) {
    for (int which : {0, 1}) {
        field G;
        if (which == 0) curve_group_init_p256(&G);
        else curve_group_init_secp256k1(&G);
        element g, q, want, got;
        for (element *e : {&g, &q, &want, &got}) element_init(e, &G);
        curve_group_generator(&g);
        const jac_endo *endo = curve_group_endo(&g);
        mpz_t a, b, t;
        mpz_inits(a, b, t, nullptr);
        gmp_randstate_t st;
        gmp_randinit_default(st);
        for (int i = 0; i < 40; i++) {
            mpz_urandomm(a, st, G.order);
            mpz_urandomm(b, st, G.order);
            // Random points almost never meet the exceptional cases of point addition, so these
            // force them. Equal points need doubling, and opposite points cancel: in case 2, a*G +
            // (order - a)*G = order*G = O. Forty rounds run each case five times.
            switch (i % 8) {
                case 0: G.set(&q, &g); mpz_set(b, a); break;                    // 2a G
                case 1: G.invert(&q, &g); mpz_set(b, a); break;                 // O
                case 2: G.set(&q, &g); mpz_sub(b, G.order, a); break;           // O
                case 3: mpz_set_ui(a, 0); break;                                 // only the sum
                case 4: mpz_sub_ui(a, G.order, 1); G.random(&q); break;
                default: G.random(&q);
            }
            // Case 3 leaves q unset in the switch, so it is made here as a random multiple of the
            // generator. With a = 0 the result is b*Q alone.
            if (i % 8 == 3) {
                mpz_urandomm(t, st, G.order);
                G.pow_mpz(&q, &g, t);
            }
            element_pow2_mpz(&want, &g, a, &q, b);
            mpz_t k[2];
            mpz_inits(k[0], k[1], nullptr);
            point pq;
            point *qp = curve_group_point(&q);
            point_init(&pq, qp->curve);
            int terms = 1;
            if (endo) {
                // Where the curve has an endomorphism, b is split into two shorter scalars with
                // b*Q = k0*Q + k1*phi(Q), which makes two terms. Where endo is null, b goes
                // through whole as the single term.
                jac_endo_split(k, b, endo);
                endo->phi(&pq, qp, endo);
                terms = 2;
            } else {
                mpz_set(k[0], b);
            }
            point *ps[2] = {qp, &pq};
            mpz_srcptr ns[2] = {k[0], k[1]};
            ASSERT_TRUE(jac_generator_mul_add(curve_group_point(&got), a, curve_group_point(&g), G.order,
                                              which == 0 ? 0 : 1, ps, ns, terms));
            EXPECT_EQ(G.cmp(&want, &got), 0) << "curve " << which << " case " << i;
            point_clear(&pq);
            mpz_clears(k[0], k[1], nullptr);
        }
        gmp_randclear(st);
        mpz_clears(a, b, t, nullptr);
        // The elements were initialized on G, so they are cleared before the field itself.
        for (element *e : {&g, &q, &want, &got}) element_clear(e);
        field_clear(&G);
    }
}

}  // namespace

// Signing's multiple of the generator with the blinded last division, against
// the constant-time one: O (n = 0, n = order), n = order - 1, random n, and
// the extreme blinding factors 1 and p - 1.
#include "../internal/secret_blinding.h"

namespace {

// Fills the function slot of secret_blinding. This test compares only results, so it has nothing
// to do.
void no_reveal(const void *, size_t) {}

TEST(EcdsaKernel, BlindedGeneratorMultipleMatchesPowSecret) {
    for (int which : {0, 1}) {
        field G;
        if (which == 0) curve_group_init_p256(&G);
        else curve_group_init_secp256k1(&G);
        element g, want, got;
        for (element *e : {&g, &want, &got}) element_init(e, &G);
        curve_group_generator(&g);
        mpz_t n, p, b;
        mpz_inits(n, p, b, nullptr);
        // The blinding factor belongs to the coordinates, so its bound is the prime of the field x
        // lives in, not the group order in G.order.
        mpz_set(p, curve_group_point(&g)->x.field->order);
        gmp_randstate_t st;
        gmp_randinit_default(st);
        // n cycles with period 6 and the factor with period 4, so 24 rounds go twice through the
        // twelve pairs that occur. For example n = 0 falls on rounds 0, 6, 12 and 18 and meets the
        // factor 1 and random ones.
        for (int i = 0; i < 24; i++) {
            switch (i % 6) {
                case 0: mpz_set_ui(n, 0); break;
                case 1: mpz_set(n, G.order); break;
                case 2: mpz_sub_ui(n, G.order, 1); break;
                default: mpz_urandomm(n, st, G.order);
            }
            // A factor of 0 has no inverse and could not be taken out again, so a random 0 is
            // drawn anew. The extremes 1 and p - 1, which is -1 modulo p, are set outright.
            if (i % 4 == 0) mpz_set_ui(b, 1);
            else if (i % 4 == 1) mpz_sub_ui(b, p, 1);
            else do mpz_urandomm(b, st, p); while (mpz_sgn(b) == 0);
            mp_limb_t beta[4] = {};
            // mpz_getlimbn gives 0 past the number's last limb, so a small factor is padded: 1
            // becomes 1, 0, 0, 0, lowest limb first.
            for (int j = 0; j < 4; j++) beta[j] = mpz_getlimbn(b, j);
            const secret_blinding blind{beta, no_reveal};
            element_pow_secret(&want, &g, n);
            // Starts from the identity, so a result left from the round before cannot be taken for
            // this one.
            G.set1(&got);
            element_pow_secret_blinded(&got, &g, n, &blind);
            EXPECT_EQ(G.cmp(&want, &got), 0) << "curve " << which << " case " << i;
            // The flag for the point at infinity is compared as well, which matters for n = 0 and
            // n = order, where both ways must arrive at O.
            EXPECT_EQ(curve_group_point(&got)->inf_flag, curve_group_point(&want)->inf_flag);
        }
        gmp_randclear(st);
        mpz_clears(n, p, b, nullptr);
        for (element *e : {&g, &want, &got}) element_clear(e);
        field_clear(&G);
    }
}

}  // namespace
