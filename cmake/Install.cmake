# Installation: the filter (lib/), its public header (include/), sc5view (bin/), a pkg-config file and a
# CMake package, so that a host finds the filter either way:
#
#   pkg-config --cflags sc5filter           the header; --variable=filter gives the library to dlopen
#   find_package(sc5filter)                 the imported target sc5filter::sc5filter
#
# Both files locate the installation relative to themselves, so a tree installed with
# `cmake --install BUILD --prefix DIR` works wherever DIR is.
include(CMakePackageConfigHelpers)

set(SC5_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/sc5filter)
set(SC5_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS sc5filter EXPORT sc5filterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/sc5filter.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET sc5view)
  install(TARGETS sc5view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# CMake package: the exported target, a config file that includes it, and a version file.
install(EXPORT sc5filterTargets NAMESPACE sc5filter:: DESTINATION ${SC5_CMAKE_DIR})
set(SC5_PACKAGE_INIT "@PACKAGE_INIT@")  # kept for configure_package_config_file below
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/install/sc5filterConfig.cmake.in CONTENT [[
# sc5filter: the worksheet filter. Defines the imported target sc5filter::sc5filter (the shared
# library, with the include folder of sc5filter.h); hosts dlopen $<TARGET_FILE:sc5filter::sc5filter>.
@SC5_PACKAGE_INIT@
include("${CMAKE_CURRENT_LIST_DIR}/sc5filterTargets.cmake")
check_required_components(sc5filter)
]] @ONLY)
configure_package_config_file(${PROJECT_BINARY_DIR}/install/sc5filterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/install/sc5filterConfig.cmake INSTALL_DESTINATION ${SC5_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/sc5filterConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/install/sc5filterConfig.cmake
              ${PROJECT_BINARY_DIR}/install/sc5filterConfigVersion.cmake
        DESTINATION ${SC5_CMAKE_DIR})

# pkg-config: the prefix is found from the file's own folder.
file(RELATIVE_PATH SC5_PC_TO_PREFIX /prefix/${SC5_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" SC5_PC_TO_PREFIX "${SC5_PC_TO_PREFIX}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/install/sc5filter.pc CONTENT [[
prefix=${pcfiledir}/@SC5_PC_TO_PREFIX@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@
filter=${libdir}/libsc5filter.so

Name: sc5filter
Description: @PROJECT_DESCRIPTION@; hosts dlopen the library named by the variable filter
Version: @PROJECT_VERSION@
Cflags: -I${includedir}
Libs: -L${libdir} -lsc5filter
]] @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/install/sc5filter.pc DESTINATION ${SC5_PKGCONFIG_DIR})
