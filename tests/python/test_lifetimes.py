"""Every class of the module, found by walking it and its submodules, holds
a live value from birth to death: __new__ alone is refused, and so is a
second __init__ on a live value (which pybind11 would skip, answering None
as if the value had changed). A class added later without a row in
INSTANCES fails test_every_class_has_a_row, so it cannot be forgotten. Each
case runs in its own interpreter, so that a crash fails the case instead of
stopping the suite."""
import subprocess
import sys
import textwrap
import types

import pytest

import vek
from conftest import DATA


def walk(obj, path, seen):
    """(path from vek, class) of every pybind11 class reachable from obj."""
    for name in dir(obj):
        if name.startswith("_"):
            continue
        v = getattr(obj, name)
        if isinstance(v, types.ModuleType) and v.__name__.startswith("vek") and v not in seen:
            seen.add(v)
            yield from walk(v, path + name + ".", seen)
        elif isinstance(v, type) and type(v).__name__ == "pybind11_type" and v not in seen:
            seen.add(v)
            yield path + name, v
            yield from walk(v, path + name + ".", seen)


# vek itself counts as seen: its pure-Python submodules import it again.
CLASSES = sorted(path for path, _ in walk(vek, "", {vek}))

PRELUDE = f"""
import vek
DATA = {str(DATA)!r}
P = vek.Pairing.bls12_381()
PK = vek.bls.sk_to_pk(vek.bls.keygen(b"k" * 32))
SIG = vek.bls.sign(vek.bls.keygen(b"k" * 32), b"m")
G16 = DATA + "/groth16/bn254"
PL = DATA + "/plonk/plonk_bn254/c1"
FF = DATA + "/plonk/fflonk_bn254/c1"

def raises(exc, f, match=""):
    try:
        f()
    except exc as e:
        assert match in str(e), str(e)
        return
    raise AssertionError("no " + exc.__name__)
"""

# Per class: a live value v, the arguments of a second __init__ (those of
# its constructor, good and bad, where it has one), and what v answers,
# which must not change.
INSTANCES = {
    "Curve": ("vek.Curve.p256()", ["()", "(5,)"], "v.order"),
    "Element": ("vek.Field.prime(19)(7)", ["()", "(3,)"], "int(v)"),
    "Field": ("vek.Field.prime(19)", ["()", "(23,)"], "v.order"),
    "G1": ("P.g1() * 3", ["()", "(P.g1(),)"], "v.to_bytes()"),
    "G2": ("P.g2() * 3", ["()", "(P.g2(),)"], "v.to_bytes()"),
    "GT": ("P.pair(P.g1(), P.g2())", ["()"], "v == P.pair(P.g1(), P.g2())"),
    "Group": ("P.G1", ["()"], "v.identity().to_bytes()"),
    "MillerValue": ("P.miller_loop([(P.g1(), P.g2())])", ["()"], "P.final_exp(v) == P.pair(P.g1(), P.g2())"),
    "Pairing": ("P", ["()", "('bn254',)"], "v.r"),
    "Point": ("vek.Curve.p256().generator()", ["()"], "v.to_bytes()"),
    "bls.PublicKey": ("vek.bls.PublicKey(PK)", ["(PK,)", "(b'junk',)", "(PK, 'min_sig')", "()"], "bytes(v), v.variant"),
    "bls.Signature": ("vek.bls.Signature(SIG)", ["(SIG,)", "(b'junk',)", "()"], "bytes(v), v.variant"),
    "groth16.Proof": ("vek.snarkjs.read_proof(G16 + '/proof0.json')",
                      ["([1, 2, 1], [[1, 2], [3, 4], [1, 0]], [1, 2, 1])", "()"],
                      "vek.groth16_verify(vek.snarkjs.read_verifying_key(G16 + '/verification_key.json'), v, "
                      "vek.snarkjs.read_public(G16 + '/public0.json'))"),
    "groth16.VerifyingKey": ("vek.snarkjs.read_verifying_key(G16 + '/verification_key.json')", ["()", "('bn254',)"],
                             "v.inputs"),
    "fflonk.Proof": ("vek.snarkjs.read_fflonk_proof(FF + '/proof0.json')", ["()"],
                     "vek.fflonk_verify(vek.snarkjs.read_fflonk_verifying_key(FF + '/verification_key.json'), v, "
                     "vek.snarkjs.read_public(FF + '/public0.json'))"),
    "fflonk.VerifyingKey": ("vek.snarkjs.read_fflonk_verifying_key(FF + '/verification_key.json')", ["()"],
                            "v.inputs"),
    "plonk.Proof": ("vek.snarkjs.read_plonk_proof(PL + '/proof0.json')", ["()"],
                    "vek.plonk_verify(vek.snarkjs.read_plonk_verifying_key(PL + '/verification_key.json'), v, "
                    "vek.snarkjs.read_public(PL + '/public0.json'))"),
    "plonk.VerifyingKey": ("vek.snarkjs.read_plonk_verifying_key(PL + '/verification_key.json')", ["()"],
                           "v.inputs"),
    "kzg.Settings": ("vek.kzg.Settings.load(DATA + '/kzg/trusted_setup.txt')", ["()"],
                     "v.blob_to_kzg_commitment(bytes(131072))"),
}


def run(code):
    r = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(code)],
                       capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, f"exit status {r.returncode}\n{r.stderr}"


def test_every_class_has_a_row():
    # The walk reaches the submodules and finds at least the classes of today.
    assert {"Element", "bls.PublicKey", "bls.Signature", "groth16.Proof", "kzg.Settings"} <= set(CLASSES)
    assert sorted(INSTANCES) == CLASSES, "give each new class a row in INSTANCES"


@pytest.mark.parametrize("path", CLASSES)
def test_no_empty_value_and_no_second_init(path):
    value, inits, answer = INSTANCES[path]
    run(f"""
        c = vek.{path}
        raises(TypeError, lambda: c.__new__(c))
        class Sub(c):
            pass
        raises(TypeError, lambda: Sub.__new__(Sub))
        v = {value}
        assert type(v) is c
        before = ({answer})
        for args in [{", ".join(inits)}]:
            raises(TypeError, lambda: v.__init__(*args))
            raises(TypeError, lambda: c.__init__(v, *args))
        assert ({answer}) == before
        """)


def test_constructors_still_build_subclasses_and_their_own_init():
    run("""
        class Key(vek.bls.PublicKey):
            pass
        class Checked(vek.bls.PublicKey):
            def __init__(self, data):
                super().__init__(data)
        for cls in (vek.bls.PublicKey, Key, Checked):
            k = cls(PK)
            assert bytes(k) == PK and k.variant == "min_pk"
            raises(TypeError, lambda: k.__init__(PK))
        s = vek.bls.Signature(SIG)
        assert vek.bls.verify(vek.bls.PublicKey(PK), b"m", s)
        raises(ValueError, lambda: vek.bls.PublicKey(b"junk"), "not a valid public key")
        raises(TypeError, lambda: vek.bls.PublicKey.__new__(vek.bls.PublicKey), "constructor arguments")
        """)
