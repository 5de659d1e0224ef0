// Short signatures on BLS12-381: a signature is one point of G1 (48 bytes).
//
// A secret key is a scalar x; the public key is X = x*h for h the generator
// of G2. The signature of a message m is S = x*H(m), H the standard hash to
// G1, and it is valid when e(S, h) = e(H(m), X): for the genuine signer
// e(x*H, h) = e(H, h)^x = e(H, x*h).
//
// Usage: short_signature MESSAGE...
// Signs the message (the arguments joined by blanks), verifies it, and shows
// that the same signature is rejected for a tampered message. Exit status 0
// when the genuine message verifies and the tampered one is rejected.
#include <iostream>
#include <string>

#include <vek/vek.hpp>

namespace {

const char *dst = "vek-example-short-signature";

bool verify(const vek::Pairing &P, const vek::G2 &X, const std::string &m, const vek::Bytes &sig) {
    std::optional<vek::G1> S = P.g1_from_bytes(sig);
    return S && P.pair(*S, P.g2()) == P.pair(P.hash_to_g1(m, dst), X);
}

}  // namespace

int main(int argc, char **argv) {
    std::string message;
    for (int i = 1; i < argc; i++) {
        if (i > 1) message += ' ';
        message += argv[i];
    }
    auto P = vek::Pairing::bls12_381();
    vek::Zr x = P.random_zr();
    vek::G2 X = P.g2() * x;
    vek::Bytes sig = (P.hash_to_g1(message, dst) * x).to_bytes();

    bool genuine = verify(P, X, message, sig);
    bool tampered = verify(P, X, message + "!", sig);
    std::cout << "message: \"" << message << "\"\n";
    std::cout << "signature: " << sig.size() << " bytes\n";
    std::cout << "genuine message: " << (genuine ? "valid" : "INVALID") << "\n";
    std::cout << "tampered message: " << (tampered ? "ACCEPTED" : "rejected") << "\n";
    return genuine && !tampered ? 0 : 1;
}
