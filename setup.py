# The build behind pyproject.toml: setuptools' build_ext runs the library's
# CMake build for the target vek_python (the library compiled once, with
# the flags and dependency checks of every other build) and copies the
# extension vek._vek and the package's type stub into the wheel, beside the
# package's Python files (python/vek).
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
DEBIAN_PACKAGES = ("cmake g++ make pkg-config libgmp-dev libssl-dev python3-dev "
                   "pybind11-dev python3-pybind11 python3-setuptools python3-wheel")


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        if shutil.which("cmake") is None:
            sys.exit("vek: building the module needs cmake; on Debian: apt-get install "
                     + DEBIAN_PACKAGES)
        out = Path(self.get_ext_fullpath(ext.name)).resolve()
        tree = Path(self.build_temp).resolve() / "cmake"
        # VEK_BUILD_TREE names a CMake tree already configured with
        # -DVEK_PYTHON=ON (make test's build/): the module is brought up to
        # date there and packaged, without compiling the library once more.
        existing = os.environ.get("VEK_BUILD_TREE")
        if existing:
            tree = Path(existing).resolve()
        configure = ["cmake", "-S", str(ROOT), "-B", str(tree),
                     "-DCMAKE_BUILD_TYPE=Release", "-DVEK_PYTHON=ON",
                     "-DVEK_BUILD_TESTS=OFF", "-DVEK_BUILD_BENCH=OFF",
                     "-DPython3_EXECUTABLE=" + sys.executable]
        try:
            import pybind11
            configure.append("-Dpybind11_DIR=" + pybind11.get_cmake_dir())
        except ImportError:
            pass  # pybind11-dev's CMake package is found without help
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 1, 8))
        if not existing:
            subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(tree), "--target", "vek_python", "-j", jobs],
                       check=True)
        built = sorted((tree / "python" / "vek").glob("_vek*.so"))
        if not built:
            sys.exit("vek: CMake skipped the module (see its messages above); on Debian: "
                     "apt-get install " + DEBIAN_PACKAGES)
        out.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], out)
        shutil.copyfile(ROOT / "python" / "vek.pyi", out.parent / "__init__.pyi")
        shutil.copyfile(ROOT / "tests" / "data" / "kzg" / "trusted_setup.txt", out.parent / "trusted_setup.txt")


setup(
    ext_modules=[CMakeExtension("vek._vek")],
    cmdclass={"build_ext": CMakeBuild},
    # Not build/, which is the Makefile's CMake tree.
    options={"build": {"build_base": "build-pip"}},
)
