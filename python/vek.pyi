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
    def from_bytes(self, b: bytes) -> "Element":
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
    def from_bytes(self, b: bytes) -> Point:
        """SEC1 bytes to a point; ValueError naming the reason otherwise."""
    def hash(self, msg: bytes, dst: bytes) -> Point:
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
    def from_bytes(self, b: bytes) -> Union[G1, G2, GT, Element]:
        """Decodes the standard encoding; ValueError naming the reason on bad bytes."""
    def identity(self) -> Union[G1, G2, GT, Element]:
        """O of G1 or G2, one of GT, zero of Zr."""
    def checked(self, v: Coordinate) -> Element:
        """P.Zr.checked(v): the scalar of an int or text in [0, r); ValueError otherwise."""
    def multi_mul(self, points: Sequence[Union[G1, G2]], scalars: Sequence[Scalar],
                  threads: int = 1) -> Union[G1, G2]:
        """The sum of scalars[i] * points[i] in P.G1 or P.G2; O for no points."""
    def from_eip2537(self, b: bytes) -> Union[G1, G2]:
        """EIP-2537's form (BLS12-381 only): ValueError for another length,
        nonzero padding, a coordinate >= p, a point off the curve or outside
        the subgroup."""
    def from_eip2537_unchecked_subgroup(self, b: bytes) -> Union[G1, G2]:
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
    def miller_from_bytes(self, data: bytes) -> MillerValue:
        """bytes(f) back; ValueError for another length, a coefficient >= p, or zero."""
    def hash_to_g1(self, msg: bytes, dst: bytes) -> _G1:
        """RFC 9380 hash_to_curve to _G1 (BLS12-381); Error for an empty dst."""
    def hash_to_g2(self, msg: bytes, dst: bytes) -> _G2: ...

def _pair_seconds(a: G1, b: G2, n: int) -> float:
    """Seconds for n pairings through the C++ layer alone (for benchmarks)."""

class bls:
    """BLS signatures on BLS12-381 over bytes (draft-irtf-cfrg-bls-signature-05).
    variant: "min_pk" (keys in G1, the default) or "min_sig"; scheme: "basic",
    "aug" or "pop" (the default). Verifiers return False on any bad bytes."""
    @staticmethod
    def keygen(ikm: Optional[bytes] = None, info: bytes = b"") -> bytes:
        """A 32-byte secret key from ikm (at least 32 bytes), or from OS entropy."""
    @staticmethod
    def sk_to_pk(sk: bytes, variant: str = "min_pk") -> bytes: ...
    @staticmethod
    def sign(sk: bytes, msg: bytes, variant: str = "min_pk", scheme: str = "pop") -> bytes: ...
    @staticmethod
    def verify(pk: bytes, msg: bytes, sig: bytes, variant: str = "min_pk", scheme: str = "pop") -> bool: ...
    @staticmethod
    def aggregate(sigs: List[bytes], variant: str = "min_pk") -> bytes:
        """One signature from many; Error if any does not decode or there are none."""
    @staticmethod
    def aggregate_verify(pks: List[bytes], msgs: List[bytes], sig: bytes, variant: str = "min_pk",
                         scheme: str = "pop") -> bool: ...
    @staticmethod
    def fast_aggregate_verify(pks: List[bytes], msg: bytes, sig: bytes, variant: str = "min_pk") -> bool: ...
    @staticmethod
    def pop_prove(sk: bytes, variant: str = "min_pk") -> bytes: ...
    @staticmethod
    def pop_verify(pk: bytes, proof: bytes, variant: str = "min_pk") -> bool: ...
    @staticmethod
    def batch_verify(pks: List[bytes], msgs: List[bytes], sigs: List[bytes], variant: str = "min_pk",
                     scheme: str = "pop") -> bool:
        """All signatures at once (one pairing product); releases the GIL."""
    class PublicKey:
        """A public key decoded and checked once (KeyValidate); ValueError otherwise.
        The verifiers take PublicKey and Signature in place of bytes (then
        without variant: it is the records')."""
        def __init__(self, data: bytes, variant: str = "min_pk") -> None: ...
        def __bytes__(self) -> bytes: ...
        @property
        def variant(self) -> str: ...
    class Signature:
        """A signature decoded and checked once (in the group of order r)."""
        def __init__(self, data: bytes, variant: str = "min_pk") -> None: ...
        def __bytes__(self) -> bytes: ...
        @property
        def variant(self) -> str: ...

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

class snarkjs:
    """Readers of snarkjs's Groth16 files through Python's json module.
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

class kzg:
    """KZG commitments on BLS12-381 for Ethereum's blobs (EIP-4844) and cells
    (EIP-7594), over bytes: blobs of 131072 bytes (4096 field elements of 32
    bytes big-endian), commitments and proofs of 48 bytes, cells of 2048
    bytes, 128 cells per extended blob. Bad input raises ValueError
    (vek.Error); verifiers return False only for a well-formed statement that
    does not hold."""
    class Settings:
        """A loaded trusted setup; the functions are its methods."""
        @staticmethod
        def load(path: str) -> "kzg.Settings":
            """The setup from its standard text form in a file."""
        @staticmethod
        def from_bytes(data: bytes) -> "kzg.Settings":
            """The setup from the bytes of its text form (or its raw points)."""
        def blob_to_kzg_commitment(self, blob: bytes) -> bytes: ...
        def compute_kzg_proof(self, blob: bytes, z: bytes) -> Tuple[bytes, bytes]:
            """(proof, y) with y the blob's polynomial at z."""
        def compute_blob_kzg_proof(self, blob: bytes, commitment: bytes) -> bytes: ...
        def verify_kzg_proof(self, commitment: bytes, z: bytes, y: bytes, proof: bytes) -> bool: ...
        def verify_blob_kzg_proof(self, blob: bytes, commitment: bytes, proof: bytes) -> bool: ...
        def verify_blob_kzg_proof_batch(self, blobs: List[bytes], commitments: List[bytes],
                                        proofs: List[bytes]) -> bool: ...
        def compute_cells(self, blob: bytes) -> List[bytes]:
            """The 128 cells of the extended blob."""
        def compute_cells_and_kzg_proofs(self, blob: bytes) -> Tuple[List[bytes], List[bytes]]: ...
        def recover_cells_and_kzg_proofs(self, cell_indices: List[int],
                                         cells: List[bytes]) -> Tuple[List[bytes], List[bytes]]:
            """Every cell and proof from at least half the cells, indices ascending."""
        def verify_cell_kzg_proof_batch(self, commitments: List[bytes], cell_indices: List[int],
                                        cells: List[bytes], proofs: List[bytes]) -> bool: ...
