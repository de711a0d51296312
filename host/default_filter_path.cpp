// default_filter_path.cpp - where a program finds the filter without being told: beside itself, in the
// library folder of its installation, or in the build tree, where tools/ stands beside filter/. It looks
// for the soname, the name a runtime package ships (the unversioned name is the -dev package's); when
// none of these exists, the dynamic loader searches its own path for it.
#include "sc5host.h"

#include <dlfcn.h>
#ifdef __GLIBC__
#include <link.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

// The build passes both from the filter's target and the install layout; a build that has no dynamic
// loader to search (the WebAssembly one links the filter) may leave them out.
#ifndef SC5_FILTER_SONAME
#define SC5_FILTER_SONAME "libsc5filter.so.1"
#endif
#ifndef SC5_INSTALL_LIBDIR
#define SC5_INSTALL_LIBDIR "lib"
#endif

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

// The file the dynamic loader maps for `soname`: it is loaded once to ask, and unloaded again (the filter
// has no initialisation of its own, so that costs nothing but the mapping). Only the GNU loader answers
// where a library lies; elsewhere the soname is left for load() to report.
std::string on_library_path(const char* soname) {
#ifdef __GLIBC__
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return soname;
    std::string found = soname;
    struct link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name) found = map->l_name;
    dlclose(handle);
    return found;
#else
    return soname;
#endif
}

}  // namespace

const char* filter_soname() { return SC5_FILTER_SONAME; }

std::string default_filter_path() {
    const std::string dir = own_folder();
    const std::string candidates[] = {dir + "/" SC5_FILTER_SONAME, dir + "/../" SC5_INSTALL_LIBDIR "/" SC5_FILTER_SONAME,
                                      dir + "/../filter/" SC5_FILTER_SONAME};
    for (const std::string& path : candidates)
        if (exists(path)) return std::filesystem::path(path).lexically_normal().string();
    return on_library_path(SC5_FILTER_SONAME);
}

}  // namespace sc5
