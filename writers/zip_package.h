// zip_package.h - the ZIP container of the xlsx and ods outputs, through libzip: parts held in memory
// or in scratch files, packed into the file at close(). Every entry gets the package date
// (package_date.h) and the same attributes, so the same parts make the same bytes. Nothing is written
// to the file before close(), and a package that is not closed leaves the file as it was.
#pragma once

#include "package_date.h"

#include <cstdio>
#include <deque>
#include <string>

struct zip;
struct zip_source;

namespace sc5view {

// How a part is packed: stored as it is, or deflated at a zlib level (1 fastest to 9 smallest; 9 is
// libzip's own choice).
struct Packing {
    bool stored = false;
    int level = 9;
};
inline constexpr Packing kStored{true, 0};

class ZipPackage {
public:
    // A package for the file at `path`, which may exist (it is replaced at close()). `format` names the
    // output in messages ("xlsx: ..."). Throws ConvertError(Output).
    ZipPackage(const std::string& path, std::string format, const PackageDate& date);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // A part whose bytes the package keeps until close().
    void add(const char* name, std::string bytes, Packing packing = {});
    // A part that is the whole of a scratch file (scratch_file()), which the package takes over and
    // closes.
    void add(const char* name, FILE* scratch, Packing packing = {});
    // A part that is `head`, then the whole of a scratch file (which the package takes over and
    // closes), then `tail`: read in that order while the package is packed, never copied together.
    void add(const char* name, std::string head, FILE* scratch, std::string tail, Packing packing = {});
    // Packs every part into the file. Throws ConvertError(Output) when anything cannot be read or
    // written; the file is then left as it was.
    void close();

    [[noreturn]] void fail(const std::string& what) const;

private:
    void added(const char* name, long long index, Packing packing);
    void add_source(const char* name, ::zip_source* source, Packing packing);

    std::string format_;
    PackageDate date_;
    struct zip* zip_ = nullptr;
    std::deque<std::string> held_;  // the bytes of the memory parts, at fixed addresses
};

}  // namespace sc5view
