// zip_package.cpp - libzip with every part's date, attributes and packing set, and every failure
// reported as an output error.
#include "zip_package.h"

#include "exit_status.h"

#include <zip.h>

#include <sys/stat.h>

#include <utility>

namespace sc5view {

namespace {

// What every entry claims to be: a plain file that its owner may write and everyone read.
constexpr zip_uint32_t kEntryAttributes = (S_IFREG | 0644u) << 16;

}  // namespace

ZipPackage::ZipPackage(const std::string& path, std::string format, const PackageDate& date)
    : format_(std::move(format)), date_(date) {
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
    const zip_int64_t index = zip_file_add(zip_, name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        fail(std::string("cannot add ") + name);
    }
    added(name, index, packing);
}

void ZipPackage::add(const char* name, FILE* scratch, Packing packing) {
    std::rewind(scratch);
    zip_source_t* source = zip_source_filep(zip_, scratch, 0, -1);
    if (!source) {
        std::fclose(scratch);
        fail(std::string("cannot add ") + name);
    }
    const zip_int64_t index = zip_file_add(zip_, name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);  // closes the file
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
