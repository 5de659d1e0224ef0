# Verifies a Groth16 proof made by snarkjs, on BN254 or BLS12-381.
# Usage: groth16_verify.py verification_key.json proof.json public.json
# Prints one line; exit status 0 when the proof verifies, 1 when it does not,
# 2 when a file cannot be read or parsed (or the key's points fail their checks).
import sys

import vek

if len(sys.argv) != 4:
    print("usage: groth16_verify.py verification_key.json proof.json public.json")
    sys.exit(2)
try:
    vk = vek.snarkjs.read_verifying_key(sys.argv[1])
    proof = vek.snarkjs.read_proof(sys.argv[2])
    inputs = vek.snarkjs.read_public(sys.argv[3])
except (OSError, ValueError) as e:
    print(f"cannot read: {e}")
    sys.exit(2)
ok = vek.groth16_verify(vk, proof, inputs)
print("proof verified" if ok else "proof refused")
sys.exit(0 if ok else 1)
