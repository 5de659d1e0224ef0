"""`pip install .` as a Python user runs it, with no package index.

Copies the checkout (without build trees) to a temporary folder, makes a
venv that sees Debian's packages, installs with
`pip install --no-build-isolation --no-index .`, then imports the module
from outside the copy and computes with it. Usage: pip_install.py SOURCE_DIR
With VEK_BUILD_TREE set (as ctest does), setup.py packages the module of
that CMake tree instead of compiling the library again.
"""
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

CHECK = r"""
import os, sys, vek, vek.bls, vek.distributed
where = os.path.realpath(vek._vek.__file__)
assert where.startswith(os.path.realpath(sys.prefix)), "vek imported from " + where
assert os.path.exists(os.path.join(os.path.dirname(where), "__init__.pyi")), "no type stub"
assert os.path.exists(vek.distributed.default_trusted_setup()), "no trusted setup"
F = vek.Field.prime(2**255 - 19)
assert int(F(3) / F(7) * 7) == 3
P = vek.Pairing.bn254()
a = P.Zr.from_bytes(bytes(P.random_zr()))
assert P.pair(P.g1() * a, P.g2()) == P.pair(P.g1(), P.g2() * a)
assert P.pair(P.g1() * a, P.g2()) != P.pair(P.g1(), P.g2())
print("imported", where)
"""


def ignore(folder, names):
    # Build trees, outputs and version control stay behind: the copy is
    # what a fresh checkout holds.
    if Path(folder) != SOURCE:
        return []
    return [n for n in names
            if n.startswith(("build", ".git", "bench-out", "docs")) or n.endswith(".egg-info")]


def run(cmd, **kw):
    print("+", " ".join(str(c) for c in cmd), flush=True)
    subprocess.run(cmd, check=True, **kw)


SOURCE = Path(sys.argv[1]).resolve()

with tempfile.TemporaryDirectory(prefix="vek-pip-") as tmp:
    tmp = Path(tmp)
    src = tmp / "vek"
    shutil.copytree(SOURCE, src, ignore=ignore, symlinks=True)
    env = dict(os.environ)
    # Only the checkout and Debian's packages: no configured index or
    # wheel folder, no module from a build tree.
    for k in [k for k in env if k.startswith("PIP_") or k == "PYTHONPATH"]:
        del env[k]
    env.update(PIP_CONFIG_FILE=os.devnull, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "2")
    run([sys.executable, "-m", "venv", "--system-site-packages", tmp / "env"], env=env)
    run([tmp / "env/bin/pip", "install", "--no-build-isolation", "."], cwd=src, env=env)
    run([tmp / "env/bin/python", "-c", CHECK], cwd=tmp, env=env)
    out = subprocess.run([tmp / "env/bin/pip", "show", "-f", "vek"], cwd=tmp, env=env,
                         check=True, capture_output=True, text=True).stdout
    for name in ("vek/__init__.pyi", "vek/__init__.py", "vek/distributed.py", "vek/trusted_setup.txt"):
        assert name in out, out
