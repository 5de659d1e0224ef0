"""What a hostile caller does to the module: pickling at every protocol,
objects made by __new__, __setstate__ on a live value, empty DSTs, O in
encodings. Each case runs in its own interpreter, so that a crash fails the
case instead of stopping the suite."""
import subprocess
import sys
import textwrap

import pytest
from conftest import DATA

PRELUDE = f"""
import copy, pickle, vek
G16 = {str(DATA / "groth16" / "bn254")!r}
F = vek.Field.prime(19)
P, Q = vek.Pairing.bls12_381(), vek.Pairing.bn254()
C, K = vek.Curve.p256(), vek.Curve.secp256k1()

def raises(exc, f, match=""):
    try:
        f()
    except exc as e:
        assert match in str(e), str(e)
        return
    raise AssertionError("no " + exc.__name__)
"""


def run(code):
    r = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(code)],
                       capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, f"exit status {r.returncode}\n{r.stderr}"


# Values with a pickled form, and the classes without one.
PICKLED = {
    "prime-field element": "F(7)",
    "large prime-field element": "vek.Field.prime(2**127 - 1)(2**100 + 3)",
    "BLS12-381 Zr": "P.zr(5)",
    "BN254 Zr": "Q.zr(5)",
    "BLS12-381 G1": "P.g1() * 3",
    "BLS12-381 G1 O": "P.g1() * 0",
    "BLS12-381 G2": "P.g2() * 3",
    "BN254 G1": "Q.g1() * 3",
    "BN254 G2": "Q.g2() * 3",
    "BLS12-381 GT": "P.pair(P.g1(), P.g2())",
    "BN254 GT": "Q.pair(Q.g1(), Q.g2())",
    "BLS12-381 Miller value": "P.miller_loop([(P.g1(), P.g2())])",
    "BN254 Miller value": "Q.miller_loop([(Q.g1(), Q.g2() * 2)])",
}
UNPICKLED = {
    "P-256 point": "C.generator()",
    "P-256 O": "C.infinity()",
    "secp256k1 point": "K.generator()",
    "Field": "F",
    "Curve": "C",
    "Group": "P.G1",
    "Pairing": "P",
    "Groth16 key": "vek.snarkjs.read_verifying_key(G16 + '/verification_key.json')",
    "Groth16 proof": "vek.snarkjs.read_proof(G16 + '/proof0.json')",
}
WAYS = {
    "protocol 0": "pickle.loads(pickle.dumps(v, protocol=0))",
    "protocol 1": "pickle.loads(pickle.dumps(v, protocol=1))",
    "protocols 2 to 5": "[pickle.loads(pickle.dumps(v, protocol=k)) for k in range(2, 6)][-1]",
    "__reduce__": "copy._reconstruct(v, None, *v.__reduce__())",
    "__reduce_ex__(0)": "copy._reconstruct(v, None, *v.__reduce_ex__(0))",
    "deepcopy": "copy.deepcopy(v)",
}


@pytest.mark.parametrize("way", WAYS)
@pytest.mark.parametrize("value", PICKLED)
def test_pickled_values_round_trip_at_every_protocol(value, way):
    run(f"""
        v = {PICKLED[value]}
        w = {WAYS[way]}
        assert type(w) is type(v) and w == v and hash(w) == hash(v)
        """)


@pytest.mark.parametrize("way", WAYS)
@pytest.mark.parametrize("value", UNPICKLED)
def test_other_values_refuse_pickling(value, way):
    run(f"""
        v = {UNPICKLED[value]}
        raises(TypeError, lambda: {WAYS[way]}, "cannot pickle")
        """)


CLASSES = ["Element", "Point", "G1", "G2", "GT", "MillerValue", "Field", "Curve", "Group", "Pairing",
           "groth16.VerifyingKey", "groth16.Proof", "kzg.Settings"]

# The uses that crashed on an instance made by __new__; none can be made now.
NEW_CASES = {
    "repr(Element.__new__)": "repr(vek.Element.__new__(vek.Element))",
    "int(Element.__new__)": "int(vek.Element.__new__(vek.Element))",
    "Element.__new__ + F(1)": "vek.Element.__new__(vek.Element) + F(1)",
    "repr(Point.__new__)": "repr(vek.Point.__new__(vek.Point))",
    "repr(G1.__new__)": "repr(vek.G1.__new__(vek.G1))",
    "repr(G2.__new__)": "repr(vek.G2.__new__(vek.G2))",
    "repr(GT.__new__)": "repr(vek.GT.__new__(vek.GT))",
    "bytes(MillerValue.__new__)": "bytes(vek.MillerValue.__new__(vek.MillerValue))",
    "Field.__new__.order": "vek.Field.__new__(vek.Field).order",
    "Curve.__new__.generator()": "vek.Curve.__new__(vek.Curve).generator()",
    "Group.__new__.from_bytes": "vek.Group.__new__(vek.Group).from_bytes(b'')",
    "Pairing.__new__.r": "vek.Pairing.__new__(vek.Pairing).r",
    "VerifyingKey.__new__.inputs": "vek.groth16.VerifyingKey.__new__(vek.groth16.VerifyingKey).inputs",
    "kzg.Settings.__new__.blob_to_kzg_commitment":
        "vek.kzg.Settings.__new__(vek.kzg.Settings).blob_to_kzg_commitment(bytes(131072))",
}


@pytest.mark.parametrize("case", NEW_CASES)
def test_new_without_state_raises(case):
    # The classes built by a constructor refuse through its argument check.
    match = "constructor arguments" if "VerifyingKey" in case else "not from __new__"
    run(f'raises(TypeError, lambda: {NEW_CASES[case]}, "{match}")')


def test_classes_with_a_constructor_still_build():
    run("""
        pr = vek.groth16.Proof([1, 2, 1], [[1, 2], [3, 4], [1, 0]], [1, 2, 1])
        pr = vek.groth16.Proof.__new__(vek.groth16.Proof, [1, 2, 1], [[1, 2], [3, 4], [1, 0]], [1, 2, 1])
        vk = vek.snarkjs.read_verifying_key(G16 + '/verification_key.json')
        assert vk.inputs == 3
        raises(TypeError, lambda: vek.groth16.Proof.__new__(vek.groth16.Proof, [1, 2, 1]))
        """)


@pytest.mark.parametrize("cls", CLASSES)
def test_no_other_new_leaves_an_empty_instance(cls):
    run(f"""
        c = vek.{cls}
        raises(TypeError, lambda: c.__new__(c))
        raises(TypeError, lambda: c.__new__(c, (19, 5), extra=1))
        raises(TypeError, lambda: c.__new__(c, 5))
        raises(TypeError, lambda: object.__new__(c), "not safe")
        raises(TypeError, lambda: c.__mro__[1].__new__(c), "not safe")
        raises(TypeError, lambda: c())
        class Sub(c):
            pass
        raises(TypeError, lambda: Sub.__new__(Sub))
        raises(TypeError, lambda: Sub())
        """)


def test_the_common_base_type_refuses_to_be_made():
    # pybind11's base of every class, called itself, used to abort.
    run("""
        base = vek.Element.__mro__[1]
        raises(TypeError, lambda: base())
        raises(TypeError, lambda: base.__new__(base))
        class Bare(base):
            pass
        raises(TypeError, lambda: Bare())
        """)


# __new__ with a state builds the value, or refuses a bad state.
STATES = {
    "prime field": ("vek.Element", "(19, 7)", "F(7)"),
    "Zr": ("vek.Element", "P.zr(9).__getstate__()", "P.zr(9)"),
    "G1": ("vek.G1", "(P.g1() * 5).__getstate__()", "P.g1() * 5"),
    "G2 of BN254": ("vek.G2", "(Q.g2() * 5).__getstate__()", "Q.g2() * 5"),
    "GT": ("vek.GT", "P.pair(P.g1(), P.g2()).__getstate__()", "P.pair(P.g1(), P.g2())"),
}


@pytest.mark.parametrize("case", STATES)
def test_new_with_a_state_builds_the_value(case):
    cls, state, want = STATES[case]
    run(f"""
        v = {cls}.__new__({cls}, {state})
        assert v == {want}
        class Sub({cls}):
            pass
        s = Sub.__new__(Sub, {state})
        assert type(s) is Sub and s == {want}
        """)


BAD_STATES = {
    "empty tuple": ("vek.Element", "()", ValueError),
    "composite modulus": ("vek.Element", "(15, 2)", ValueError),
    "unknown pairing": ("vek.Element", "('bls12_380', 0, 0, b'')", ValueError),
    "bad supersingular sizes": ("vek.Element", "('supersingular', 0, 0, b'')", ValueError),
    "short Zr bytes": ("vek.Element", "('bls12_381', 0, 0, bytes(31))", ValueError),
    "Zr of r": ("vek.Element", "('bls12_381', 0, 0, P.r.to_bytes(32, 'big'))", ValueError),
    "G1 bytes of no group point": ("vek.G1", "('bls12_381', 0, 0, bytes([0x80]) + bytes(47))", ValueError),
    "G1 state for G2": ("vek.G2", "P.g1().__getstate__()", ValueError),
    "GT of one byte": ("vek.GT", "('bn254', 0, 0, b'x')", ValueError),
    "not a tuple": ("vek.G1", "5", TypeError),
    "None": ("vek.GT", "None", TypeError),
}


@pytest.mark.parametrize("case", BAD_STATES)
def test_new_with_a_bad_state_raises(case):
    cls, state, exc = BAD_STATES[case]
    run(f"raises({exc.__name__}, lambda: {cls}.__new__({cls}, {state}))")


SETSTATE = {
    "prime-field element": ("F(3)", "(19, 5)"),
    "Zr": ("P.zr(3)", "P.zr(4).__getstate__()"),
    "G1": ("P.g1()", "(P.g1() * 2).__getstate__()"),
    "G2": ("Q.g2()", "(Q.g2() * 2).__getstate__()"),
    "GT": ("P.pair(P.g1(), P.g2())", "(P.pair(P.g1(), P.g2()) ** 2).__getstate__()"),
}


@pytest.mark.parametrize("case", SETSTATE)
def test_setstate_on_a_live_value_raises(case):
    value, state = SETSTATE[case]
    run(f"""
        v = {value}
        raises(TypeError, lambda: v.__setstate__({state}), "__setstate__")
        assert v == {value}
        """)


HASHES = {
    "P-256 empty DST": "C.hash(b'msg', b'')",
    "secp256k1 empty DST": "K.hash(b'msg', b'')",
    "BLS12-381 G1 empty DST": "P.hash_to_g1(b'msg', b'')",
    "BLS12-381 G2 empty DST": "P.hash_to_g2(b'msg', b'')",
    "empty message and empty DST": "P.hash_to_g1(b'', b'')",
}


@pytest.mark.parametrize("case", HASHES)
def test_hash_with_an_empty_dst_raises(case):
    run(f"""
        raises(ValueError, lambda: {HASHES[case]}, "domain separation tag")
        assert not C.hash(b'', b'D').is_infinity()
        """)


# O in every Python encoding: SEC1 and the pairing forms have one; a curve
# over an extension has none and raises; the 33 zero bytes are no O.
ENCODINGS = {
    "SEC1 O": """
        for compressed in (True, False):
            assert C.infinity().to_bytes(compressed) == b"\\x00"
        assert C.from_bytes(b"\\x00").is_infinity()
        raises(ValueError, lambda: C.from_bytes(bytes(33)))
        raises(ValueError, lambda: K.from_bytes(bytes(65)))
        """,
    "pairing O": """
        for G, O in ((P.G1, P.g1() * 0), (P.G2, P.g2() * 0), (Q.G1, Q.g1() * 0), (Q.G2, Q.g2() * 0)):
            for compressed in (True, False):
                assert G.from_bytes(O.to_bytes(compressed)).is_infinity()
        """,
    "O over an extension": """
        F2 = vek.Field.fi(F)
        E = vek.Curve.short_weierstrass(F2(1), F2(6), 396)
        O = E.infinity()
        for compressed in (True, False):
            raises(ValueError, lambda: O.to_bytes(compressed), "no encoding")
        raises(TypeError, lambda: pickle.dumps(O))
        """,
}


@pytest.mark.parametrize("case", ENCODINGS)
def test_identity_encodings(case):
    run(ENCODINGS[case])


# Integer text, where the module takes it (checked elements, scalars, points
# from coordinates): decimal or 0x-hexadecimal with at most one leading minus.
BAD_TEXT = ["", "-", "--1", "+1", "0x", "0x-1", " 5", "5 ", "5\x00", "\x005", "1 2", "12a", "0b1", "\u0663"]


@pytest.mark.parametrize("text", BAD_TEXT, ids=repr)
def test_bad_integer_text_raises(text):
    run(f"""
        t = {text!r}
        for f in (lambda: F.checked(t), lambda: P.Zr.checked(t), lambda: P.G1(t, t), lambda: Q.G1(t, "2")):
            raises(vek.Error, f, "is not a decimal or 0x-hexadecimal integer")
        assert F.checked("-0") == F(0) and P.Zr.checked("0x1f") == P.zr(31)
        """)


def test_kzg_settings_refuse_pickling():
    # One interpreter for every way: loading the setup is the costly part.
    ways = ", ".join("lambda: " + w for w in WAYS.values())
    run(f"""
        v = vek.kzg.Settings.load({str(DATA / "kzg" / "trusted_setup.txt")!r})
        for way in ({ways},):
            raises(TypeError, way, "cannot pickle")
        """)
