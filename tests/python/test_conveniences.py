"""Points from coordinates, callable groups, checked scalars and EIP-2537's forms through Python."""
import pytest
import vek
from conftest import load

ONE = load("pairing-curves/bls12_381_bn254.json")["bls12_381"]["multiples"][1]


def coords(hexed):
    """The 48-byte coordinates of a ZCash uncompressed encoding, as ints."""
    return [int(hexed[96 * i:96 * (i + 1)], 16) for i in range(len(hexed) // 96)]


def outside_g1(P):
    """(x, y) on BLS12-381's G1 curve outside the subgroup: the least x with a y."""
    F = P.g1_field
    for x in range(1, 100):
        y = (F(x) ** 3 + F(4)).sqrt()
        if y is not None:
            return x, int(y)


def eip_g1(x, y):
    return bytes(16) + x.to_bytes(48, "big") + bytes(16) + y.to_bytes(48, "big")


def test_points_from_coordinates_in_every_form(bls12, bn254):
    P = bls12
    assert ONE["k"] == "1"
    x, y = coords(ONE["G1u"])
    x1, x0, y1, y0 = coords(ONE["G2u"])  # the ZCash form writes c1 first
    for gx, gy in ((x, y), (str(x), str(y)), (hex(x), hex(y)), (P.g1_field(x), P.g1_field(y))):
        assert P.g1(gx, gy) == P.g1() and P.G1(gx, gy) == P.g1()
    assert P.g2((x0, x1), (y0, y1)) == P.g2()
    assert P.g2(x0, x1, y0, y1) == P.g2() == P.G2([hex(x0), str(x1)], (y0, y1))
    assert P.G2(x0, x1, y0, y1) == P.g2()
    assert bn254.g1(1, 2) == bn254.g1() == bn254.G1("1", "0x2")
    assert P.name == "BLS12-381" and bn254.name == "BN254"
    assert P.p == int(load("pairing-curves/bls12_381_bn254.json")["bls12_381"]["p"], 16)


@pytest.mark.parametrize("make, error, match", [
    (lambda P, x, y: P.g1(x, y + 1), ValueError, "not on the curve"),
    (lambda P, x, y: P.g1(x + P.p, y), ValueError, "modulus"),
    (lambda P, x, y: P.g1(x, y - P.p), ValueError, "negative"),
    (lambda P, x, y: P.g1("12a", y), ValueError, "not a decimal"),
    (lambda P, x, y: P.g1(*outside_g1(P)), ValueError, "subgroup"),
    (lambda P, x, y: P.g1(float(x), y), TypeError, "int, a str"),
    (lambda P, x, y: P.g2((x, 0), (y, 0)), ValueError, "not on the curve"),
    (lambda P, x, y: P.g2((x, 0, 0), (y, 0)), TypeError, "pair"),
    (lambda P, x, y: P.G1(x), TypeError, "P.G1"),
    (lambda P, x, y: vek.Pairing.bn254().g1(vek.Pairing.bn254().g1_field(1), P.g1_field(2)), ValueError, "field"),
])
def test_refused_coordinates(bls12, make, error, match):
    x, y = coords(ONE["G1u"])
    with pytest.raises(error, match=match):
        make(bls12, x, y)


def test_callable_groups_identities_and_checked_scalars(bls12):
    P = bls12
    r = P.r
    assert P.Zr(5) == P.zr(5) == P.Zr(r + 5) == P.Zr("5") == P.zr("0x5")
    assert P.Zr.checked(r - 1) == P.zr_checked(str(r - 1)) == P.Zr(-1)
    for bad in (r, r + 5, -1, str(r), "-1"):
        with pytest.raises(ValueError):
            P.zr_checked(bad)
        with pytest.raises(ValueError):
            P.Zr.checked(bad)
    # The bound named is r, not the coordinates' p.
    with pytest.raises(ValueError, match="below the modulus %d is needed: -1" % r):
        P.zr_checked(-1)
    with pytest.raises(ValueError, match="cannot decode"):
        P.Zr(r.to_bytes(32, "big"))
    assert P.Zr(P.Zr(7).__bytes__()) == P.Zr(7)
    assert P.GT().is_one() and P.GT() == P.gt_one() == P.GT.identity()
    assert P.G1(bytes(P.g1())) == P.g1() and P.GT(bytes(P.pair(P.g1(), P.g2()))) == P.pair(P.g1(), P.g2())
    assert P.G1.identity().is_infinity() and P.g2_identity() == P.g2() * 0 == P.G2.identity()
    assert P.G1.multi_mul([], []) == P.g1_identity() and P.G2.multi_mul([], []) == P.g2_identity()
    assert P.G1.multi_mul([P.g1()], [3]) == P.g1() * 3
    with pytest.raises(ValueError, match="P.G1.multi_mul"):
        vek.G1.multi_mul([], [])
    with pytest.raises(ValueError, match="BN254"):
        P.G1.multi_mul([vek.Pairing.bn254().g1()], [1])
    F = vek.Field.prime(19)
    assert F("0x13") == F(0) and F.checked("18") == F(18)
    with pytest.raises(ValueError, match="modulus"):
        F.checked(19)


def test_eip2537_forms(bls12, bn254):
    P = bls12
    g, h = P.g1() * 5, P.g2() * 7
    x, y = int(g.x), int(g.y)
    assert g.to_eip2537() == eip_g1(x, y)
    assert P.G1.from_eip2537(eip_g1(x, y)) == g
    assert P.G2.from_eip2537(h.to_eip2537()) == h and len(h.to_eip2537()) == 256
    c0, c1 = (int(c) for c in h.x.coefficients())
    assert h.to_eip2537()[:128] == bytes(16) + c0.to_bytes(48, "big") + bytes(16) + c1.to_bytes(48, "big")
    assert P.G1.from_eip2537(bytes(128)).is_infinity() and P.g2_identity().to_eip2537() == bytes(256)
    ox, oy = outside_g1(P)
    off = P.G1.from_eip2537_unchecked_subgroup(eip_g1(ox, oy))
    assert int(off.x) == ox
    with pytest.raises(ValueError):  # on the curve, but outside the subgroup
        P.G1.from_eip2537(eip_g1(ox, oy))
    bad = {
        "length": (eip_g1(x, y)[:-1], eip_g1(x, y)[:-1]),
        "padding": (b"\x01" + eip_g1(x, y)[1:],) * 2,
        "modulus": (eip_g1(P.p, y),) * 2,
        "not a point of the curve": (eip_g1(x, y + 1),) * 2,
        "subgroup": (eip_g1(ox, oy), None),
    }
    for why, (checked, unchecked) in bad.items():
        with pytest.raises(ValueError, match=why):
            P.G1.from_eip2537(checked)
        if unchecked is not None:
            with pytest.raises(ValueError, match=why):
                P.G1.from_eip2537_unchecked_subgroup(unchecked)
    with pytest.raises(ValueError, match="BLS12-381"):
        bn254.g1().to_eip2537()
    with pytest.raises(ValueError, match="BLS12-381"):
        bn254.G1.from_eip2537(bytes(128))
