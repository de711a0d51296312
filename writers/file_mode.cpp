// file_mode.cpp - the process's umask, read without changing it.
//
// umask() can only be read by setting it: while it is set to 0, every file and folder any other
// thread creates gets 0666 or 0777. Linux shows the umask in /proc/self/status, read afresh each
// time so that a umask a program sets later (os.umask in Python) is followed. Where that is not
// available, the umask is set and restored once, at start-up, before any thread of ours runs.
#include "file_mode.h"

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>

namespace sc5view {

namespace {

// The "Umask:" line of /proc/self/status (Linux 4.7 on), in octal.
std::optional<mode_t> umask_shown() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0) continue;
        try {
            const unsigned long mask = std::stoul(line.substr(6), nullptr, 8);
            if (mask <= 0777) return static_cast<mode_t>(mask);
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }
    return std::nullopt;
}

mode_t umask_at_start() {
    static const mode_t mask = [] {
        if (const std::optional<mode_t> shown = umask_shown()) return *shown;
        const mode_t set = ::umask(0);
        ::umask(set);
        return set;
    }();
    return mask;
}

// Reads it while the process is still starting (or the module loading), alone.
[[maybe_unused]] const mode_t kReadAtStart = umask_at_start();

}  // namespace

mode_t new_file_mode() {
    const std::optional<mode_t> shown = umask_shown();
    return static_cast<mode_t>(0666 & ~(shown ? *shown : umask_at_start()));
}

}  // namespace sc5view
