# Installation, in two components that the Debian packages of cmake/Package.cmake follow:
#
#   runtime   the filter under its soname (lib/libsc5filter.so.1 and the file it names), sc5view, its
#             man page and bash completion, the file(1) magic and the shared-mime-info type
#   dev       the header, the unversioned development name libsc5filter.so, a pkg-config file and a
#             CMake package
#   python    the Python package sc5 for the system's interpreter, when the extension is built
#             (-DSC5_BUILD_PYTHON=ON): its modules and a link to the runtime component's filter
#
# The filter is loaded with dlopen, never linked, so neither file offers it to a linker:
#
#   pkg-config --cflags sc5filter           the header; --variable=filter names the file to dlopen
#   find_package(sc5filter)                 sc5filter::headers for the header, and
#                                           $<TARGET_SONAME_FILE:sc5filter::sc5filter> the file to dlopen
#
# Both files locate the installation relative to themselves, so a tree installed with
# `cmake --install BUILD --prefix DIR` works wherever DIR is.
include(CMakePackageConfigHelpers)

set(SC5_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/sc5filter)
set(SC5_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(SC5_RUNTIME_PACKAGE sc5filter)
set(SC5_DEV_PACKAGE sc5filter-dev)
set(SC5_PYTHON_PACKAGE python3-sc5)
set(SC5_PACKAGES ${SC5_RUNTIME_PACKAGE} ${SC5_DEV_PACKAGE})
if(TARGET _sc5)
  list(APPEND SC5_PACKAGES ${SC5_PYTHON_PACKAGE})
endif()

add_library(sc5filter_headers INTERFACE)
target_include_directories(sc5filter_headers INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(sc5filter_headers PROPERTIES EXPORT_NAME headers)

install(TARGETS sc5filter EXPORT sc5filterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(TARGETS sc5filter_headers EXPORT sc5filterTargets)
install(FILES ${PROJECT_SOURCE_DIR}/include/sc5filter.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
if(TARGET sc5view)
  install(TARGETS sc5view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  # Worksheets known by their signature to file(1) (Debian's place for a package's magic, which
  # postinst compiles) and to shared-mime-info; sc5view's bash completion.
  install(FILES ${PROJECT_SOURCE_DIR}/data/sc5filter.magic DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/file
          RENAME ${SC5_RUNTIME_PACKAGE} COMPONENT runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/data/sc5filter-mime.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages
          RENAME ${SC5_RUNTIME_PACKAGE}.xml COMPONENT runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/data/sc5view.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME sc5view COMPONENT runtime)
endif()

# CMake package: the exported targets, a config file that includes them, and a version file.
install(EXPORT sc5filterTargets NAMESPACE sc5filter:: DESTINATION ${SC5_CMAKE_DIR} COMPONENT dev)
set(SC5_PACKAGE_INIT "@PACKAGE_INIT@")  # kept for configure_package_config_file below
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/install/sc5filterConfig.cmake.in CONTENT [[
# sc5filter: the worksheet filter, which hosts load with dlopen. Defines the imported targets
# sc5filter::headers (the include folder of sc5filter.h: link this one) and sc5filter::sc5filter (the
# library itself: dlopen $<TARGET_SONAME_FILE:sc5filter::sc5filter>, do not link it).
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
        DESTINATION ${SC5_CMAKE_DIR} COMPONENT dev)

# pkg-config: the prefix is found from the file's own folder. No Libs: the filter is not linked.
file(RELATIVE_PATH SC5_PC_TO_PREFIX /prefix/${SC5_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" SC5_PC_TO_PREFIX "${SC5_PC_TO_PREFIX}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/install/sc5filter.pc.in CONTENT [[
prefix=${pcfiledir}/@SC5_PC_TO_PREFIX@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@
# The filter is loaded with dlopen, not linked: hosts load the file this names (the runtime package's).
filter=${libdir}/$<TARGET_SONAME_FILE_NAME:sc5filter>

Name: sc5filter
Description: @PROJECT_DESCRIPTION@; hosts dlopen the library named by the variable filter
Version: @PROJECT_VERSION@
Cflags: -I${includedir}
]] @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/install/sc5filter.pc INPUT ${PROJECT_BINARY_DIR}/install/sc5filter.pc.in)
install(FILES ${PROJECT_BINARY_DIR}/install/sc5filter.pc DESTINATION ${SC5_PKGCONFIG_DIR} COMPONENT dev)

# The man page and each package's copyright and changelog, compressed as Debian wants them (gzip -9n:
# best compression, no name or time stamp).
set(SC5_DOC_DIR ${PROJECT_BINARY_DIR}/install/doc)
string(TIMESTAMP SC5_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(SC5_MAINTAINER "sc5filter maintainers <maintainers@users.noreply.c-seed-a2ccc813.example>")
function(sc5_gzip source target)
  add_custom_command(OUTPUT ${target} COMMAND gzip -9nc ${source} > ${target} DEPENDS ${source} VERBATIM)
endfunction()
# The man page is made from the manual, doc/sc5view.md, by pandoc (scripts/packages/package.txt); a build
# without pandoc makes none and refuses to install, rather than install sc5view without its page.
find_program(SC5_PANDOC pandoc)
set(SC5_DOC_OUTPUTS)
if(SC5_PANDOC)
  add_custom_command(OUTPUT ${SC5_DOC_DIR}/sc5view.1
    COMMAND ${SC5_PANDOC} --standalone --from markdown --to man
            --lua-filter ${PROJECT_SOURCE_DIR}/doc/man_page.lua -M title=SC5VIEW -M section=1
            "-M" "header=User Commands" "-M" "footer=sc5view ${PROJECT_VERSION}"
            --output ${SC5_DOC_DIR}/sc5view.1 ${PROJECT_SOURCE_DIR}/doc/sc5view.md
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/sc5view.md ${PROJECT_SOURCE_DIR}/doc/man_page.lua VERBATIM)
  sc5_gzip(${SC5_DOC_DIR}/sc5view.1 ${SC5_DOC_DIR}/sc5view.1.gz)
  list(APPEND SC5_DOC_OUTPUTS ${SC5_DOC_DIR}/sc5view.1.gz)
  install(FILES ${SC5_DOC_DIR}/sc5view.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
  # The page renders without a word from groff (a table wider than a terminal of 80 columns, a text line
  # taken for a request), as lintian wants the package's page.
  find_program(SC5_GROFF groff)
  if(SC5_BUILD_TESTS AND SC5_GROFF)
    add_test(NAME manual.man_page_renders_cleanly
      COMMAND sh -c "said=$(\"$0\" -man -t -ww -z -Tutf8 \"$1\" 2>&1) && [ -z \"$said\" ] || { echo \"$said\" >&2; exit 1; }"
              ${SC5_GROFF} ${SC5_DOC_DIR}/sc5view.1)
  endif()
else()
  message(STATUS "no pandoc: sc5view's man page is not made, and installing is refused")
  install(CODE "message(FATAL_ERROR \"sc5view's man page is made by pandoc, which this build did not find \
(scripts/packages/package.txt lists it)\")" COMPONENT runtime)
endif()
foreach(pkg ${SC5_PACKAGES})
  file(CONFIGURE OUTPUT ${SC5_DOC_DIR}/${pkg}/changelog CONTENT
"${pkg} (${PROJECT_VERSION}) unstable; urgency=medium

  * Packaged from the project's own build (cpack).

 -- ${SC5_MAINTAINER}  ${SC5_CHANGELOG_DATE}
")
  sc5_gzip(${SC5_DOC_DIR}/${pkg}/changelog ${SC5_DOC_DIR}/${pkg}/changelog.gz)
  list(APPEND SC5_DOC_OUTPUTS ${SC5_DOC_DIR}/${pkg}/changelog.gz)
endforeach()
add_custom_target(sc5_install_docs ALL DEPENDS ${SC5_DOC_OUTPUTS})
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${SC5_DOC_DIR}/${SC5_RUNTIME_PACKAGE}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SC5_RUNTIME_PACKAGE} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/deb/sc5filter.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${SC5_RUNTIME_PACKAGE} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${SC5_DOC_DIR}/${SC5_DEV_PACKAGE}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SC5_DEV_PACKAGE} COMPONENT dev)

# The Python package in the system interpreter's module folder. It loads the filter from its own
# folder, where a link leads to the runtime component's file, so the library is shipped once.
if(TARGET _sc5)
  set(SC5_PYTHON_DIR lib/python3/dist-packages/sc5)
  install(TARGETS _sc5 LIBRARY DESTINATION ${SC5_PYTHON_DIR} COMPONENT python)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/sc5/ DESTINATION ${SC5_PYTHON_DIR} COMPONENT python
          FILES_MATCHING PATTERN "*.py" PATTERN "*.pyi" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
  file(RELATIVE_PATH SC5_PYTHON_TO_LIBDIR /${SC5_PYTHON_DIR} /${CMAKE_INSTALL_LIBDIR})
  install(CODE "file(CREATE_LINK ${SC5_PYTHON_TO_LIBDIR}/$<TARGET_SONAME_FILE_NAME:sc5filter>
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SC5_PYTHON_DIR}/$<TARGET_SONAME_FILE_NAME:sc5filter>\" SYMBOLIC)"
          COMPONENT python)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${SC5_DOC_DIR}/${SC5_PYTHON_PACKAGE}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SC5_PYTHON_PACKAGE} COMPONENT python)
endif()
