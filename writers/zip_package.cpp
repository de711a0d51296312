// zip_package.cpp - libzip with every part's date, attributes and packing set, and every failure
// reported as an output error.
#include "zip_package.h"

#include "exit_status.h"

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

namespace sc5view {

namespace {

// What every entry claims to be: a plain file that its owner may write and everyone read.
constexpr zip_uint32_t kEntryAttributes = (S_IFREG | 0644u) << 16;

// The ZIP library's first open sets up what it asks of a source in two static words, one after the
// other and unguarded: an open in another thread that sees the first set and the second not yet takes
// every archive for read-only ("Read-only archive"), which a batch converting on several threads met.
// One open of an archive in memory, made once before any other, sets them while no other can look.
void set_up_zip_library() {
    static std::once_flag once;
    std::call_once(once, [] {
        zip_error_t error;
        zip_error_init(&error);
        if (zip_source_t* empty = zip_source_buffer_create(nullptr, 0, 0, &error)) {
            if (zip_t* z = zip_open_from_source(empty, ZIP_CREATE | ZIP_TRUNCATE, &error))
                zip_discard(z);  // frees its source too
            else
                zip_source_free(empty);
        }
        zip_error_fini(&error);
    });
}

}  // namespace

ZipPackage::ZipPackage(const std::string& path, std::string format, const PackageDate& date)
    : format_(std::move(format)), date_(date) {
    set_up_zip_library();
    int err = 0;
    zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip_) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        const std::string reason = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw ConvertError(Exit::Output, format_ + ": cannot start " + path + ": " + reason);
    }
}

ZipPackage::~ZipPackage() {
    if (zip_) zip_discard(zip_);
}

void ZipPackage::fail(const std::string& what) const {
    throw ConvertError(Exit::Output, format_ + ": " + what + (zip_ ? std::string(": ") + zip_strerror(zip_) : ""));
}

void ZipPackage::add(const char* name, std::string bytes, Packing packing) {
    const std::string& held = held_.emplace_back(std::move(bytes));
    zip_source_t* source = zip_source_buffer(zip_, held.data(), held.size(), 0);
    if (!source) fail(std::string("cannot add ") + name);
    add_source(name, source, packing);
}

void ZipPackage::add(const char* name, FILE* scratch, Packing packing) {
    std::rewind(scratch);
    zip_source_t* source = zip_source_filep(zip_, scratch, 0, -1);
    if (!source) {
        std::fclose(scratch);
        fail(std::string("cannot add ") + name);
    }
    add_source(name, source, packing);
}

namespace {

// The bytes of a part made of three pieces, for libzip's source callback: the head, the scratch
// file from its start, the tail. The pieces are read straight from where they lie.
struct PiecedPart {
    std::string head;
    FILE* scratch;
    std::string tail;
    zip_uint64_t size = 0;
    zip_uint64_t at = 0;  // bytes of the whole given out since the source was opened
    zip_error_t error{};

    zip_int64_t read(char* out, zip_uint64_t room) {
        // Each piece's offsets are below its size, a size_t; so is the room libzip gives.
        const size_t want = static_cast<size_t>(std::min<zip_uint64_t>(room, SIZE_MAX));
        const zip_uint64_t body_end = size - tail.size();
        size_t done = 0;
        while (done < want && at < size) {
            size_t n = 0;
            if (at < head.size()) {
                n = std::min(want - done, head.size() - static_cast<size_t>(at));
                std::memcpy(out + done, head.data() + at, n);
            } else if (at < body_end) {
                n = std::fread(out + done, 1, static_cast<size_t>(std::min<zip_uint64_t>(want - done, body_end - at)),
                               scratch);
                if (n == 0) {
                    zip_error_set(&error, ZIP_ER_READ, errno ? errno : EIO);
                    return -1;
                }
            } else {
                const size_t from = static_cast<size_t>(at - body_end);
                n = std::min(want - done, tail.size() - from);
                std::memcpy(out + done, tail.data() + from, n);
            }
            done += n;
            at += n;
        }
        return static_cast<zip_int64_t>(done);
    }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* p = static_cast<PiecedPart*>(self);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            p->at = 0;
            if (std::fseek(p->scratch, 0, SEEK_SET) != 0) {
                zip_error_set(&p->error, ZIP_ER_SEEK, errno);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_READ: return p->read(static_cast<char*>(data), len);
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = p->size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof *st;
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&p->error, data, len);
        case ZIP_SOURCE_FREE:
            std::fclose(p->scratch);
            zip_error_fini(&p->error);
            delete p;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: zip_error_set(&p->error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }
};

}  // namespace

void ZipPackage::add(const char* name, std::string head, FILE* scratch, std::string tail, Packing packing) {
    struct stat st {};
    if (std::fflush(scratch) != 0 || ::fstat(::fileno(scratch), &st) != 0) {
        std::fclose(scratch);
        fail(std::string("cannot read back the scratch file of ") + name);
    }
    auto* part = new PiecedPart{std::move(head), scratch, std::move(tail)};
    part->size = part->head.size() + static_cast<zip_uint64_t>(st.st_size) + part->tail.size();
    zip_error_init(&part->error);
    zip_source_t* source = zip_source_function(zip_, &PiecedPart::callback, part);
    if (!source) {
        PiecedPart::callback(part, nullptr, 0, ZIP_SOURCE_FREE);
        fail(std::string("cannot add ") + name);
    }
    add_source(name, source, packing);
}

void ZipPackage::add_source(const char* name, zip_source_t* source, Packing packing) {
    const zip_int64_t index = zip_file_add(zip_, name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);  // frees what it reads from, closing a file
        fail(std::string("cannot add ") + name);
    }
    added(name, index, packing);
}

void ZipPackage::added(const char* name, long long index, Packing packing) {
    const auto i = static_cast<zip_uint64_t>(index);
    const bool ok = zip_set_file_compression(zip_, i, packing.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                             packing.stored ? 0 : static_cast<zip_uint32_t>(packing.level)) == 0 &&
                    zip_file_set_dostime(zip_, i, date_.dos_time, date_.dos_date, 0) == 0 &&
                    zip_file_set_external_attributes(zip_, i, 0, ZIP_OPSYS_UNIX, kEntryAttributes) == 0;
    if (!ok) fail(std::string("cannot set up ") + name);
}

void ZipPackage::close() {
    if (zip_close(zip_) != 0) fail("cannot write the package");
    zip_ = nullptr;
}

}  // namespace sc5view
