# Tests of sc5view, registered from tools/CMakeLists.txt.
#   sc5view.golden.*   each example workbook in each format against tests/golden/ (rewrite the goldens
#                      with: SC5_UPDATE_GOLDEN=1 ctest --test-dir BUILD -R golden)
#   sc5view.resume.*   the same outputs when the filter is stopped after every few cells and resumed
#                      from its save block, on the examples and on random workbooks
#   sc5view.errors.*   bad inputs, bad outputs, bad options: messages, exit codes, nothing left behind
#   sc5view.habits     output targets of every kind, -o and folders, the format from the extension,
#                      standard input and output, sheet lists, --info, column pages, the csv guard
#   sc5view.damaged    cut worksheets: what could be read is written, reported, exit 8
#   sc5view.disk_full  a full output folder or TMPDIR under xlsx and ods, a file size limit in every
#                      format: exit 6, nothing left
#   sc5view.streams    stream targets with outputs past what is held back: whole, or cut short and said so
#   sc5view.batch      many inputs in parallel give the same files as one at a time
#   sc5view.archive    every input of a batch accounted for: manifest, status, exit code, folder trees
#   sc5view.data       the file(1) magic, the shared-mime-info type and the bash completion
#   sc5view.sqlite     --format sqlite read back with Python's sqlite3 and the sqlite3 shell against JSON
#   sc5view.xlsx       the xlsx output read back with openpyxl
#   sc5view.xlsx_exact numbers bit-exact, errors, escaped texts, the same bytes twice, SOURCE_DATE_EPOCH
#   sc5view.ods        the ods output read back with Python's zip and XML readers
#   sc5view.print      the print settings of xlsx and ods read back: the same page setup in both
#   sc5view.texts      every text byte the same character in JSON, CSV, the grid and xlsx; CSV records
#                      of one empty field; JSON values as the CSV writes them, errors' shown texts
#   sc5view.libreoffice  the xlsx and ods outputs opened in LibreOffice Calc against sc5view's own
#   sc5view.libreoffice.print  the same page setup as LibreOffice reads it, and its PDF pages
#   sc5view.unit       unit tests of the writers' parts
#   sc5view.file_mode  outputs' permissions under the umask, which no writer changes to read it
set(examples ${PROJECT_SOURCE_DIR}/examples)
set(golden ${PROJECT_SOURCE_DIR}/tests/golden)
set(compare ${CMAKE_CURRENT_SOURCE_DIR}/tests/compare_output.cmake)
set(scratch ${CMAKE_CURRENT_BINARY_DIR}/test-output)

# sc5view_golden(NAME GOLDEN_FILE [NO_UPDATE] ARGS...): standard output of sc5view ARGS, run in the
# examples folder, against tests/golden/GOLDEN_FILE.
function(sc5view_golden name golden_file)
  set(no_update "")
  if(ARGV2 STREQUAL "NO_UPDATE")
    set(no_update -DNO_UPDATE=1)
    list(REMOVE_AT ARGN 0)
  endif()
  string(REPLACE ";" "|" args "${ARGN}")
  add_test(NAME sc5view.${name}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:sc5view> "-DARGS=${args}" -DWORKDIR=${examples}
            -DGOLDEN=${golden}/${golden_file} -DACTUAL=${scratch}/${name}.out ${no_update} -P ${compare})
endfunction()

foreach(stem showcase budget wide)
  sc5view_golden(golden.${stem}.text ${stem}.txt ${stem}.cal)
  sc5view_golden(golden.${stem}.json ${stem}.json --format json ${stem}.cal)
  sc5view_golden(golden.${stem}.trace ${stem}.trace --format trace ${stem}.cal)
  add_test(NAME sc5view.golden.${stem}.csv
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:sc5view>
            "-DARGS=--format|csv|-o|${scratch}/csv-${stem}/|${stem}.cal" -DWORKDIR=${examples}
            -DGOLDEN_DIR=${golden}/csv -DOUT_DIR=${scratch}/csv-${stem} "-DGLOB=${stem}.sheet*.csv" -P ${compare})
endforeach()
sc5view_golden(golden.showcase.sheet2-columns showcase.sheet2.B-D.txt --sheet 2 --columns B:D showcase.cal)
sc5view_golden(golden.wide.columns wide.P-AF.txt --columns P:AF wide.cal)
sc5view_golden(golden.info info.txt --info showcase.cal budget.cal wide.cal)
sc5view_golden(golden.showcase.sheet3-csv showcase.sheet3.csv --format csv --sheet 3 showcase.cal)

# Stopping after every cell (or every few) and resuming from the save block changes nothing.
sc5view_golden(resume.showcase.text showcase.txt NO_UPDATE --stop-every 1 showcase.cal)
sc5view_golden(resume.showcase.json showcase.json NO_UPDATE --stop-every 3 --format json showcase.cal)
sc5view_golden(resume.showcase.columns showcase.sheet2.B-D.txt NO_UPDATE --stop-every 1 --sheet 2 --columns B:D showcase.cal)
sc5view_golden(resume.wide.columns wide.P-AF.txt NO_UPDATE --stop-every 2 --columns P:AF wide.cal)
add_test(NAME sc5view.resume.random
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/resume_test.sh $<TARGET_FILE:sc5view>
          $<TARGET_FILE:sc5_make_workbooks> ${scratch}/resume)

add_test(NAME sc5view.errors
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/errors_test.sh $<TARGET_FILE:sc5view> ${examples} ${scratch}/errors)
add_test(NAME sc5view.habits
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/habits_test.sh $<TARGET_FILE:sc5view> ${examples} ${scratch}/habits)
add_test(NAME sc5view.damaged
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/damaged_test.sh $<TARGET_FILE:sc5view> ${examples} ${golden}
          ${scratch}/damaged)
if(PACKAGES_FOUND)
  add_test(NAME sc5view.disk_full
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/disk_full_test.sh $<TARGET_FILE:sc5view>
            $<TARGET_FILE:sc5_make_workbooks> ${scratch}/disk_full)
  set_tests_properties(sc5view.disk_full PROPERTIES SKIP_RETURN_CODE 77)
endif()
add_test(NAME sc5view.streams
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams_test.sh $<TARGET_FILE:sc5view>
          $<TARGET_FILE:sc5_make_workbooks> ${scratch}/streams)
add_test(NAME sc5view.batch
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/batch_test.sh $<TARGET_FILE:sc5view>
          $<TARGET_FILE:sc5_make_workbooks> ${scratch}/batch)
add_test(NAME sc5view.archive
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/archive_test.sh $<TARGET_FILE:sc5view>
          $<TARGET_FILE:sc5_make_workbooks> ${examples} ${scratch}/archive)
add_test(NAME sc5view.data
  COMMAND bash ${PROJECT_SOURCE_DIR}/data/check_data.sh $<TARGET_FILE:sc5view> ${examples} ${scratch}/data)
add_test(NAME sc5view.sqlite
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/sqlite_test.sh $<TARGET_FILE:sc5view>
          $<TARGET_FILE:sc5_make_workbooks> ${examples} ${scratch}/sqlite)

# sc5view.file_mode: outputs get 0666 less the umask, which no writer changes to read it (a binary of
# its own, whose umask() counts the calls).
find_package(GTest REQUIRED)
add_executable(sc5view_file_mode_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_file_mode.cpp)
target_link_libraries(sc5view_file_mode_tests PRIVATE sc5view_core GTest::gtest GTest::gtest_main sc5_warnings)
add_test(NAME sc5view.file_mode COMMAND sc5view_file_mode_tests)

if(PACKAGES_FOUND)
  add_executable(sc5view_tool_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_xlsx_parts.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_page_setup.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_formats.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_empty_workbook.cpp)
  target_link_libraries(sc5view_tool_tests PRIVATE sc5view_core PkgConfig::PACKAGES GTest::gtest GTest::gtest_main
    sc5_warnings)
  add_test(NAME sc5view.unit COMMAND sc5view_tool_tests)
  execute_process(COMMAND /usr/bin/python3 -c "import openpyxl" RESULT_VARIABLE no_openpyxl OUTPUT_QUIET ERROR_QUIET)
  if(no_openpyxl EQUAL 0)
    add_test(NAME sc5view.xlsx
      COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_xlsx.py $<TARGET_FILE:sc5view> ${examples}
              ${scratch}/xlsx)
    add_test(NAME sc5view.xlsx_exact
      COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_xlsx_exact.py $<TARGET_FILE:sc5view>
              $<TARGET_FILE:sc5_make_exact_workbook> ${scratch}/xlsx_exact)
  else()
    message(STATUS "sc5view: /usr/bin/python3 has no openpyxl, sc5view.xlsx is left out")
  endif()
endif()

# sc5view.agreement: random workbooks in every output, read back by Python's csv, openpyxl and XML
# readers and compared with the JSON output, stopped every 0, 1 and 4096 cells (a longer soak:
# SC5_AGREEMENT_BOOKS=2000 ctest -R agreement).
if(XLSXWRITER_FOUND AND ODS_FOUND AND no_openpyxl EQUAL 0)
  add_test(NAME sc5view.agreement
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_agreement.py $<TARGET_FILE:sc5view>
            $<TARGET_FILE:sc5_make_workbooks> ${scratch}/agreement)
  set_tests_properties(sc5view.agreement PROPERTIES TIMEOUT 1200)
endif()

# sc5view.ods: the ods output of the examples and the probe workbook read back with Python's zip and
# XML readers; sc5view.texts: the probe's texts, numbers and errors in JSON, CSV, the grid and xlsx.
add_executable(sc5_make_probe_workbook ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_probe_workbook.cpp)
target_link_libraries(sc5_make_probe_workbook PRIVATE sc5_builder sc5_warnings)
add_executable(sc5_make_exact_workbook ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_exact_workbook.cpp)
target_link_libraries(sc5_make_exact_workbook PRIVATE sc5_builder sc5_warnings)
add_test(NAME sc5view.texts
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_texts.py $<TARGET_FILE:sc5view>
          $<TARGET_FILE:sc5_make_probe_workbook> ${scratch}/texts)
if(PACKAGES_FOUND)
  add_test(NAME sc5view.ods
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_ods.py $<TARGET_FILE:sc5view>
            $<TARGET_FILE:sc5_make_probe_workbook> ${examples} ${scratch}/ods)
  # sc5view.print: the examples' sheets print alike in xlsx and ods, fitted to the width or across
  # pages with their headings.
  add_test(NAME sc5view.print
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_print.py $<TARGET_FILE:sc5view> ${examples}
            ${scratch}/print)
  # sc5view.dates: the probe's dates, times and values that stand for no date, the same in JSON, the
  # grid's text, CSV, ods and xlsx (read with openpyxl).
  if(no_openpyxl EQUAL 0)
    add_test(NAME sc5view.dates
      COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_dates.py $<TARGET_FILE:sc5view>
              $<TARGET_FILE:sc5_make_probe_workbook> ${scratch}/dates)
  endif()
endif()

# sc5view.libreoffice: every example and a probe workbook of rounding ties, dates with times, large and
# small numbers and errors, written as xlsx and ods and opened in LibreOffice Calc (headless), which
# must show and hold what sc5view shows and holds. Registered where LibreOffice and its Python bridge
# are installed (scripts/packages/test.txt lists both).
find_program(SOFFICE soffice)
if(SOFFICE AND PACKAGES_FOUND)
  execute_process(COMMAND /usr/bin/python3 -c "import uno" RESULT_VARIABLE no_uno OUTPUT_QUIET ERROR_QUIET)
  if(no_uno EQUAL 0)
    add_test(NAME sc5view.libreoffice
      COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_libreoffice.py $<TARGET_FILE:sc5view>
              $<TARGET_FILE:sc5_make_probe_workbook> ${examples} ${scratch}/libreoffice)
    set_tests_properties(sc5view.libreoffice PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
    # The same on 30 random workbooks of the agreement test's generator.
    add_test(NAME sc5view.libreoffice.varied
      COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_libreoffice.py $<TARGET_FILE:sc5view>
              $<TARGET_FILE:sc5_make_probe_workbook> ${examples} ${scratch}/libreoffice-varied
              --varied $<TARGET_FILE:sc5_make_workbooks> 30 20)
    set_tests_properties(sc5view.libreoffice.varied PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
    # How LibreOffice prints the examples' xlsx and ods: the page styles it reads, the PDF pages.
    add_test(NAME sc5view.libreoffice.print
      COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_print_libreoffice.py $<TARGET_FILE:sc5view>
              ${examples} ${scratch}/libreoffice-print)
    set_tests_properties(sc5view.libreoffice.print PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
  else()
    message(STATUS "sc5view: /usr/bin/python3 cannot import uno, sc5view.libreoffice is left out")
  endif()
else()
  message(STATUS "sc5view: no LibreOffice (soffice) or no xlsx/ods output, sc5view.libreoffice is left out")
endif()
