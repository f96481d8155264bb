"""scripts/check-layers.py on a copy of this clone with one fault planted."""

import pathlib
import shutil
import subprocess
import sys

import pytest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
COPIED = ["src", "python/module", "bench", "fuzz", "tests", "scripts"]


@pytest.fixture(scope="module")
def pristine(tmp_path_factory):
    root = tmp_path_factory.mktemp("pristine")
    for name in COPIED:
        shutil.copytree(SOURCE_DIR / name, root / name,
                        ignore=shutil.ignore_patterns("data", "__pycache__"))
    return root


@pytest.fixture
def clone(pristine, tmp_path):
    root = tmp_path / "clone"
    shutil.copytree(pristine, root)
    return root


def check(root):
    result = subprocess.run([sys.executable, str(root / "scripts" / "check-layers.py"), str(root)],
                            capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines()


def plant(root, path, line):
    """Puts LINE first in the file PATH, which may be new."""
    file = root / path
    file.parent.mkdir(parents=True, exist_ok=True)
    text = file.read_text() if file.exists() else ""
    file.write_text(line + "\n" + text)


@pytest.mark.parametrize("path, line, fault", [
    # Upward, quoted and angled.
    ("src/kernel/Random.cpp", '#include "app/Varnix.h"',
     'src/kernel/Random.cpp:1: kernel -> app: #include "app/Varnix.h" (kernel may include nothing)'),
    ("src/image/NorvImage.h", "#include <imageio/PixelSize.h>",
     "src/image/NorvImage.h:1: image -> imageio: #include <imageio/PixelSize.h> "
     "(image may include kernel)"),
    # Sideways between layers that do not know each other.
    ("src/cli/BatchPlan.cpp", '#include "engine/ZoZerTask.h"',
     'src/cli/BatchPlan.cpp:1: cli -> engine: #include "engine/ZoZerTask.h"'),
    # A test reaching above what it tests.
    ("tests/kernel/tst_random.cpp", '#include "imageio/PixelSize.h"',
     'tests/kernel/tst_random.cpp:1: tests/kernel -> imageio'),
    # The kernel's internals, by either spelling, from outside the kernel.
    ("src/cli/BatchPlan.cpp", '#include "internal/LabelGrid.h"',
     'src/cli/BatchPlan.cpp:1: cli -> src/kernel/internal: #include "internal/LabelGrid.h": '
     "private to kernel, tests/kernel"),
    ("tests/engine/tst_zozertask.cpp", '#include "kernel/internal/LabelGrid.h"',
     "tests/engine/tst_zozertask.cpp:1: tests/engine -> src/kernel/internal"),
    # Qt where there must be none.
    ("src/kernel/Random.h", "#include <QString>",
     "src/kernel/Random.h:1: kernel -> Qt: #include <QString>: kernel includes no Qt header"),
    ("python/module/GrayPages.h", "#include <QtCore/QList>",
     "python/module/GrayPages.h:1: python -> Qt: #include <QtCore/QList>"),
    # A folder that no layer declares, and an include of nothing.
    ("src/document/Document.cpp", '#include "kernel/Random.h"',
     "src/document/Document.cpp:1: this file is in no layer of scripts/layers.txt"),
    ("src/kernel/Random.cpp", '#include "kernel/Missing.h"',
     'src/kernel/Random.cpp:1: #include "kernel/Missing.h": no such file in this repository'),
    # A known exception that no longer occurs.
    ("scripts/layers.txt", "exception cli -> app",
     "scripts/layers.txt:1: the exception cli -> app no longer occurs: delete its line"),
])
def test_a_planted_fault_fails_with_its_file_line_and_edge(clone, path, line, fault):
    plant(clone, path, line)
    code, output = check(clone)
    assert code == 1
    assert any(fault in reported for reported in output), output
    assert output[-1].endswith(" 1 fault")


def test_allowed_includes_pass(clone):
    plant(clone, "src/app/Varnix.cpp", '#include "kernel/Random.h"')
    plant(clone, "tests/kernel/tst_random.cpp", '#include "internal/LabelGrid.h"')
    plant(clone, "src/widgets/ClassTable.cpp", "#include <QString>")
    assert check(clone)[0] == 0
