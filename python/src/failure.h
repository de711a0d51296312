// failure.h - why a workbook could not be read or written, in the terms of sc5view's exit codes, so that
// the package raises an exception of the same meaning as the code sc5view would exit with.
#pragma once

#include <stdexcept>
#include <string>

namespace sc5py {

enum class FailureKind : int {
    Internal = 1,      // an unexpected failure inside the host or the filter
    Usage = 2,         // a format or an option the writers cannot serve
    FilterLoad = 3,    // the filter library could not be loaded
    Input = 4,         // the input could not be opened or read
    NotWorksheet = 5,  // the input is not a worksheet
    Output = 6,        // an output could not be written
    NoSuchSheet = 7,   // a sheet the workbook does not have was asked for
    Damaged = 8,       // the worksheet is damaged: its cells cannot all be read
    Interrupted = 130, // the read was cancelled (a signal handler raised in the waiting thread)
};

class Failure : public std::runtime_error {
public:
    Failure(FailureKind kind, const std::string& reason, int error_number = 0)
        : std::runtime_error(reason), kind_(kind), error_number_(error_number) {}
    FailureKind kind() const { return kind_; }
    // errno of an Input failure, 0 otherwise.
    int error_number() const { return error_number_; }

private:
    FailureKind kind_;
    int error_number_;
};

}  // namespace sc5py
