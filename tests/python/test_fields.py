"""Prime fields against Python's own integers, extensions, and errors."""
import pickle
import random

import pytest
import vek

PRIMES = [19, 2**64 - 59, 2**64 + 13, 2**127 - 1,
          0x1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab,
          2**521 - 1]


@pytest.mark.parametrize("p", PRIMES)
def test_operators_match_python_integers(p):
    F = vek.Field.prime(p)
    rng = random.Random(p)
    for _ in range(100):
        x, y = rng.randrange(p), rng.randrange(1, p)
        a, b = F(x), F(y)
        assert int(a + b) == (x + y) % p
        assert int(a - b) == (x - y) % p
        assert int(a * b) == (x * y) % p
        assert int(a / b) == x * pow(y, -1, p) % p
        assert int(-a) == -x % p
        assert int(a ** 5) == pow(x, 5, p)
        assert int(b ** -3) == pow(y, -3, p)
        assert int(a + 7) == (x + 7) % p and int(7 - a) == (7 - x) % p and int(3 * a) == 3 * x % p
        assert F.from_bytes(bytes(a)) == a
        assert hash(a) == hash(F(x)) and a == F(x + p)
        assert pickle.loads(pickle.dumps(a)) == a
        s = (a * a).sqrt()
        assert s is not None and s * s == a * a


def test_towers_and_small_curve():
    F = vek.Field.prime(2**127 - 1)
    K = vek.Field.fi(F)
    i = K.gen()
    assert i * i == K(-1) and K.from_coefficients([F(3), F(4)]) == 3 + 4 * i
    z = K.random()
    assert K.from_coefficients(z.coefficients()) == z
    xi = next(K.from_coefficients([F(1), F(k)]) for k in range(1, 50)
              if K.from_coefficients([F(1), F(k)]) ** ((K.order - 1) // 3) != K.one())
    L = vek.Field.cubic(K, xi)
    assert L.gen() ** 3 == L.from_coefficients([xi]) and L.order == F.order ** 6
    G = vek.Field.prime(19)
    C = vek.Curve.short_weierstrass(G(1), G(6), 18)
    pts = [C.point(G(x), G(y)) for x in range(19) for y in range(19) if (y * y - x**3 - x - 6) % 19 == 0]
    assert len(pts) == 17 and all((p * 18).is_infinity() for p in pts)
    assert all(C.from_bytes(p.to_bytes(c)) == p for p in pts for c in (True, False))
    with pytest.raises(ValueError, match="not on the curve"):
        C.point(G(0), G(1))


def test_extensions_and_text():
    F = vek.Field.prime(19)
    K = vek.Field.fi(F)
    i = K.from_bytes(bytes([0, 1]))
    assert i * i == -K.one()
    assert repr(i * i + K(2)) == "[1 0]"
    assert F(2).sqrt() is None and not F(2).is_square()
    z = K.random()
    assert z * z.inverse() == K.one() or z == K.zero()


@pytest.mark.parametrize("make, message", [
    (lambda: vek.Field.prime(15), "not a prime"),
    (lambda: vek.Field.prime(-7), "not a prime"),
    (lambda: vek.Field.prime(19, "mont"), r"p >= 2\^64"),
    (lambda: vek.Field.prime(19, "quick"), "unknown"),
    (lambda: vek.Field.prime(19)(1) / vek.Field.prime(19)(0), "division by zero"),
    (lambda: vek.Field.prime(19)(0).inverse(), "inverse of zero"),
    (lambda: vek.Field.prime(19)(1) + vek.Field.prime(23)(1), "different fields"),
    (lambda: vek.Field.fi(vek.Field.prime(13)), "-1 is a square"),
    (lambda: vek.Field.prime(19).from_bytes(b"\x13"), "cannot decode"),
])
def test_errors_are_python_exceptions(make, message):
    with pytest.raises(ValueError, match=message):
        make()


def test_type_errors():
    F = vek.Field.prime(19)
    with pytest.raises(TypeError):
        F(1) + "1"
    with pytest.raises(TypeError):
        int(vek.Field.fi(F).one())
    assert (F(1) == 1) is False
