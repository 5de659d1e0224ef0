// Verifies a PLONK (BN254 or BLS12-381) or fflonk (BN254) proof made by
// snarkjs; the scheme is the key's "protocol".
//
// Usage: plonk_verify verification_key.json proof.json public.json
// Prints one line. Exit status 0 when the proof verifies, 1 when it does not
// (a point off the curve or outside its subgroup, a coordinate at or above
// p, an evaluation or an input at or above r, the wrong number of inputs, a
// false statement), 2 when a file cannot be read or parsed (or the key
// fails its checks).
#include <cstdio>
#include <string>
#include <vector>

#include <vek/snarkjs.hpp>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::printf("usage: %s verification_key.json proof.json public.json\n", argv[0]);
        return 2;
    }
    try {
        const nlohmann::json key = vek::snarkjs::read_json(argv[1]);
        const std::string scheme = vek::snarkjs::protocol(key, argv[1]);
        bool ok = false;
        if (scheme == "plonk") {
            vek::plonk::VerifyingKey vk = vek::snarkjs::plonk_verifying_key(key, argv[1]);
            vek::plonk::Proof proof = vek::snarkjs::read_plonk_proof(argv[2]);
            ok = vek::plonk_verify(vk, proof, vek::snarkjs::read_public(argv[3]));
        } else if (scheme == "fflonk") {
            vek::fflonk::VerifyingKey vk = vek::snarkjs::fflonk_verifying_key(key, argv[1]);
            vek::fflonk::Proof proof = vek::snarkjs::read_fflonk_proof(argv[2]);
            ok = vek::fflonk_verify(vk, proof, vek::snarkjs::read_public(argv[3]));
        } else {
            std::printf("cannot read: %s: \"protocol\" is not \"plonk\" or \"fflonk\"\n", argv[1]);
            return 2;
        }
        std::printf("%s\n", ok ? "proof verified" : "proof refused");
        return ok ? 0 : 1;
    } catch (const vek::Error &e) {
        std::printf("cannot read: %s\n", e.what());
        return 2;
    }
}
