# Verifies a PLONK (BN254 or BLS12-381) or fflonk (BN254) proof made by
# snarkjs; the scheme is the key's "protocol".
# Usage: plonk_verify.py verification_key.json proof.json public.json
# Prints one line; exit status 0 when the proof verifies, 1 when it does not,
# 2 when a file cannot be read or parsed (or the key fails its checks).
import sys

import vek

if len(sys.argv) != 4:
    print("usage: plonk_verify.py verification_key.json proof.json public.json")
    sys.exit(2)
try:
    key = vek.snarkjs.read_json(sys.argv[1])
    scheme = vek.snarkjs.protocol(key)
    if scheme == "plonk":
        vk, verify = vek.snarkjs.plonk_verifying_key(key), vek.plonk_verify
        proof = vek.snarkjs.read_plonk_proof(sys.argv[2])
    elif scheme == "fflonk":
        vk, verify = vek.snarkjs.fflonk_verifying_key(key), vek.fflonk_verify
        proof = vek.snarkjs.read_fflonk_proof(sys.argv[2])
    else:
        raise ValueError(f'{sys.argv[1]}: "protocol" is not "plonk" or "fflonk"')
    inputs = vek.snarkjs.read_public(sys.argv[3])
except (OSError, ValueError) as e:
    print(f"cannot read: {e}")
    sys.exit(2)
ok = verify(vk, proof, inputs)
print("proof verified" if ok else "proof refused")
sys.exit(0 if ok else 1)
