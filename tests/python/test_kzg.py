"""vek.kzg on the shared known answers (every case of every public function,
read straight from the archive) and on bad input."""
import json
import subprocess
import sys
import tarfile

import pytest

from conftest import DATA


@pytest.fixture(scope="module")
def settings():
    import vek
    return vek.kzg.Settings.load(str(DATA / "kzg" / "trusted_setup.txt"))


@pytest.fixture(scope="module")
def cases():
    with tarfile.open(DATA / "kzg" / "kzg-cases.tar.xz") as t:
        out = {}
        for m in t.getmembers():
            if m.isfile() and m.name.endswith(".json"):
                name = m.name.rsplit("/", 1)[-1][:-5]
                out[name] = json.load(t.extractfile(m))
        return out


def b(h):
    return bytes.fromhex(h[2:])


def hx(x):
    return "0x" + x.hex()


# Each function's call from a case's input, and its output as the cases
# write it.
CALLS = {
    "blob_to_kzg_commitment": lambda s, i: hx(s.blob_to_kzg_commitment(b(i["blob"]))),
    "compute_kzg_proof": lambda s, i: [hx(x) for x in s.compute_kzg_proof(b(i["blob"]), b(i["z"]))],
    "compute_blob_kzg_proof": lambda s, i: hx(s.compute_blob_kzg_proof(b(i["blob"]), b(i["commitment"]))),
    "verify_kzg_proof": lambda s, i: s.verify_kzg_proof(b(i["commitment"]), b(i["z"]), b(i["y"]), b(i["proof"])),
    "verify_blob_kzg_proof": lambda s, i: s.verify_blob_kzg_proof(b(i["blob"]), b(i["commitment"]), b(i["proof"])),
    "verify_blob_kzg_proof_batch": lambda s, i: s.verify_blob_kzg_proof_batch(
        [b(x) for x in i["blobs"]], [b(x) for x in i["commitments"]], [b(x) for x in i["proofs"]]),
    "compute_cells": lambda s, i: [hx(x) for x in s.compute_cells(b(i["blob"]))],
    "compute_cells_and_kzg_proofs": lambda s, i: [[hx(x) for x in part]
                                                   for part in s.compute_cells_and_kzg_proofs(b(i["blob"]))],
    "recover_cells_and_kzg_proofs": lambda s, i: [[hx(x) for x in part] for part in s.recover_cells_and_kzg_proofs(
        i["cell_indices"], [b(x) for x in i["cells"]])],
    "verify_cell_kzg_proof_batch": lambda s, i: s.verify_cell_kzg_proof_batch(
        [b(x) for x in i["commitments"]], i["cell_indices"], [b(x) for x in i["cells"]],
        [b(x) for x in i["proofs"]]),
}


@pytest.mark.parametrize("function", sorted(CALLS))
def test_shared_cases(settings, cases, function):
    assert cases[function]
    for name, case in cases[function].items():
        if case["output"] is None:
            with pytest.raises(ValueError):
                CALLS[function](settings, case["input"])
        else:
            assert CALLS[function](settings, case["input"]) == case["output"], name


def test_bad_input_raises_value_error(settings):
    import vek
    blob = bytes(131072)
    c = settings.blob_to_kzg_commitment(blob)
    assert c == b"\xc0" + bytes(47)
    proof, y = settings.compute_kzg_proof(blob, bytes(32))
    assert settings.verify_kzg_proof(c, bytes(32), y, proof)
    assert not settings.verify_kzg_proof(c, bytes(32), bytes(31) + b"\x01", proof)
    with pytest.raises(ValueError):
        settings.verify_kzg_proof(c, b"\xff" * 32, y, proof)
    with pytest.raises(ValueError):
        settings.blob_to_kzg_commitment(blob[:-1])
    cells, proofs = settings.compute_cells_and_kzg_proofs(blob)
    with pytest.raises(ValueError):
        settings.recover_cells_and_kzg_proofs(list(range(63)), cells[:63])
    with pytest.raises(ValueError):
        settings.recover_cells_and_kzg_proofs([1, 0] + list(range(2, 64)), cells[:64])
    for index in (128, -1, 2**64):
        with pytest.raises(ValueError):
            settings.verify_cell_kzg_proof_batch([c], [index], [cells[0]], [proofs[0]])
    with pytest.raises(ValueError):
        vek.kzg.Settings.from_bytes(b"4096\n65\n")
    with pytest.raises(ValueError):
        vek.kzg.Settings.load("/nonexistent/trusted_setup.txt")


def test_hostile_paths_and_batches(tmp_path):
    """A path is the whole path (not cut at a NUL), an endless or a long
    file is refused after a bounded read, a directory is refused, and a
    batch of empty items is refused before memory in proportion to it is
    taken: under a 1.5 GB address-space limit, 20,000 empty blobs answer
    ValueError (they took 2.5 GB, MemoryError under the limit)."""
    import vek
    setup = str(DATA / "kzg" / "trusted_setup.txt")
    for path, message in [(setup + "\0junk", "NUL"), ("/dev/zero", "longer than"), (str(tmp_path), "cannot read")]:
        with pytest.raises(vek.Error, match=message):
            vek.kzg.Settings.load(path)
    code = f"""
import resource, vek
s = vek.kzg.Settings.load({setup!r})
resource.setrlimit(resource.RLIMIT_AS, (3 << 29, resource.RLIM_INFINITY))
n = 20000
for blobs, commitments in (([b""] * n, [bytes(48)] * n), ([bytes(131072)] * n, [b""] * n)):
    try:
        s.verify_blob_kzg_proof_batch(blobs, commitments, [bytes(48)] * n)
    except ValueError as e:
        assert "bytes, expected" in str(e), e
    else:
        raise AssertionError("accepted")
"""
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, r.stderr


def test_readme_example(monkeypatch):
    """The README's Python example of vek.kzg, as written."""
    readme = (DATA.parents[1] / "README.md").read_text()
    section = readme[readme.index("## KZG commitments"):]
    block = section.split("```python\n", 1)[1].split("```", 1)[0]
    monkeypatch.chdir(DATA.parents[1])
    exec(compile(block, "README.md", "exec"), {})
