"""The package over the compiled extension: the names `import vek` gives,
its submodules as imports of their own, and pickles written by the module
before it became a package (tests/data/python/pickles_0.1.json, made by
vek 0.1's single-file module from fixed values)."""
import json
import pickle
import subprocess
import sys

import pytest
import vek
from conftest import DATA

# What `import vek` gave as a single module.
NAMES_0_1 = ["Curve", "Element", "Error", "Field", "G1", "G2", "GT", "Group", "Pairing", "Point",
             "_pair_seconds", "bls", "groth16", "groth16_verify", "kzg", "snarkjs"]
SUBMODULES = ["bls", "groth16", "kzg", "snarkjs"]


def test_every_earlier_name_and_submodule():
    missing = [n for n in NAMES_0_1 if not hasattr(vek, n)]
    assert not missing
    assert vek.__file__.endswith("__init__.py") and vek._vek.__name__ == "vek._vek"
    for cls in (vek.G1, vek.Pairing, vek.Error, vek.MillerValue):
        assert cls.__module__ == "vek" and vek.__dict__[cls.__name__] is cls
    assert vek.bls.PublicKey.__module__ == "vek.bls" and vek.kzg.Settings.__module__ == "vek.kzg"


@pytest.mark.parametrize("name", SUBMODULES)
def test_submodules_import_on_their_own(name):
    # A fresh interpreter, where nothing has imported vek yet.
    code = (f"import vek.{name}, vek\n"
            f"from vek.{name} import *\n"
            f"assert vek.{name} is vek._vek.{name}, vek.{name}\n"
            f"assert vek.{name}.__name__ == 'vek.{name}'\n")
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr


def value_of(case):
    if case["type"] == "Element":
        return vek.Field.prime(case["p"])(case["value"])
    name, *sizes = case["pairing"].split(":")
    if name == "supersingular":
        P = vek.Pairing.supersingular(qbits=int(sizes[0]), rbits=int(sizes[1]))
    else:
        P = getattr(vek.Pairing, name)()
    return getattr(P, case["type"]).from_bytes(bytes.fromhex(case["bytes"]))


CASES = json.loads((DATA / "python" / "pickles_0.1.json").read_text())


@pytest.mark.parametrize("case", CASES, ids=lambda c: f"{c['pairing']}-{c['type']}-p{c['protocol']}")
def test_pickles_of_the_single_module_load(case):
    old = bytes.fromhex(case["pickle"])
    v = pickle.loads(old)
    assert type(v) is type(value_of(case)) and v == value_of(case)
    # Written today, the pickle is the same bytes: the earlier module reads it.
    assert pickle.dumps(v, protocol=case["protocol"]) == old


def test_values_pickled_in_another_process_load():
    # The other process draws and builds other setups first, as a Dask
    # worker might; a supersingular setup is named by its sizes alone.
    code = ("import pickle, sys, vek\n"
            "vek.Pairing.bn254().random_g1(); vek.Field.prime(10007).random()\n"
            "S = vek.Pairing.supersingular(qbits=160, rbits=48)\n"
            "P = vek.Pairing.bls12_381()\n"
            "v = [S.g1() * 7, S.pair(S.g1(), S.g2() * 2), P.miller_loop([(P.g1(), P.g2() * 3)])]\n"
            "sys.stdout.buffer.write(pickle.dumps(v))\n")
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr
    S, P = vek.Pairing.supersingular(qbits=160, rbits=48), vek.Pairing.bls12_381()
    assert pickle.loads(r.stdout) == [S.g1() * 7, S.pair(S.g1(), S.g2() * 2),
                                      P.miller_loop([(P.g1(), P.g2() * 3)])]


def test_imports_and_answers_without_dask():
    # Dask hidden from the import system, as on a machine without it.
    code = """
import sys
class NoDask:
    def find_spec(self, name, path=None, target=None):
        if name.split(".")[0] in ("dask", "distributed"):
            raise ModuleNotFoundError("No module named " + repr(name))
sys.meta_path.insert(0, NoDask())
import vek.distributed as vd
assert "dask" not in sys.modules and "distributed" not in sys.modules
assert vd.batch_verify_bls(None, [], [], []) == []
try:
    import dask
except ModuleNotFoundError:
    pass
else:
    raise AssertionError("dask was not hidden")
"""
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
