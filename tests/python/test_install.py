"""pip install from a clone, into a virtual environment, then a run."""

import os
import shutil
import subprocess
import venv

from conftest import GOLDEN_DIR, SOURCE_DIR


def package_files():
    """The files and folders of a clone that MANIFEST.in names for the package."""
    files, folders = ["MANIFEST.in"], []
    for line in (SOURCE_DIR / "MANIFEST.in").read_text().splitlines():
        words = line.split()
        if words and words[0] == "include":
            files += words[1:]
        elif words and words[0] == "graft":
            folders += words[1:]
    return files, folders


RUN = """
import sys
import numpy, varnix
sys.path.insert(0, sys.argv[1])
from conftest import golden_cases
case = next(case for case in golden_cases() if case.name == "two_phase")
result = varnix.segment(case.input, **case.arguments)
print(varnix.__file__)
print(varnix.__version__, result.gray.tobytes() == case.expected.tobytes())
"""


def test_pip_installs_the_module_into_a_virtual_environment(tmp_path):
    # A copy of the clone's package files, so that the build leaves the
    # clone as it was and shows that they are all it needs.
    source = tmp_path / "source"
    files, folders = package_files()
    for name in files:
        (source / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(SOURCE_DIR / name, source / name)
    for name in folders:
        shutil.copytree(SOURCE_DIR / name, source / name,
                        ignore=shutil.ignore_patterns("__pycache__"))
    environment = tmp_path / "venv"
    venv.create(environment, system_site_packages=True, with_pip=True)
    python = str(environment / "bin" / "python")

    # No network, no user configuration, nothing from the build tree.
    env = {key: value for key, value in os.environ.items()
           if not key.startswith("PIP_") and key != "PYTHONPATH"}
    env.update(PIP_CONFIG_FILE=os.devnull, PIP_DISABLE_PIP_VERSION_CHECK="1",
               PIP_NO_CACHE_DIR="1")
    # setup.py's CMake build, beside the rest of the suite.
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
    subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                    str(source)], check=True, env=env, cwd=tmp_path, capture_output=True)

    output = subprocess.run([python, "-c", RUN, str(GOLDEN_DIR.parents[1] / "python")],
                            check=True, env=env, cwd=tmp_path, capture_output=True,
                            text=True).stdout.splitlines()
    assert output[0].startswith(str(environment))
    import varnix
    assert output[1] == f"{varnix.__version__} True"
