"""Pairing-based cryptography: prime fields, extensions, curves, BLS12-381,
BN254, RFC 9380 hashing and BLS signatures.

Values are immutable; each keeps its field, curve or pairing alive. The
setups (Pairing.bls12_381(), Curve.p256(), Field.prime(p), ...) are built
once per process, so values of two calls mix. Misuse raises Error (a
ValueError) or TypeError; bad bytes raise ValueError naming the reason.

Values come from the module's functions: C.__new__(C) raises TypeError
for every class, and __setstate__ raises TypeError. Element (prime fields
and Zr), G1, G2, GT and MillerValue pickle at every protocol (through C.__new__(C,
state)); the other classes raise TypeError."""
import os
from typing import List, Optional, Protocol, Sequence, Tuple, TypeVar, Union, overload

class Error(ValueError):
    """A programming error: mixing fields or groups, dividing by zero, a
    point of another pairing, a composite modulus, ..."""

Scalar = Union[int, "Element"]
# Any object of the buffer protocol: bytes, bytearray, memoryview, ...
Buffer = Union[bytes, bytearray, memoryview]
# A coordinate or checked scalar: an int, decimal or 0x text, or an element
# of the field; refused (ValueError) outside [0, p).
Coordinate = Union[int, str, "Element"]
# A coordinate of G2: the pair (c0, c1) of c0 + c1*u, or an element of F_p^2.
Coordinate2 = Union[Tuple[Coordinate, Coordinate], Sequence[Coordinate], "Element"]

_P = TypeVar("_P")

class _AdditiveGroup(Protocol[_P]):
    """What Point, G1 and G2 share: points of a group written additively."""
    def __add__(self, b: _P) -> _P: ...
    def __sub__(self, b: _P) -> _P: ...
    def __neg__(self) -> _P: ...
    def __mul__(self, n: Scalar) -> _P: ...
    def __rmul__(self, n: Scalar) -> _P: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def is_infinity(self) -> bool: ...
    @property
    def x(self) -> "Element":
        """The affine x; Error for O."""
    @property
    def y(self) -> "Element": ...

class Field:
    """A finite field: F_p or an extension of another Field."""
    @staticmethod
    def prime(p: int, impl: str = "") -> "Field":
        """F_p for a prime p of any size; impl picks the implementation:
        "tiny" (p < 2^64), "mont", "fast", "faster" (p >= 2^64), "naive"."""
    @staticmethod
    def fi(base: "Field") -> "Field":
        """base(i), i^2 = -1, for a base in which -1 is not a square."""
    @staticmethod
    def quadratic(base: "Field", nqr: "Element") -> "Field":
        """base(sqrt(nqr)) for a non-square nqr of base."""
    @staticmethod
    def cubic(base: "Field", xi: "Element") -> "Field":
        """base[v]/(v^3 - xi) for a non-cube xi of base."""
    @overload
    def __call__(self, v: int) -> "Element":
        """The element that the integer v stands for (v mod p)."""
    @overload
    def __call__(self, v: str) -> "Element":
        """The element of decimal or 0x-hexadecimal text (mod p)."""
    def checked(self, v: Coordinate) -> "Element":
        """The element of an int or text in [0, p), without reduction;
        ValueError otherwise (prime fields only)."""
    def gen(self) -> "Element":
        """The element an extension adjoins: i, sqrt(nqr) or v."""
    def from_coefficients(self, coefficients: Sequence["Element"]) -> "Element":
        """a0 + a1*g + ... for elements a_i of the field below, g = gen()."""
    def zero(self) -> "Element": ...
    def one(self) -> "Element": ...
    def random(self) -> "Element":
        """A uniform element from the operating system's entropy."""
    def from_bytes(self, b: Buffer) -> "Element":
        """The element of these canonical bytes; ValueError otherwise."""
    @property
    def order(self) -> int:
        """The number of elements."""
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

class Element:
    """An element of a Field, or a scalar of a pairing (P.Zr). Operators
    take another element of the same field or an int."""
    def __add__(self, b: Union["Element", int]) -> "Element": ...
    def __radd__(self, b: int) -> "Element": ...
    def __sub__(self, b: Union["Element", int]) -> "Element": ...
    def __rsub__(self, b: int) -> "Element": ...
    def __mul__(self, b: Union["Element", int]) -> "Element": ...
    def __rmul__(self, b: int) -> "Element": ...
    def __truediv__(self, b: Union["Element", int]) -> "Element":
        """Division; Error when b is zero."""
    def __rtruediv__(self, b: int) -> "Element": ...
    def __neg__(self) -> "Element": ...
    def __pow__(self, n: Scalar) -> "Element":
        """self ** n for any integer n (negative: the inverse's power)."""
    def __eq__(self, other: object) -> bool:
        """False for elements of another field."""
    def __int__(self) -> int:
        """The integer in [0, p) of an element of a prime field."""
    def __bytes__(self) -> bytes:
        """The canonical encoding, read back by Field.from_bytes."""
    def __hash__(self) -> int: ...
    def __repr__(self) -> str: ...
    def inverse(self) -> "Element":
        """1 / self; Error for zero."""
    def sqrt(self) -> Optional["Element"]:
        """A square root, or None for a non-square."""
    def is_square(self) -> bool: ...
    def coefficients(self) -> List["Element"]:
        """The coefficients over the field below an extension ([self] over a prime field)."""
    @property
    def field(self) -> Field: ...

class Point(_AdditiveGroup["Point"]):
    """A point of a Curve, written additively."""
    def __bytes__(self) -> bytes:
        """SEC1, compressed."""
    def to_bytes(self, compressed: bool = True) -> bytes:
        """SEC1 over a prime field: 0x00 for O, 0x02/0x03 || x, 0x04 || x || y."""
    @staticmethod
    def multi_mul(points: Sequence["Point"], scalars: Sequence[Scalar], threads: int = 1) -> "Point":
        """The sum of scalars[i] * points[i] (Pippenger's buckets), split among
        up to threads threads; releases the GIL."""

class Curve:
    """An elliptic curve group of prime order."""
    @staticmethod
    def p256() -> "Curve": ...
    @staticmethod
    def secp256k1() -> "Curve": ...
    @staticmethod
    def short_weierstrass(a: Element, b: Element, order: int, cofactor: int = 1) -> "Curve":
        """y^2 = x^3 + a*x + b over the field of a, as its subgroup of the given order."""
    def generator(self) -> Point: ...
    def infinity(self) -> Point: ...
    def point(self, x: Element, y: Element) -> Point:
        """The point (x, y); Error unless it lies on the curve and in the group."""
    def random(self) -> Point: ...
    def from_bytes(self, b: Buffer) -> Point:
        """SEC1 bytes to a point; ValueError naming the reason otherwise."""
    def hash(self, msg: Buffer, dst: Buffer) -> Point:
        """RFC 9380 hash_to_curve (the _RO_ suite of the curve); Error for
        an empty dst."""
    @property
    def order(self) -> int: ...
    @property
    def field(self) -> Field:
        """The coordinate field."""

class G1(_AdditiveGroup["G1"]):
    """An element of a pairing's first group, written additively."""
    def __bytes__(self) -> bytes:
        """The standard compressed encoding (ZCash's for BLS12-381)."""
    def to_bytes(self, compressed: bool = True) -> bytes: ...
    def to_eip2537(self) -> bytes:
        """EIP-2537's 128 bytes: x || y, each 16 zero bytes then 48 big-endian;
        O all zeros (BLS12-381 only)."""
    @staticmethod
    def multi_mul(points: Sequence["G1"], scalars: Sequence[Scalar], threads: int = 1) -> "G1":
        """The sum of scalars[i] * points[i] (Pippenger's buckets), split among
        up to threads threads; releases the GIL. Error for no points (the
        group is unknown): P.G1.multi_mul gives O for them."""

class G2(_AdditiveGroup["G2"]):
    """An element of a pairing's second group, written additively."""
    def __bytes__(self) -> bytes: ...
    def to_bytes(self, compressed: bool = True) -> bytes: ...
    def to_eip2537(self) -> bytes:
        """EIP-2537's 256 bytes: x.c0 || x.c1 || y.c0 || y.c1, c0 first."""
    @staticmethod
    def multi_mul(points: Sequence["G2"], scalars: Sequence[Scalar], threads: int = 1) -> "G2":
        """The sum of scalars[i] * points[i] (Pippenger's buckets), split among
        up to threads threads; releases the GIL."""
    @property
    def x(self) -> Element:
        """An element of F_p^2 (for BLS12-381 and BN254)."""

class GT:
    """An element of the target group, written multiplicatively."""
    def __mul__(self, b: "GT") -> "GT": ...
    def __truediv__(self, b: "GT") -> "GT": ...
    def __pow__(self, n: Scalar) -> "GT": ...
    def __eq__(self, other: object) -> bool: ...
    def __bytes__(self) -> bytes:
        """The target field's coefficients, big-endian, in the tower's order."""
    def __hash__(self) -> int: ...
    def inverse(self) -> "GT": ...
    def is_one(self) -> bool: ...

class MillerValue:
    """A value of the target field before the final exponentiation, from
    P.miller_loop; values of one pairing multiply, and P.final_exp(a * b) is
    the pairing product of a's and b's pairs together. Pickles."""
    def __mul__(self, b: "MillerValue") -> "MillerValue": ...
    def __eq__(self, other: object) -> bool: ...
    def __bytes__(self) -> bytes:
        """GT's layout: the target field's coefficients, big-endian, in the tower's order."""
    def __hash__(self) -> int: ...
    def is_one(self) -> bool: ...

class Group:
    """A group of a pairing, as P.G1, P.G2, P.GT or P.Zr; calling it makes
    an element: P.G1(x, y), P.G2(x, y) with pairs (c0, c1) or
    P.G2(x0, x1, y0, y1) (checked for the curve and the subgroup: ValueError
    otherwise), P.GT() (one), P.Zr(v) (an int or text, reduced mod r), and
    any of them (bytes) to decode the standard encoding."""
    def __call__(self, *args: Union[Coordinate, Coordinate2, bytes]) -> Union[G1, G2, GT, Element]: ...
    def from_bytes(self, b: Buffer) -> Union[G1, G2, GT, Element]:
        """Decodes the standard encoding; ValueError naming the reason on bad bytes."""
    def identity(self) -> Union[G1, G2, GT, Element]:
        """O of G1 or G2, one of GT, zero of Zr."""
    def checked(self, v: Coordinate) -> Element:
        """P.Zr.checked(v): the scalar of an int or text in [0, r); ValueError otherwise."""
    def multi_mul(self, points: Sequence[Union[G1, G2]], scalars: Sequence[Scalar],
                  threads: int = 1) -> Union[G1, G2]:
        """The sum of scalars[i] * points[i] in P.G1 or P.G2; O for no points."""
    def from_eip2537(self, b: Buffer) -> Union[G1, G2]:
        """EIP-2537's form (BLS12-381 only): ValueError for another length,
        nonzero padding, a coordinate >= p, a point off the curve or outside
        the subgroup."""
    def from_eip2537_unchecked_subgroup(self, b: Buffer) -> Union[G1, G2]:
        """As from_eip2537 without the subgroup check, for EIP-2537's
        additions only: such a point must not reach a pairing or a signature
        check."""

# Pairing's properties G1, G2 and GT hide the classes inside its body.
_G1 = G1
_G2 = G2
_GT = GT

class Pairing:
    """A pairing e: G1 x G2 -> GT with its scalars Zr (integers mod r)."""
    @staticmethod
    def bls12_381() -> "Pairing": ...
    @staticmethod
    def bn254() -> "Pairing": ...
    @staticmethod
    def supersingular(qbits: int = 512, rbits: int = 160) -> "Pairing":
        """The symmetric pairing on y^2 = x^3 + x with generated parameters
        (the same on every run)."""
    @property
    def r(self) -> int: ...
    @property
    def p(self) -> int:
        """The characteristic of the coordinate fields."""
    @property
    def name(self) -> str:
        """"BLS12-381", "BN254" or "supersingular"."""
    @property
    def g1_field(self) -> Field:
        """F_p, G1's coordinates."""
    @property
    def g2_field(self) -> Field:
        """G2's coordinates: F_p^2 = F_p(u), u^2 = -1 (F_q for the supersingular pairing)."""
    @property
    def G1(self) -> Group: ...
    @property
    def G2(self) -> Group: ...
    @property
    def GT(self) -> Group: ...
    @property
    def Zr(self) -> Group: ...
    @overload
    def g1(self) -> _G1:
        """The standard generator."""
    @overload
    def g1(self, x: Coordinate, y: Coordinate) -> _G1:
        """The point (x, y); ValueError unless on the curve and in G1."""
    @overload
    def g2(self) -> _G2: ...
    @overload
    def g2(self, x: Coordinate2, y: Coordinate2) -> _G2:
        """The point (x, y) of pairs (c0, c1); ValueError unless in G2."""
    @overload
    def g2(self, x0: Coordinate, x1: Coordinate, y0: Coordinate, y1: Coordinate) -> _G2: ...
    def g1_identity(self) -> _G1: ...
    def g2_identity(self) -> _G2: ...
    def gt_one(self) -> _GT: ...
    def zr(self, v: Union[int, str]) -> Element:
        """The scalar of an int or text, reduced mod r."""
    def zr_checked(self, v: Coordinate) -> Element:
        """The scalar of an int or text in [0, r); ValueError otherwise."""
    def random_zr(self) -> Element:
        """A uniform scalar from the operating system's entropy."""
    def random_g1(self) -> _G1: ...
    def random_g2(self) -> _G2: ...
    def pair(self, a: _G1, b: _G2) -> _GT:
        """e(a, b); releases the GIL while it runs."""
    def pair_product(self, pairs: Sequence[Tuple[_G1, _G2]]) -> _GT:
        """The product of the e(a_i, b_i), one final exponentiation; releases the GIL."""
    def miller_loop(self, pairs: Sequence[Tuple[_G1, _G2]]) -> MillerValue:
        """The Miller values of the pairs multiplied (1 for none), before the
        final exponentiation: P.final_exp(P.miller_loop(x) * P.miller_loop(y))
        == P.pair_product(x + y); releases the GIL."""
    def final_exp(self, f: MillerValue) -> _GT:
        """f raised to the final exponent, an element of GT; releases the GIL."""
    def miller_from_bytes(self, data: Buffer) -> MillerValue:
        """bytes(f) back; ValueError for another length, a coefficient >= p, or zero."""
    def hash_to_g1(self, msg: Buffer, dst: Buffer) -> _G1:
        """RFC 9380 hash_to_curve to _G1 (BLS12-381); Error for an empty dst."""
    def hash_to_g2(self, msg: Buffer, dst: Buffer) -> _G2: ...

def _pair_seconds(a: G1, b: G2, n: int) -> float:
    """Seconds for n pairings through the C++ layer alone (for benchmarks)."""

class bls:
    """BLS signatures on BLS12-381 over bytes (draft-irtf-cfrg-bls-signature-05).
    variant: "min_pk" (keys of 48 bytes in G1, the default) or "min_sig"
    (keys of 96 bytes in G2); scheme: "basic", "aug" or "pop" (the default).
    Byte arguments take any bytes-like object; a wrong type raises TypeError
    naming the argument. Verifiers return False on any bad bytes; the
    signers raise Error naming the argument ("sk: 31 bytes, expected 32")."""
    DST_MIN_PK_BASIC: bytes
    DST_MIN_PK_AUG: bytes
    DST_MIN_PK_POP: bytes
    DST_MIN_PK_POP_PROOF: bytes
    DST_MIN_SIG_BASIC: bytes
    DST_MIN_SIG_AUG: bytes
    DST_MIN_SIG_POP: bytes
    DST_MIN_SIG_POP_PROOF: bytes
    @staticmethod
    def keygen(ikm: Optional[Buffer] = None, info: Buffer = b"") -> bytes:
        """KeyGen: a 32-byte secret key from ikm (at least 32 bytes), or from
        the operating system's entropy when ikm is None."""
    @staticmethod
    def sk_to_pk(sk: Buffer, variant: str = "min_pk") -> bytes:
        """SkToPk: the compressed public key of sk; Error unless sk is 32
        bytes in [1, r)."""
    @staticmethod
    def key_validate(pk: Buffer, variant: str = "min_pk") -> bool:
        """KeyValidate: whether pk is a key of the variant (canonical, on the
        curve, in the group of order r, not the identity)."""
    @staticmethod
    def aggregate_public_keys(pks: Sequence[Buffer], variant: str = "min_pk") -> bytes:
        """The sum of the keys, each passing KeyValidate; Error for none, a
        bad key (named by its index) or a sum at the identity."""
    @staticmethod
    def sign(sk: Buffer, msg: Buffer, variant: str = "min_pk", scheme: str = "pop") -> bytes:
        """Sign: the compressed signature of msg (constant time in sk)."""
    @overload
    @staticmethod
    def verify(pk: "bls.PublicKey", msg: Buffer, sig: "bls.Signature", scheme: str = "pop") -> bool: ...
    @overload
    @staticmethod
    def verify(pk: Buffer, msg: Buffer, sig: Buffer, variant: str = "min_pk", scheme: str = "pop") -> bool:
        """Verify: whether sig signs msg under pk; releases the GIL."""
    @staticmethod
    def aggregate(sigs: Sequence[Buffer], variant: str = "min_pk") -> bytes:
        """One signature from many; Error if any does not decode or there are none."""
    @overload
    @staticmethod
    def aggregate_verify(pks: Sequence["bls.PublicKey"], msgs: Sequence[Buffer], sig: "bls.Signature",
                         scheme: str = "pop") -> bool: ...
    @overload
    @staticmethod
    def aggregate_verify(pks: Sequence[Buffer], msgs: Sequence[Buffer], sig: Buffer, variant: str = "min_pk",
                         scheme: str = "pop") -> bool:
        """AggregateVerify of (pks[i], msgs[i]) against one signature."""
    @overload
    @staticmethod
    def fast_aggregate_verify(pks: Sequence["bls.PublicKey"], msg: Buffer, sig: "bls.Signature") -> bool: ...
    @overload
    @staticmethod
    def fast_aggregate_verify(pks: Sequence[Buffer], msg: Buffer, sig: Buffer, variant: str = "min_pk") -> bool:
        """FastAggregateVerify: one message signed under every key."""
    @staticmethod
    def pop_prove(sk: Buffer, variant: str = "min_pk") -> bytes:
        """PopProve: the proof of possession of sk."""
    @overload
    @staticmethod
    def pop_verify(pk: "bls.PublicKey", proof: "bls.Signature") -> bool: ...
    @overload
    @staticmethod
    def pop_verify(pk: Buffer, proof: Buffer, variant: str = "min_pk") -> bool:
        """PopVerify: whether proof proves possession of pk's secret key."""
    @overload
    @staticmethod
    def batch_verify(pks: Sequence["bls.PublicKey"], msgs: Sequence[Buffer], sigs: Sequence["bls.Signature"],
                     scheme: str = "pop") -> bool: ...
    @overload
    @staticmethod
    def batch_verify(pks: Sequence[Buffer], msgs: Sequence[Buffer], sigs: Sequence[Buffer], variant: str = "min_pk",
                     scheme: str = "pop") -> bool:
        """All signatures at once (one pairing product); releases the GIL."""
    class PublicKey:
        """A public key decoded and checked once (KeyValidate); ValueError otherwise.
        The verifiers take PublicKey and Signature in place of bytes (then
        without variant: it is the records')."""
        def __init__(self, data: Buffer, variant: str = "min_pk") -> None: ...
        def __bytes__(self) -> bytes:
            """The compressed key."""
        @property
        def variant(self) -> str:
            """"min_pk" or "min_sig"."""
    class Signature:
        """A signature decoded and checked once (in the group of order r)."""
        def __init__(self, data: Buffer, variant: str = "min_pk") -> None: ...
        def __bytes__(self) -> bytes:
            """The compressed signature."""
        @property
        def variant(self) -> str:
            """"min_pk" or "min_sig"."""

# Groth16 points as the proving tools write them: G1 [x, y, z], G2
# [[x.c0, x.c1], [y.c0, y.c1], [z.c0, z.c1]], z = 1 and O as (0, 1, 0).
_G1Coordinates = Sequence[int]
_G2Coordinates = Sequence[Sequence[int]]
_Path = Union[str, "os.PathLike[str]"]

class groth16:
    """Groth16 keys and proofs of BN254 and BLS12-381; vek.groth16_verify
    checks them, vek.snarkjs reads snarkjs's files."""
    class VerifyingKey:
        """A verifying key, its points checked once (canonical, on the
        curve, in the subgroup); threads may share it."""
        def __init__(self, curve: str, alpha: _G1Coordinates, beta: _G2Coordinates,
                     gamma: _G2Coordinates, delta: _G2Coordinates, ic: Sequence[_G1Coordinates]) -> None:
            """curve: "bn254" or "bls12_381" (also snarkjs's "bn128",
            "bls12381"); Error names a point that fails its checks."""
        @property
        def inputs(self) -> int:
            """The number of public inputs (len(ic) - 1)."""
    class Proof:
        """A proof as received; its points are checked when it is verified."""
        def __init__(self, a: _G1Coordinates, b: _G2Coordinates, c: _G1Coordinates) -> None: ...

def groth16_verify(vk: groth16.VerifyingKey, proof: groth16.Proof, inputs: Sequence[int]) -> bool:
    """Whether e(A, B) = e(alpha, beta) e(L, gamma) e(C, delta), L = ic[0] +
    sum inputs[i] ic[i + 1], as one pairing product: False as well for a
    point of the proof that fails its checks (a coordinate outside [0, p),
    another z, off the curve, outside the subgroup), an input outside
    [0, r) or the wrong number of inputs. Releases the GIL."""

class plonk:
    """PLONK keys and proofs of BN254 and BLS12-381, read by vek.snarkjs;
    vek.plonk_verify checks them."""
    class VerifyingKey:
        """A key, its points (on the curve, in the subgroup, coordinates
        below p) and roots of unity checked once; threads may share it."""
        @property
        def inputs(self) -> int:
            """The number of public inputs ("nPublic")."""
    class Proof:
        """A proof as received; its points and evaluations are checked when
        it is verified."""

class fflonk:
    """fflonk keys and proofs of BN254, read by vek.snarkjs; vek.fflonk_verify
    checks them."""
    class VerifyingKey:
        """As plonk.VerifyingKey."""
        @property
        def inputs(self) -> int: ...
    class Proof:
        """As plonk.Proof."""

def plonk_verify(vk: plonk.VerifyingKey, proof: plonk.Proof, inputs: Sequence[int]) -> bool:
    """snarkjs's PLONK verifier (Keccak-256 transcript, one product of two
    pairings): False as well for a point of the proof that fails its checks,
    an evaluation or input outside [0, r) or the wrong number of inputs.
    Releases the GIL."""

def fflonk_verify(vk: fflonk.VerifyingKey, proof: fflonk.Proof, inputs: Sequence[int]) -> bool:
    """As plonk_verify for fflonk; False as well when the proof's "inv" is
    not the inverse of the verifier's denominators."""

class snarkjs:
    """Readers of snarkjs's Groth16, PLONK and fflonk files through Python's json module.
    Unreadable files raise OSError; text that is not snarkjs's JSON
    (numbers as decimal strings) raises ValueError (Error naming the field),
    as does a key whose points fail their checks."""
    @staticmethod
    def read_verifying_key(path: _Path) -> groth16.VerifyingKey:
        """verification_key.json."""
    @staticmethod
    def read_proof(path: _Path) -> groth16.Proof:
        """proof.json."""
    @staticmethod
    def read_public(path: _Path) -> List[int]:
        """public.json."""
    @staticmethod
    def verifying_key(obj: object) -> groth16.VerifyingKey:
        """The same from contents already parsed (json.load's result)."""
    @staticmethod
    def proof(obj: object) -> groth16.Proof: ...
    @staticmethod
    def public_inputs(obj: object) -> List[int]: ...
    @staticmethod
    def read_json(path: _Path) -> object:
        """A file's parsed JSON for the readers of parsed contents."""
    @staticmethod
    def protocol(obj: object) -> str:
        """The "protocol" a key or proof names: "groth16", "plonk", "fflonk"."""
    @staticmethod
    def read_plonk_verifying_key(path: _Path) -> plonk.VerifyingKey: ...
    @staticmethod
    def read_plonk_proof(path: _Path) -> plonk.Proof: ...
    @staticmethod
    def read_fflonk_verifying_key(path: _Path) -> fflonk.VerifyingKey: ...
    @staticmethod
    def read_fflonk_proof(path: _Path) -> fflonk.Proof: ...
    @staticmethod
    def plonk_verifying_key(obj: object) -> plonk.VerifyingKey: ...
    @staticmethod
    def plonk_proof(obj: object) -> plonk.Proof: ...
    @staticmethod
    def fflonk_verifying_key(obj: object) -> fflonk.VerifyingKey: ...
    @staticmethod
    def fflonk_proof(obj: object) -> fflonk.Proof: ...

class kzg:
    """KZG commitments on BLS12-381 for Ethereum's blobs (EIP-4844) and cells
    (EIP-7594), over bytes: blobs of 131072 bytes (4096 field elements of 32
    bytes big-endian), commitments and proofs of 48 bytes, cells of 2048
    bytes, 128 cells per extended blob. Byte arguments take any bytes-like
    object (TypeError naming the argument otherwise). Bad input raises
    ValueError (vek.Error) naming the argument ("blob: 126976 bytes, expected
    131072"); verifiers return False only for a well-formed statement that
    does not hold."""
    BYTES_PER_BLOB: int
    BYTES_PER_COMMITMENT: int
    BYTES_PER_PROOF: int
    BYTES_PER_FIELD_ELEMENT: int
    BYTES_PER_CELL: int
    CELLS_PER_EXT_BLOB: int
    class Settings:
        """A loaded trusted setup; the functions are its methods. Shared
        between threads safely; every method releases the GIL."""
        @staticmethod
        def load(path: Optional[_Path] = None, threads: int = 0) -> "kzg.Settings":
            """The setup from its standard text form in a file, or Ethereum's
            (compiled in) when path is None. threads: 0 loads on every CPU the
            process may run on and lets the methods use up to 4; n uses n."""
        @staticmethod
        def from_bytes(data: Buffer, threads: int = 0) -> "kzg.Settings":
            """The setup from the bytes of its text form (or its raw points)."""
        threads: int
        """The threads the methods use (1: the caller's thread only)."""
        def blob_to_kzg_commitment(self, blob: Buffer) -> bytes:
            """The 48-byte commitment to the blob."""
        def compute_kzg_proof(self, blob: Buffer, z: Buffer) -> Tuple[bytes, bytes]:
            """(proof, y) with y the blob's polynomial at z."""
        def compute_blob_kzg_proof(self, blob: Buffer, commitment: Buffer) -> bytes:
            """The proof at the blob's Fiat-Shamir challenge."""
        def verify_kzg_proof(self, commitment: Buffer, z: Buffer, y: Buffer, proof: Buffer) -> bool:
            """Whether proof shows that the committed polynomial takes y at z."""
        def verify_blob_kzg_proof(self, blob: Buffer, commitment: Buffer, proof: Buffer) -> bool:
            """Whether proof shows that commitment is the blob's."""
        def verify_blob_kzg_proof_batch(self, blobs: Sequence[Buffer], commitments: Sequence[Buffer],
                                        proofs: Sequence[Buffer]) -> bool:
            """verify_blob_kzg_proof on lists of one length, one pairing product."""
        def compute_cells(self, blob: Buffer) -> List[bytes]:
            """The 128 cells of the extended blob."""
        def compute_cells_and_kzg_proofs(self, blob: Buffer) -> Tuple[List[bytes], List[bytes]]:
            """The 128 cells and their 128 proofs."""
        def recover_cells_and_kzg_proofs(self, cell_indices: Sequence[int],
                                         cells: Sequence[Buffer]) -> Tuple[List[bytes], List[bytes]]:
            """Every cell and proof from at least half the cells, indices ascending."""
        def verify_cell_kzg_proof_batch(self, commitments: Sequence[Buffer], cell_indices: Sequence[int],
                                        cells: Sequence[Buffer], proofs: Sequence[Buffer]) -> bool:
            """Whether every cell is its commitment's evaluation on its coset."""

class evm:
    """Ethereum's precompiled contracts (Osaka) over bytes."""
    class Error(Error):
        """A precompile's failure (a ValueError)."""
    ADDRESSES: dict
    @staticmethod
    def run(address: int, data: bytes) -> Tuple[bytes, int]:
        """(output, gas) of the precompile at address; Error if it fails. ECRECOVER and
        P256VERIFY answer an invalid signature with b''."""
    @staticmethod
    def gas(address: int, data: bytes) -> int:
        """The gas the call costs; Error for an address with no precompile."""
    @staticmethod
    def set_kzg_settings(settings: kzg.Settings) -> None:
        """The trusted setup of the point evaluation (0x0a)."""
    @staticmethod
    def clear_kzg_settings() -> None: ...
    @staticmethod
    def ecrecover(data: bytes) -> bytes: ...
    @staticmethod
    def sha256(data: bytes) -> bytes: ...
    @staticmethod
    def ripemd160(data: bytes) -> bytes: ...
    @staticmethod
    def identity(data: bytes) -> bytes: ...
    @staticmethod
    def modexp(data: bytes) -> bytes: ...
    @staticmethod
    def blake2f(data: bytes) -> bytes: ...
    @staticmethod
    def bn254_add(data: bytes) -> bytes: ...
    @staticmethod
    def bn254_mul(data: bytes) -> bytes: ...
    @staticmethod
    def bn254_pairing(data: bytes) -> bytes: ...
    @staticmethod
    def point_evaluation(data: bytes) -> bytes: ...
    @staticmethod
    def bls12_g1add(data: bytes) -> bytes: ...
    @staticmethod
    def bls12_g1msm(data: bytes) -> bytes: ...
    @staticmethod
    def bls12_g2add(data: bytes) -> bytes: ...
    @staticmethod
    def bls12_g2msm(data: bytes) -> bytes: ...
    @staticmethod
    def bls12_pairing_check(data: bytes) -> bytes: ...
    @staticmethod
    def bls12_map_fp_to_g1(data: bytes) -> bytes: ...
    @staticmethod
    def bls12_map_fp2_to_g2(data: bytes) -> bytes: ...
    @staticmethod
    def p256verify(data: bytes) -> bytes: ...

class ecdsa:
    """ECDSA on secp256k1 and P-256 over bytes-like objects. curve: "secp256k1"
    or "P-256"; digests are 32 bytes, hashed by the caller; keys in SEC1.
    Signing (RFC 6979 nonces) is constant time in the key; verifiers return
    False on any bad bytes."""
    @staticmethod
    def keygen(curve: str) -> bytes:
        """A 32-byte secret key from the operating system's entropy."""
    @staticmethod
    def public_key(curve: str, secret_key: Buffer, compressed: bool = False) -> bytes:
        """The SEC1 public key: 33 bytes compressed, else 65."""
    @staticmethod
    def sign(curve: str, secret_key: Buffer, digest: Buffer, low_s: bool = False) -> bytes:
        """The 64-byte signature r || s; Error for a key out of range or wrong lengths."""
    @staticmethod
    def sign_recoverable(secret_key: Buffer, digest: Buffer) -> Tuple[bytes, int]:
        """(low-s secp256k1 signature, recovery id)."""
    @staticmethod
    def verify(curve: str, public_key: Buffer, digest: Buffer, signature: Buffer,
               der: bool = False, low_s: bool = False) -> bool:
        """der=True for a strict DER signature; low_s=True refuses s > n/2."""
    @staticmethod
    def recover(digest: Buffer, signature: Buffer, recovery_id: int) -> bytes:
        """The 65-byte uncompressed secp256k1 key; Error when there is none."""
    @staticmethod
    def to_der(signature: Buffer) -> bytes: ...
    @staticmethod
    def from_der(der: Buffer) -> bytes:
        """r || s from strict DER; Error for anything else."""

class schnorr:
    """BIP-340 Schnorr signatures on secp256k1: 32-byte x-only keys, 64-byte
    signatures, messages of any length."""
    @staticmethod
    def public_key(secret_key: Buffer) -> bytes: ...
    @staticmethod
    def sign(secret_key: Buffer, message: Buffer, aux_rand: Buffer) -> bytes:
        """aux_rand: 32 bytes, or b"" to draw them from the operating system."""
    @staticmethod
    def verify(public_key_x: Buffer, message: Buffer, signature: Buffer) -> bool: ...
