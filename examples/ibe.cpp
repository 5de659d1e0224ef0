// Boneh-Franklin identity-based encryption (BasicIdent) on BLS12-381.
//
// A key authority with master secret s publishes P = s*g1. Anyone encrypts
// to an identity with P alone; the authority hands the identity its key
// d = s*H(id), and only that key decrypts:
//   encrypt: U = t*g1, V = M xor KDF(e(P, H(id))^t)
//   decrypt: M = V xor KDF(e(U, d)), since e(t*g1, s*H(id)) = e(s*g1, H(id))^t.
#include <iostream>
#include <string>

#include <vek/vek.hpp>

namespace {

const char *dst = "vek-example-ibe-H1";

// A mask of n bytes derived from a pairing value.
vek::Bytes kdf(const vek::GT &g, size_t n) {
    vek::Bytes in = g.to_bytes(), out(n);
    vek::expand_message_xmd_sha256(out.data(), n, in.data(), in.size(), "vek-example-ibe-KDF", 19);
    return out;
}

std::string xor_with(std::string m, const vek::Bytes &mask) {
    for (size_t i = 0; i < m.size(); i++) m[i] = static_cast<char>(m[i] ^ mask[i]);
    return m;
}

}  // namespace

int main() {
    auto P = vek::Pairing::bls12_381();
    vek::Zr s = P.random_zr();                                    // setup
    vek::G1 pub = P.g1() * s;
    vek::G2 d = P.hash_to_g2("alice@example.org", dst) * s;       // extract

    std::string msg = "meet at noon";                             // encrypt
    vek::Zr t = P.random_zr();
    vek::G1 U = P.g1() * t;
    vek::GT g = P.pair(pub, P.hash_to_g2("alice@example.org", dst)) ^ t;
    std::string V = xor_with(msg, kdf(g, msg.size()));

    std::string back = xor_with(V, kdf(P.pair(U, d), V.size()));  // decrypt
    vek::G2 wrong = P.hash_to_g2("mallory@example.org", dst) * s;
    std::string other = xor_with(V, kdf(P.pair(U, wrong), V.size()));

    std::cout << "decrypted with alice's key: " << back << "\n";
    std::cout << "with another identity's key: " << (other == msg ? "DECRYPTED" : "garbage") << "\n";
    return back == msg && other != msg ? 0 : 1;
}
