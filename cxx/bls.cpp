// BLS signatures of the C++ layer: the C functions over byte vectors.
#include <sys/random.h>

#include <cerrno>
#include <string>

#include "vek/vek.hpp"

namespace vek::bls {
namespace {

[[noreturn]] void fail(const std::string &what) { throw Error("vek::bls: " + what); }

size_t pk_len(Options o) { return static_cast<size_t>(bls_pk_length(o.variant)); }
size_t sig_len(Options o) { return static_cast<size_t>(bls_sig_length(o.variant)); }

void need_sk(const Bytes &sk) {
    if (sk.size() != 32) fail("a secret key is 32 bytes");
}

}  // namespace

Bytes keygen(const Bytes &ikm, const Bytes &info) {
    Bytes material = ikm;
    if (material.empty()) {
        material.resize(32);
        size_t got = 0;
        while (got < material.size()) {
            ssize_t n = getrandom(material.data() + got, material.size() - got, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("the operating system's entropy is not available");
            got += static_cast<size_t>(n);
        }
    }
    Bytes sk(32);
    if (!bls_keygen(sk.data(), material.data(), material.size(), info.data(), info.size()))
        fail("keying material must be at least 32 bytes");
    return sk;
}

Bytes public_key(const Bytes &sk, Options o) {
    need_sk(sk);
    Bytes pk(pk_len(o));
    if (!bls_sk_to_pk(pk.data(), sk.data(), o.variant)) fail("the secret key is not in [1, r)");
    return pk;
}

Bytes sign(const Bytes &sk, std::string_view msg, Options o) {
    need_sk(sk);
    Bytes sig(sig_len(o));
    if (!bls_sign(sig.data(), sk.data(), msg.data(), msg.size(), o.variant, o.scheme))
        fail("the secret key is not in [1, r)");
    return sig;
}

bool verify(const Bytes &pk, std::string_view msg, const Bytes &sig, Options o) {
    if (pk.size() != pk_len(o) || sig.size() != sig_len(o)) return false;
    return bls_verify(pk.data(), msg.data(), msg.size(), sig.data(), o.variant, o.scheme) == 1;
}

Bytes aggregate(const std::vector<Bytes> &sigs, Options o) {
    std::vector<const unsigned char *> ptrs;
    for (const Bytes &s : sigs) {
        if (s.size() != sig_len(o)) fail("a signature has the wrong length");
        ptrs.push_back(s.data());
    }
    Bytes out(sig_len(o));
    if (!bls_aggregate(out.data(), ptrs.data(), ptrs.size(), o.variant))
        fail(sigs.empty() ? "nothing to aggregate" : "a signature does not decode");
    return out;
}

bool aggregate_verify(const std::vector<Bytes> &pks, const std::vector<std::string> &msgs,
                      const Bytes &sig, Options o) {
    if (pks.size() != msgs.size() || sig.size() != sig_len(o)) return false;
    std::vector<const unsigned char *> keys;
    std::vector<const void *> texts;
    std::vector<size_t> lens;
    for (size_t i = 0; i < pks.size(); i++) {
        if (pks[i].size() != pk_len(o)) return false;
        keys.push_back(pks[i].data());
        texts.push_back(msgs[i].data());
        lens.push_back(msgs[i].size());
    }
    return bls_aggregate_verify(keys.data(), texts.data(), lens.data(), keys.size(), sig.data(),
                                o.variant, o.scheme) == 1;
}

bool fast_aggregate_verify(const std::vector<Bytes> &pks, std::string_view msg, const Bytes &sig,
                           Options o) {
    if (sig.size() != sig_len(o)) return false;
    std::vector<const unsigned char *> keys;
    for (const Bytes &pk : pks) {
        if (pk.size() != pk_len(o)) return false;
        keys.push_back(pk.data());
    }
    return bls_fast_aggregate_verify(keys.data(), keys.size(), msg.data(), msg.size(), sig.data(),
                                     o.variant) == 1;
}

Bytes pop_prove(const Bytes &sk, Options o) {
    need_sk(sk);
    Bytes proof(sig_len(o));
    if (!bls_pop_prove(proof.data(), sk.data(), o.variant)) fail("the secret key is not in [1, r)");
    return proof;
}

bool pop_verify(const Bytes &pk, const Bytes &proof, Options o) {
    if (pk.size() != pk_len(o) || proof.size() != sig_len(o)) return false;
    return bls_pop_verify(pk.data(), proof.data(), o.variant) == 1;
}

bool batch_verify(const std::vector<Bytes> &pks, const std::vector<std::string> &msgs,
                  const std::vector<Bytes> &sigs, Options o) {
    if (pks.size() != msgs.size() || pks.size() != sigs.size()) return false;
    std::vector<const unsigned char *> keys, sig_ptrs;
    std::vector<const void *> texts;
    std::vector<size_t> lens;
    for (size_t i = 0; i < pks.size(); i++) {
        if (pks[i].size() != pk_len(o) || sigs[i].size() != sig_len(o)) return false;
        keys.push_back(pks[i].data());
        sig_ptrs.push_back(sigs[i].data());
        texts.push_back(msgs[i].data());
        lens.push_back(msgs[i].size());
    }
    return bls_batch_verify(keys.data(), texts.data(), lens.data(), sig_ptrs.data(), keys.size(),
                            o.variant, o.scheme) == 1;
}

}  // namespace vek::bls
