// source_file.h - the host file sc5view hands the filter for an input worksheet.
//
// A read-only file over a descriptor, like the host core's PosixFile, that also remembers the first
// failed read or seek. The filter does not report read failures (a failed read looks like the end of the
// file), so the tool asks the file afterwards to tell "read error" from "not a worksheet" and from a
// short but complete stream. Open requests are refused: a worksheet is one file.
#pragma once

#include "sc5host.h"

#include <memory>
#include <string>

namespace sc5view {

class SourceFile : public sc5::HostFile {
public:
    // Opens `path` for reading; on failure returns null and sets *reason to strerror's text.
    static std::unique_ptr<SourceFile> open(const std::string& path, std::string* reason);
    ~SourceFile() override;

    // The first failure of a read or seek, as strerror's text; empty while there was none.
    const std::string& failure() const { return failure_; }

protected:
    int32_t close() override;
    int32_t read(void* buf, uint32_t wanted, uint32_t* got) override;
    int32_t seek(int32_t mode, int32_t offset) override;
    int32_t tell(uint32_t* pos) override;
    int32_t open(int32_t request, const std::string& name, BlockFile** result) override;

private:
    explicit SourceFile(int fd) : fd_(fd) {}
    int32_t fail(int err);

    int fd_ = -1;
    std::string failure_;
};

}  // namespace sc5view
