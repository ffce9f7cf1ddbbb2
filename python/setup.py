"""The module's version for the wheel: libzib's, read from include/zib.h beside this folder."""

import pathlib
import re

from setuptools import setup


def library_version():
    header = pathlib.Path(__file__).resolve().parent.parent / "include" / "zib.h"
    text = header.read_text(encoding="ascii")
    parts = [re.search(rf"^#define ZIB_VERSION_{part} +(\d+)", text, re.M) for part in
             ("MAJOR", "MINOR", "PATCH")]
    if not all(parts):
        raise SystemExit(f"{header} defines no ZIB_VERSION_MAJOR, _MINOR and _PATCH")
    return ".".join(match.group(1) for match in parts)


setup(version=library_version())
