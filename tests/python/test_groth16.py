"""Groth16 from Python: snarkjs's vectors on both curves through vek.snarkjs and
vek.groth16_verify, statements made from known exponents, coordinates at or
above p, the readers' errors, and the example's exit status."""
import copy
import json
import os
import random
import subprocess
import sys

import pytest

import vek
from conftest import DATA

G16 = DATA / "groth16"
CURVES = ["bn254", "bls12_381"]


def cases():
    for curve in CURVES:
        for c in json.loads((G16 / curve / "cases.json").read_text()):
            yield curve, c


def pairing(curve):
    return vek.Pairing.bn254() if curve == "bn254" else vek.Pairing.bls12_381()


def prime(curve):
    return pairing(curve).g1().x.field.order


@pytest.mark.parametrize("curve,case", list(cases()), ids=lambda v: v if isinstance(v, str) else v["name"])
def test_every_case_gives_its_expected_answer(curve, case):
    folder = G16 / curve
    vk = vek.snarkjs.read_verifying_key(folder / "verification_key.json")
    proof = vek.snarkjs.read_proof(str(folder / case["proof"]))
    inputs = vek.snarkjs.read_public(folder / case["public"])
    assert vk.inputs == 3 and len(inputs) == 3
    assert vek.groth16_verify(vk, proof, inputs) is case["expect"]


def test_vectors_count():
    assert [c["expect"] for _, c in cases()].count(True) == 4 and len(list(cases())) == 15


@pytest.mark.parametrize("curve", CURVES)
def test_coordinates_at_or_above_p_and_inputs_at_or_above_r_are_refused(curve):
    folder = G16 / curve
    vk = vek.snarkjs.read_verifying_key(folder / "verification_key.json")
    raw = json.loads((folder / "proof0.json").read_text())
    inputs = vek.snarkjs.read_public(folder / "public0.json")
    p, r = prime(curve), pairing(curve).r

    def proof_of(obj):
        return vek.snarkjs.proof(obj)

    assert vek.groth16_verify(vk, proof_of(raw), inputs)
    for path in (("pi_a", 0), ("pi_a", 1), ("pi_b", 0, 1), ("pi_b", 1, 0), ("pi_c", 1)):
        bad = copy.deepcopy(raw)
        node = bad
        for key in path[:-1]:
            node = node[key]
        node[path[-1]] = str(int(node[path[-1]]) + p)
        assert not vek.groth16_verify(vk, proof_of(bad), inputs), path
    assert not vek.groth16_verify(vk, proof_of(raw), [inputs[0] + r] + inputs[1:])
    assert not vek.groth16_verify(vk, proof_of(raw), [-1] + inputs[1:])
    assert not vek.groth16_verify(vk, proof_of(raw), inputs[:2])


def g1(P, point):
    return [int(point.x), int(point.y), 1]


def g2(P, point):
    return [[int(c) for c in point.x.coefficients()], [int(c) for c in point.y.coefficients()], [1, 0]]


def statement(curve, inputs, rng):
    """A key and a proof from exponents: c = (ab - alpha beta - l gamma) / delta."""
    P = pairing(curve)
    zr = lambda: P.zr(rng.randrange(1, P.r))
    alpha, beta, gamma, delta, a, b, l = (zr() for _ in range(7))
    ic = [g1(P, P.g1() * l)]
    for x in inputs:
        u = zr()
        ic.append(g1(P, P.g1() * u))
        l = l + u * P.zr(x)
    c = (a * b - alpha * beta - l * gamma) / delta
    vk = vek.groth16.VerifyingKey(curve, g1(P, P.g1() * alpha), g2(P, P.g2() * beta), g2(P, P.g2() * gamma),
                                  g2(P, P.g2() * delta), ic)
    return vk, vek.groth16.Proof(g1(P, P.g1() * a), g2(P, P.g2() * b), g1(P, P.g1() * c))


@pytest.mark.parametrize("curve", CURVES)
def test_statements_from_exponents(curve):
    P, rng = pairing(curve), random.Random(5)
    for inputs in ([], [P.r - 1], [0, 1, rng.randrange(P.r)]):
        vk, proof = statement(curve, inputs, rng)
        assert vk.inputs == len(inputs)
        assert vek.groth16_verify(vk, proof, inputs)
        for i in range(len(inputs)):
            changed = list(inputs)
            changed[i] = (changed[i] + 1) % P.r
            assert not vek.groth16_verify(vk, proof, changed)
        assert not vek.groth16_verify(vk, proof, inputs + [0])


def test_key_and_proof_from_ints_check_their_points():
    P = vek.Pairing.bls12_381()
    g, h = g1(P, P.g1()), g2(P, P.g2())
    with pytest.raises(vek.Error, match="alpha: not a point of the curve"):
        vek.groth16.VerifyingKey("bls12381", [g[0], g[1] + 1, 1], h, h, h, [g])
    with pytest.raises(vek.Error, match=r"ic\[1\]: a coordinate outside \[0, p\)"):
        vek.groth16.VerifyingKey("bls12_381", g, h, h, h, [g, [g[0], g[1], 2]])
    with pytest.raises(vek.Error, match="needs ic"):
        vek.groth16.VerifyingKey("bls12_381", g, h, h, h, [])
    with pytest.raises(vek.Error, match="unknown curve"):
        vek.groth16.VerifyingKey("bn256", g, h, h, h, [g])
    with pytest.raises(TypeError):
        vek.groth16.Proof([str(v) for v in g], h, g)
    with pytest.raises(TypeError):
        vek.groth16_verify(vek.groth16.VerifyingKey("bls12_381", g, h, h, h, [g]), vek.groth16.Proof(g, h, g), ["1"])


def test_readers_report_unreadable_and_malformed_files(tmp_path):
    with pytest.raises(OSError):
        vek.snarkjs.read_proof(tmp_path / "missing.json")
    with pytest.raises(ValueError):
        vek.snarkjs.read_public(G16 / "circuit.circom")
    key = json.loads((G16 / "bn254" / "verification_key.json").read_text())
    rows = [
        ({k: v for k, v in key.items() if k != "IC"}, 'no "IC"'),
        (dict(key, nPublic=2), "nPublic"),
        (dict(key, nPublic=True), "nPublic"),
        (dict(key, curve="bn256"), 'unknown curve "bn256"'),
        (dict(key, protocol="plonk"), "protocol"),
        (dict(key, vk_alpha_1=["0x1", "2", "1"]), "vk_alpha_1 is not a decimal number"),
        (dict(key, vk_alpha_1=["\u0661", "2", "1"]), "vk_alpha_1 is not a decimal number"),
        (dict(key, vk_beta_2=[[1, 2], ["1", "2"], ["1", "0"]]), "vk_beta_2: not a list of three pairs of decimal strings"),
        (dict(key, curve="bn\ud800"), '"curve" is not a name'),
        (dict(key, vk_delta_2=[["1", "0"], ["1", "0"], ["1", "0"]]), "delta: not a point of the curve"),
        ([], 'no "curve"'),
    ]
    for obj, message in rows:
        with pytest.raises(vek.Error, match=message):
            vek.snarkjs.verifying_key(obj)
    path = tmp_path / "key.json"
    path.write_text(json.dumps(dict(key, vk_delta_2=[["1", "0"], ["1", "0"], ["1", "0"]])))
    with pytest.raises(vek.Error, match="key.json: delta: not a point of the curve"):
        vek.snarkjs.read_verifying_key(str(path))
    with pytest.raises(vek.Error, match='no "pi_c"'):
        vek.snarkjs.proof({k: v for k, v in json.loads((G16 / "bn254" / "proof0.json").read_text()).items()
                           if k != "pi_c"})
    with pytest.raises(vek.Error, match="not a list"):
        vek.snarkjs.public_inputs({"0": "1"})
    assert vek.snarkjs.public_inputs(["007", "0"]) == [7, 0]


def g1_shapes(p):
    x, y, z = p
    return [[x, y], [x, y, z, "0"], [[x], [y], [z]], [p], [[x, y], [z, "0"], ["0", "0"]], {"x": x}]


def g2_shapes(p, zero="0"):
    (a, b), (c, d), (e, f) = p
    return [
        [a, b, c, d, e, f],  # flat
        [[a, b, c], [d, e, f]],  # two lists of three
        [[a], [b], [c], [d], [e], [f]],  # six lists of one
        [[[a], [b]], [[c], [d]], [[e], [f]]],  # each number nested
        [p],  # the point nested
        [[a, b], [c, d], [e, f], [zero, zero]],
        [[a, b, zero], [c, d], [e, f]],
        [(a, b), (c, d), (e, f)],  # tuples: not what the json module gives
    ]


def test_points_of_any_other_shape_are_refused_naming_the_field():
    # The same numbers flattened, regrouped or nested once more would
    # otherwise be read as a point (a pi_b of two lists of three verified).
    key = json.loads((G16 / "bn254" / "verification_key.json").read_text())
    proof = json.loads((G16 / "bn254" / "proof0.json").read_text())
    fields = [
        (proof, vek.snarkjs.proof, "pi_a", None, False, r"proof: pi_a: not a list of three decimal strings \[x, y, z\]"),
        (proof, vek.snarkjs.proof, "pi_b", None, True, "proof: pi_b: not a list of three pairs of decimal strings"),
        (proof, vek.snarkjs.proof, "pi_c", None, False, "proof: pi_c: not a list of three decimal strings"),
        (key, vek.snarkjs.verifying_key, "vk_alpha_1", None, False, "key: vk_alpha_1: not a list of three decimal"),
        (key, vek.snarkjs.verifying_key, "vk_beta_2", None, True, "key: vk_beta_2: not a list of three pairs"),
        (key, vek.snarkjs.verifying_key, "vk_gamma_2", None, True, "key: vk_gamma_2: not a list of three pairs"),
        (key, vek.snarkjs.verifying_key, "vk_delta_2", None, True, "key: vk_delta_2: not a list of three pairs"),
        (key, vek.snarkjs.verifying_key, "IC", 2, False, r"key: IC\[2\]: not a list of three decimal strings"),
    ]
    for obj, reader, name, index, g2, message in fields:
        point = obj[name] if index is None else obj[name][index]
        for shape in (g2_shapes if g2 else g1_shapes)(point):
            bad = copy.deepcopy(obj)
            if index is None:
                bad[name] = shape
            else:
                bad[name][index] = shape
            with pytest.raises(vek.Error, match=message):
                reader(bad)
    assert vek.groth16_verify(vek.snarkjs.verifying_key(key), vek.snarkjs.proof(proof),
                              vek.snarkjs.read_public(G16 / "bn254" / "public0.json"))
    # The same rule for points given as ints.
    ints = [[int(v) for v in pair] for pair in proof["pi_b"]]
    a, c = [int(v) for v in proof["pi_a"]], [int(v) for v in proof["pi_c"]]
    assert vek.groth16.Proof(a, ints, c) is not None
    for i, shape in enumerate(g2_shapes(ints, 0)[:-1]):
        if i == 3:  # a list where an int belongs
            with pytest.raises(TypeError, match="an int"):
                vek.groth16.Proof(a, shape, c)
        else:
            with pytest.raises(vek.Error, match=r"a G2 point is \[\[x.c0, x.c1\]"):
                vek.groth16.Proof(a, shape, c)


def test_hostile_files_and_objects_give_value_errors(tmp_path):
    deep = "[" * 100000 + "]" * 100000
    surrogate = '{"pi_a": ["\\ud800", "1", "1"], "pi_b": [], "pi_c": []}'
    readers = (vek.snarkjs.read_proof, vek.snarkjs.read_verifying_key, vek.snarkjs.read_public)
    rows = [
        ("deep.json", deep, readers, "deep.json: nested too deeply"),
        ("deep_pi_a.json", '{"pi_a": ' + deep + "}", readers, "deep_pi_a.json: nested too deeply"),
        ("surrogate.json", surrogate, readers[:1], "surrogate.json: pi_a: a string that is not text"),
        # A name from bytes that are not UTF-8 holds a lone surrogate too.
        (os.fsdecode(b"\xff.json"), surrogate, readers[:1], r"\\udcff.json: pi_a: a string that is not text"),
    ]
    for name, text, some, message in rows:
        path = tmp_path / name
        path.write_bytes(text.encode())
        for reader in some:
            with pytest.raises(vek.Error, match=message):
                reader(path)
    with pytest.raises(IsADirectoryError):
        vek.snarkjs.read_proof(tmp_path)
    # Objects nested deeply in Python itself, and strings with a lone
    # surrogate, are refused by shape and by text.
    nested = []
    for _ in range(100000):
        nested = [nested]
    rows = [
        ({"pi_a": nested, "pi_b": [], "pi_c": []}, "pi_a: not a list of three"),
        ({"pi_a": ["\ud800", "1", "1"], "pi_b": [], "pi_c": []}, "pi_a: a string that is not text"),
    ]
    for obj, message in rows:
        with pytest.raises(vek.Error, match=message):
            vek.snarkjs.proof(obj)
    with pytest.raises(vek.Error, match="public inputs: a string that is not text"):
        vek.snarkjs.public_inputs(["1", "\udfff"])


def run_example(*args):
    folder = os.environ.get("VEK_EXAMPLES", str(DATA.parents[1] / "examples" / "python"))
    return subprocess.run([sys.executable, os.path.join(folder, "groth16_verify.py"), *map(str, args)],
                          capture_output=True, text=True, env=dict(os.environ), timeout=120)


def test_example_exit_status():
    for curve, case in cases():
        folder = G16 / curve
        out = run_example(folder / "verification_key.json", folder / case["proof"], folder / case["public"])
        assert out.returncode == (0 if case["expect"] else 1), (curve, case["name"], out.stdout + out.stderr)
        assert out.stdout == ("proof verified\n" if case["expect"] else "proof refused\n")
    folder = G16 / "bn254"
    for args in ([folder / "missing.json", folder / "proof0.json", folder / "public0.json"],
                 [folder / "verification_key.json", G16 / "circuit.circom", folder / "public0.json"],
                 [folder / "verification_key.json", folder / "proof0.json", folder / "cases.json"],
                 [folder / "verification_key.json", folder / "proof0.json"]):
        out = run_example(*args)
        assert out.returncode == 2 and out.stdout.count("\n") == 1 and not out.stderr, out.stdout + out.stderr
