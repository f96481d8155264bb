#!/usr/bin/python3
"""Fails on an include that runs against the layers of scripts/layers.txt.

    scripts/check-layers.py [ROOT]

Reads every #include of the C++ files below src/, python/module/, bench/,
fuzz/ and tests/ of ROOT (the clone this script is in by default), and the
custom-widget headers of the forms (.ui), which uic turns into includes. An
include is resolved as the compiler does: beside the including file first,
then from the include roots src/, tests/, python/ and the kernel's private
root src/kernel/. A generated header is found through its source: X.h.in
for X.h, X.ui for ui_X.h; X.moc is the file's own. Each fault is printed as
FILE:LINE: and what is wrong, with FROM -> TO for an edge the rules do not
allow; the exit code is 1 when there is any, 2 when the rules cannot be
read.
"""

import os
import re
import sys
import xml.etree.ElementTree

SCANNED = ["src", "python/module", "bench", "fuzz", "tests"]
INCLUDE_ROOTS = ["src", "tests", "python", "src/kernel"]
EXTENSIONS = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".h.in", ".ui")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
QT_HEADER = re.compile(r"^Q[A-Za-z0-9_]*(/|$)")
QT = "Qt"
RULES = "scripts/layers.txt"


class Rules:
    """The layers, private folders, Qt-free layers and exceptions of layers.txt."""

    def __init__(self, root, path):
        self.folders = {}  # folder -> layer
        self.allowed = {}  # layer -> layers it may include
        self.private = {}  # folder -> layers that may include it
        self.no_qt = set()
        self.exceptions = {}  # (from, to) -> line of layers.txt
        with open(os.path.join(root, path), encoding="utf-8") as rules:
            for number, line in enumerate(rules, 1):
                self._read(line.split("#", 1)[0].split(), f"{path}:{number}")
        named = set().union(*self.allowed.values(), *self.private.values(), self.no_qt,
                            *[{source, target} - {QT} for source, target in self.exceptions])
        for name in sorted(named - set(self.allowed)):
            raise ValueError(f"{path}: no layer is called {name}")

    def _read(self, words, where):
        if not words:
            return
        kind, rest = words[0], words[1:]
        if kind == "layer" and len(rest) >= 2 and rest[1].endswith(":"):
            self.folders[rest[1][:-1]] = rest[0]
            self.allowed[rest[0]] = set(rest[2:])
        elif kind == "private" and rest and rest[0].endswith(":"):
            self.private[rest[0][:-1]] = set(rest[1:])
        elif kind == "no-qt:":
            self.no_qt.update(rest)
        elif kind == "exception" and len(rest) == 3 and rest[1] == "->":
            self.exceptions[(rest[0], rest[2])] = where
        else:
            raise ValueError(f"{where}: cannot read this line")

    @staticmethod
    def _holder(path, folders):
        holders = [folder for folder in folders if path == folder or path.startswith(folder + "/")]
        return max(holders, key=len) if holders else None

    def layer_of(self, path):
        folder = self._holder(path, self.folders)
        return self.folders[folder] if folder else None

    def private_folder_of(self, path):
        return self._holder(path, self.private)


class Checker:
    def __init__(self, root):
        self.root = root
        self.rules = Rules(root, RULES)
        self.faults = []
        self.exceptions_seen = set()
        self.forms = {}  # X.ui -> its paths
        self.files = sorted(self._sources())
        for path in self.files:
            if path.endswith(".ui"):
                self.forms.setdefault(os.path.basename(path), []).append(path)
        self.includes = 0

    def _sources(self):
        for top in SCANNED:
            for folder, _, names in os.walk(os.path.join(self.root, top)):
                for name in names:
                    if name.endswith(EXTENSIONS):
                        yield os.path.relpath(os.path.join(folder, name), self.root)

    def _exists(self, path):
        return os.path.isfile(os.path.join(self.root, path))

    def resolve(self, including, name, quoted):
        """The repository path an include names, or None for a system header."""
        if name.endswith(".moc"):
            return including
        base = os.path.basename(name)
        if base.startswith("ui_") and os.path.dirname(name) == "":
            forms = self.forms.get(base[3:-2] + ".ui", [])
            beside = [form for form in forms if os.path.dirname(form) == os.path.dirname(including)]
            if beside or len(forms) == 1:
                return (beside or forms)[0]
        folders = ([os.path.dirname(including)] if quoted else []) + INCLUDE_ROOTS
        for folder in folders:
            candidate = os.path.normpath(os.path.join(folder, name))
            for path in (candidate, candidate + ".in"):
                if not path.startswith("..") and self._exists(path):
                    return path
        return None

    def fault(self, path, line, text):
        self.faults.append(f"{path}:{line}: {text}")

    def edge(self, path, line, source, target, text):
        if (source, target) in self.rules.exceptions:
            self.exceptions_seen.add((source, target))
        elif target == QT:
            self.fault(path, line, f"{source} -> {QT}: {text}: {source} includes no Qt header")
        else:
            allowed = sorted(self.rules.allowed[source]) or ["nothing"]
            self.fault(path, line, f"{source} -> {target}: {text} "
                                   f"({source} may include {', '.join(allowed)})")

    def check_include(self, path, line, layer, name, quoted):
        self.includes += 1
        spelled = f'#include "{name}"' if quoted else f"#include <{name}>"
        target = self.resolve(path, name, quoted)
        if target is None:
            if QT_HEADER.match(name):
                if layer in self.rules.no_qt:
                    self.edge(path, line, layer, QT, spelled)
            elif quoted:
                self.fault(path, line, f"{spelled}: no such file in this repository")
            return
        target_layer = self.rules.layer_of(target)
        private = self.rules.private_folder_of(target)
        if target_layer is None:
            self.fault(path, line, f"{spelled}: {target} is in no layer")
        elif private and layer not in self.rules.private[private]:
            self.fault(path, line, f"{layer} -> {private}: {spelled}: private to "
                                   f"{', '.join(sorted(self.rules.private[private]))}")
        elif target_layer != layer and target_layer not in self.rules.allowed[layer]:
            self.edge(path, line, layer, target_layer, spelled)

    def includes_of(self, path):
        """(line, name, quoted) of every include of one file."""
        full = os.path.join(self.root, path)
        if path.endswith(".ui"):
            # uic writes #include "HEADER" for each custom widget; the line
            # is the form's line of its <header>.
            with open(full, encoding="utf-8") as form:
                lines = form.read().splitlines()
            headers = [element.text.strip() for element in
                       xml.etree.ElementTree.parse(full).iter("header") if element.text]
            for header in headers:
                number = next((n for n, text in enumerate(lines, 1) if header in text), 0)
                yield number, header, True
            return
        with open(full, encoding="utf-8", errors="replace") as source:
            for number, text in enumerate(source, 1):
                found = INCLUDE.match(text)
                if found:
                    yield number, found.group(2).strip(), found.group(1) == '"'

    def run(self):
        for path in self.files:
            layer = self.rules.layer_of(path)
            if layer is None:
                self.fault(path, 1, f"this file is in no layer of {RULES}")
                continue
            for line, name, quoted in self.includes_of(path):
                self.check_include(path, line, layer, name, quoted)
        for (source, target), where in sorted(self.rules.exceptions.items()):
            if (source, target) not in self.exceptions_seen:
                self.faults.append(f"{where}: the exception {source} -> {target} no longer "
                                   "occurs: delete its line")
        return self.faults


def main(arguments):
    root = arguments[1] if len(arguments) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    try:
        checker = Checker(os.path.abspath(root))
    except (OSError, ValueError) as error:
        print(f"check-layers: {error}")
        return 2
    faults = checker.run()
    for fault in faults:
        print(fault)
    print(f"check-layers: {len(checker.files)} files, {checker.includes} includes, "
          f"{len(faults)} fault{'' if len(faults) == 1 else 's'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
