"""The module's wheel: its version read from include/zib.h beside this folder, and libzib.so.1
built from the same source tree with CMake and carried inside the package, beside __init__.py,
so that the module needs no library installed (as the compression modules on pip carry their C
code). The build needs CMake and a C++20 compiler, the tree's own needs; nothing is downloaded.
"""

import os
import pathlib
import re
import shutil
import subprocess

from setuptools import setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

TREE = pathlib.Path(__file__).resolve().parent.parent
LIBRARY = "libzib.so.1"


def library_version():
    header = TREE / "include" / "zib.h"
    text = header.read_text(encoding="ascii")
    parts = [re.search(rf"^#define ZIB_VERSION_{part} +(\d+)", text, re.M) for part in
             ("MAJOR", "MINOR", "PATCH")]
    if not all(parts):
        raise SystemExit(f"{header} defines no ZIB_VERSION_MAJOR, _MINOR and _PATCH")
    return ".".join(match.group(1) for match in parts)


def build_library(work):
    """libzib.so.1 of the tree, built in `work` by the tree's own CMake project (the library
    alone: no programs, tests or sound conversion)."""
    if not (TREE / "CMakeLists.txt").exists() or not (TREE / "lib" / "zib.map").exists():
        raise SystemExit(f"zib: the module carries libzib.so.1 built from the source tree it lies "
                         f"in, and {TREE} holds none: install it from a checkout of the project "
                         f"(python3 -m pip install ./python)")
    cmake = shutil.which("cmake")
    if not cmake:
        raise SystemExit("zib: building libzib.so.1 for the module needs CMake 3.25 or later and "
                         "a C++20 compiler (on Debian: apt-get install cmake g++ ninja-build)")
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    subprocess.run([cmake, "-S", str(TREE), "-B", str(work), *generator,
                    "-DCMAKE_BUILD_TYPE=Release", "-DZIB_TESTS=OFF", "-DZIB_FRONT_END=OFF"],
                   check=True)
    subprocess.run([cmake, "--build", str(work), "--target", "zib_shared",
                    "--parallel", str(os.cpu_count() or 1)], check=True)
    return pathlib.Path(work) / "lib" / LIBRARY


class build_py_with_library(build_py):
    """The package's files, and libzib.so.1 beside them."""

    def run(self):
        super().run()
        work = pathlib.Path(self.get_finalized_command("build").build_temp) / "libzib"
        library = build_library(work)
        shutil.copyfile(library, pathlib.Path(self.build_lib) / "zib" / LIBRARY)


class platform_wheel(bdist_wheel):
    """A wheel for this kind of machine alone, as it carries a compiled library; any Python 3
    loads it, through ctypes."""

    def finalize_options(self):
        super().finalize_options()
        self.root_is_pure = False

    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", platform

    @property
    def license_paths(self):
        """The project's LICENSE, at the top of the tree (setuptools looks beside setup.py)."""
        return [str(TREE / "LICENSE")]


setup(version=library_version(),
      cmdclass={"build_py": build_py_with_library, "bdist_wheel": platform_wheel})
