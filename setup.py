"""The extension module varnix._varnix for pip (see pyproject.toml).

CMake builds it, as in the full build, from a configuration of this clone
that holds only the module and the layers it links, without Qt
(-DVARNIX_PYTHON_ONLY=ON), for the Python that runs this script. The
sources and compile flags are therefore CMake's, listed once. The version
comes from CMakeLists.txt's project(VERSION). Intermediate files go below
build/setuptools, beside the CMake build.
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
BUILD_BASE = os.path.join("build", "setuptools")


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as cmake:
        found = re.search(r"project\(\s*Varnix\s+VERSION\s+([0-9.]+)", cmake.read())
    if not found:
        raise RuntimeError("CMakeLists.txt: no project(Varnix VERSION ...)")
    return found.group(1)


class BuildThroughCMake(build_ext):
    """build_ext that has CMake build the extension and copies it into place."""

    def build_extension(self, ext):
        if shutil.which("cmake") is None:
            raise RuntimeError("cmake is missing: install Debian's cmake")
        build = os.path.join(ROOT, BUILD_BASE, "cmake")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                        "-DVARNIX_PYTHON_ONLY=ON", f"-DPython3_EXECUTABLE={sys.executable}"],
                       check=True)
        subprocess.run(["cmake", "--build", build, "--target", "_varnix", "--parallel", jobs],
                       check=True)
        with open(os.path.join(build, "python", "extension-path.txt"), encoding="utf-8") as path:
            built = path.read().strip()
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(built, target)


setup(
    version=project_version(),
    ext_modules=[Extension("varnix._varnix", sources=[])],
    cmdclass={"build_ext": BuildThroughCMake},
    options={
        "build": {"build_base": BUILD_BASE},
        "egg_info": {"egg_base": BUILD_BASE},
    },
)
