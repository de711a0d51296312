// input_tree.cpp - the walk of input folders. Folders are known by device and inode, so a symlink
// that leads back up the tree, or a second way into a folder, is entered once only.
#include "input_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <system_error>
#include <utility>

namespace sc5view {

namespace fs = std::filesystem;

namespace {

using FolderId = std::pair<dev_t, ino_t>;

// Walks depth first and appends to out_ an entry for each regular file and each problem, so one
// bad folder does not stop the rest. entered_ and first_path_ last as long as the object and so
// span several calls of folder().
class Walk {
public:
    explicit Walk(std::vector<InputEntry>& out) : out_(out) {}

    void folder(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return problem(path, Exit::Input, std::string("cannot open: ") + std::strerror(errno));
        // stat() followed any symlink, so the key is the real folder's. It is entered before the
        // descent, which is what stops a link back to a parent.
        if (!entered_.insert({st.st_dev, st.st_ino}).second) {
            const auto first = first_path_.find({st.st_dev, st.st_ino});
            return problem(path, Exit::Input, "a symlink loop or a second way into " + first->second +
                                                  ": its folder is walked once only");
        }
        first_path_[{st.st_dev, st.st_ino}] = path;
        std::error_code ec;
        std::vector<std::string> names;
        // Names are gathered before any descent, so the folder is closed again by then and deep
        // trees do not hold one open per level. An error ends the loop and drops the names read so
        // far.
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        if (ec) return problem(path, Exit::Input, "cannot read the folder: " + ec.message());
        // Directory order is unspecified; sorting makes the order of inputs repeatable.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) entry(join(path, name));
    }

private:
    static std::string join(const std::string& folder, const std::string& name) {
        return folder.back() == '/' ? folder + name : folder + "/" + name;
    }

    void entry(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            // Saved at once, since building the message could change errno.
            const int err = errno;
            return problem(path, Exit::Input,
                           err == ELOOP ? "a symlink loop" : std::string("cannot open: ") + std::strerror(err));
        }
        if (S_ISDIR(st.st_mode)) return folder(path);
        if (!S_ISREG(st.st_mode)) return;  // devices, FIFOs and sockets in a tree are no worksheets
        InputEntry e;
        e.path = path;
        e.mirror = mirror_folder(path);
        e.found_in_folder = true;
        out_.push_back(std::move(e));
    }

    // A problem becomes an entry in the list, in the place where the walk met it.
    void problem(const std::string& path, Exit code, std::string message) {
        InputEntry e;
        e.path = path;
        e.mirror = mirror_folder(path);
        e.found_in_folder = true;
        e.problem = code;
        e.problem_message = std::move(message);
        out_.push_back(std::move(e));
    }

    std::vector<InputEntry>& out_;
    std::set<FolderId> entered_;
    std::map<FolderId, std::string> first_path_;
};

// False also when stat() fails, so a missing input stays in the list as a plain entry.
bool is_folder(const std::string& path) {
    struct stat st {};
    return path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Drops the root, the file name and leading "..", so the result is always relative and never
// climbs: /data/a/../b/x.cal gives data/b, and ../x/y.cal gives x.
fs::path mirror_folder(const std::string& path) {
    fs::path out;
    for (const fs::path& part : fs::path(path).lexically_normal().parent_path().relative_path())
        if (part != "." && part != ".." && !part.empty()) out /= part;
    return out;
}

std::vector<InputEntry> expand_inputs(const Options& o) {
    std::vector<InputEntry> out;
    // One Walk serves all inputs, so a folder named twice, or inside another named one, is walked
    // once.
    Walk walk(out);
    for (const std::string& in : o.inputs) {
        if (o.recursive && is_folder(in)) {
            walk.folder(in);
            continue;
        }
        InputEntry e;
        e.path = in;
        if (o.recursive && in != "-") e.mirror = mirror_folder(in);
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace sc5view
