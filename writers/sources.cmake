# The writers' sources, for every build that compiles them (the native library in writers/CMakeLists.txt
# and the WebAssembly one in web/): include this file and use the lists a build needs.
#
#   SC5_WRITERS_SHEET_SOURCES    CSV and JSON and the output they write through: every build has them
#   SC5_WRITERS_TOOL_SOURCES     the format table, text, trace, info and SQLite: sc5view's own
#   SC5_WRITERS_PACKAGE_SOURCES  XLSX and ODS: without SC5VIEW_WITH_XLSX/ODS they say what they lack
#   SC5_WRITERS_ZIP_XML_SOURCES  what XLSX and ODS need of libzip and libxml2, where those are
set(SC5_WRITERS_SHEET_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/output_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/held_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shown_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csv_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_writer.cpp)
set(SC5_WRITERS_TOOL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/info_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sqlite_database.cpp)
set(SC5_WRITERS_PACKAGE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/xlsx_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlsx_number_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_date.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ods_writer.cpp)
set(SC5_WRITERS_ZIP_XML_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/xlsx_parts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlsx_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ods_styles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ods_page_styles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zip_package.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scratch_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xml_document.cpp)
