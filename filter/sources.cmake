# The filter's sources, for every build that compiles it (the native shared library in
# filter/CMakeLists.txt, the WebAssembly module in web/ and the fuzz targets in fuzz/): include this file
# and use SC5_FILTER_SOURCES.
set(SC5_FILTER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/vs_sc5.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_codes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/worksheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cells.cpp
  ${CMAKE_CURRENT_LIST_DIR}/walk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lane.cpp)
