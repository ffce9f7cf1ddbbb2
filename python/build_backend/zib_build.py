"""pip's build backend for the module: setuptools' own, from Debian's python3-setuptools.

pip builds in an environment of its own, with none of the system's packages on the path, and
would download setuptools and wheel into it; this backend asks for nothing and takes the
setuptools and wheel that the Python running pip has (a virtual environment's own, else the
system's: Debian's /usr/lib/python3/dist-packages), so that the build needs no network.
"""

import site
import sys


def _system_folders():
    folders = site.getsitepackages()
    if sys.base_prefix != sys.prefix:  # a virtual environment: the system's Python behind it
        folders += [folder.replace(sys.prefix, sys.base_prefix, 1) for folder in folders]
    folders.append("/usr/lib/python3/dist-packages")
    return folders


def _importable(name):
    try:
        __import__(name)
    except ImportError:
        return False
    return True


for _name in ("setuptools", "wheel"):
    for _folder in [None, *_system_folders()]:
        if _folder is not None and _folder not in sys.path:
            sys.path.append(_folder)
        if _importable(_name):
            break
    else:
        raise ImportError(f"zib: no {_name} to build the module with; on Debian: "
                          f"apt-get install python3-setuptools python3-wheel")

from setuptools import build_meta as _setuptools  # noqa: E402


def _nothing_to_download(config_settings=None):
    return []


get_requires_for_build_sdist = _nothing_to_download
get_requires_for_build_wheel = _nothing_to_download
get_requires_for_build_editable = _nothing_to_download
prepare_metadata_for_build_wheel = _setuptools.prepare_metadata_for_build_wheel
prepare_metadata_for_build_editable = _setuptools.prepare_metadata_for_build_editable
build_wheel = _setuptools.build_wheel
build_sdist = _setuptools.build_sdist
build_editable = _setuptools.build_editable
