#!/usr/bin/env python3
"""libzib.so.1 against the description of its last release (lib/abi/libzib-VERSION.abi, written
by abidw): fails when a symbol of that release is gone (a name under its version node) or when
the type of a call, or of anything a call's arguments reach, has changed. Calls and nodes added
since are fine.

  python3 tools/check_abi.py LIBRARY [DESCRIPTION]   the check (LIBRARY built with debug info)
  python3 tools/check_abi.py --describe LIBRARY      a release's description, on standard output

abidiff pairs the calls of two libraries by their symbols' version nodes as well as their names,
so that it compares no types at all once a release has moved its calls to nodes of their own.
The types are therefore compared on copies that keep each call's default symbol without its
node; the symbols themselves, nodes and all, are compared here.
"""
import glob
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ABIDW = ["abidw", "--headers-dir", os.path.join(ROOT, "include"), "--exported-interfaces-only",
         "--drop-private-types", "--no-corpus-path", "--no-show-locs", "--short-locs",
         "--no-comp-dir-path", "--type-id-style", "hash"]
# abidiff's exit status: bit 0 an error, 1 a usage error, 3 an incompatible change (a removal).
ABIDIFF_ERROR, ABIDIFF_USAGE, ABIDIFF_INCOMPATIBLE = 1, 2, 8


def describe(library):
    return subprocess.run(ABIDW + [library], check=True, capture_output=True, text=True).stdout


def symbols(corpus):
    """Each exported symbol as NAME@NODE: what a program built against it asks for."""
    return {f"{s.get('name')}@{s.get('version')}" for s in corpus.iter("elf-symbol")}


def without_nodes(corpus):
    """The corpus with each call under its default symbol alone, and no version nodes."""
    tables = list(corpus.iter("elf-function-symbols")) + list(corpus.iter("elf-variable-symbols"))
    for table in tables:
        for symbol in list(table):
            if symbol.get("is-default-version") == "no":
                table.remove(symbol)
            else:
                symbol.attrib.pop("version", None)
                symbol.attrib.pop("is-default-version", None)
    for parent in corpus.iter():
        for child in list(parent):
            symbol_id = child.get("elf-symbol-id")
            if symbol_id is None:
                continue
            if "@@" in symbol_id:
                child.set("elf-symbol-id", symbol_id.split("@@")[0])
            elif "@" in symbol_id:
                parent.remove(child)
    return corpus


def compare(description, library):
    old = ET.parse(description).getroot()
    new = ET.fromstring(describe(library))
    gone = sorted(symbols(old) - symbols(new))
    failed = False
    if gone:
        print("symbols of the last release that the library lacks:", *gone, sep="\n  ")
        failed = True
    with tempfile.TemporaryDirectory() as work:
        paths = []
        for name, corpus in (("old.abi", old), ("new.abi", new)):
            path = os.path.join(work, name)
            ET.ElementTree(without_nodes(corpus)).write(path)
            paths.append(path)
        diff = subprocess.run(["abidiff", "--no-added-syms"] + paths, capture_output=True,
                              text=True)
    print(diff.stdout, end="")
    print(diff.stderr, end="", file=sys.stderr)
    if diff.returncode & (ABIDIFF_ERROR | ABIDIFF_USAGE):
        print("abidiff failed", file=sys.stderr)
        return 2
    summaries = [line for line in diff.stdout.splitlines() if "changes summary:" in line]
    changed = any(" 0 Removed, 0 Changed," not in line for line in summaries)
    if diff.returncode & ABIDIFF_INCOMPATIBLE or changed or not summaries:
        failed = True
    print("ABI check:", "FAILED" if failed else f"libzib.so.1 keeps the ABI of {description}")
    return 1 if failed else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--describe":
        sys.stdout.write(describe(argv[2]))
        return 0
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    descriptions = sorted(glob.glob(os.path.join(ROOT, "lib", "abi", "libzib-*.abi")))
    description = argv[2] if len(argv) == 3 else descriptions[-1]
    return compare(description, argv[1])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
