// exit_status.h - the exit codes of sc5view and the error that carries one out of a conversion.
#pragma once

#include <stdexcept>
#include <string>

namespace sc5view {

enum class Exit : int {
    Ok = 0,            // every input converted
    Internal = 1,      // an unexpected failure inside the tool
    Usage = 2,         // bad options or a combination the tool cannot serve
    Filter = 3,        // the filter library could not be loaded
    Input = 4,         // an input could not be opened or read
    NotWorksheet = 5,  // an input is not a SuperCalc 5 worksheet
    Output = 6,        // an output could not be written
    NoSuchSheet = 7,   // --sheet names a sheet the workbook does not have
    Damaged = 8,       // converted, but the input is damaged: what could be read is written
    Interrupted = 130  // stopped by SIGINT or SIGTERM
};

inline int code_of(Exit e) { return static_cast<int>(e); }

// A conversion that failed: `reason` is one line without the file name, which the caller adds. Its
// outputs are removed, except for Exit::Damaged, which comes once they are written.
class ConvertError : public std::runtime_error {
public:
    ConvertError(Exit code, const std::string& reason, int error_number = 0)
        : std::runtime_error(reason), code_(code), error_number_(error_number) {}
    Exit code() const { return code_; }
    // The errno of a failed system call behind it, when one is known (the Python package's OSError
    // carries it); 0 otherwise.
    int error_number() const { return error_number_; }

private:
    Exit code_;
    int error_number_;
};

// Options the tool cannot act on; the message is one line.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace sc5view
