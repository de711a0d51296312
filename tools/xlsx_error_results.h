// xlsx_error_results.h - error cells of an xlsx file as error values.
//
// An error cell is written as the formula NA() whose stored result is #N/A, so that a program that
// takes the stored results (most do, rather than calculating) reads an error value and a total over it
// is an error too, not a silent 0. libxlsxwriter (1.1.4) stores a formula's result as a number or as a
// string only; a string "#N/A" is a text to such programs. So after the workbook is written, the cells
// of those formulas are marked as holding an error result: their cell type "str" becomes "e".
#pragma once

#include <string>

namespace sc5view {

// What libxlsxwriter writes for an error cell, from its cell type on, and what it becomes.
inline constexpr char kErrorFormula[] = "=NA()";
inline constexpr char kErrorResult[] = "#N/A";

// Rewrites the worksheets of the finished xlsx file at `path` in place, streaming through libzip.
// Throws ConvertError(Output) when the file cannot be read or written.
void mark_error_results(const std::string& path);

// The streaming rewrite of one worksheet's XML, in pieces of any size: each call returns what can be
// written so far; finish() returns the rest.
class ErrorResultMarker {
public:
    std::string feed(const char* data, size_t size);
    std::string finish();

private:
    std::string held_;  // the end of the input that may be the start of a cell to mark
};

}  // namespace sc5view
