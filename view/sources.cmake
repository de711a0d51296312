# The rendering library's sources, for every build that compiles it (the native one in view/CMakeLists.txt
# and the WebAssembly one in web/): include this file and use SC5_VIEW_SOURCES.
set(SC5_VIEW_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/column_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calendar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/number_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decimal_digits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/number_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid.cpp)

# Its unit tests, for the native build and the wasm32 one.
set(SC5_VIEW_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_text_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_decimal_digits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_grid_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_grid_rules.cpp)
