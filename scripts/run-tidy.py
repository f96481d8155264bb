#!/usr/bin/python3
"""clang-tidy over this repository's own C++ code (`make tidy`).

    scripts/run-tidy.py BUILD_DIR [JOBS]

Takes the translation units of BUILD_DIR/compile_commands.json that lie
below src/, python/module/, bench/, fuzz/ and tests/ of this clone, which
leaves out what moc, uic and rcc generate into BUILD_DIR, and runs clang-tidy
with the checks of .clang-tidy on each, JOBS at a time. Findings in this
clone's headers count; those in Qt's, the system's and generated headers do
not. Each finding is printed once, then a summary; the exit code is 1 when
there is a finding or clang-tidy could not read a file.
"""

import json
import os
import re
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OWN = ["src", "python/module", "bench", "fuzz", "tests"]
FINDING = re.compile(r"^\S+:\d+:\d+: (warning|error): ")


def own_pattern():
    folders = "|".join(re.escape(folder) for folder in OWN)
    return f"^{re.escape(ROOT)}/({folders})/"


def translation_units(build):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as database:
        entries = json.load(database)
    own = re.compile(own_pattern())
    files = {os.path.normpath(os.path.join(entry["directory"], entry["file"])) for entry in entries}
    return sorted(path for path in files if own.match(path))


def findings(output):
    """The diagnostics of one run in this clone's files, each with the lines
    that show it. The static analyser reports some where its path ends, in a
    Qt header; those are Qt's."""
    own = re.compile(own_pattern())
    blocks = []
    for line in output.splitlines():
        if FINDING.match(line):
            blocks.append([line])
        elif blocks:
            blocks[-1].append(line)
    return ["\n".join(block) for block in blocks if own.match(block[0])]


def main(arguments):
    if len(arguments) not in (2, 3):
        print(__doc__.strip().splitlines()[2].strip())
        return 2
    build = os.path.abspath(arguments[1])
    jobs = int(arguments[2]) if len(arguments) == 3 else os.cpu_count() or 1
    tidy = shutil.which("clang-tidy") or shutil.which("clang-tidy-14")
    if tidy is None:
        print("run-tidy: clang-tidy is missing: scripts/install-deps.sh --checks installs it")
        return 2
    try:
        units = translation_units(build)
    except OSError as error:
        print(f"run-tidy: {error}; configure {arguments[1]} with CMake first")
        return 2

    def run(path):
        return path, subprocess.run(
            [tidy, "-p", build, "--quiet", f"--header-filter={own_pattern()}", path],
            capture_output=True, text=True, cwd=ROOT)

    seen, failed = [], []
    with ThreadPoolExecutor(jobs) as pool:
        for path, result in pool.map(run, units):
            for finding in findings(result.stdout):
                if finding not in seen:
                    seen.append(finding)
                    print(finding, flush=True)
            if result.returncode != 0:
                failed.append(path)
                print(f"run-tidy: clang-tidy failed on {path}:\n{result.stderr}", flush=True)
    print(f"run-tidy: {len(units)} files, {len(seen)} findings, {len(failed)} failed runs")
    return 1 if seen or failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
