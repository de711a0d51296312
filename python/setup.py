"""Builds the extension _sc5 and the filter library with the project's CMake build and puts both into
the package: pip install --no-build-isolation --no-index ./python (from the repository)."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        if not (ROOT / "filter" / "CMakeLists.txt").exists():
            sys.exit("sc5: build from the repository's python/ folder: the extension needs the project beside it")
        build = Path(self.build_temp).resolve() / "cmake"
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        # -O2: the project's warnings are errors, and -O3 gives this compiler false alarms.
        flags = "-O2 -DNDEBUG"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *generator, "-DCMAKE_BUILD_TYPE=Release",
                        f"-DCMAKE_CXX_FLAGS_RELEASE={flags}", f"-DCMAKE_C_FLAGS_RELEASE={flags}",
                        "-DSC5_BUILD_PYTHON=ON", "-DSC5_BUILD_TESTS=OFF", "-DSC5_BUILD_TOOLS=OFF",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(8, os.cpu_count() or 1)))
        subprocess.run(["cmake", "--build", str(build), "--target", "_sc5", "sc5filter", "-j", jobs], check=True)

        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        modules = sorted((build / "python").glob("_sc5*.so"))
        if len(modules) != 1:
            sys.exit(f"sc5: expected one built extension module, found {modules}")
        shutil.copyfile(modules[0], target)
        # The filter goes in as one real file, under its soname: wheels keep no symbolic links, and a
        # name without the plain .so ending is not taken for a Python module of the package.
        shutil.copyfile(os.path.realpath(build / "filter" / "libsc5filter.so"), target.parent / "libsc5filter.so.1")


setup(ext_modules=[CMakeExtension("sc5._sc5")], cmdclass={"build_ext": CMakeBuild})
