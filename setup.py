"""The extension module varnix._varnix for pip (see pyproject.toml).

It is compiled from the binding in python/module and the Qt-free report layer
and kernel in src/report and src/kernel, with the flags the CMake build gives
them: C++17, no contraction into fused multiply-adds and no fast-math, so
that the results are the same bits. The version comes from CMakeLists.txt's
project(VERSION), written into the same header template that CMake fills in.
Intermediate files go below build/setuptools, beside the CMake build.
"""

import glob
import os
import re
from concurrent.futures import ThreadPoolExecutor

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


def pybind11_include():
    try:
        import pybind11
    except ImportError:
        # Debian's pybind11-dev installs only the headers.
        if os.path.isfile("/usr/include/pybind11/pybind11.h"):
            return "/usr/include"
        raise RuntimeError("pybind11's headers are missing: install pybind11-dev") from None
    return pybind11.get_include()


class BuildWithVersionHeader(build_ext):
    """build_ext that first generates version/VarnixVersion.h."""

    def run(self):
        version = project_version()
        parts = (version.split(".") + ["", "", ""])[:3]
        values = {
            "PROJECT_VERSION": version,
            "PROJECT_VERSION_MAJOR": parts[0],
            "PROJECT_VERSION_MINOR": parts[1],
            "PROJECT_VERSION_PATCH": parts[2],
        }
        template = os.path.join(ROOT, "src", "version", "VarnixVersion.h.in")
        with open(template, encoding="utf-8") as source:
            text = re.sub(r"@(\w+)@", lambda m: values[m.group(1)], source.read())
        generated = os.path.join(self.build_temp, "generated")
        os.makedirs(os.path.join(generated, "version"), exist_ok=True)
        with open(os.path.join(generated, "version", "VarnixVersion.h"), "w",
                  encoding="utf-8") as header:
            header.write(text)
        for extension in self.extensions:
            extension.include_dirs.append(generated)
        super().run()

    def build_extension(self, ext):
        # setuptools compiles the sources of one extension one after the
        # other; the kernel's files compile at once, one per core.
        compile_one = self.compiler.compile

        def compile_all(sources, *args, **kwargs):
            with ThreadPoolExecutor(os.cpu_count() or 1) as pool:
                objects = pool.map(lambda source: compile_one([source], *args, **kwargs), sources)
                return [name for names in objects for name in names]

        self.compiler.compile = compile_all
        try:
            super().build_extension(ext)
        finally:
            self.compiler.compile = compile_one


def sources():
    return (sorted(glob.glob("python/module/*.cpp")) + sorted(glob.glob("src/report/*.cpp"))
            + sorted(glob.glob("src/kernel/*.cpp")) + sorted(glob.glob("src/kernel/internal/*.cpp")))


extension = Extension(
    "varnix._varnix",
    sources=sources(),
    include_dirs=["src", "src/kernel", "python", pybind11_include()],
    language="c++",
    extra_compile_args=["-std=c++17", "-ffp-contract=off", "-fno-fast-math",
                        "-fvisibility=hidden", "-Wall", "-Wextra", "-pthread"],
    extra_link_args=["-pthread"],
)

setup(
    version=project_version(),
    ext_modules=[extension],
    cmdclass={"build_ext": BuildWithVersionHeader},
    options={
        "build": {"build_base": BUILD_BASE},
        "egg_info": {"egg_base": BUILD_BASE},
    },
)
