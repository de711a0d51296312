// filter_locator.cpp - finds the filter without configuration.
#include "filter_locator.h"

#include "sc5host.h"

#include <filesystem>
#include <system_error>

namespace sc5view {

namespace fs = std::filesystem;

std::string locate_filter() {
    const std::string found = sc5::default_filter_path();
    std::error_code ec;
    if (fs::exists(found, ec)) return found;
    // An install whose library folder is not lib/ (lib64, lib/<multiarch>) keeps the filter there.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = exe.parent_path() / ".." / SC5_INSTALL_LIBDIR / "libsc5filter.so";
        if (fs::exists(installed, ec)) return installed.lexically_normal().string();
    }
    return found;
}

}  // namespace sc5view
