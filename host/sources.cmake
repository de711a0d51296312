# The host core's sources, for every build that compiles it (the native one in host/CMakeLists.txt, and
# builds of their own such as the WebAssembly one): include this file and use SC5_HOST_SOURCES.
set(SC5_HOST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/filter_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read_descriptor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_call.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sheet_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cell_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cell_assembler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read_workbook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workbook_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/damage_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/default_filter_path.cpp)

# The filter linked in rather than loaded (linked_filter.h): only for programs that link the filter's
# objects too (the WebAssembly module, the fuzz targets), so not part of the host core's library.
set(SC5_LINKED_FILTER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/linked_filter.cpp)
