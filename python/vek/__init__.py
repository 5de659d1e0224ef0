"""Pairing-based cryptography: prime fields, extensions, curves, BLS12-381,
BN254, RFC 9380 hashing and BLS signatures.

The classes, functions and submodules (vek.bls, vek.kzg, ...) are the
compiled extension's, vek._vek, which names them vek.*; vek.distributed
(pure Python, on Dask) is imported on its own.
"""
import sys as _sys
import types as _types

from . import _vek


def _register(module, name):
    # pybind11 enters submodules in sys.modules itself; this makes sure of
    # it, so that `import vek.bls` finds every one, however deep.
    for attr, value in vars(module).items():
        if isinstance(value, _types.ModuleType) and value.__name__ == name + "." + attr:
            _sys.modules.setdefault(value.__name__, value)
            _register(value, value.__name__)


# Everything the extension defines: a new class or submodule of it needs no
# line here.
globals().update({k: v for k, v in vars(_vek).items() if not (k.startswith("__") and k.endswith("__"))})
_register(_vek, __name__)
del _register, _sys, _types
