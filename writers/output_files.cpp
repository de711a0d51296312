// output_files.cpp - temporary files beside their targets, renamed when complete; stream targets
// (devices, FIFOs, open descriptors) are written into.
#include "output_files.h"

#include "exit_status.h"
#include "file_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace sc5view {

namespace fs = std::filesystem;

namespace {

// Prepares outputs so that a regular target changes only at commit, while a stream target may
// receive bytes earlier. Destination::of() resolves a name, add() records the result as an Entry,
// and create() or create_named() hands out the stream or path to write to. The methods share
// entries_: an entry with `held` feeds a descriptor directly, and one with `temp` is renamed,
// linked or copied to its target. commit() closes the streams, publishes the entries and clears
// them; what is still listed at destruction is discarded.
constexpr size_t kStreamBuffer = 1 << 16;
constexpr int kMaxLinks = 40;  // as the kernel's own limit, so a symlink loop ends

// `what` runs straight into the errno text, so a caller that passes one ends it with its own ": ",
// as in "--no-clobber: ".
[[noreturn]] void fail(const fs::path& target, const std::string& what, int err) {
    throw ConvertError(Exit::Output, "cannot write " + target.string() + ": " + what + std::strerror(err), err);
}

// N when `p` is /proc/self/fd/N (however it is spelt: /dev/stdout and /dev/fd/N lead there), else -1.
int own_descriptor(const fs::path& p) {
    std::error_code ec;
    // canonical() resolves "self" to the process's own folder, so differently spelt parents
    // compare equal below.
    static const fs::path own_fds = fs::canonical("/proc/self/fd", ec);
    if (own_fds.empty()) return -1;
    const fs::path dir = fs::canonical(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec);
    if (ec || dir != own_fds) return -1;
    const std::string name = p.filename().string();
    int fd = -1;
    auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), fd);
    // The whole name must be the number: "1" gives 1, while "1x" stops early and gives -1.
    return err == std::errc() && end == name.data() + name.size() ? fd : -1;
}

std::string temp_folder() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

}  // namespace

// What a target name leads to.
struct OutputFiles::Destination {
    fs::path replace;  // a regular file or a new path
    bool existing = false;  // `replace` is a regular file, whose permissions the new one keeps
    mode_t mode = 0;
    fs::path stream;
    int descriptor = -1;

    static Destination of(const fs::path& target, bool no_clobber) {
        fs::path p = target;
        // Up to 40 links are followed: the last pass, hops 40, may still find the target, but one
        // more link there ends in ELOOP.
        for (int hops = 0; hops <= kMaxLinks; ++hops) {
            Destination d;
            // Tested before lstat, because /proc/self/fd/N is itself a symlink: following it would
            // reach the file behind the descriptor and replace that file instead of writing into
            // the descriptor.
            d.descriptor = own_descriptor(p);
            if (d.descriptor >= 0) {
                // F_GETFL changes nothing and fails with EBADF when the descriptor is not open.
                if (::fcntl(d.descriptor, F_GETFL) < 0) fail(target, "", errno);
                return d;
            }
            struct stat st {};
            if (::lstat(p.c_str(), &st) != 0) {
                // A missing path is a new file. This includes the end of a dangling symlink, so
                // the file is made where the link points and the link stays.
                if (errno != ENOENT) fail(target, "", errno);
                d.replace = p;
                return d;
            }
            if (S_ISLNK(st.st_mode)) {
                std::error_code ec;
                const fs::path to = fs::read_symlink(p, ec);
                if (ec) fail(target, "", ec.value());
                // A relative link counts from the folder that holds it: /a/link to b/c gives
                // /a/b/c.
                p = to.is_absolute() ? to : p.parent_path() / to;
                continue;
            }
            if (S_ISDIR(st.st_mode)) fail(target, "", EISDIR);
            if (S_ISREG(st.st_mode)) {
                if (no_clobber) fail(target, "--no-clobber: ", EEXIST);
                if (::access(p.c_str(), W_OK) != 0) fail(target, "", errno);
                d.replace = p;
                d.existing = true;
                // The mask drops the file type and keeps the permission, setuid, setgid and sticky
                // bits, which add() puts on the temporary file.
                d.mode = st.st_mode & 07777;
            } else {
                d.stream = p;
            }
            return d;
        }
        fail(target, "", ELOOP);
    }
};

OutputFiles::~OutputFiles() {
    for (Entry& e : entries_) {
        // A held entry's stream came from `held`, so it is not closed here. `held` goes before
        // `opened`, the descriptor its write callback uses.
        if (e.stream_file && !e.held) std::fclose(e.stream_file);
        e.held.reset();
        if (e.opened >= 0) ::close(e.opened);
        if (!e.temp.empty()) ::unlink(e.temp.c_str());
    }
}

namespace {

// The temporary file's name beside `base`: ".BASE.XXXXXX", BASE shortened so that a name as long as
// the folder allows still leaves room for the dot and the suffix.
std::string temp_name(const fs::path& dir, std::string base) {
    const long most = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 for an error or for no limit; 255 then stands in.
    const size_t limit = most > 0 ? static_cast<size_t>(most) : 255;
    constexpr size_t kAdded = 8;  // "." and ".XXXXXX"
    // With a limit of 255, a base of 250 bytes is cut to 247, and 247 + 8 is exactly 255.
    if (base.size() + kAdded > limit) base.resize(limit > kAdded ? limit - kAdded : 0);
    return (dir / ("." + base + ".XXXXXX")).string();
}

}  // namespace

// The returned reference points into entries_, so it holds only until the next add(). `*fd` stays
// -1 when no temporary file is made.
OutputFiles::Entry& OutputFiles::add(const fs::path& target, int* fd, bool named) {
    const Destination d = Destination::of(target, no_clobber_);
    *fd = -1;
    if (d.replace.empty() && !named && !whole_streams_) {
        entries_.push_back(Entry{target, {}, d.stream, d.descriptor, {}, nullptr, nullptr, -1});
        return entries_.back();
    }
    fs::path dir = d.replace.empty() ? fs::path(temp_folder()) : d.replace.parent_path();
    if (dir.empty()) dir = ".";
    const std::string base = d.replace.empty() ? "sc5view" : d.replace.filename().string();
    // mkstemp overwrites the X's in this string, so afterwards it is the real file name that the
    // entry keeps in `temp`.
    std::string pattern = temp_name(dir, base);
    *fd = ::mkstemp(pattern.data());
    if (*fd < 0) fail(target, "", errno);
    ::fchmod(*fd, d.existing ? d.mode : new_file_mode());
    entries_.push_back(Entry{target, d.replace, d.stream, d.descriptor, pattern, nullptr, nullptr, -1});
    return entries_.back();
}

FILE* OutputFiles::create(const fs::path& target) {
    int fd = -1;
    Entry& e = add(target, &fd, false);
    // No temporary file means a stream target that is written directly.
    if (e.temp.empty()) {
        hold(e);
        return e.stream_file;
    }
    e.stream_file = ::fdopen(fd, "w+");
    if (!e.stream_file) {
        const int err = errno;
        ::close(fd);
        fail(target, "", err);
    }
    // Must precede the first read or write on the stream.
    std::setvbuf(e.stream_file, nullptr, _IOFBF, kStreamBuffer);
    return e.stream_file;
}

// The entry gets no stream_file, so commit() has nothing to close for it: the caller must have
// finished writing the file by then.
std::string OutputFiles::create_named(const fs::path& target) {
    int fd = -1;
    Entry& e = add(target, &fd, true);
    ::close(fd);
    return e.temp.string();
}

// close() nulls an entry's stream_file, so a stream already closed no longer matches its entry.
OutputFiles::Entry& OutputFiles::entry_of(FILE* stream) {
    for (Entry& e : entries_)
        if (e.stream_file == stream) return e;
    throw std::logic_error("closing a stream that OutputFiles did not open");
}

// A stream target's output goes straight into it: opened now, so that a target that cannot be
// written is reported before any work is done on it.
void OutputFiles::hold(Entry& e) {
    int to = e.descriptor;
    // Only a descriptor opened here is recorded in `opened` and later closed; one named by the
    // target belongs to the process and stays open. Opening a FIFO waits until it has a reader.
    if (to < 0) {
        to = ::open(e.stream.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (to < 0) fail(e.target, "", errno);
        e.opened = to;
    }
    // The callback captures the number, not the entry, because entries_ may move its elements as
    // it grows.
    e.held = std::make_unique<HeldOutput>([to](std::string_view bytes) { return write_all(to, bytes); });
    e.stream_file = e.held->stream();
}

void OutputFiles::close(FILE* stream) {
    Entry& e = entry_of(stream);
    // Cleared before anything can throw, so the destructor does not close the stream a second
    // time.
    e.stream_file = nullptr;
    if (e.held) {
        if (const int err = e.held->close()) fail(e.target, "", err);
        return;
    }
    // Read before fclose ends the stream's life. An earlier write may have failed although the
    // final flush succeeds.
    const bool had_error = std::ferror(stream) != 0;
    errno = 0;
    const int flushed = std::fflush(stream);
    // Saved before fclose can overwrite it.
    const int err = errno;
    const int closed = std::fclose(stream);
    if (flushed != 0 || closed != 0) fail(e.target, "", err ? err : EIO);
    if (had_error) fail(e.target, "a write failed: ", EIO);
}

// Passes on the rest of a stream target's output.
void OutputFiles::pass_on(Entry& e) {
    int err = e.held->commit();
    // `opened` becomes -1 before the result is looked at, so the destructor cannot close the
    // number again. A close error counts only when commit() reported none.
    if (e.opened >= 0 && ::close(std::exchange(e.opened, -1)) != 0 && !err) err = errno;
    if (err) fail(e.target, "", err);
}

// Copies a complete output into a stream target.
void OutputFiles::deliver(const Entry& e) {
    FILE* from = std::fopen(e.temp.c_str(), "r");
    if (!from) fail(e.target, "", errno);
    int to = e.descriptor;
    // Opened only now, so a named stream receives nothing before the complete output exists.
    if (to < 0) to = ::open(e.stream.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    int err = to < 0 ? errno : copy_to_descriptor(from, to);
    std::fclose(from);
    // Closes only what was opened here; the first error wins.
    if (to >= 0 && e.descriptor < 0 && ::close(to) != 0 && !err) err = errno;
    if (err) fail(e.target, "", err);
}

void OutputFiles::commit(const CompleteOutput& complete) {
    // Closing everything first brings out write errors before any target is replaced; `complete`
    // also runs before that and may still stop the commit by throwing.
    for (Entry& e : entries_)
        if (e.stream_file) close(e.stream_file);
    if (complete)
        for (const Entry& e : entries_)
            if (!e.temp.empty()) complete(e.target, e.temp.string());
    for (Entry& e : entries_) {
        if (e.held) {
            pass_on(e);
        } else if (!e.replace.empty()) {
            if (no_clobber_) {
                // A link fails where a file of the name appeared meanwhile, which a rename would replace.
                if (::link(e.temp.c_str(), e.replace.c_str()) != 0)
                    fail(e.target, errno == EEXIST ? "--no-clobber: " : "", errno);
                ::unlink(e.temp.c_str());
            } else if (::rename(e.temp.c_str(), e.replace.c_str()) != 0) {
                fail(e.target, "", errno);
            }
        } else {
            deliver(e);
        }
    }
    // Only temporary files copied into streams remain by name here; the others were renamed or
    // unlinked above.
    for (Entry& e : entries_)
        if (e.replace.empty() && !e.temp.empty()) ::unlink(e.temp.c_str());
    entries_.clear();
}

// The pointer leads into entries_. It still works after a commit() that threw, since only a
// successful one clears the list.
const fs::path* OutputFiles::cut_short() const {
    for (const Entry& e : entries_)
        if (e.held && e.held->passed_on()) return &e.target;
    return nullptr;
}

void flush_stdout() {
    // A write that failed earlier may have lost data even if this flush succeeds.
    const bool had_error = std::ferror(stdout) != 0;
    errno = 0;
    if (std::fflush(stdout) != 0)
        throw ConvertError(Exit::Output, std::string("cannot write standard output: ") + std::strerror(errno ? errno : EIO));
    if (had_error) throw ConvertError(Exit::Output, "cannot write standard output: a write failed");
}

FILE* anonymous_temp_file() {
    // The name is removed as soon as the file exists; the data lives until the caller closes the
    // stream.
    std::string pattern = temp_folder() + "/.sc5view.XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw ConvertError(Exit::Output, "cannot make a temporary file in " + temp_folder() + ": " + std::strerror(errno));
    ::unlink(pattern.c_str());
    FILE* f = ::fdopen(fd, "w+");
    if (!f) {
        ::close(fd);
        throw ConvertError(Exit::Output, std::string("cannot make a temporary file: ") + std::strerror(errno));
    }
    std::setvbuf(f, nullptr, _IOFBF, kStreamBuffer);
    return f;
}

int copy_to_descriptor(FILE* from, int to) {
    // Flushing first puts buffered writes into the file, and the seek is required before reading a
    // stream that was just written.
    if (std::fflush(from) != 0 || std::fseek(from, 0, SEEK_SET) != 0) return errno ? errno : EIO;
    char buf[kStreamBuffer];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, from)) > 0)
        if (const int err = write_all(to, {buf, n})) return err;
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    return std::ferror(from) ? EIO : 0;
}

int copy_to_stream(FILE* from, FILE* to) {
    if (std::fflush(from) != 0 || std::fseek(from, 0, SEEK_SET) != 0) return errno ? errno : EIO;
    char buf[kStreamBuffer];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, from)) > 0) {
        errno = 0;
        // Success only means that `to` accepted the bytes, perhaps into its buffer; a later flush
        // or close of it can still fail.
        if (std::fwrite(buf, 1, n, to) != n) return errno ? errno : EIO;
    }
    return std::ferror(from) ? EIO : 0;
}

int write_all(int to, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t w = ::write(to, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            // Interrupted before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        // A write may take only part: if 60 of 100 bytes go out, the next call starts at 60 with
        // 40 left.
        done += static_cast<size_t>(w);
    }
    return 0;
}

}  // namespace sc5view
