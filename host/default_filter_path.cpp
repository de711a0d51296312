// default_filter_path.cpp - where a program finds the filter: beside itself, in an installed lib/ folder,
// or in the build tree, where tools/ stands beside filter/.
#include "sc5host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace sc5 {

namespace {

std::string own_folder() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string default_filter_path() {
    const std::string dir = own_folder();
    const std::string candidates[] = {dir + "/libsc5filter.so", dir + "/../lib/libsc5filter.so",
                                      dir + "/../filter/libsc5filter.so"};
    for (const std::string& path : candidates)
        if (exists(path)) return path;
    return candidates[0];
}

}  // namespace sc5
