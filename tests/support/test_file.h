// test_file.h - a memory host file for tests: it logs every call (when logging is on), fails chosen
// calls (once or from then on), delivers short reads or reports more bytes than asked, and opens named
// siblings as files of its own kind.
#pragma once

#include <sc5host.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sc5 {

// Operations of the host file routines, for logs and faults.
enum class FileOp { Close, Read, Seek, Tell, Open };

// One call of a host file routine as the filter made it.
struct FileCall {
    FileOp op;
    int64_t a = 0;   // Read: bytes wanted; Seek: mode; Open: request
    int64_t b = 0;   // Read: bytes reported; Seek: offset; Tell: position reported; Open: the fourth argument
    int32_t result = 0;
    std::string name;  // Open: the name asked for (request 9: the bare name of the BlockOpenRec)
    const BlockFile* block = nullptr;  // Open request 9: the handle the BlockOpenRec names
};

class TestFile : public MemoryFile {
public:
    explicit TestFile(std::vector<uint8_t> bytes) : MemoryFile(std::move(bytes)) {}

    void set_logging(bool on) { logging_ = on; }
    const std::vector<FileCall>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    // Number of calls of `op` made so far (counted whether logging is on or not).
    uint64_t calls(FileOp op) const { return counts_[static_cast<size_t>(op)]; }

    // Fails the nth call (from 1) of `op`, counted from now; with `sticky`, every call after it too.
    void fail_call(FileOp op, uint64_t nth, bool sticky = false);
    void clear_faults() { faults_.clear(); }
    // Every Read delivers at most `max` bytes (0: no limit).
    void set_read_limit(uint32_t max) { read_limit_ = max; }
    // Every successful Read that placed bytes reports `extra` more than were asked (a Read at the end
    // still reports 0, so the end stays visible).
    void set_over_report(uint32_t extra) { over_report_ = extra; }

    // Files opened through Open, each a TestFile; they live as long as this file.
    std::vector<TestFile*> opened() const;

protected:
    int32_t close() override;
    int32_t read(void* buf, uint32_t wanted, uint32_t* got) override;
    int32_t seek(int32_t mode, int32_t offset) override;
    int32_t tell(uint32_t* pos) override;
    int32_t open(const OpenRequest& request, BlockFile** result) override;
    std::unique_ptr<MemoryFile> make_sibling(std::vector<uint8_t> bytes) const override;

private:
    bool take_fault(FileOp op);
    void note(FileCall call);

    bool logging_ = false;
    std::vector<FileCall> log_;
    uint64_t counts_[5] = {};
    struct Fault {
        FileOp op;
        uint64_t at;  // absolute call count at which it fires
        bool sticky;
    };
    std::vector<Fault> faults_;
    uint32_t read_limit_ = 0;
    uint32_t over_report_ = 0;
};

}  // namespace sc5
