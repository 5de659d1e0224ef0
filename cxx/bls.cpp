// BLS signatures of the C++ layer: the C functions over byte vectors and
// over decoded keys and signatures.
#include <openssl/crypto.h>
#include <sys/random.h>

#include <cerrno>
#include <string>

#include "vek/vek.hpp"

#include "../internal/length_message.h"

namespace vek::bls {
namespace {

// Puts the layer's prefix on the message, so only what follows the colon is passed in. The length
// checks below throw Error directly, with the text length_message builds.
[[noreturn]] void fail(const std::string &what) { throw Error("vek::bls: " + what); }

// An unknown variant has length 0, which is why aggregate and aggregate_public_keys test the
// length before they size any buffer from it.
size_t pk_len(Options o) { return static_cast<size_t>(bls_pk_length(o.variant)); }
size_t sig_len(Options o) { return static_cast<size_t>(bls_sig_length(o.variant)); }

// Only the length is tested here. Whether the 32 bytes name a scalar in [1, r) is left to the C
// call, whose 0 return becomes a separate error.
void need_sk(const Bytes &sk) {
    if (sk.size() != 32) throw Error(length_message("sk", sk.size(), 32));
}

// Stops at the first item of the wrong length and names it by its index, so a caller with many
// keys learns which one to look at. An empty vector passes; callers that need an item check for
// that themselves.
void need_each(const std::vector<Bytes> &v, size_t expected, const char *name) {
    for (size_t i = 0; i < v.size(); i++)
        if (v[i].size() != expected) throw Error(length_message(item_name(name, i), v[i].size(), expected));
}

}  // namespace

// The caller's material is read in place; entropy drawn here is wiped.
Bytes keygen(const Bytes &ikm, const Bytes &info) {
    // Filled only when ikm is empty. Otherwise material keeps pointing at the caller's bytes and
    // this buffer is never read.
    unsigned char drawn[32];
    const unsigned char *material = ikm.data();
    size_t len = ikm.size();
    if (ikm.empty()) {
        size_t got = 0;
        // getrandom may return fewer bytes than asked, so got carries the progress: after a first
        // read of 20, the next call asks for 12 at drawn + 20. EINTR means a signal came first,
        // and the same request is made again.
        while (got < sizeof drawn) {
            ssize_t n = getrandom(drawn + got, sizeof drawn - got, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("the operating system's entropy is not available");
            got += static_cast<size_t>(n);
        }
        material = drawn;
        len = sizeof drawn;
    }
    Bytes sk(32);
    const int ok = bls_keygen(sk.data(), sk.size(), material, len, info.data(), info.size());
    // Wiped before ok is looked at, so a refused call clears the drawn bytes too. OPENSSL_cleanse
    // is used because a plain memset on a buffer about to go out of scope may be optimised away.
    OPENSSL_cleanse(drawn, sizeof drawn);
    // Reached by a caller's ikm of 1 to 31 bytes. An empty ikm was replaced by 32 drawn bytes
    // above and so meets the minimum.
    if (!ok) fail("keying material must be at least 32 bytes");
    return sk;
}

Bytes sk_to_pk(const Bytes &sk, Options o) {
    need_sk(sk);
    // The variant fixes the size of the key, so the same sk gives outputs of different lengths
    // under different variants.
    Bytes pk(pk_len(o));
    if (!bls_sk_to_pk(pk.data(), pk.size(), sk.data(), sk.size(), o.variant)) fail("the secret key is not in [1, r)");
    return pk;
}

Bytes sign(const Bytes &sk, std::string_view msg, Options o) {
    need_sk(sk);
    // The signature's length follows from the variant alone; the scheme affects how the message is
    // signed, not this buffer.
    Bytes sig(sig_len(o));
    if (!bls_sign(sig.data(), sig.size(), sk.data(), sk.size(), msg.data(), msg.size(), o.variant, o.scheme))
        fail("the secret key is not in [1, r)");
    return sig;
}

// Lengths go to the C function unchecked, so a key or signature of the wrong size comes back as
// false and not as an exception. Comparing with 1 makes every other return value a refusal.
bool verify(const Bytes &pk, std::string_view msg, const Bytes &sig, Options o) {
    return bls_verify(pk.data(), pk.size(), msg.data(), msg.size(), sig.data(), sig.size(),
                      o.variant, o.scheme) == 1;
}

bool key_validate(const Bytes &pk, Options o) { return bls_key_validate(pk.data(), pk.size(), o.variant) == 1; }

Bytes aggregate_public_keys(const std::vector<Bytes> &pks, Options o) {
    if (!bls_pk_length(o.variant)) fail("unknown variant");
    if (pks.empty()) fail("no public keys to aggregate");
    // The flat buffer below carries no lengths of its own, so one key of a wrong size would shift
    // the start of every key after it.
    need_each(pks, pk_len(o), "pks");
    Bytes flat;
    flat.reserve(pks.size() * pk_len(o));
    // The C function reads the keys back to back and is told only their number: three keys of 48
    // bytes become one run of 144, with the second starting at 48.
    for (const Bytes &k : pks) flat.insert(flat.end(), k.begin(), k.end());
    Bytes out(pk_len(o));
    if (!bls_aggregate_public_keys(out.data(), out.size(), flat.data(), pks.size(), o.variant)) {
        // The C call reports only that it failed. Validating the keys again one by one finds the
        // first bad one; if all pass, what is left is a sum equal to the identity, as a key and
        // its negation give. The extra cost falls on the failure path alone.
        for (size_t i = 0; i < pks.size(); i++)
            if (!key_validate(pks[i], o)) fail(item_name("pks", i) + ": not a valid public key");
        fail("the public keys sum to the identity");
    }
    return out;
}

std::string dst(Options o) {
    // The C string is copied into the returned std::string, so the result does not depend on the
    // library's storage. Null marks a pair of variant and scheme without a tag, and must be caught
    // before the conversion.
    const char *d = bls_dst(o.variant, o.scheme);
    if (!d) fail("unknown variant or scheme");
    return d;
}

std::string pop_dst(bls_variant v) {
    const char *d = bls_pop_dst(v);
    if (!d) fail("unknown variant");
    return d;
}

Bytes aggregate(const std::vector<Bytes> &sigs, Options o) {
    // Tested first, so that a failure further down can be put down to the signatures and not to
    // the variant.
    if (!bls_sig_length(o.variant)) fail("unknown variant");
    need_each(sigs, sig_len(o), "sigs");
    // These arrays borrow from sigs and own nothing; they are valid for the call because sigs is
    // not changed in between.
    std::vector<const unsigned char *> ptrs;
    std::vector<size_t> lens;
    for (const Bytes &s : sigs) {
        ptrs.push_back(s.data());
        lens.push_back(s.size());
    }
    Bytes out(sig_len(o));
    // An empty list is not refused earlier: it reaches the C call with a count of 0, and the
    // message is chosen afterwards by whether sigs was empty.
    if (!bls_aggregate(out.data(), out.size(), ptrs.data(), lens.data(), ptrs.size(), o.variant))
        fail(sigs.empty() ? "nothing to aggregate" : "a signature does not decode");
    return out;
}

bool aggregate_verify(const std::vector<Bytes> &pks, const std::vector<std::string> &msgs,
                      const Bytes &sig, Options o) {
    // Key i is paired with message i, so lists of different lengths cannot match. That is answered
    // with false, as for a bad signature, and it also keeps msgs[i] in range in the loop.
    if (pks.size() != msgs.size()) return false;
    std::vector<const unsigned char *> keys;
    std::vector<const void *> texts;
    // Each key travels with its own length, so keys of odd sizes are left for the C function to
    // refuse; nothing here throws for them.
    std::vector<size_t> key_lens, lens;
    for (size_t i = 0; i < pks.size(); i++) {
        keys.push_back(pks[i].data());
        key_lens.push_back(pks[i].size());
        texts.push_back(msgs[i].data());
        lens.push_back(msgs[i].size());
    }
    return bls_aggregate_verify(keys.data(), key_lens.data(), texts.data(), lens.data(), keys.size(),
                                sig.data(), sig.size(), o.variant, o.scheme) == 1;
}

// One message for all keys. o.scheme is not passed on, since fast aggregate verification belongs
// to the proof-of-possession scheme alone; only the variant has an effect.
bool fast_aggregate_verify(const std::vector<Bytes> &pks, std::string_view msg, const Bytes &sig,
                           Options o) {
    std::vector<const unsigned char *> keys;
    std::vector<size_t> key_lens;
    for (const Bytes &pk : pks) {
        keys.push_back(pk.data());
        key_lens.push_back(pk.size());
    }
    return bls_fast_aggregate_verify(keys.data(), key_lens.data(), keys.size(), msg.data(),
                                     msg.size(), sig.data(), sig.size(), o.variant) == 1;
}

// The proof has the size of a signature, because it is one: the secret key signs its own public
// key under the tag that pop_dst returns. The scheme in o is not used.
Bytes pop_prove(const Bytes &sk, Options o) {
    need_sk(sk);
    Bytes proof(sig_len(o));
    if (!bls_pop_prove(proof.data(), proof.size(), sk.data(), sk.size(), o.variant)) fail("the secret key is not in [1, r)");
    return proof;
}

bool pop_verify(const Bytes &pk, const Bytes &proof, Options o) {
    return bls_pop_verify(pk.data(), pk.size(), proof.data(), proof.size(), o.variant) == 1;
}

bool batch_verify(const std::vector<Bytes> &pks, const std::vector<std::string> &msgs,
                  const std::vector<Bytes> &sigs, Options o) {
    // Both lists are compared with pks before the loop, which indexes all three by the same i. A
    // mismatch is false, not an error.
    if (pks.size() != msgs.size() || pks.size() != sigs.size()) return false;
    std::vector<const unsigned char *> keys, sig_ptrs;
    std::vector<const void *> texts;
    std::vector<size_t> key_lens, sig_lens, lens;
    for (size_t i = 0; i < pks.size(); i++) {
        keys.push_back(pks[i].data());
        key_lens.push_back(pks[i].size());
        sig_ptrs.push_back(sigs[i].data());
        sig_lens.push_back(sigs[i].size());
        texts.push_back(msgs[i].data());
        lens.push_back(msgs[i].size());
    }
    return bls_batch_verify(keys.data(), key_lens.data(), texts.data(), lens.data(), sig_ptrs.data(),
                            sig_lens.data(), keys.size(), o.variant, o.scheme) == 1;
}

std::optional<PublicKey> PublicKey::from_bytes(const Bytes &b, bls_variant v) {
    // An unknown variant is the caller's mistake and throws, while bytes that do not decode are
    // bad data and give nullopt.
    if (!bls_pk_length(v)) fail("unknown variant");
    // The deleter clears the record before freeing it, so it runs correctly only on an initialised
    // record. Keep the init call directly after this, ahead of any return. When decoding fails,
    // the early return drops r and the deleter releases everything.
    std::shared_ptr<bls_public_key> r(new bls_public_key, [](bls_public_key *k) {
        bls_public_key_clear(k);
        delete k;
    });
    bls_public_key_init(r.get(), v);
    if (!bls_public_key_from_bytes(r.get(), b.data(), b.size())) return std::nullopt;
    return PublicKey(std::move(r));
}

Bytes PublicKey::to_bytes() const {
    // The length comes from the variant stored in the record at decoding, so no Options are needed
    // here.
    Bytes out(static_cast<size_t>(bls_pk_length(rec_->variant)));
    bls_public_key_to_bytes(out.data(), out.size(), rec_.get());
    return out;
}

std::optional<Signature> Signature::from_bytes(const Bytes &b, bls_variant v) {
    if (!bls_sig_length(v)) fail("unknown variant");
    // Same ownership as in PublicKey::from_bytes: the record is initialised before any path can
    // return, and copies of the Signature share it through the pointer.
    std::shared_ptr<bls_signature> r(new bls_signature, [](bls_signature *s) {
        bls_signature_clear(s);
        delete s;
    });
    bls_signature_init(r.get(), v);
    if (!bls_signature_from_bytes(r.get(), b.data(), b.size())) return std::nullopt;
    return Signature(std::move(r));
}

Bytes Signature::to_bytes() const {
    Bytes out(static_cast<size_t>(bls_sig_length(rec_->variant)));
    bls_signature_to_bytes(out.data(), out.size(), rec_.get());
    return out;
}

namespace {

// Collects borrowed record pointers; the PublicKey objects must outlive the result. Callers use
// raws(pks).data() inside the call's argument list, where the temporary vector lives until the
// full call expression ends. Storing that pointer in a variable first would leave it dangling.
std::vector<const bls_public_key *> raws(const std::vector<PublicKey> &pks) {
    std::vector<const bls_public_key *> out;
    for (const PublicKey &k : pks) out.push_back(k.raw());
    return out;
}

}  // namespace

// The key and signature were decoded earlier and carry their variant, so only the scheme is
// passed. This saves decoding again when one key checks many signatures.
bool verify(const PublicKey &pk, std::string_view msg, const Signature &sig, bls_scheme s) {
    return bls_verify_decoded(pk.raw(), msg.data(), msg.size(), sig.raw(), s) == 1;
}

bool aggregate_verify(const std::vector<PublicKey> &pks, const std::vector<std::string> &msgs,
                      const Signature &sig, bls_scheme s) {
    // Needed before the C call, which receives a single count, pks.size(), for the keys, texts and
    // lengths alike.
    if (pks.size() != msgs.size()) return false;
    std::vector<const void *> texts;
    std::vector<size_t> lens;
    for (const std::string &m : msgs) {
        texts.push_back(m.data());
        lens.push_back(m.size());
    }
    return bls_aggregate_verify_decoded(raws(pks).data(), texts.data(), lens.data(), pks.size(),
                                        sig.raw(), s) == 1;
}

bool fast_aggregate_verify(const std::vector<PublicKey> &pks, std::string_view msg,
                           const Signature &sig) {
    return bls_fast_aggregate_verify_decoded(raws(pks).data(), pks.size(), msg.data(), msg.size(),
                                             sig.raw()) == 1;
}

bool pop_verify(const PublicKey &pk, const Signature &proof) {
    return bls_pop_verify_decoded(pk.raw(), proof.raw()) == 1;
}

bool batch_verify(const std::vector<PublicKey> &pks, const std::vector<std::string> &msgs,
                  const std::vector<Signature> &sigs, bls_scheme s) {
    // As in the byte version, all three lists must agree, since the C call gets one count for
    // every array.
    if (pks.size() != msgs.size() || pks.size() != sigs.size()) return false;
    std::vector<const void *> texts;
    std::vector<size_t> lens;
    std::vector<const bls_signature *> sig_raws;
    for (size_t i = 0; i < msgs.size(); i++) {
        texts.push_back(msgs[i].data());
        lens.push_back(msgs[i].size());
        sig_raws.push_back(sigs[i].raw());
    }
    return bls_batch_verify_decoded(raws(pks).data(), texts.data(), lens.data(), sig_raws.data(),
                                    pks.size(), s) == 1;
}

}  // namespace vek::bls
