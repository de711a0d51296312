// interrupt.h - SIGINT and SIGTERM as a request to stop.
#pragma once

#include <atomic>

namespace sc5view {

// Installs the handlers: the first signal sets the flag (conversions then stop at their next cell and
// remove their outputs); a second one ends the process at once.
void install_interrupt_handlers();
const std::atomic<bool>& interrupt_flag();

}  // namespace sc5view
