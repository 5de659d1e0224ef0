// Verifies a Groth16 proof made by snarkjs, on BN254 or BLS12-381.
//
// Usage: groth16_verify verification_key.json proof.json public.json
// Prints one line. Exit status 0 when the proof verifies, 1 when it does not
// (a point off the curve or outside its subgroup, an input at or above r, a
// false statement), 2 when a file cannot be read or parsed (or the key's
// points fail their checks).
#include <cstdio>
#include <vector>

#include <vek/snarkjs.hpp>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::printf("usage: %s verification_key.json proof.json public.json\n", argv[0]);
        return 2;
    }
    try {
        vek::groth16::VerifyingKey vk = vek::snarkjs::read_verifying_key(argv[1]);
        vek::groth16::Proof proof = vek::snarkjs::read_proof(argv[2]);
        std::vector<mpz_class> inputs = vek::snarkjs::read_public(argv[3]);
        const bool ok = vek::groth16_verify(vk, proof, inputs);
        std::printf("%s\n", ok ? "proof verified" : "proof refused");
        return ok ? 0 : 1;
    } catch (const vek::Error &e) {
        std::printf("cannot read: %s\n", e.what());
        return 2;
    }
}
