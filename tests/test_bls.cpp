// BLS signatures: KeyGen against an independent computation of the
// draft's HKDF loop, the signature vectors of the pairing data (CoreSign
// with the POP DST, min-pk), round trips of every variant and scheme with
// the ways each must fail, the basic scheme's refusal of repeated messages,
// and every verifier given bytes that must not verify.
#include <gmp.h>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "holders.h"
#include "vek/bls.h"
#include "vek/hash_to_curve.h"
#include "vek/pairing.h"

namespace {

using namespace vek;
using namespace vek_testing;
using json = nlohmann::json;
using bytes = std::vector<unsigned char>;

// Reads and parses the vector file afresh on each call and returns its bls12_381 section by value,
// so a caller may hold references into its own copy. If the file can't be opened, the EXPECT
// records the failure and json::parse then throws on the unreadable stream, which ends the calling
// test.
json bls_data() {
    std::ifstream in(VEK_TEST_DATA "/pairing-curves/bls12_381_bn254.json");
    EXPECT_TRUE(in.good());
    return json::parse(in)["bls12_381"];
}

// Computed with a separate implementation of the draft's KeyGen (Python's
// hmac and hashlib, HKDF written out from RFC 5869).
TEST(BlsKeyGen, KnownAnswers) {
    // All three fields are hex. ikm and info are decoded before the call, while sk is compared as
    // text and therefore has to be lower case, as to_hex writes it.
    struct row {
        std::string ikm, info, sk;
    };
    // The rows vary the length of the key material as well as its content: 32 bytes twice, then 40
    // bytes with an 8-byte info, then 64 bytes of 0xff (128 hex digits).
    const row rows[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", "",
         "4d129a19df86a0f5345bad4cc6f249ec2a819ccc3386895beb4f7d98b3db6235"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
         "23360db7e337b0a32b264e06bc11c1b474d16f55665373de1ce93cf15ddb3456"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f2021222324252627",
         "6b657920696e666f", "5689117d6bd34fe140e07d1cae84c3621e9a163da837d0e22055641f4aaf60d3"},
        {std::string(128, 'f'), "", "2d06ba09b76683e4e048df38a6ed6065271aa6fe58bb44125ff0967f513b34a7"},
    };
    for (const row &r : rows) {
        // An empty info string decodes to an empty vector, so the call gets length 0 and a data
        // pointer that may be null.
        bytes ikm = from_hex(r.ikm), info = from_hex(r.info);
        unsigned char sk[32];
        ASSERT_EQ(bls_keygen(sk, sizeof sk, ikm.data(), ikm.size(), info.data(), info.size()), 1);
        EXPECT_EQ(to_hex(sk, 32), r.sk) << r.ikm;
    }
}

// Pins the lower limit on key material from both sides: 31 bytes are refused and 32 are accepted.
// The null pointer is passed with an acceptable length, so it is the pointer that has to be
// refused there.
TEST(BlsKeyGen, RefusesShortKeyMaterial) {
    bytes ikm(31, 7);
    unsigned char sk[32];
    EXPECT_EQ(bls_keygen(sk, sizeof sk, ikm.data(), ikm.size(), nullptr, 0), 0);
    EXPECT_EQ(bls_keygen(sk, sizeof sk, nullptr, 32, nullptr, 0), 0);
    // Growing the same buffer by one equal byte makes the length the one thing that changes
    // between the first refusal and this success.
    ikm.push_back(7);
    EXPECT_EQ(bls_keygen(sk, sizeof sk, ikm.data(), ikm.size(), nullptr, 0), 1);
}

// Runs each vector through key derivation, signing and verification, comparing bytes as hex so
// that a mismatch prints readably. In this variant a public key takes 48 bytes and a signature 96.
TEST(BlsVectors, CoreSignWithPopDstMinPk) {
    json d = bls_data()["signatures"];
    // The vectors are bound to one domain separation tag. Checking it first means that replaced
    // data for another scheme fails here, with a clear message, and not as a wrong signature in
    // each case below.
    ASSERT_EQ(d["dst"], "BLS_SIG_BLS12381G2_XMD:SHA-256_SSWU_RO_POP_");
    // With an empty list the loop would check nothing and the test would still pass.
    ASSERT_FALSE(d["cases"].empty());
    for (const json &c : d["cases"]) {
        bytes sk = from_hex(c["sk"]), msg = from_hex(c["msg"]);
        bytes pk = from_hex(c["pk"]), sig = from_hex(c["sig"]), wrong = from_hex(c["wrong_sig"]);
        unsigned char got_pk[48], got_sig[96];
        // ASSERT is used where the output buffer is read afterwards: got_pk is uninitialised until
        // the call has filled it.
        ASSERT_EQ(bls_sk_to_pk(got_pk, sizeof got_pk, sk.data(), sk.size(), BLS_MIN_PK), 48);
        EXPECT_EQ(to_hex(got_pk, 48), to_hex(pk));
        ASSERT_EQ(bls_sign(got_sig, sizeof got_sig, sk.data(), sk.size(), msg.data(), msg.size(), BLS_MIN_PK, BLS_POP), 96);
        EXPECT_EQ(to_hex(got_sig, 96), to_hex(sig));
        EXPECT_EQ(bls_verify(pk.data(), pk.size(), msg.data(), msg.size(), sig.data(), sig.size(), BLS_MIN_PK, BLS_POP), 1);
        // wrong_sig is the negative half of the vector: same key, message and scheme, so the 0 has
        // to come from the signature itself.
        EXPECT_EQ(bls_verify(pk.data(), pk.size(), msg.data(), msg.size(), wrong.data(), wrong.size(), BLS_MIN_PK, BLS_POP), 0);
    }
    // The same signature under another scheme's DST is a different claim.
    const json &c = d["cases"][0];
    // Key, message and signature are those that verified above under BLS_POP. Since the scheme
    // argument is all that differs, a result of 1 here would mean the scheme doesn't enter the
    // hash.
    bytes pk = from_hex(c["pk"]), sig = from_hex(c["sig"]), msg = from_hex(c["msg"]);
    EXPECT_EQ(bls_verify(pk.data(), pk.size(), msg.data(), msg.size(), sig.data(), sig.size(), BLS_MIN_PK, BLS_BASIC), 0);
}


// Three signers with keys from KeyGen, in one variant and scheme.
struct signers {
    bls_variant v;
    bls_scheme s;
    // Kept as int because the library's calls return lengths as int; they are cast to size_t where
    // a buffer is sized.
    int pk_len, sig_len;
    // Index i is the same signer in all four arrays. The accessors below hand out pointers into
    // these vectors, so they must not be resized while such pointers are in use.
    std::array<bytes, 3> sk, pk, msg, sig;

    // Builds everything in the order the data depends on: secret key, public key, message,
    // signature. Failures use EXPECT because a gtest ASSERT contains a return statement that a
    // constructor can't compile. With same_message all three sign identical bytes, as the fast
    // aggregate and repeated-message tests need.
    signers(bls_variant v_, bls_scheme s_, bool same_message = false) : v(v_), s(s_) {
        pk_len = bls_pk_length(v);
        sig_len = bls_sig_length(v);
        for (int i = 0; i < 3; i++) {
            // Each signer's key material is one byte repeated 32 times. With i, v and s all below
            // 3, i + 3v + 9s differs for each combination, so no two signers share a key across
            // variants or schemes. For example i = 2, v = 1, s = 2 gives 0x40 + 23 = 0x57.
            bytes ikm(32, static_cast<unsigned char>(0x40 + i + 3 * v + 9 * s));
            sk[i].resize(32);
            EXPECT_EQ(bls_keygen(sk[i].data(), sk[i].size(), ikm.data(), ikm.size(), nullptr, 0), 1);
            pk[i].resize(static_cast<size_t>(pk_len));
            EXPECT_EQ(bls_sk_to_pk(pk[i].data(), pk[i].size(), sk[i].data(), sk[i].size(), v), pk_len);
            std::string m = same_message ? "one message" : "message " + std::to_string(i);
            msg[i].assign(m.begin(), m.end());
            sig[i].resize(static_cast<size_t>(sig_len));
            EXPECT_EQ(bls_sign(sig[i].data(), sig[i].size(), sk[i].data(), sk[i].size(), msg[i].data(), msg[i].size(), v, s), sig_len);
        }
    }
    // This and the next accessors turn the vectors into the parallel pointer and length arrays
    // that the library's calls take. The pointers are borrowed: they hold as long as this object
    // lives. The array itself is returned by value, so callers keep it in a local before passing
    // data().
    std::array<const unsigned char *, 3> pks() const { return {pk[0].data(), pk[1].data(), pk[2].data()}; }
    std::array<const void *, 3> msgs() const { return {msg[0].data(), msg[1].data(), msg[2].data()}; }
    std::array<size_t, 3> lens() const { return {msg[0].size(), msg[1].size(), msg[2].size()}; }
    std::array<const unsigned char *, 3> sigs() const { return {sig[0].data(), sig[1].data(), sig[2].data()}; }
    std::array<size_t, 3> pk_lens() const { return {pk[0].size(), pk[1].size(), pk[2].size()}; }
    std::array<size_t, 3> sig_lens() const { return {sig[0].size(), sig[1].size(), sig[2].size()}; }
    // Sums the first n signatures in compressed form. Passing n = 2 leaves the third signer out,
    // which lets a test match an aggregate to a shorter list of keys.
    bytes aggregate(size_t n = 3) const {
        bytes out(static_cast<size_t>(sig_len));
        auto s3 = sigs();
        // The temporary array from sig_lens() lives until the end of the full expression, so its
        // data() is still good during the call.
        EXPECT_EQ(bls_aggregate(out.data(), out.size(), s3.data(), sig_lens().data(), n, v), sig_len);
        return out;
    }
};

// Sign and PopProve against their definitions in the draft, composed from
// parts tested elsewhere: sk * hash_to_curve(msg', DST) in the signature
// group, with msg' = PK || msg for the augmented scheme and the key itself
// for a proof. This pins the DSTs and the augmentation of every variant
// and scheme, which round trips alone cannot see.
TEST(BlsDefinition, SignIsSkTimesHashOfTheSchemesMessage) {
    pairing p;
    pairing_init_bls12_381(&p);
    // Indexed by the scheme's value, so the order here must follow the enumerators: basic,
    // augmented, proof of possession.
    const char *const tags[] = {"NUL_", "AUG_", "POP_"};
    for (bls_variant v : {BLS_MIN_PK, BLS_MIN_SIG}) {
        // Supplies a key pair and a message for this variant. The signatures it made are not used:
        // each scheme below signs again with the same secret key.
        signers g(v, BLS_BASIC);
        // Signatures live in the group opposite to the keys: G2 when keys are the short ones, G1
        // when signatures are.
        field *G = v == BLS_MIN_PK ? p.G2 : p.G1;
        const std::string suite = v == BLS_MIN_PK ? "BLS12381G2_XMD:SHA-256_SSWU_RO_" : "BLS12381G1_XMD:SHA-256_SSWU_RO_";
        mpz_t k;
        mpz_init(k);
        // Reads the 32 key bytes as one big-endian number: most significant word first, one byte a
        // word.
        mpz_import(k, 32, 1, 1, 1, 0, g.sk[0].data());
        // Recomputes a signature from its definition: hash m to a point of G under dst, multiply
        // by the secret scalar (pow_mpz is the group operation repeated k times) and encode
        // compressed. It returns hex for comparison with what the library signed.
        auto expect = [&](const bytes &m, const std::string &dst) {
            element H;
            element_init(&H, G);
            EXPECT_EQ(hash_to_curve(&H, m.data(), m.size(), dst.data(), dst.size()), 1);
            G->pow_mpz(&H, &H, k);
            bytes out(static_cast<size_t>(g.sig_len));
            EXPECT_EQ(pairing_element_to_bytes(out.data(), &H, 1), g.sig_len);
            element_clear(&H);
            return to_hex(out);
        };
        for (bls_scheme s : {BLS_BASIC, BLS_AUG, BLS_POP}) {
            bytes m = g.msg[0];
            // The prefix is added on the expected side alone. bls_sign gets the plain message
            // below, so the two agree just when the library puts the key in front by itself.
            if (s == BLS_AUG) m.insert(m.begin(), g.pk[0].begin(), g.pk[0].end());
            bytes sig(static_cast<size_t>(g.sig_len));
            ASSERT_EQ(bls_sign(sig.data(), sig.size(), g.sk[0].data(), g.sk[0].size(), g.msg[0].data(), g.msg[0].size(), v, s), g.sig_len);
            EXPECT_EQ(to_hex(sig), expect(m, "BLS_SIG_" + suite + tags[s])) << v << " " << s;
            // The tag that the library reports is checked separately from the one it signs with,
            // as callers may read it through bls_dst.
            EXPECT_EQ(bls_dst(v, s), "BLS_SIG_" + suite + tags[s]);
        }
        EXPECT_EQ(bls_pop_dst(v), "BLS_POP_" + suite + "POP_");
        bytes proof(static_cast<size_t>(g.sig_len));
        ASSERT_EQ(bls_pop_prove(proof.data(), proof.size(), g.sk[0].data(), g.sk[0].size(), v), g.sig_len);
        // A proof signs the public key's own bytes, but under a tag that starts with BLS_POP_
        // where a signature's starts with BLS_SIG_.
        EXPECT_EQ(to_hex(proof), expect(g.pk[0], "BLS_POP_" + suite + "POP_")) << v;
        mpz_clear(k);
    }
    pairing_clear(&p);
}

// The parameter of one BlsRoundTrip run.
struct variant_scheme {
    bls_variant v;
    bls_scheme s;
};

// Builds the readable suffix of a parameterised test's name, such as min_sig_aug. gtest requires
// these names to be unique and made of letters, digits and underscores, hence no dashes. schemes
// is indexed by the scheme's value.
std::string variant_scheme_name(const ::testing::TestParamInfo<variant_scheme> &info) {
    static const char *const schemes[] = {"basic", "aug", "pop"};
    return std::string(info.param.v == BLS_MIN_PK ? "min_pk_" : "min_sig_") + schemes[info.param.s];
}

// Holds no state; each test builds its own signers from GetParam(). Both the byte-level and the
// decoded round trips belong to this suite, so they run over the same combinations.
class BlsRoundTrip : public ::testing::TestWithParam<variant_scheme> {};

// Starts from one valid set of three signatures and changes one thing at a time. Each refusal is
// thus paired with an acceptance of nearly the same input, first for single signatures, then for
// aggregates, batches and the flat forms.
TEST_P(BlsRoundTrip, SignVerifyAggregateBatch) {
    const bls_variant v = GetParam().v;
    const bls_scheme s = GetParam().s;
    signers g(v, s);
    auto pks = g.pks();
    auto msgs = g.msgs();
    auto lens = g.lens();
    auto sigs = g.sigs();
    auto pls = g.pk_lens();
    auto sls = g.sig_lens();
    for (int i = 0; i < 3; i++) EXPECT_EQ(bls_key_validate(g.pk[i].data(), g.pk[i].size(), v), 1);
    EXPECT_EQ(bls_verify(pks[0], size_t(g.pk_len), msgs[0], lens[0], sigs[0], size_t(g.sig_len), v, s), 1);
    EXPECT_EQ(bls_verify(pks[1], size_t(g.pk_len), msgs[0], lens[0], sigs[0], size_t(g.sig_len), v, s), 0) << "other key";
    EXPECT_EQ(bls_verify(pks[0], size_t(g.pk_len), msgs[1], lens[1], sigs[0], size_t(g.sig_len), v, s), 0) << "other message";
    // Adding 1 modulo 3 picks another valid scheme for each of the three: 0 becomes 1, 1 becomes 2
    // and 2 becomes 0.
    EXPECT_EQ(bls_verify(pks[0], size_t(g.pk_len), msgs[0], lens[0], sigs[0], size_t(g.sig_len), v, static_cast<bls_scheme>((s + 1) % 3)), 0)
        << "other scheme";
    bytes agg = g.aggregate();
    EXPECT_EQ(bls_aggregate_verify(pks.data(), pls.data(), msgs.data(), lens.data(), 3, agg.data(), agg.size(), v, s), 1);
    // A message attributed to the wrong signer, or a signer left out.
    std::array<const void *, 3> swapped = {msgs[1], msgs[0], msgs[2]};
    // Lengths move with their messages. They happen to be equal here (\"message 0\" and \"message
    // 1\" are 9 bytes each), but the pairing of pointer and length should survive a change of
    // texts.
    std::array<size_t, 3> swapped_lens = {lens[1], lens[0], lens[2]};
    EXPECT_EQ(bls_aggregate_verify(pks.data(), pls.data(), swapped.data(), swapped_lens.data(), 3, agg.data(), agg.size(), v, s), 0);
    // Counts two signers against an aggregate of three: the third signature is still in the sum
    // and has no key and message to account for it.
    EXPECT_EQ(bls_aggregate_verify(pks.data(), pls.data(), msgs.data(), lens.data(), 2, agg.data(), agg.size(), v, s), 0);

    EXPECT_EQ(bls_batch_verify(pks.data(), pls.data(), msgs.data(), lens.data(), sigs.data(), sls.data(), 3, v, s), 1);
    // One bad signature spoils the batch, even when the sum is unchanged.
    std::array<const unsigned char *, 3> crossed = {sigs[1], sigs[0], sigs[2]};
    // Signatures 0 and 1 trade places, so s1 + s0 + s2 is the same point as before and a check of
    // the plain sum would accept it. The batch has to tie each signature to its own key and
    // message. The lengths need no swap, being equal within a variant.
    EXPECT_EQ(bls_batch_verify(pks.data(), pls.data(), msgs.data(), lens.data(), crossed.data(), sls.data(), 3, v, s), 0);
    // An empty batch is refused, not taken as vacuously true.
    EXPECT_EQ(bls_batch_verify(pks.data(), pls.data(), msgs.data(), lens.data(), sigs.data(), sls.data(), 0, v, s), 0);

    // The forms on contiguous items agree with the pointer-per-item ones.
    bytes flat_pks, flat_sigs;
    // The flat forms take items back to back with no length array: the variant fixes the stride at
    // pk_len or sig_len, so any padding between items would shift all that follow.
    for (int i = 0; i < 3; i++) {
        flat_pks.insert(flat_pks.end(), g.pk[i].begin(), g.pk[i].end());
        flat_sigs.insert(flat_sigs.end(), sigs[i], sigs[i] + g.sig_len);
    }
    bytes flat_agg(agg.size());
    EXPECT_EQ(bls_aggregate_flat(flat_agg.data(), flat_agg.size(), flat_sigs.data(), 3, v), g.sig_len);
    EXPECT_EQ(flat_agg, agg);
    EXPECT_EQ(bls_aggregate_verify_flat(flat_pks.data(), msgs.data(), lens.data(), 3, agg.data(), agg.size(), v, s), 1);
    EXPECT_EQ(bls_aggregate_verify_flat(flat_pks.data(), swapped.data(), swapped_lens.data(), 3, agg.data(), agg.size(), v, s), 0);
    EXPECT_EQ(bls_batch_verify_flat(flat_pks.data(), msgs.data(), lens.data(), flat_sigs.data(), 3, v, s), 1);
    // Exchanges the first two signatures in place, the contiguous counterpart of crossed above.
    // flat_sigs is altered from here on.
    std::swap_ranges(flat_sigs.begin(), flat_sigs.begin() + g.sig_len, flat_sigs.begin() + g.sig_len);
    EXPECT_EQ(bls_batch_verify_flat(flat_pks.data(), msgs.data(), lens.data(), flat_sigs.data(), 3, v, s), 0);
    EXPECT_EQ(bls_batch_verify_flat(nullptr, msgs.data(), lens.data(), flat_sigs.data(), 3, v, s), 0);
}

// The sum of keys is the key of the sum of secrets; a key that fails
// KeyValidate, no keys, or a sum at the identity give 0.
TEST(BlsAggregatePublicKeys, SumOfKeysAndRefusals) {
    for (bls_variant v : {BLS_MIN_PK, BLS_MIN_SIG}) {
        // The shared message plays no part here; this test works with the keys alone.
        signers g(v, BLS_POP, true);
        const size_t len = static_cast<size_t>(g.pk_len);
        bytes flat;
        for (int i = 0; i < 3; i++) flat.insert(flat.end(), g.pk[i].begin(), g.pk[i].end());
        // r is the order of the BLS12-381 groups. Secret keys count modulo r, so sums and
        // negations of keys are taken modulo it.
        mpz_class sum = 0, r("0x73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001");
        for (int i = 0; i < 3; i++) {
            mpz_class k;
            mpz_import(k.get_mpz_t(), 32, 1, 1, 1, 0, g.sk[i].data());
            sum += k;
        }
        // Each secret key is below r but three of them can add up to nearly 3r, and a key of r or
        // more is refused by bls_sk_to_pk.
        sum %= r;
        // sk starts as zeros because mpz_export writes no leading zero bytes. The number is placed
        // to end at byte 32, and whatever lies before it must already be 0.
        bytes sk(32), want(len), got(len);
        mpz_export(sk.data() + 32 - (mpz_sizeinbase(sum.get_mpz_t(), 256)), nullptr, 1, 1, 1, 0, sum.get_mpz_t());
        ASSERT_EQ(bls_sk_to_pk(want.data(), want.size(), sk.data(), 32, v), g.pk_len);
        EXPECT_EQ(bls_aggregate_public_keys(got.data(), got.size(), flat.data(), 3, v), g.pk_len);
        EXPECT_EQ(got, want);
        EXPECT_EQ(bls_aggregate_public_keys(got.data(), got.size(), flat.data(), 0, v), 0);
        // The buffer really has len bytes; the stated capacity alone is one short, and that must
        // be enough for a refusal.
        EXPECT_EQ(bls_aggregate_public_keys(got.data(), len - 1, flat.data(), 3, v), 0);
        bytes identity(len, 0);
        // 0xc0 sets the compression flag (0x80) and the infinity flag (0x40); with all other bytes
        // zero this is the encoding of the identity.
        identity[0] = 0xc0;
        // Overwrites the middle key, leaving valid ones on either side. The sum would still be a
        // proper point, so the refusal has to come from validating each key.
        std::copy(identity.begin(), identity.end(), flat.begin() + static_cast<long>(len));
        EXPECT_EQ(bls_aggregate_public_keys(got.data(), got.size(), flat.data(), 3, v), 0);
        // k and r - k sum to O.
        mpz_class k;
        mpz_import(k.get_mpz_t(), 32, 1, 1, 1, 0, g.sk[0].data());
        // k lies between 1 and r - 1, hence so does r - k, and the second key is valid on its own.
        mpz_class neg = r - k;
        bytes nsk(32, 0), pair_keys(2 * len);
        mpz_export(nsk.data() + 32 - mpz_sizeinbase(neg.get_mpz_t(), 256), nullptr, 1, 1, 1, 0, neg.get_mpz_t());
        std::copy(g.pk[0].begin(), g.pk[0].end(), pair_keys.begin());
        // Writes the negated key straight into the second half of pair_keys, with len as the room
        // left there.
        ASSERT_EQ(bls_sk_to_pk(pair_keys.data() + len, len, nsk.data(), 32, v), g.pk_len);
        // Both keys pass validation; their sum is the identity, which is no valid public key, so
        // the result itself has to be checked too.
        EXPECT_EQ(bls_aggregate_public_keys(got.data(), got.size(), pair_keys.data(), 2, v), 0);
    }
}

// Two variants times three schemes give six runs of each BlsRoundTrip test. gtest applies this to
// the whole suite, including DecodedVerifiersAgree, which is defined further down. A new variant
// or scheme must be added here by hand.
INSTANTIATE_TEST_SUITE_P(
    AllVariants, BlsRoundTrip,
    ::testing::Values(variant_scheme{BLS_MIN_PK, BLS_BASIC}, variant_scheme{BLS_MIN_PK, BLS_AUG},
                      variant_scheme{BLS_MIN_PK, BLS_POP}, variant_scheme{BLS_MIN_SIG, BLS_BASIC},
                      variant_scheme{BLS_MIN_SIG, BLS_AUG}, variant_scheme{BLS_MIN_SIG, BLS_POP}),
    variant_scheme_name);

// Parameterised by variant alone: proofs and fast aggregate verification belong to the
// proof-of-possession scheme, and their calls take no scheme argument.
class BlsPop : public ::testing::TestWithParam<bls_variant> {};

TEST_P(BlsPop, ProofsAndFastAggregate) {
    const bls_variant v = GetParam();
    // Fast aggregate verification takes a single message for all keys, so the three signers have
    // to sign the same bytes.
    signers g(v, BLS_POP, true);
    auto pks = g.pks();
    auto pls = g.pk_lens();
    const int sig_len = g.sig_len;
    bytes proof(static_cast<size_t>(sig_len)), other(static_cast<size_t>(sig_len));
    ASSERT_EQ(bls_pop_prove(proof.data(), proof.size(), g.sk[0].data(), g.sk[0].size(), v), sig_len);
    ASSERT_EQ(bls_pop_prove(other.data(), other.size(), g.sk[1].data(), g.sk[1].size(), v), sig_len);
    EXPECT_EQ(bls_pop_verify(pks[0], size_t(g.pk_len), proof.data(), proof.size(), v), 1);
    // Signer 0's proof must not vouch for signer 1's key, or a proof could be reused for a key
    // whose secret is not known.
    EXPECT_EQ(bls_pop_verify(pks[1], size_t(g.pk_len), proof.data(), proof.size(), v), 0);
    // A proof is not a signature on the key's bytes: the DSTs differ.
    bytes sig_on_pk(static_cast<size_t>(sig_len));
    // Signs exactly the bytes that a proof covers, the encoded public key, with the same secret.
    // The tag is then the sole difference from proof.
    ASSERT_EQ(bls_sign(sig_on_pk.data(), sig_on_pk.size(), g.sk[0].data(), g.sk[0].size(), pks[0], static_cast<size_t>(g.pk_len), v, BLS_POP), sig_len);
    EXPECT_EQ(bls_pop_verify(pks[0], size_t(g.pk_len), sig_on_pk.data(), sig_on_pk.size(), v), 0);

    bytes agg = g.aggregate();
    EXPECT_EQ(bls_fast_aggregate_verify(pks.data(), pls.data(), 3, g.msg[0].data(), g.msg[0].size(), agg.data(), agg.size(), v), 1);
    // The aggregate holds three signatures but two keys are given, so the sum of keys no longer
    // matches it.
    EXPECT_EQ(bls_fast_aggregate_verify(pks.data(), pls.data(), 2, g.msg[0].data(), g.msg[0].size(), agg.data(), agg.size(), v), 0);
    EXPECT_EQ(bls_fast_aggregate_verify(pks.data(), pls.data(), 3, "other", 5, agg.data(), agg.size(), v), 0);
    bytes flat;
    for (int i = 0; i < 3; i++) flat.insert(flat.end(), g.pk[i].begin(), g.pk[i].end());
    EXPECT_EQ(bls_fast_aggregate_verify_flat(flat.data(), 3, g.msg[0].data(), g.msg[0].size(), agg.data(), agg.size(), v), 1);
    EXPECT_EQ(bls_fast_aggregate_verify_flat(flat.data(), 2, g.msg[0].data(), g.msg[0].size(), agg.data(), agg.size(), v), 0);
    // With no keys there is no claim to check, and the answer is 0 even though the aggregate is a
    // good one for three.
    EXPECT_EQ(bls_fast_aggregate_verify(pks.data(), pls.data(), 0, g.msg[0].data(), g.msg[0].size(), agg.data(), agg.size(), v), 0);
    // A key that repeats, with its signature counted as often (the sums
    // double a point).
    {
        // Both lists name signer 0 twice, so the key sum is 2 pk and the signature sum 2 sig.
        // Adding equal points needs the doubling formula, which a plain addition of distinct
        // points doesn't cover.
        const unsigned char *twice[2] = {pks[0], pks[0]}, *sig_twice[2] = {g.sig[0].data(), g.sig[0].data()};
        const size_t twice_lens[2] = {pls[0], pls[0]}, sig_lens[2] = {g.sig[0].size(), g.sig[0].size()};
        bytes doubled(static_cast<size_t>(sig_len));
        ASSERT_EQ(bls_aggregate(doubled.data(), doubled.size(), sig_twice, sig_lens, 2, v), sig_len);
        EXPECT_EQ(bls_fast_aggregate_verify(twice, twice_lens, 2, g.msg[0].data(), g.msg[0].size(),
                                            doubled.data(), doubled.size(), v), 1);
        // A single signature against the doubled key must fail: repeats in the key list count, and
        // are not merged.
        EXPECT_EQ(bls_fast_aggregate_verify(twice, twice_lens, 2, g.msg[0].data(), g.msg[0].size(),
                                            g.sig[0].data(), g.sig[0].size(), v), 0);
    }
    // AggregateVerify of the POP scheme accepts the repeated message.
    auto msgs = g.msgs();
    auto lens = g.lens();
    EXPECT_EQ(bls_aggregate_verify(pks.data(), pls.data(), msgs.data(), lens.data(), 3, agg.data(), agg.size(), v, BLS_POP), 1);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, BlsPop, ::testing::Values(BLS_MIN_PK, BLS_MIN_SIG),
                         [](const ::testing::TestParamInfo<bls_variant> &info) {
                             // Names the runs min_pk and min_sig; without it gtest would number
                             // them.
                             return std::string(info.param == BLS_MIN_PK ? "min_pk" : "min_sig");
                         });

// Two signers of one message: valid signatures, a valid aggregate, yet the
// basic scheme must refuse it; the augmented scheme signs PK || msg, so the
// messages it aggregates are distinct and it accepts.
TEST(BlsBasic, AggregateVerifyRefusesRepeatedMessages) {
    for (bls_variant v : {BLS_MIN_PK, BLS_MIN_SIG}) {
        for (bls_scheme s : {BLS_BASIC, BLS_AUG}) {
            signers g(v, s, true);
            auto pks = g.pks();
            auto msgs = g.msgs();
            auto lens = g.lens();
            auto sigs = g.sigs();
            auto pls = g.pk_lens();
            auto sls = g.sig_lens();
            // Aggregates the first two signatures, to match the count of 2 passed to the verifier
            // below.
            bytes agg = g.aggregate(2);
            // The signature itself is good in both schemes, so the 0 for the basic scheme comes
            // from its rule on distinct messages. Under the augmented scheme the key prefixes
            // differ, and so do the bytes signed.
            EXPECT_EQ(bls_aggregate_verify(pks.data(), pls.data(), msgs.data(), lens.data(), 2, agg.data(), agg.size(), v, s),
                      s == BLS_AUG ? 1 : 0)
                << v << " " << s;
            // The batch checks each signature on its own: repeats are fine.
            EXPECT_EQ(bls_batch_verify(pks.data(), pls.data(), msgs.data(), lens.data(), sigs.data(), sls.data(), 3, v, s), 1);
        }
    }
}

// Encodings that no verifier may accept, for each variant's key and
// signature length: from the pairing data's invalid encodings, and made here.
struct bad_inputs {
    // Each entry pairs a reason, printed when a check fails, with the bytes. g1 holds 48-byte
    // candidates and g2 96-byte ones; a test takes its keys from one and its signatures from the
    // other according to the variant.
    std::vector<std::pair<std::string, bytes>> g1, g2;
    // Collects the data file's invalid encodings first, then derives more from a valid point.
    // Those made here have the right length for their group, so a length check alone can't turn
    // them away.
    bad_inputs() {
        json d = bls_data();
        for (const json &c : d["invalid_encodings"])
            (c["group"] == "G1" ? g1 : g2).push_back({c["why"], from_hex(c["enc"])});
        json m = d["multiples"][1];
        // The prefix of an uncompressed encoding: the compression flag is clear.
        bytes g1u = from_hex(m["G1u"]);
        // An uncompressed G1 point has two 48-byte coordinates, so its first 48 bytes have the
        // size of a compressed key.
        g1.push_back({"truncated uncompressed", bytes(g1u.begin(), g1u.begin() + 48)});
        bytes g2u = from_hex(m["G2u"]);
        g2.push_back({"truncated uncompressed", bytes(g2u.begin(), g2u.begin() + 96)});
        bytes g1c = from_hex(m["G1c"]), g2c = from_hex(m["G2c"]);
        bytes g2_not_canonical = g2c;  // x's first coordinate replaced by p
        // p is congruent to 0, so a decoder that reduced its input would read a second spelling of
        // the coordinate 0. Coordinates must be below p to keep encodings unique.
        bytes p = from_hex(d["p"]);
        std::copy(p.begin(), p.end(), g2_not_canonical.begin());
        // p has 381 bits, which leaves the top three bits of its 48 bytes clear. Setting 0x80
        // marks the encoding as compressed, so the refusal isn't just for a missing flag.
        g2_not_canonical[0] |= 0x80;
        g2.push_back({"x1 = p", g2_not_canonical});
        // 0x5a has its top bit clear, so this is another input without the compression flag.
        g1.push_back({"garbage", bytes(48, 0x5a)});
        g2.push_back({"garbage", bytes(96, 0x5a)});
        // All three flag bits are set: infinity is claimed while the remaining bits are not zero.
        g1.push_back({"all ones", bytes(48, 0xff)});
        g2.push_back({"all ones", bytes(96, 0xff)});
        g1.push_back({"zero", bytes(48, 0)});
        g2.push_back({"zero", bytes(96, 0)});
        bytes sign_flipped = g1c;
        // The point is finite, so its 0x40 bit is clear and the XOR sets it. The identity requires
        // all other bits to be zero, which x is not.
        sign_flipped[0] ^= 0x40;  // the infinity flag on a finite x
        g1.push_back({"infinity flag on G", sign_flipped});
    }
};

// The compressed identity of either group: flags 0xc0, then zeros. len selects the group, 48 for
// G1 and 96 for G2.
bytes identity(int len) {
    bytes o(static_cast<size_t>(len), 0);
    o[0] = 0xc0;
    return o;
}

// Puts each bad encoding into each verifier in turn, first as a key and then as a signature, with
// valid companions around it. Cases that decode but must still fail come after, followed by misuse
// of the arguments.
TEST(BlsInvalid, EveryVerifierReturnsZero) {
    bad_inputs bad;
    for (bls_variant v : {BLS_MIN_PK, BLS_MIN_SIG}) {
        signers g(v, BLS_POP, true);
        // These are copies, since the identity is appended to the keys alone; as a signature it
        // does decode and is treated separately below.
        auto bad_pks = v == BLS_MIN_PK ? bad.g1 : bad.g2;
        auto bad_sigs = v == BLS_MIN_PK ? bad.g2 : bad.g1;
        bad_pks.push_back({"identity", identity(g.pk_len)});
        const unsigned char *pk = g.pk[0].data();
        const unsigned char *sig = g.sig[0].data();
        const bytes &msg = g.msg[0];
        bytes proof(static_cast<size_t>(g.sig_len));
        ASSERT_EQ(bls_pop_prove(proof.data(), proof.size(), g.sk[0].data(), g.sk[0].size(), v), g.sig_len);
        bytes out(static_cast<size_t>(g.sig_len));

        for (auto &[why, b] : bad_pks) {
            // The bad key takes slot 0 and the other two are valid, so one bad entry must be
            // enough to refuse the whole list.
            const unsigned char *pks[3] = {b.data(), g.pk[1].data(), g.pk[2].data()};
            const size_t pls[3] = {b.size(), g.pk[1].size(), g.pk[2].size()};
            const void *msgs[3] = {msg.data(), msg.data(), msg.data()};
            size_t lens[3] = {msg.size(), msg.size(), msg.size()};
            const unsigned char *sigs[3] = {sig, g.sig[1].data(), g.sig[2].data()};
            const size_t sls[3] = {g.sig[0].size(), g.sig[1].size(), g.sig[2].size()};
            EXPECT_EQ(bls_key_validate(b.data(), b.size(), v), 0) << why;
            for (bls_scheme s : {BLS_BASIC, BLS_AUG, BLS_POP})
                EXPECT_EQ(bls_verify(b.data(), b.size(), msg.data(), msg.size(), sig, size_t(g.sig_len), v, s), 0) << why;
            EXPECT_EQ(bls_aggregate_verify(pks, pls, msgs, lens, 3, sig, g.sig[0].size(), v, BLS_POP), 0) << why;
            EXPECT_EQ(bls_fast_aggregate_verify(pks, pls, 3, msg.data(), msg.size(), sig, g.sig[0].size(), v), 0) << why;
            EXPECT_EQ(bls_pop_verify(b.data(), b.size(), proof.data(), proof.size(), v), 0) << why;
            EXPECT_EQ(bls_batch_verify(pks, pls, msgs, lens, sigs, sls, 3, v, BLS_POP), 0) << why;
        }
        for (auto &[why, b] : bad_sigs) {
            const unsigned char *pks[3] = {pk, g.pk[1].data(), g.pk[2].data()};
            const size_t pls[3] = {g.pk[0].size(), g.pk[1].size(), g.pk[2].size()};
            const void *msgs[3] = {msg.data(), msg.data(), msg.data()};
            size_t lens[3] = {msg.size(), msg.size(), msg.size()};
            const unsigned char *sigs[3] = {b.data(), g.sig[1].data(), g.sig[2].data()};
            const size_t sls[3] = {b.size(), g.sig[1].size(), g.sig[2].size()};
            EXPECT_EQ(bls_verify(pk, size_t(g.pk_len), msg.data(), msg.size(), b.data(), b.size(), v, BLS_POP), 0) << why;
            // One undecodable signature makes the whole aggregation return 0, not a sum of the
            // remaining two.
            EXPECT_EQ(bls_aggregate(out.data(), out.size(), sigs, sls, 3, v), 0) << why;
            EXPECT_EQ(bls_aggregate_verify(pks, pls, msgs, lens, 3, b.data(), b.size(), v, BLS_POP), 0) << why;
            EXPECT_EQ(bls_fast_aggregate_verify(pks, pls, 3, msg.data(), msg.size(), b.data(), b.size(), v), 0) << why;
            EXPECT_EQ(bls_pop_verify(pk, size_t(g.pk_len), b.data(), b.size(), v), 0) << why;
            EXPECT_EQ(bls_batch_verify(pks, pls, msgs, lens, sigs, sls, 3, v, BLS_POP), 0) << why;
        }
        // The identity decodes as a signature but verifies nothing.
        bytes o = identity(g.sig_len);
        EXPECT_EQ(bls_verify(pk, size_t(g.pk_len), msg.data(), msg.size(), o.data(), o.size(), v, BLS_POP), 0);
        EXPECT_EQ(bls_pop_verify(pk, size_t(g.pk_len), o.data(), o.size(), v), 0);

        // Two keys that cancel (sk and r - sk): each is valid, their
        // aggregate is O, which FastAggregateVerify must not accept even
        // with the identity as signature (e(O, H) = e(g, O) = 1).
        {
            mpz_t k, r;
            mpz_init(k);
            mpz_init_set_str(r, bls_data()["r"].get<std::string>().c_str(), 16);
            mpz_import(k, 32, 1, 1, 1, 0, g.sk[0].data());
            // Replaces k by r - k, the secret of the opposite point; from here on k is the negated
            // key.
            mpz_sub(k, r, k);
            bytes neg_sk(32, 0), neg_pk(static_cast<size_t>(g.pk_len));
            size_t count;
            // Right-aligns the number in 32 zeroed bytes. The byte count is the bit length rounded
            // up: 255 bits give (255 + 7) / 8 = 32 and offset 0, while 247 bits give 31 and offset
            // 1.
            mpz_export(neg_sk.data() + 32 - (mpz_sizeinbase(k, 2) + 7) / 8, &count, 1, 1, 1, 0, k);
            ASSERT_EQ(bls_sk_to_pk(neg_pk.data(), neg_pk.size(), neg_sk.data(), neg_sk.size(), v), g.pk_len);
            const unsigned char *pair[2] = {pk, neg_pk.data()};
            const size_t pair_lens[2] = {g.pk[0].size(), neg_pk.size()};
            bytes o = identity(g.sig_len);
            EXPECT_EQ(bls_fast_aggregate_verify(pair, pair_lens, 2, msg.data(), msg.size(), o.data(), o.size(), v), 0);
            mpz_clear(k);
            mpz_clear(r);
        }

        // Null pointers, an empty list, unknown variants and schemes.
        EXPECT_EQ(bls_verify(nullptr, 0, msg.data(), msg.size(), sig, size_t(g.sig_len), v, BLS_POP), 0);
        EXPECT_EQ(bls_verify(pk, size_t(g.pk_len), msg.data(), msg.size(), nullptr, 0, v, BLS_POP), 0);
        // A null message with a non-zero length must be refused before it is read.
        EXPECT_EQ(bls_verify(pk, size_t(g.pk_len), nullptr, 5, sig, size_t(g.sig_len), v, BLS_POP), 0);
        // 3 and, on the next line, 2 are the first values past the known schemes and variants.
        EXPECT_EQ(bls_verify(pk, size_t(g.pk_len), msg.data(), msg.size(), sig, size_t(g.sig_len), v, static_cast<bls_scheme>(3)), 0);
        EXPECT_EQ(bls_verify(pk, size_t(g.pk_len), msg.data(), msg.size(), sig, size_t(g.sig_len), static_cast<bls_variant>(2), BLS_POP), 0);
        EXPECT_EQ(bls_aggregate(out.data(), out.size(), nullptr, nullptr, 0, v), 0);
        // A length of 0 marks an unknown variant, so a caller that sizes a buffer with it has to
        // check first.
        EXPECT_EQ(bls_pk_length(static_cast<bls_variant>(2)), 0);
    }
}

// A secret key must lie between 1 and r - 1. The test tries both ends, just outside and just
// inside, and values that differ from r in a higher byte.
TEST(BlsInvalid, SecretKeysOutOfRange) {
    json d = bls_data();
    bytes r = from_hex(d["r"]);
    // Zero, r itself and 2^256 - 1: below the range, the first value above it and the largest that
    // 32 bytes can hold.
    const bytes bad[] = {bytes(32, 0), r, bytes(32, 0xff)};
    // 96 bytes are room for the longer output of either variant, so a 0 below can't be blamed on
    // the buffer.
    unsigned char out[96];
    for (const bytes &sk : bad) {
        for (bls_variant v : {BLS_MIN_PK, BLS_MIN_SIG}) {
            EXPECT_EQ(bls_sk_to_pk(out, sizeof out, sk.data(), sk.size(), v), 0);
            EXPECT_EQ(bls_sign(out, sizeof out, sk.data(), sk.size(), "m", 1, v, BLS_BASIC), 0);
            EXPECT_EQ(bls_pop_prove(out, sizeof out, sk.data(), sk.size(), v), 0);
        }
    }
    // 1 and r - 1 are the smallest and the largest key; r + 2^8 and
    // r - 2^32 differ from r away from the last byte.
    bytes top = r, one(32, 0), above = r, below = r;
    // r ends in the byte 0x01, so subtracting 1 from the last byte needs no borrow.
    top[31] = static_cast<unsigned char>(top[31] - 1);
    one[31] = 1;
    // Byte 30 has weight 2^8 and is 0x00 in r. The result has the same last byte as r but is
    // larger, so it must be refused.
    above[30] = static_cast<unsigned char>(above[30] + 1);
    // Byte 27 has weight 2^32 and is 0xff in r, so this lowers it without a borrow. The last bytes
    // still equal r's; a comparison that looked at the low end alone would get this wrong.
    below[27] = static_cast<unsigned char>(below[27] - 1);
    EXPECT_EQ(bls_sk_to_pk(out, sizeof out, top.data(), top.size(), BLS_MIN_PK), 48);
    EXPECT_EQ(bls_sk_to_pk(out, sizeof out, one.data(), one.size(), BLS_MIN_PK), 48);
    EXPECT_EQ(bls_sk_to_pk(out, sizeof out, above.data(), above.size(), BLS_MIN_PK), 0);
    EXPECT_EQ(bls_sk_to_pk(out, sizeof out, below.data(), below.size(), BLS_MIN_SIG), 96);
    EXPECT_EQ(bls_sk_to_pk(out, sizeof out, nullptr, 0, BLS_MIN_PK), 0);
}

// Every input of bytes is checked by its length before it is read: one
// byte short or long, or none, is refused even where the bytes themselves
// would verify; an output buffer one byte short is refused.
TEST(BlsLengths, WrongLengthsAreRefused) {
    for (bls_variant v : {BLS_MIN_PK, BLS_MIN_SIG}) {
        signers g(v, BLS_POP, true);
        // The right lengths for this variant; each wrong length below is derived from these.
        const size_t pl = g.pk[0].size(), sl = g.sig[0].size();
        const unsigned char *pk = g.pk[0].data(), *sig = g.sig[0].data(), *sk = g.sk[0].data();
        const bytes &msg = g.msg[0];
        bytes proof(sl), out(96);
        ASSERT_EQ(bls_pop_prove(proof.data(), sl, sk, 32, v), static_cast<int>(sl));
        bytes agg = g.aggregate();
        auto pks = g.pks();
        // Each check returns what the call gives with the lengths (pk, sig)
        // in place of the right ones.
        struct check {
            const char *what;
            // Tell which of the two lengths the call uses. A call that ignores one is expected to
            // go on succeeding when that one is wrong.
            bool reads_pk, reads_sig;
            std::function<int(size_t, size_t)> call;
        };
        // The lambdas capture this iteration's locals by reference, so the table must not outlive
        // the loop body. The list verifiers put the wrong length in different slots, so that
        // checking the first entry alone would not pass.
        const check checks[] = {
            {"key_validate", true, false, [&](size_t p, size_t) { return bls_key_validate(pk, p, v); }},
            {"verify", true, true, [&](size_t p, size_t q) {
                 return bls_verify(pk, p, msg.data(), msg.size(), sig, q, v, BLS_POP); }},
            {"pop_verify", true, true, [&](size_t p, size_t q) { return bls_pop_verify(pk, p, proof.data(), q, v); }},
            {"aggregate_verify", true, true, [&](size_t p, size_t q) {
                 // The key length under test goes to the middle entry, with correct ones on both
                 // sides.
                 const size_t lens[3] = {pl, p, pl}, ml[3] = {msg.size(), msg.size(), msg.size()};
                 const void *ms[3] = {msg.data(), msg.data(), msg.data()};
                 return bls_aggregate_verify(pks.data(), lens, ms, ml, 3, agg.data(), q, v, BLS_POP); }},
            {"fast_aggregate_verify", true, true, [&](size_t p, size_t q) {
                 const size_t lens[3] = {pl, pl, p};
                 return bls_fast_aggregate_verify(pks.data(), lens, 3, msg.data(), msg.size(), agg.data(), q, v); }},
            {"batch_verify", true, true, [&](size_t p, size_t q) {
                 // Here the key length varies in the first slot and the signature length in the
                 // middle one.
                 const size_t lens[3] = {p, pl, pl}, sls[3] = {sl, q, sl}, ml[3] = {msg.size(), msg.size(), msg.size()};
                 const void *ms[3] = {msg.data(), msg.data(), msg.data()};
                 auto sigs = g.sigs();
                 return bls_batch_verify(pks.data(), lens, ms, ml, sigs.data(), sls, 3, v, BLS_POP); }},
            {"aggregate", false, true, [&](size_t, size_t q) {
                 const size_t sls[3] = {sl, sl, q};
                 auto sigs = g.sigs();
                 // bls_aggregate returns the number of bytes written on success; this maps it to
                 // the 1 that the loop below expects from every check.
                 return bls_aggregate(out.data(), out.size(), sigs.data(), sls, 3, v) ? 1 : 0; }},
            {"public_key_from_bytes", true, false, [&](size_t p, size_t) {
                 bls_public_key k;
                 bls_public_key_init(&k, v);
                 int r = bls_public_key_from_bytes(&k, pk, p);
                 bls_public_key_clear(&k);
                 return r; }},
            {"signature_from_bytes", false, true, [&](size_t, size_t q) {
                 bls_signature S;
                 bls_signature_init(&S, v);
                 int r = bls_signature_from_bytes(&S, sig, q);
                 bls_signature_clear(&S);
                 return r; }},
        };
        for (const check &c : checks) {
            // The baseline: with both lengths right the call succeeds, so a later 0 is due to the
            // changed length. If it fails, the negative results would prove nothing, hence ASSERT.
            ASSERT_EQ(c.call(pl, sl), 1) << c.what;
            // Longer buffers hold the right bytes first: only the length is wrong.
            for (size_t d : {size_t(1), size_t(0) - 1, size_t(0) - pl}) {
                EXPECT_EQ(c.call(pl + d, sl), c.reads_pk ? 0 : 1)
                    << c.what << " key length " << pl + d;
            }
            for (size_t d : {size_t(1), size_t(0) - 1, size_t(0) - sl}) {
                EXPECT_EQ(c.call(pl, sl + d), c.reads_sig ? 0 : 1)
                    << c.what << " signature length " << sl + d;
            }
        }
        // Secret keys of 31 and 33 bytes, and outputs one byte short.
        bytes sk33(g.sk[0]);
        // The 32 real key bytes followed by a zero. Lengths 31, 33 and 0 are then all taken from
        // the start of this one buffer.
        sk33.push_back(0);
        for (size_t n : {size_t(31), size_t(33), size_t(0)}) {
            EXPECT_EQ(bls_sk_to_pk(out.data(), out.size(), sk33.data(), n, v), 0) << n;
            EXPECT_EQ(bls_sign(out.data(), out.size(), sk33.data(), n, "m", 1, v, BLS_POP), 0) << n;
            EXPECT_EQ(bls_pop_prove(out.data(), out.size(), sk33.data(), n, v), 0) << n;
        }
        // out is 96 bytes, so it is the stated capacity that is too small here, not the memory
        // behind it.
        EXPECT_EQ(bls_sk_to_pk(out.data(), pl - 1, sk, 32, v), 0);
        EXPECT_EQ(bls_sign(out.data(), sl - 1, sk, 32, "m", 1, v, BLS_POP), 0);
        EXPECT_EQ(bls_sign(out.data(), sl - 1, sk, 32, "m", 1, v, BLS_AUG), 0);
        EXPECT_EQ(bls_pop_prove(out.data(), sl - 1, sk, 32, v), 0);
        const unsigned char *one[1] = {sig};
        // A list of one signature, with &sl serving as its one-entry length array.
        EXPECT_EQ(bls_aggregate(out.data(), sl - 1, one, &sl, 1, v), 0);
        unsigned char key[32];
        bytes ikm(32, 1);
        // The key material is long enough, so the refusal comes from the 31 bytes offered for a
        // 32-byte secret.
        EXPECT_EQ(bls_keygen(key, 31, ikm.data(), ikm.size(), nullptr, 0), 0);
    }
    // A record of no variant is a programming error.
    EXPECT_DEATH(
        {
            bls_public_key k;
            bls_public_key_init(&k, static_cast<bls_variant>(2));
        },
        "bls_public_key_init: unknown variant");
}

// The decoded verifiers against the byte ones: on the signature vectors,
// on every variant and scheme, and on keys and signatures that must be
// refused at decoding (which leaves the record not valid, so that it
// verifies nothing).
TEST(BlsDecoded, AgreesWithTheByteFormsOnTheVectors) {
    // Decodes each vector into records that are reused from case to case, checks that the verdicts
    // match those of the byte calls, then encodes the records again to see that nothing was lost.
    json d = bls_data()["signatures"];
    bls_public_key K;
    bls_signature S, W;
    bls_public_key_init(&K, BLS_MIN_PK);
    bls_signature_init(&S, BLS_MIN_PK);
    bls_signature_init(&W, BLS_MIN_PK);
    for (const json &c : d["cases"]) {
        bytes msg = from_hex(c["msg"]), pk = from_hex(c["pk"]), sig = from_hex(c["sig"]), wrong = from_hex(c["wrong_sig"]);
        ASSERT_EQ(bls_public_key_from_bytes(&K, pk.data(), pk.size()), 1);
        ASSERT_EQ(bls_signature_from_bytes(&S, sig.data(), sig.size()), 1);
        // The wrong signature has to decode: it is a valid point that belongs to another claim.
        // Its failure therefore shows in the verification below, not here.
        ASSERT_EQ(bls_signature_from_bytes(&W, wrong.data(), wrong.size()), 1);
        EXPECT_EQ(bls_verify_decoded(&K, msg.data(), msg.size(), &S, BLS_POP), 1);
        EXPECT_EQ(bls_verify_decoded(&K, msg.data(), msg.size(), &W, BLS_POP), 0);
        EXPECT_EQ(bls_verify_decoded(&K, msg.data(), msg.size(), &S, BLS_BASIC), 0);
        // One buffer serves both encodings. The 48-byte key fills its first half, so just that
        // part is compared before the signature overwrites it.
        bytes back(96);
        EXPECT_EQ(bls_public_key_to_bytes(back.data(), back.size(), &K), 48);
        EXPECT_EQ(to_hex(back.data(), 48), to_hex(pk));
        EXPECT_EQ(bls_signature_to_bytes(back.data(), back.size(), &S), 96);
        EXPECT_EQ(to_hex(back), to_hex(sig));
    }
    bls_public_key_clear(&K);
    bls_signature_clear(&S);
    bls_signature_clear(&W);
}

// n records of one variant, from bytes that must decode.
template <class R, void (*Init)(R *, bls_variant), void (*Clear)(R *), int (*From)(R *, const unsigned char *, size_t)>
struct decoded {
    // v owns the records and p lists their addresses in the form the list verifiers take. v gets
    // its full size in the constructor and is not resized, as a reallocation would leave p
    // dangling.
    std::vector<R> v;
    std::vector<const R *> p;
    // Each record is initialised before it is decoded. A failed decode is reported but doesn't
    // stop the loop, so all three records are initialised by the time the destructor clears them.
    decoded(const std::array<bytes, 3> &b, bls_variant var) : v(3), p(3) {
        for (size_t i = 0; i < 3; i++) {
            Init(&v[i], var);
            EXPECT_EQ(From(&v[i], b[i].data(), b[i].size()), 1);
            p[i] = &v[i];
        }
    }
    ~decoded() {
        for (R &r : v) Clear(&r);
    }
};
using decoded_keys = decoded<bls_public_key, bls_public_key_init, bls_public_key_clear, bls_public_key_from_bytes>;
using decoded_sigs = decoded<bls_signature, bls_signature_init, bls_signature_clear, bls_signature_from_bytes>;

// Repeats the main round-trip checks on decoded records and compares the aggregate with the byte
// form. It then covers what just the decoded calls can meet: records of another variant, and
// records that hold no valid key.
TEST_P(BlsRoundTrip, DecodedVerifiersAgree) {
    const bls_variant v = GetParam().v;
    const bls_scheme s = GetParam().s;
    signers g(v, s);
    decoded_keys K(g.pk, v);
    decoded_sigs S(g.sig, v);
    auto msgs = g.msgs();
    auto lens = g.lens();
    bls_signature agg;
    bls_signature_init(&agg, v);
    ASSERT_EQ(bls_aggregate_decoded(&agg, S.p.data(), 3), 1);
    bytes agg_bytes(static_cast<size_t>(g.sig_len));
    EXPECT_EQ(bls_signature_to_bytes(agg_bytes.data(), agg_bytes.size(), &agg), g.sig_len);
    EXPECT_EQ(to_hex(agg_bytes), to_hex(g.aggregate()));
    // agg is both an input and the output here. The call must refuse this, since writing the
    // result would destroy an operand.
    const bls_signature *with_itself[2] = {S.p[0], &agg};
    EXPECT_EQ(bls_aggregate_decoded(&agg, with_itself, 2), 0) << "out among the inputs";
    // Aggregates again so that the checks below don't depend on what the refused call left in agg.
    ASSERT_EQ(bls_aggregate_decoded(&agg, S.p.data(), 3), 1);
    EXPECT_EQ(bls_verify_decoded(K.p[0], msgs[0], lens[0], S.p[0], s), 1);
    EXPECT_EQ(bls_verify_decoded(K.p[1], msgs[0], lens[0], S.p[0], s), 0);
    EXPECT_EQ(bls_verify_decoded(K.p[0], msgs[1], lens[1], S.p[0], s), 0);
    EXPECT_EQ(bls_aggregate_verify_decoded(K.p.data(), msgs.data(), lens.data(), 3, &agg, s), 1);
    EXPECT_EQ(bls_aggregate_verify_decoded(K.p.data(), msgs.data(), lens.data(), 2, &agg, s), 0);
    EXPECT_EQ(bls_batch_verify_decoded(K.p.data(), msgs.data(), lens.data(), S.p.data(), 3, s), 1);
    // The same exchange as in the byte-level test: the sum is unchanged, but two signatures sit
    // beside the wrong key and message.
    std::vector<const bls_signature *> crossed = {S.p[1], S.p[0], S.p[2]};
    EXPECT_EQ(bls_batch_verify_decoded(K.p.data(), msgs.data(), lens.data(), crossed.data(), 3, s), 0);
    bls_signature_clear(&agg);

    // Records of the other variant, and records whose decoding failed.
    const bls_variant w = v == BLS_MIN_PK ? BLS_MIN_SIG : BLS_MIN_PK;
    signers h(w, s);
    decoded_keys other_keys(h.pk, w);
    decoded_sigs other_sigs(h.sig, w);
    EXPECT_EQ(bls_verify_decoded(other_keys.p[0], msgs[0], lens[0], S.p[0], s), 0);
    EXPECT_EQ(bls_verify_decoded(K.p[0], msgs[0], lens[0], other_sigs.p[0], s), 0);
    // One foreign record among good ones, in the middle slot, must be enough to refuse the batch.
    std::vector<const bls_public_key *> mixed = {K.p[0], other_keys.p[1], K.p[2]};
    EXPECT_EQ(bls_batch_verify_decoded(mixed.data(), msgs.data(), lens.data(), S.p.data(), 3, s), 0);
    // Takes one record through its states: initialised but not decoded, decoded, then decoded
    // again from bad bytes. The good decode in between matters, as it shows that a later failure
    // withdraws the earlier key and doesn't leave it usable.
    bls_public_key failed;
    bls_public_key_init(&failed, v);
    EXPECT_EQ(bls_verify_decoded(&failed, msgs[0], lens[0], S.p[0], s), 0) << "never decoded";
    EXPECT_EQ(bls_public_key_from_bytes(&failed, g.pk[0].data(), g.pk[0].size()), 1);
    bytes bad = g.pk[0];
    // Flips one bit of x, leaving the length and the flag bits in byte 0 intact.
    bad[5] ^= 1;
    EXPECT_EQ(bls_public_key_from_bytes(&failed, bad.data(), bad.size()), 0);
    EXPECT_EQ(bls_verify_decoded(&failed, msgs[0], lens[0], S.p[0], s), 0) << "decoding failed";
    // A record that isn't valid has no encoding to give, so the call returns 0.
    EXPECT_EQ(bls_public_key_to_bytes(bad.data(), bad.size(), &failed), 0);
    bls_public_key_clear(&failed);
}

// Feeds the same bad encodings to the decoders. The valid field is checked along with the return
// value, because the decoded verifiers receive the record without that return value.
TEST(BlsDecoded, InvalidKeysAndSignaturesAreRefusedAtDecoding) {
    bad_inputs bad;
    for (bls_variant v : {BLS_MIN_PK, BLS_MIN_SIG}) {
        auto bad_pks = v == BLS_MIN_PK ? bad.g1 : bad.g2;
        auto bad_sigs = v == BLS_MIN_PK ? bad.g2 : bad.g1;
        bad_pks.push_back({"identity", identity(bls_pk_length(v))});
        bls_public_key K;
        bls_signature S;
        bls_public_key_init(&K, v);
        bls_signature_init(&S, v);
        for (auto &[why, b] : bad_pks) {
            EXPECT_EQ(bls_public_key_from_bytes(&K, b.data(), b.size()), 0) << why;
            EXPECT_EQ(K.valid, 0) << why;
        }
        for (auto &[why, b] : bad_sigs) {
            EXPECT_EQ(bls_signature_from_bytes(&S, b.data(), b.size()), 0) << why;
            EXPECT_EQ(S.valid, 0) << why;
        }
        // The identity is a valid signature encoding, not a valid key.
        bytes o = identity(bls_sig_length(v));
        // S has just refused a series of bad inputs, so this also shows that a record can be used
        // again after a failure.
        EXPECT_EQ(bls_signature_from_bytes(&S, o.data(), o.size()), 1);
        bls_public_key_clear(&K);
        bls_signature_clear(&S);
    }
}

// The shared pairing record and suite tables are read by every thread at
// once: each thread signs and verifies on its own, the first calls racing
// to build them.
TEST(BlsThreads, SignAndVerifyConcurrently) {
    const int threads = 4;
    // A vector of int, not of bool: each thread writes its own element, and the packed bits of
    // vector<bool> would share memory between threads.
    std::vector<int> ok(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) {
        // t is captured by value because the loop goes on changing it while the thread runs. ok is
        // shared by reference and outlives the threads, which are joined below.
        pool.emplace_back([t, &ok] {
            // Odd threads use min-sig and even ones min-pk, so both variants are at work at the
            // same time.
            const bls_variant v = t % 2 ? BLS_MIN_SIG : BLS_MIN_PK;
            // 96 bytes fit a key or a signature of either variant; the real lengths come from the
            // calls' results.
            unsigned char ikm[32], sk[32], pk[96], sig[96];
            std::memset(ikm, 0x10 + t, sizeof ikm);
            const std::string msg = "thread " + std::to_string(t);
            // An early return leaves ok[t] at 0, which the main thread reports after joining.
            if (bls_keygen(sk, sizeof sk, ikm, sizeof ikm, nullptr, 0) != 1) return;
            const int pk_len = bls_sk_to_pk(pk, sizeof pk, sk, sizeof sk, v);
            const int sig_len = bls_sign(sig, sizeof sig, sk, sizeof sk, msg.data(), msg.size(), v, BLS_AUG);
            // The lengths are tested first, so a failed call's 0 short-circuits before bls_verify
            // is reached.
            ok[t] = pk_len > 0 && sig_len > 0 &&
                    bls_verify(pk, static_cast<size_t>(pk_len), msg.data(), msg.size(), sig,
                               static_cast<size_t>(sig_len), v, BLS_AUG) == 1;
        });
    }
    // All threads must have finished before ok is read; the joins also make their writes visible
    // here.
    for (std::thread &th : pool) th.join();
    for (int t = 0; t < threads; t++) EXPECT_EQ(ok[t], 1) << t;
}

}  // namespace
