# Debian packages by cpack, one per install component (cmake/Install.cmake):
#
#   sc5filter       the filter under its soname, sc5view and its man page
#   sc5filter-dev   the header, libsc5filter.so, the pkg-config file and the CMake package
#   python3-sc5     the Python package, when the build makes the extension (-DSC5_BUILD_PYTHON=ON)
#
# Configure a build for them with -DCMAKE_INSTALL_PREFIX=/usr (so the library folder is Debian's
# multiarch one) and tests off, then run cpack in it; scripts/package.sh does both and runs lintian.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sc5filter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SC5_MAINTAINER}")
# Each package's description below starts with its own summary line; cpack would put the project's in
# front of both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
if(TARGET _sc5)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the binaries' own needs (dpkg-shlibdeps), a shlibs file and the ldconfig trigger for
# the library.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
# cpack would call ldconfig from maintainer scripts of its own; Debian asks for the ldconfig trigger
# instead, so the runtime package brings its trigger and scripts that leave the work to it.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/deb/triggers
  ${PROJECT_SOURCE_DIR}/cmake/deb/postinst ${PROJECT_SOURCE_DIR}/cmake/deb/postrm)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${SC5_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
# file(1) compiles the package's magic in postinst; the completion needs bash-completion.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS "file, bash-completion")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "SuperCalc 5 worksheet filter and viewer
libsc5filter is a format filter for SuperCalc 5 worksheets, which viewer hosts
load with dlopen; sc5view shows the worksheets through it as text grids, or
converts them to CSV, JSON, XLSX or ODS.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${SC5_DEV_PACKAGE})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${SC5_RUNTIME_PACKAGE} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "SuperCalc 5 worksheet filter: development files
The C header of the filter's interface for host authors, the development name
of the library, a pkg-config file and a CMake package. Hosts load the filter
with dlopen.")

if(TARGET _sc5)
  # The extension is built for one interpreter version: the package holds to it.
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(SC5_PY "${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}")
  math(EXPR SC5_PY_NEXT "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${SC5_PYTHON_PACKAGE})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${SC5_RUNTIME_PACKAGE} (= ${PROJECT_VERSION}), python3 (>= ${SC5_PY}), \
python3 (<< ${Python3_VERSION_MAJOR}.${SC5_PY_NEXT}), python3-numpy, python3-pandas")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-dask, python3-distributed")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "SuperCalc 5 worksheets in Python
The module sc5 reads SuperCalc 5 worksheets into cell records and pandas
DataFrames, and writes them as XLSX, ODS, CSV, JSON, text or SQLite, through
the same filter, rendering library and writers as sc5view, so every cell,
every shown text and every file written is the one sc5view gives.")
endif()

include(CPack)
