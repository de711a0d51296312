// file_mode.h - the permissions an output file is given: what the process's umask leaves of 0666, as
// for a file the shell creates (mkstemp makes its files private, an output should not be).
#pragma once

#include <sys/types.h>

namespace sc5view {

// 0666 less the process's umask. Never changes the umask, so it is safe while other threads create
// files and folders.
mode_t new_file_mode();

}  // namespace sc5view
