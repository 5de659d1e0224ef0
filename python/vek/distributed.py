"""vek's work spread over a Dask cluster (dask.distributed).

- ``FixedBases(client, points)``: bases of a multi-scalar multiplication
  (a proving key, a KZG setup) placed once on the workers, in shards, as
  decoded points; ``.msm(scalars)`` sends only scalars and sums the
  partial sums.
- ``batch_verify_bls(client, pks, msgs, sigs)`` and
  ``batch_verify_groth16(client, vk, proofs, publics)``: chunks checked on
  the workers, each by a random linear combination; the sorted indices of
  the invalid items come back, ``[]`` when every item verifies.
- ``kzg_cells(client, blobs)``: the cells and cell proofs of many blobs,
  the trusted setup loaded once per worker.

The workers need vek installed (or on their PYTHONPATH) as the client has
it. This module imports without Dask; its functions take a
``dask.distributed.Client``, and ``progress=True`` shows Dask's progress
bar while the workers compute.
"""
import hashlib
import json
import os
import pickle
import re
import secrets
import time
from pathlib import Path

import vek

__all__ = ["FixedBases", "WorkerLost", "batch_verify_bls", "batch_verify_groth16", "kzg_cells",
           "default_trusted_setup"]


class WorkerLost(RuntimeError):
    """A worker that held a shard of bases died during a call, and placing
    the shard again on the other workers did not complete it either."""


def _progress(futures, show):
    if show and futures:
        from dask.distributed import progress
        progress(futures)


def _workers(client):
    workers = sorted(client.scheduler_info()["workers"])
    if not workers:
        raise RuntimeError("vek.distributed: the cluster has no workers")
    return workers


def _spans(n, parts):
    """parts contiguous [start, end) spans covering range(n), sizes differing by at most one."""
    parts = max(1, min(parts, n))
    return [(n * i // parts, n * (i + 1) // parts) for i in range(parts)]


def _chunk_spans(client, n, chunk_size):
    # Four chunks a worker by default, so that a slow chunk (one with an
    # invalid item to find) does not hold the others up.
    if chunk_size is None:
        return _spans(n, 4 * len(_workers(client)))
    if chunk_size < 1:
        raise ValueError("chunk_size must be at least 1")
    return [(a, min(a + chunk_size, n)) for a in range(0, n, chunk_size)]


def _as_bytes(items, what):
    out = []
    for i, b in enumerate(items):
        try:
            out.append(bytes(memoryview(b)))
        except TypeError:
            raise TypeError(f"{what}[{i}] is not bytes-like") from None
    return out


# --- Multi-scalar multiplication over fixed bases ---------------------------


class _Shard:
    """A Dask actor: one shard of bases, decoded (and checked) once, on its
    worker, from the pickled points, and kept as vek points."""

    def __init__(self, data):
        self.points = pickle.loads(data)
        self.group = type(self.points[0])

    def msm(self, scalars, threads):
        # The scalars come pickled: an actor call's arguments otherwise go
        # through Dask's message encoding one int at a time, at about 15 us
        # an int (more than the sum's own cost per point).
        scalars = pickle.loads(scalars)
        t0 = time.perf_counter()
        s = self.group.multi_mul(self.points, scalars, threads)
        # Pickled here too: Dask sends bytes as they are.
        return pickle.dumps((s, time.perf_counter() - t0), pickle.HIGHEST_PROTOCOL)


class FixedBases:
    """The bases ``points`` (G1 or G2 points of one pairing) placed on the
    workers of ``client`` once, in ``shards`` contiguous shards (by default
    one a worker, but no shard under ``min_shard`` points, so that a small
    set stays whole), each kept decoded by a Dask actor on its worker.

    ``msm(scalars)`` equals ``points[0].multi_mul(points, scalars)`` (that
    is ``P.G1.multi_mul(points, scalars)``): each worker sums its shard's
    multiples on ``threads`` threads, and the partial sums are added here.
    Only the scalars travel. A worker lost during a call: its shards are
    placed again, from the points this object keeps, on the workers that
    answered, and computed once more; if that fails too, ``WorkerLost``.
    A result always has every shard's partial sum exactly once.

    ``close()`` (or leaving a ``with`` block) releases the workers' copies.
    """

    def __init__(self, client, points, shards=None, *, min_shard=4096, threads=1, progress=False):
        """Places ``points`` on ``client``'s workers (see the class); ValueError
        for no points, TypeError for points of different groups; ``progress`` shows
        Dask's progress bar while the shards are placed."""
        points = list(points)
        if not points:
            raise ValueError("FixedBases needs at least one point")
        kind = type(points[0])
        if kind not in (vek.G1, vek.G2) or any(type(p) is not kind for p in points):
            raise TypeError("FixedBases takes points of one group: all vek.G1 or all vek.G2")
        # Mixed pairings raise here, before anything is placed.
        kind.multi_mul(points[:1] + points[-1:], [0, 0])
        self.client = client
        self.points = points
        self.threads = threads
        workers = _workers(client)
        if shards is None:
            shards = max(1, min(len(workers), len(points) // max(1, min_shard)))
        self.spans = _spans(len(points), shards)
        #: Seconds the slowest shard spent in its sum during the last msm.
        self.last_worker_seconds = 0.0
        futures = [self._place(i, workers[i % len(workers)]) for i in range(len(self.spans))]
        _progress(futures, progress)
        self._futures = futures
        self._actors = [f.result() for f in futures]

    def _place(self, i, worker):
        a, b = self.spans[i]
        # The shard's bytes go to its worker ahead of the actor, which
        # decodes them there, on every worker at once.
        blob = pickle.dumps(self.points[a:b], pickle.HIGHEST_PROTOCOL)
        [data] = self.client.scatter([blob], workers=[worker], hash=False)
        return self.client.submit(_Shard, data, actor=True, workers=[worker],
                                  allow_other_workers=False, pure=False)

    def __len__(self):
        return len(self.points)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        """Releases the shards on the workers."""
        futures, self._futures, self._actors = getattr(self, "_futures", []), [], []
        if futures:
            try:
                self.client.cancel(futures)
            except Exception:
                pass  # a closed client or cluster has released them already

    def msm(self, scalars):
        """The sum of scalars[i] * points[i] (ints or scalars of the
        pairing, as multi_mul takes them)."""
        scalars = list(scalars)
        if len(scalars) != len(self.points):
            raise ValueError(f"msm takes one scalar a point: {len(scalars)} scalars for "
                             f"{len(self.points)} points")
        if not self._actors:
            raise RuntimeError("FixedBases: closed")
        parts, lost = self._collect([(i, self._call(i, scalars)) for i in range(len(self.spans))])
        if lost:
            parts.update(self._again(lost, scalars, alive=sorted({self._where(i) for i in parts})))
        total = None
        for i in range(len(self.spans)):
            s, _ = parts[i]
            total = s if total is None else total + s
        self.last_worker_seconds = max(sec for _, sec in parts.values())
        return total

    def _where(self, i):
        return self._actors[i]._address

    def _call(self, i, scalars):
        try:
            return self._actors[i].msm(pickle.dumps(scalars[slice(*self.spans[i])], pickle.HIGHEST_PROTOCOL),
                                       self.threads)
        except ValueError as e:  # Dask knows the actor's worker is gone
            return e

    def _collect(self, calls):
        parts, lost = {}, []
        for i, call in calls:
            if isinstance(call, Exception):
                lost.append((i, call))
                continue
            while True:
                try:
                    parts[i] = pickle.loads(call.result(timeout=0.25))
                    break
                except TimeoutError:
                    # A call to a dead worker would wait out the connection
                    # timeout (30 s by default): the scheduler knows sooner.
                    if self._where(i) not in self.client.scheduler_info()["workers"]:
                        lost.append((i, WorkerLost(f"worker {self._where(i)} left the cluster")))
                        break
                except (OSError, KeyError, RuntimeError) as e:
                    # The worker died (its connection closed) or forgot the actor.
                    lost.append((i, e))
                    break
        return parts, lost

    def _again(self, lost, scalars, alive):
        workers = alive or _workers(self.client)
        for k, (i, _) in enumerate(lost):
            self._futures[i] = self._place(i, workers[k % len(workers)])
            try:
                self._actors[i] = self._futures[i].result()
            except Exception as e:
                raise WorkerLost(f"vek.distributed: shard {i} (points {self.spans[i][0]} to "
                                 f"{self.spans[i][1] - 1}) could not be placed again: {e!r}") from e
        parts, still = self._collect([(i, self._call(i, scalars)) for i, _ in lost])
        if still:
            i, e = still[0]
            raise WorkerLost(f"vek.distributed: the worker holding shard {i} (points {self.spans[i][0]} "
                             f"to {self.spans[i][1] - 1}) was lost, twice: {e!r}") from e
        return parts


# --- BLS signatures ----------------------------------------------------------


def _bls_chunk(offset, pks, msgs, sigs, variant, scheme):
    """The indices (offset-based) of the invalid items of one chunk: one
    batch check for all, then halves of a failing batch, down to single
    signatures, which bls.verify decides."""
    bls = vek.bls

    def bad(lo, hi):
        if hi - lo == 1:
            return [] if bls.verify(pks[lo], msgs[lo], sigs[lo], variant, scheme) else [offset + lo]
        if bls.batch_verify(pks[lo:hi], msgs[lo:hi], sigs[lo:hi], variant, scheme):
            return []
        mid = (lo + hi) // 2
        return bad(lo, mid) + bad(mid, hi)

    return bad(0, len(pks))


def batch_verify_bls(client, pks, msgs, sigs, *, variant="min_pk", scheme="pop", chunk_size=None,
                     progress=False):
    """The sorted indices i for which sigs[i] is not a valid signature of
    msgs[i] under pks[i] (bytes, as vek.bls.verify takes them; bad bytes
    count as invalid), [] when all verify. Chunks of chunk_size items (by
    default four chunks a worker) are checked on the workers, each by one
    random linear combination (vek.bls.batch_verify), and a failing chunk
    is halved until its invalid signatures are found."""
    if not len(pks) == len(msgs) == len(sigs):
        raise ValueError(f"batch_verify_bls: {len(pks)} keys, {len(msgs)} messages, {len(sigs)} signatures")
    if variant not in ("min_pk", "min_sig") or scheme not in ("basic", "aug", "pop"):
        raise ValueError('variant is "min_pk" or "min_sig", scheme "basic", "aug" or "pop"')
    pks, msgs, sigs = _as_bytes(pks, "pks"), _as_bytes(msgs, "msgs"), _as_bytes(sigs, "sigs")
    if not pks:
        return []
    futures = [client.submit(_bls_chunk, a, pks[a:b], msgs[a:b], sigs[a:b], variant, scheme, pure=False)
               for a, b in _chunk_spans(client, len(pks), chunk_size)]
    _progress(futures, progress)
    return sorted(i for part in client.gather(futures) for i in part)


# --- Groth16 proofs in snarkjs's JSON ----------------------------------------

_DECIMAL = re.compile(r"[0-9]+", re.ASCII)


def _pairing(curve):
    name = {"bn254": "bn254", "bn128": "bn254", "bls12_381": "bls12_381", "bls12381": "bls12_381"}.get(curve)
    if name is None:
        raise ValueError(f"vek.distributed: unknown curve {curve!r}")
    return getattr(vek.Pairing, name)()


def _point(P, coords, g2):
    """A point from snarkjs's projective coordinates as groth16 reads them:
    every coordinate in [0, p), z = 1, or O written (0, 1, 0); ValueError
    otherwise, or for a point off the curve or outside the subgroup."""
    k = 2 if g2 else 1
    flat = [int(v) for c in coords for v in (c if g2 else [c])]
    if len(flat) != 3 * k or any(v < 0 or v >= P.p for v in flat):
        raise ValueError("a coordinate outside [0, p)")
    x, y, z = flat[:k], flat[k:2 * k], flat[2 * k:]
    zero, one = [0] * k, [1] + [0] * (k - 1)
    if z == zero:
        if x == zero and y == one:
            return P.g2_identity() if g2 else P.g1_identity()
        raise ValueError("z = 0 but not (0, 1, 0)")
    if z != one:
        raise ValueError("z is neither 0 nor 1")
    if x == zero and y == zero:
        raise ValueError("(0, 0) is not a point")
    return P.g2(x[0], x[1], y[0], y[1]) if g2 else P.g1(x[0], y[0])


def _inputs(P, public, n):
    """The public inputs: a list of ints, or public.json's decimal strings."""
    if isinstance(public, (list, tuple)) and all(isinstance(v, str) for v in public):
        public = vek.snarkjs.public_inputs(list(public))
    if not isinstance(public, (list, tuple)) or any(type(v) is not int for v in public):
        raise ValueError("public inputs are ints or decimal strings")
    if len(public) != n or any(v < 0 or v >= P.r for v in public):
        raise ValueError("public inputs: wrong count, or outside [0, r)")
    return list(public)


def _g16_key(vk):
    """The verifying key's points from its JSON (checked by vek.snarkjs first)."""
    vek.snarkjs.verifying_key(vk)
    P = _pairing(vk["curve"])
    return (P, _point(P, vk["vk_alpha_1"], False), _point(P, vk["vk_beta_2"], True),
            _point(P, vk["vk_gamma_2"], True), _point(P, vk["vk_delta_2"], True),
            [_point(P, c, False) for c in vk["IC"]])


def _g16_items(key, proofs, publics):
    """Each item as (A, B, C, inputs), or None for one that cannot verify."""
    P, ic = key[0], key[5]
    out = []
    for proof, public in zip(proofs, publics):
        try:
            vek.snarkjs.proof(proof)  # snarkjs's shape and decimal strings
            out.append((_point(P, proof["pi_a"], False), _point(P, proof["pi_b"], True),
                        _point(P, proof["pi_c"], False), _inputs(P, public, len(ic) - 1)))
        except (ValueError, TypeError, KeyError):
            out.append(None)
    return out


def _g16_miller(key, items):
    """The Miller value of one random linear combination of the items'
    equations e(A, B) = e(alpha, beta) e(L, gamma) e(C, delta): with
    coefficients c_j, prod e(c_j A_j, B_j) times e(-(sum c_j) alpha, beta),
    e(-sum c_j L_j, gamma), e(-sum c_j C_j, delta). Its final exponentiation
    is 1 when every item verifies, and otherwise almost never."""
    P, alpha, beta, gamma, delta, ic = key
    pairs, cs, c_sum, ic_scalars = [], [], 0, [0] * len(ic)
    for A, B, C, x in items:
        c = secrets.randbits(128) | (1 << 128)  # never 0, below r
        cs.append(c)
        c_sum += c
        ic_scalars[0] += c
        for i, v in enumerate(x):
            ic_scalars[i + 1] += c * v
        pairs.append((A * c, B))
    r = P.r
    L = P.G1.multi_mul(ic, [s % r for s in ic_scalars])
    C_sum = P.G1.multi_mul([it[2] for it in items], cs)
    pairs += [(-(alpha * (c_sum % r)), beta), (-L, gamma), (-C_sum, delta)]
    return P.miller_loop(pairs)


def _g16_chunk(offset, vk, proofs, publics):
    """(Miller value of the chunk's well-formed items, or None if there are
    none; indices of the malformed ones)."""
    key = _g16_key(vk)
    items = _g16_items(key, proofs, publics)
    good = [it for it in items if it is not None]
    bad = [offset + j for j, it in enumerate(items) if it is None]
    return (_g16_miller(key, good) if good else None), bad


def _g16_locate(offset, vk, proofs, publics):
    """The invalid items of a chunk whose combination failed: halves
    checked apart, single proofs decided by vek.groth16_verify."""
    key = _g16_key(vk)
    P = key[0]
    items = _g16_items(key, proofs, publics)
    library_key = vek.snarkjs.verifying_key(vk)

    def bad(idx):
        if len(idx) == 1:
            j = idx[0]
            ok = items[j] is not None and vek.groth16_verify(
                library_key, vek.snarkjs.proof(proofs[j]), items[j][3])
            return [] if ok else [offset + j]
        if all(items[j] is not None for j in idx) and \
                P.final_exp(_g16_miller(key, [items[j] for j in idx])).is_one():
            return []
        mid = len(idx) // 2
        return bad(idx[:mid]) + bad(idx[mid:])

    return bad(list(range(len(proofs))))


def _json(obj):
    if isinstance(obj, (str, os.PathLike)):
        return json.loads(Path(obj).read_bytes())
    return obj


def batch_verify_groth16(client, vk, proofs, publics, *, chunk_size=None, progress=False):
    """The sorted indices i for which proofs[i] does not verify for the
    public inputs publics[i] under vk, [] when all verify; the verdicts of
    vek.groth16_verify, item by item. vk is snarkjs's verification_key.json
    (parsed, or its path), a proof its proof.json, an input list its
    public.json (decimal strings) or ints. A malformed proof or input list
    counts as invalid; a malformed key raises ValueError here.

    Each chunk of chunk_size items (by default four chunks a worker) gives
    the Miller value of one random linear combination of its equations;
    the values of all chunks are multiplied here and pay one final
    exponentiation. Only when that is not 1 are the chunks told apart, and
    a failing chunk is halved on a worker until its invalid proofs are
    found."""
    if len(proofs) != len(publics):
        raise ValueError(f"batch_verify_groth16: {len(proofs)} proofs, {len(publics)} input lists")
    vk = _json(vk)
    P = _g16_key(vk)[0]  # ValueError for a bad key, before any work is sent
    proofs = [_json(p) for p in proofs]
    publics = [_json(x) for x in publics]
    if not proofs:
        return []
    spans = _chunk_spans(client, len(proofs), chunk_size)
    futures = [client.submit(_g16_chunk, a, vk, proofs[a:b], publics[a:b], pure=False) for a, b in spans]
    _progress(futures, progress)
    results = client.gather(futures)
    invalid = [i for _, bad in results for i in bad]
    values = [m for m, _ in results if m is not None]
    total = values[0] if values else None
    for m in values[1:]:
        total = total * m
    if total is not None and not P.final_exp(total).is_one():
        failing = [k for k, (m, _) in enumerate(results) if m is not None and not P.final_exp(m).is_one()]
        again = [client.submit(_g16_locate, spans[k][0], vk, proofs[slice(*spans[k])],
                               publics[slice(*spans[k])], pure=False) for k in failing]
        _progress(again, progress)
        invalid += [i for part in client.gather(again) for i in part]
    return sorted(set(invalid))


# --- KZG cells ---------------------------------------------------------------

# Each worker process's loaded setups, by the digest of their bytes or by
# path: loaded on a worker's first chunk, then reused.
_SETTINGS = {}


def default_trusted_setup():
    """The path of Ethereum's trusted setup (EIP-4844's ceremony, in its
    standard text form) that the package ships."""
    return str(Path(__file__).with_name("trusted_setup.txt"))


def _settings(key, data):
    s = _SETTINGS.get(key)
    if s is None:
        # The shipped setup from the worker's own installation, wherever it is.
        s = vek.kzg.Settings.from_bytes(data) if data is not None else vek.kzg.Settings.load(default_trusted_setup())
        _SETTINGS[key] = s
    return s


def _cells_chunk(key, data, blobs):
    s = _settings(key, data)
    return [s.compute_cells_and_kzg_proofs(b) for b in blobs]


def kzg_cells(client, blobs, setup_path=None, *, chunk_size=None, progress=False):
    """For every blob (131,072 bytes), its 128 cells and 128 cell proofs:
    [(cells, proofs), ...] in the order of blobs, as
    vek.kzg.Settings.compute_cells_and_kzg_proofs gives them. The setup is
    loaded once per worker: the package's own (default_trusted_setup()),
    which each worker reads from its own installation, or the file at
    setup_path, read here and sent once to each worker. Bad blobs or a bad
    setup raise ValueError (vek.Error)."""
    blobs = _as_bytes(blobs, "blobs")
    if setup_path is None:
        key, data = "shipped", None
    else:
        raw = Path(setup_path).read_bytes()
        key = "sha256:" + hashlib.sha256(raw).hexdigest()
        data = client.scatter(raw, broadcast=True, hash=False)
    if not blobs:
        return []
    futures = [client.submit(_cells_chunk, key, data, blobs[a:b], pure=False)
               for a, b in _chunk_spans(client, len(blobs), chunk_size)]
    _progress(futures, progress)
    return [r for part in client.gather(futures) for r in part]
