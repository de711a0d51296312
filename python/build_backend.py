"""The build backend of sc5: setuptools', after a check that the interpreter building the package has
what the build needs. pip runs the backend with the interpreter it belongs to; with another one than
Debian's (a python3 first on PATH, a venv made without --system-site-packages) the build would
otherwise end in a message about a missing command or module that names neither."""
import importlib.util
import sys

# What the build imports, with the Debian package that provides it.
NEEDED = {"setuptools": "python3-setuptools", "wheel": "python3-wheel", "pybind11": "python3-pybind11"}

missing = [name for name in NEEDED if importlib.util.find_spec(name) is None]
if missing:
    packages = " ".join(NEEDED[name] for name in missing)
    sys.exit(f"sc5: {sys.executable} cannot build the package: it lacks {', '.join(missing)}; build with Debian's "
             f"/usr/bin/python3 (apt install {packages}), in a venv made with --system-site-packages, and "
             f"pip install --no-build-isolation --no-index ./python")

from setuptools.build_meta import *  # noqa: E402,F401,F403 - the backend itself
