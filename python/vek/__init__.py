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
    # The extension names its contents vek.* itself, and pybind11 enters
    # submodules in sys.modules; this makes sure of both, so that
    # `import vek.bls` finds every submodule, however deep, and classes say
    # vek.X even when defined under the extension's own name vek._vek.
    for attr, value in vars(module).items():
        if isinstance(value, type) and value.__module__ == module.__name__ != name:
            value.__module__ = name
        elif isinstance(value, _types.ModuleType) and \
                value.__name__ in (name + "." + attr, module.__name__ + "." + attr):
            _sys.modules.setdefault(name + "." + attr, value)
            _register(value, name + "." + attr)


# Everything the extension defines: a new class or submodule of it needs no
# line here.
globals().update({k: v for k, v in vars(_vek).items() if not (k.startswith("__") and k.endswith("__"))})
_register(_vek, __name__)
del _register, _sys, _types
