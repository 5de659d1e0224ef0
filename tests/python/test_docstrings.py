"""Every class, function, method and property of the module says what it
does beyond its signature, and the type stub names every one of them."""
import ast
import inspect
import pathlib
import re

import pytest

import vek

SIGNATURE = re.compile(r"^(\d+\. )?([A-Za-z_][\w.]*)?\(.*\)( -> .*)?$")
STUB = pathlib.Path(vek.__file__).with_name("vek.pyi")


def described(doc):
    """The docstring's text once pybind11's signature lines are dropped."""
    lines = [l for l in (doc or "").splitlines() if l.strip() and l.strip() != "Overloaded function."]
    return " ".join(l for l in lines if not SIGNATURE.match(l.strip()))


def members():
    """(qualified name, object) of every public member of the module."""
    seen = set()

    def walk(prefix, obj):
        for name, value in vars(obj).items():
            if name.startswith("_") and name != "__init__":
                continue
            # A class that no caller constructs keeps object's __init__.
            if name == "__init__" and (value.__doc__ or "").startswith("Initialize self."):
                continue
            if isinstance(value, (int, bytes, str)) or value is vek.Error:
                continue
            qual = prefix + "." + name
            if id(value) in seen and inspect.isclass(value):
                continue
            if inspect.ismodule(value) and id(value) in seen:
                continue
            if inspect.ismodule(value) and value.__name__.startswith("vek"):
                seen.add(id(value))
                yield qual, value
                yield from walk(qual, value)
            elif inspect.isclass(value):
                seen.add(id(value))
                yield qual, value
                yield from walk(qual, value)
            elif callable(value) or isinstance(value, property):
                yield qual, value

    # vek itself counts as seen: its pure-Python submodules import it again.
    seen.add(id(vek))
    yield from walk("vek", vek)


def doc_of(obj):
    return obj.__doc__ if not isinstance(obj, property) else (obj.__doc__ or (obj.fget and obj.fget.__doc__))


def test_every_member_is_described():
    bare = [name for name, obj in members() if not described(doc_of(obj))]
    assert bare == []


def stub_names():
    """The stub's qualified names; a class also has its stub bases' members."""
    tree = ast.parse(STUB.read_text())
    classes = {n.name: n for n in ast.walk(tree) if isinstance(n, ast.ClassDef)}
    names = set()

    def bases(node):
        for b in node.bases:
            b = b.value if isinstance(b, ast.Subscript) else b
            if isinstance(b, ast.Name) and b.id in classes:
                yield classes[b.id]

    def walk(prefix, body):
        for node in body:
            if isinstance(node, ast.ClassDef):
                names.add(prefix + "." + node.name)
                walk(prefix + "." + node.name, node.body)
                for base in bases(node):
                    walk(prefix + "." + node.name, base.body)
            elif isinstance(node, ast.FunctionDef):
                names.add(prefix + "." + node.name)
            elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
                names.add(prefix + "." + node.target.id)

    walk("vek", tree.body)
    return names


def test_the_stub_names_every_member():
    if not STUB.exists():
        pytest.skip("no vek.pyi beside the module")
    missing = sorted(name for name, _ in members() if name not in stub_names())
    assert missing == []
