"""PLONK and fflonk from Python: every case of snarkjs's vectors through
vek.snarkjs and vek.plonk_verify / vek.fflonk_verify, each value of the valid
proofs changed in turn, the keys' checks, the readers' errors, and the
example's exit status."""
import copy
import json
import os
import subprocess
import sys

import pytest

import vek
from conftest import DATA

PLONK = DATA / "plonk"
FOLDERS = ["plonk_bn254", "plonk_bls12_381", "fflonk_bn254"]

# The cases whose files the readers refuse, with what the message names.
REFUSED = {
    "c1_A_x_number": r"proof: A: not a list of three decimal strings \[x, y, z\]",
    "c1_C1_x_number": "proof: polynomials: C1: not a list of three decimal strings",
    "c1_eval_a_number": 'proof: "eval_a" is not a decimal string',
    "c1_ql_number": 'proof: evaluations: "ql" is not a decimal string',
    "c1_public_number": "public inputs: not a list of decimal strings",
    "c1_vk_curve_other": "verification key: ",
}


def fflonk(folder):
    return folder.startswith("fflonk")


def cases():
    for folder in FOLDERS:
        for c in json.loads((PLONK / folder / "cases.json").read_text()):
            yield folder, c


def read(folder, name):
    return json.loads((PLONK / folder / name).read_text())


def answer(folder, vk, proof, public):
    """The verifier's answer on parsed files; a reader's ValueError as is."""
    inputs = vek.snarkjs.public_inputs(public)
    if fflonk(folder):
        return vek.fflonk_verify(vek.snarkjs.fflonk_verifying_key(vk), vek.snarkjs.fflonk_proof(proof), inputs)
    return vek.plonk_verify(vek.snarkjs.plonk_verifying_key(vk), vek.snarkjs.plonk_proof(proof), inputs)


@pytest.mark.parametrize("folder,case", list(cases()), ids=lambda v: v if isinstance(v, str) else v["name"])
def test_every_case_gives_its_expected_answer(folder, case):
    files = [read(folder, case[k]) for k in ("vk", "proof", "public")]
    if case["name"] in REFUSED:
        assert case["expect"] is False
        with pytest.raises(ValueError, match=REFUSED[case["name"]]):
            answer(folder, *files)
    else:
        assert answer(folder, *files) is case["expect"]


def test_vectors_count():
    assert [c["expect"] for _, c in cases()].count(True) == 3 and len(list(cases())) == 56


@pytest.mark.parametrize("folder", FOLDERS)
def test_every_point_and_evaluation_of_the_valid_proof_matters(folder):
    vk, proof, public = read(folder, "c1/verification_key.json"), read(folder, "c1/proof0.json"), read(folder, "c1/public0.json")
    assert answer(folder, vk, proof, public) is True
    P = vek.Pairing.bn254() if vk["curve"] == "bn128" else vek.Pairing.bls12_381()
    g = P.g1()
    gen = [str(int(g.x)), str(int(g.y)), "1"]
    scalars = proof["evaluations"] if fflonk(folder) else {k: v for k, v in proof.items() if k.startswith("eval_")}
    points = proof["polynomials"] if fflonk(folder) else {k: v for k, v in proof.items() if isinstance(v, list)}
    assert len(scalars) + len(points) == (20 if fflonk(folder) else 15)
    for key in list(scalars) + list(points):
        bad = copy.deepcopy(proof)
        where = bad["evaluations" if key in scalars else "polynomials"] if fflonk(folder) else bad
        where[key] = str(int(where[key]) + 1) if key in scalars else gen
        assert answer(folder, vk, bad, public) is False, key
    r = P.r
    for i in range(len(public)):
        bad = list(public)
        bad[i] = str(int(bad[i]) + r)
        assert answer(folder, vk, proof, bad) is False, i


@pytest.mark.parametrize("folder", ["plonk_bn254_1_input", "plonk_bn254_5_inputs", "plonk_bls12_381_1_input",
                                    "plonk_bls12_381_5_inputs", "fflonk_bn254_0_inputs", "fflonk_bn254_1_input",
                                    "fflonk_bn254_5_inputs"])
def test_proofs_with_other_numbers_of_inputs(folder):
    d = DATA / "plonk_inputs" / folder
    vk, proof, public = (json.loads((d / n).read_text()) for n in ("verification_key.json", "proof.json", "public.json"))
    assert answer(folder, vk, proof, public) is True
    if public:
        assert answer(folder, vk, proof, public[:-1] + [str(int(public[-1]) + 1)]) is False
    assert answer(folder, vk, proof, public + ["0"]) is False


def test_keys_that_make_no_domain_are_refused_naming_the_field():
    plonk, ff = read("plonk_bn254", "c1/verification_key.json"), read("fflonk_bn254", "c1/verification_key.json")
    changes = [
        (plonk, "w", "1", "verification key: w: "),
        (plonk, "power", 5, "verification key: w: "),  # w has order 16, not 32
        (plonk, "power", 0, "verification key: power: "),
        (plonk, "power", True, '"power" is not a count'),
        (plonk, "nPublic", -1, '"nPublic" is not a count'),
        (plonk, "k2", str(vek.Pairing.bn254().r), "verification key: k2: "),
        (plonk, "protocol", "groth16", '"protocol" is not "plonk"'),
        (ff, "wr", "1", "verification key: wr: "),
        (ff, "w3", "1", "verification key: w3: "),
        (ff, "curve", "bls12381", '"curve" is not "bn128"'),
    ]
    for key, name, value, message in changes:
        bad = copy.deepcopy(key)
        bad[name] = value
        reader = vek.snarkjs.fflonk_verifying_key if key is ff else vek.snarkjs.plonk_verifying_key
        with pytest.raises(ValueError, match=message):
            reader(bad)


def test_readers_report_unreadable_and_malformed_files(tmp_path):
    c1 = PLONK / "fflonk_bn254" / "c1"
    with pytest.raises(OSError):
        vek.snarkjs.read_plonk_proof(tmp_path / "missing.json")
    with pytest.raises(OSError):
        vek.snarkjs.read_fflonk_verifying_key(tmp_path)
    with pytest.raises(ValueError):
        vek.snarkjs.read_fflonk_proof(PLONK / "README.md")
    deep = tmp_path / "deep.json"
    deep.write_text("[" * 100000 + "]" * 100000)
    with pytest.raises(ValueError, match="nested too deeply"):
        vek.snarkjs.read_plonk_verifying_key(deep)
    with pytest.raises(ValueError, match='"protocol" is not "fflonk"'):
        vek.snarkjs.read_fflonk_proof(PLONK / "plonk_bn254" / "c1" / "proof0.json")
    proof = read("fflonk_bn254", "c1/proof0.json")
    del proof["evaluations"]["inv"]
    with pytest.raises(ValueError, match='proof: evaluations: no "inv"'):
        vek.snarkjs.fflonk_proof(proof)
    assert vek.snarkjs.protocol(vek.snarkjs.read_json(c1 / "verification_key.json")) == "fflonk"
    key = vek.snarkjs.read_fflonk_verifying_key(c1 / "verification_key.json")
    assert key.inputs == 3
    with pytest.raises(TypeError):
        vek.fflonk_verify(key, vek.snarkjs.read_fflonk_proof(c1 / "proof0.json"), ["1", "2", "3"])


def run_example(*args):
    folder = os.environ.get("VEK_EXAMPLES", str(DATA.parents[1] / "examples" / "python"))
    return subprocess.run([sys.executable, os.path.join(folder, "plonk_verify.py"), *map(str, args)],
                          capture_output=True, text=True, env=dict(os.environ), timeout=120)


def test_example_exit_status():
    for folder, case in cases():
        d = PLONK / folder
        out = run_example(d / case["vk"], d / case["proof"], d / case["public"])
        want = 0 if case["expect"] else 2 if case["name"] in REFUSED else 1
        assert out.returncode == want, (folder, case["name"], out.stdout + out.stderr)
        assert out.stdout.count("\n") == 1 and not out.stderr
    c1 = PLONK / "plonk_bls12_381" / "c1"
    for args in ([c1 / "missing.json", c1 / "proof0.json", c1 / "public0.json"],
                 [c1 / "proof0.json", c1 / "proof0.json", c1 / "public0.json"],
                 [DATA / "groth16" / "bn254" / "verification_key.json", c1 / "proof0.json", c1 / "public0.json"],
                 [c1 / "verification_key.json", c1 / "proof0.json"]):
        out = run_example(*args)
        assert out.returncode == 2 and out.stdout.count("\n") == 1 and not out.stderr, out.stdout + out.stderr
