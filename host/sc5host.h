// sc5host.h - the reference host core: loads the filter as a viewer does, supplies host files and
// hands every output call the filter makes to the host's sink, copied out of the filter's records.
// (Call logs, fault injection and a recorder of every call are the tests', in tests/support.)
//
//   FilterLibrary   dlopen of a filter build; the entry table and every exported name, typed
//   MemoryFile      a BlockFile over bytes in memory; Open finds siblings added to it
//   PosixFile       a BlockFile over a real file; Open finds sibling files of the same folder
//   OutputCall      one call of an output routine, copied out of the filter's records
//   OutputSink      what a host does with the calls (answers breaks and the column-range query)
//   Instance        one filter instance bound to one host file, driving the order of calls
//
// Positioned cells (the walk rule over these calls) are decoded by CellDecoder in cell_decoder.h, rows
// of them for a writer assembled by CellAssembler (cell_assembler.h, in the terms of sheet_data.h), and a
// whole workbook read into a writer by WorkbookReading and read_workbook_into (workbook_reader.h).
//
// Errors: the C++ face throws (LoadError, ReadFailure, std::system_error with errno for the file
// system, std::runtime_error, std::invalid_argument); the routines the filter calls answer it with its own
// result codes, and no exception crosses the filter.
#pragma once

#include <sc5filter.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sc5 {

// A filter that cannot be loaded: missing file, not a shared library, or no VwGetRtns.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why a workbook could not be read. Each host says it in its own terms (sc5view an exit code, the
// Python package an exception, the page a message); what() is the one-line reason they share.
class ReadFailure : public std::runtime_error {
public:
    enum class Kind {
        Unreadable,    // the file could not be opened or read; error() is errno's, where there was one
        NotWorksheet,  // the filter refused the file
        NoSuchSheet,   // a sheet asked for lies past the workbook's last
        Interrupted,   // the read was cancelled
    };
    ReadFailure(Kind kind, const std::string& reason, std::error_code error = {})
        : std::runtime_error(reason), kind_(kind), error_(error) {}
    Kind kind() const { return kind_; }
    std::error_code error() const { return error_; }
    // NotWorksheet: the file's first bytes (up to 8), and whether it begins as a worksheet whose end cuts
    // its header short, so that nothing of it could be read.
    const std::vector<uint8_t>& head() const { return head_; }
    bool ends_within_header() const { return ends_within_header_; }
    static ReadFailure not_worksheet(std::vector<uint8_t> head, bool ends_within_header) {
        ReadFailure failure(Kind::NotWorksheet, "not a SuperCalc 5 worksheet");
        failure.head_ = std::move(head);
        failure.ends_within_header_ = ends_within_header;
        return failure;
    }

private:
    Kind kind_;
    std::error_code error_;
    std::vector<uint8_t> head_;
    bool ends_within_header_ = false;
};

// Typed entry points of a loaded filter. The table part comes from VwGetRtns; the rest from dlsym,
// and is null when the build does not export the name.
struct FilterApi {
    // the exported VwGetRtns itself, for hosts that fill their own tables
    void (*GetRtns)(SoRoutine*, uint16_t) = nullptr;
    // entry table (slots 0..14, 17, 18)
    int32_t (*StreamOpen)(CharStream*, uint16_t, SoWord, void*, Sc5Proc*) = nullptr;
    int32_t (*StreamSection)(CharStream*, Sc5Proc*) = nullptr;
    int32_t (*StreamRead)(CharStream*, Sc5Proc*) = nullptr;
    int32_t (*StreamTell)(CharStream*, Sc5Proc*) = nullptr;
    int32_t (*StreamSeek)(CharStream*, Sc5Proc*) = nullptr;
    uint16_t (*GetInfo)(void*, uint16_t, SoWord) = nullptr;
    void (*GetData)(void*, Sc5Proc*) = nullptr;
    void (*SetData)(const void*, Sc5Proc*) = nullptr;
    void (*LocalUp)(BlockFile*, CharStream**, Sc5Proc*) = nullptr;
    void (*LocalDown)(CharStream*, BlockFile**, Sc5Proc*) = nullptr;
    Sc5Proc* (*AllocProc)() = nullptr;
    void (*FreeProc)(Sc5Proc*) = nullptr;
    void (*SetUser)(SoWord, SoWord, Sc5Proc*) = nullptr;
    void (*SetSoRtn)(int16_t, SoRoutine, Sc5Proc*) = nullptr;
    void (*StreamClose)(SoWord, SoWord) = nullptr;
    void (*StreamReadRecord)(SoWord, SoWord, SoWord) = nullptr;
    void (*DoSpecial)(SoWord, SoWord, SoWord, SoWord, SoWord, SoWord) = nullptr;
    // by name only
    void (*GetSectionData)(SoWord, SoWord) = nullptr;
    void (*SetSectionData)(SoWord, SoWord) = nullptr;
    void* (*SUAlloc)(uint32_t, SoWord) = nullptr;
    int32_t (*SODummy)() = nullptr;
    BlockFile* (*BlockOpen)(BlockFile*, const char*, uint16_t) = nullptr;
    int32_t (*BlockRead)(BlockFile*, void*, uint16_t, uint16_t*) = nullptr;
    int32_t (*BlockSeek)(BlockFile*, int32_t, uint16_t) = nullptr;
    int32_t (*BlockTell)(BlockFile*) = nullptr;
    int32_t (*BlockClose)(BlockFile*) = nullptr;
    CharStream* (*BlockToChar)(BlockFile*) = nullptr;
    BlockFile* (*CharToBlock)(CharStream*) = nullptr;
    uint32_t (*CharTell)(CharStream*) = nullptr;
    int32_t (*CharFill)(CharStream*) = nullptr;  // vxfilbuf
    int32_t (*CharSeek)(CharStream*, uint32_t, int16_t) = nullptr;
    CharStream* (*CharBlockOpen)(CharStream*, const char*, uint16_t) = nullptr;
    int32_t (*CharBlockClose)(CharStream*) = nullptr;
    const Sc5OverlayId* OverlayId = nullptr;  // VwSc5OverlayId
    const char* Signature = nullptr;          // Sc5Init
};

// A loaded filter build. Loading the same path twice shares the one mapping (dlopen's reference count).
class FilterLibrary {
public:
    // Loads the shared library at `path`; throws LoadError with a one-line reason.
    static std::shared_ptr<FilterLibrary> load(const std::string& path);
    // The exported names of a filter linked into the program, for builds without dlopen (WebAssembly).
    using SymbolLookup = std::function<void*(const char* name)>;
    // A filter linked into the program: its VwGetRtns and a lookup of its other exported names (null
    // for a name it does not export). `name` stands in for the path.
    static std::shared_ptr<FilterLibrary> linked(void (*get_rtns)(SoRoutine*, uint16_t), SymbolLookup lookup,
                                                 std::string name);
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary&) = delete;
    FilterLibrary& operator=(const FilterLibrary&) = delete;

    const FilterApi& api() const { return api_; }
    // The raw table VwGetRtns filled at load, at level 19.
    const std::vector<SoRoutine>& table() const { return table_; }
    // Any exported name, or null.
    void* symbol(const char* name) const;
    const std::string& path() const { return path_; }

private:
    FilterLibrary() = default;
    void take_entries(void (*get_rtns)(SoRoutine*, uint16_t));
    void* handle_ = nullptr;
    SymbolLookup lookup_;
    std::string path_;
    FilterApi api_{};
    std::vector<SoRoutine> table_;
};

// An Open call as the filter made it.
struct OpenRequest {
    int32_t request = 0;               // SC5_OPEN_BY_NAME: `name` as given; SC5_OPEN_BARE_NAME: the bare name
    std::string name;
    int32_t one = 0;                   // the call's fourth argument
    const BlockFile* block = nullptr;  // SC5_OPEN_BARE_NAME: the handle the BlockOpenRec names
};

struct OpenSlots;

// Common base of the host files: `rtns` must stay the first member, so a BlockFile* from the filter
// leads back to the object. The Open routine gets no handle, so every live file holds one of a fixed
// pool of Open routines that leads back to it; the constructor throws std::runtime_error when the pool
// is exhausted. The routines answer the filter with its codes (0, or -1 for a failure); an exception
// that a derived file's routine throws is a failure of that call and goes no further.
class HostFile {
public:
    virtual ~HostFile();
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    BlockFile* handle() { return &rec_.rtns; }
    static HostFile* from(BlockFile* file);
    // Reads that asked for bytes and met the end of the file at once (none delivered, no failure). The
    // filter reads a sound worksheet only up to each sheet's end record, so a read at the end during a
    // sheet means the sheet was ended by the end of the file rather than by its own end record.
    uint64_t reads_at_end() const { return reads_at_end_; }
    // The first failure of the file system under this file, none while there was none (to the filter a
    // failed read looks like the end of the file). A file in memory never has one.
    virtual std::error_code failure() const { return {}; }
    // Up to `n` bytes from the start of the file (fewer when it is shorter; none where they cannot be
    // had), whatever the filter did with it: for a host that looks at a file the filter refused.
    virtual std::vector<uint8_t> head(size_t n) const {
        (void)n;
        return {};
    }

protected:
    HostFile();
    virtual int32_t close() = 0;
    virtual int32_t read(void* buf, uint32_t wanted, uint32_t* got) = 0;
    virtual int32_t seek(int32_t mode, int32_t offset) = 0;
    virtual int32_t tell(uint32_t* pos) = 0;
    // Opens another file and stores its handle in *result.
    virtual int32_t open(const OpenRequest& request, BlockFile** result) = 0;

private:
    friend struct OpenSlots;
    struct Record {
        BlockFile rtns;
        HostFile* self;
    } rec_;
    int slot_ = -1;  // this file's place in the pool of Open routines
    uint64_t reads_at_end_ = 0;
    static int32_t Close(BlockFile* f);
    static int32_t Read(BlockFile* f, void* buf, uint32_t wanted, uint32_t* got);
    static int32_t Seek(BlockFile* f, int32_t mode, int32_t offset);
    static int32_t Tell(BlockFile* f, uint32_t* pos);
    static int32_t Open(HostFile* self, BlockFile** result, int32_t request, void* arg, int32_t one);
};

// A host file over bytes in memory, refusing what a real file refuses: Seek knows modes 0 (from the
// start) and 2 (from the end) only; positions past the end are allowed (reads there deliver nothing),
// negative ones fail; after Close every call fails. Open finds the named siblings added to it.
class MemoryFile : public HostFile {
public:
    explicit MemoryFile(std::vector<uint8_t> bytes);
    ~MemoryFile() override;

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    uint32_t position() const { return pos_; }

    // A file that Open finds under `name` (request 1: the full name; request 9: the bare name). Every
    // Open makes a new file at position 0 over a copy of the bytes, with the same siblings.
    void add_sibling(const std::string& name, std::vector<uint8_t> bytes);
    // Files opened through Open; they live as long as this file.
    const std::vector<std::unique_ptr<MemoryFile>>& opened() const { return opened_; }
    // Close was called.
    bool closed() const { return closed_; }
    std::vector<uint8_t> head(size_t n) const override;

protected:
    int32_t close() override;
    int32_t read(void* buf, uint32_t wanted, uint32_t* got) override;
    int32_t seek(int32_t mode, int32_t offset) override;
    int32_t tell(uint32_t* pos) override;
    int32_t open(const OpenRequest& request, BlockFile** result) override;
    // The file that Open makes over a sibling's bytes; a derived file makes one of its own kind.
    virtual std::unique_ptr<MemoryFile> make_sibling(std::vector<uint8_t> bytes) const;

private:
    std::vector<uint8_t> bytes_;
    uint32_t pos_ = 0;
    bool closed_ = false;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> siblings_;
    std::vector<std::unique_ptr<MemoryFile>> opened_;
};

// A host file over a real file, read-only, read with pread at the file's own offset through a 64 KiB
// read-ahead buffer (the file is taken not to change while it is read). Open request 1 opens the name
// as given (relative names against this file's folder); request 9 opens the bare name in this file's
// folder. It keeps the first failure of the file system, since to the filter a failed read looks like
// the end of the file.
class PosixFile : public HostFile {
public:
    // Opens `path`; throws std::system_error with errno (what(): "cannot open PATH: REASON").
    static std::unique_ptr<PosixFile> open_path(const std::string& path);
    ~PosixFile() override;
    const std::string& path() const { return path_; }
    // The first failure of a read, seek or tell (errno, in the generic category); none while there was
    // none. A seek before the start is no such failure: its position comes from the worksheet's bytes.
    std::error_code failure() const override { return failure_; }
    std::vector<uint8_t> head(size_t n) const override;

protected:
    int32_t close() override;
    int32_t read(void* buf, uint32_t wanted, uint32_t* got) override;
    int32_t seek(int32_t mode, int32_t offset) override;
    int32_t tell(uint32_t* pos) override;
    int32_t open(const OpenRequest& request, BlockFile** result) override;

private:
    static constexpr uint32_t kReadAhead = 64 * 1024;
    PosixFile(int fd, std::string path);
    int32_t fail(int err);
    bool buffered(uint64_t at) const;
    int32_t fill(uint64_t at);
    int32_t pread_all(uint8_t* out, uint32_t wanted, uint64_t at, uint32_t* got);
    int fd_ = -1;
    uint64_t pos_ = 0;            // the offset of the next read
    std::vector<uint8_t> buf_;    // read ahead from buf_start_: buf_len_ bytes of the file
    uint64_t buf_start_ = 0;
    uint32_t buf_len_ = 0;
    std::string path_;
    std::error_code failure_;
    std::vector<std::unique_ptr<PosixFile>> opened_;
};

// One output call, with the filter's records copied out during the call.
struct OutputCall {
    int routine = 0;        // SC5_SO_BREAK ... SC5_SO_QUERY
    uint32_t arg = 0;       // 13: kind; 15, 16: count; 26: type; 28: julian day; 32: request
    uint32_t arg2 = 0;      // 13: info; 15, 16: more flag; 28: flags; 32: the range after the query
    DataCell data{};        // 14
    TextCell text_cell{};   // 15
    ColumnDesc column{};    // 22
    std::string text;       // 15, 16: the piece's characters (count bytes)
    // 26, 32: the save block as it stands at the call: the sheet described, the start of the read that
    // asks (read by the host core during the call; no record of the filter's, so neither compared nor
    // described).
    Sc5Save from{};
    // One line in a byte-order-neutral text form: every field as a number, the double as 8 hex bytes.
    std::string describe() const;
};
bool operator==(const OutputCall& a, const OutputCall& b);

// What a host does with the output calls.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Every call but the query; the result is returned to the filter (it reads only that of break 4).
    virtual int32_t on_call(const OutputCall& call) = 0;
    // The calls of every position of a read: breaks, data cells and text pieces (`cell` is the
    // TextCell record of routine 15, null for routine 16). By default each is copied into an
    // OutputCall for on_call; a sink that decodes cells takes them here, straight from the filter's
    // records, since these calls come millions of times a read.
    virtual int32_t on_break(uint32_t kind, uint32_t info);
    virtual int32_t on_data_cell(const DataCell& cell);
    virtual int32_t on_text(const TextCell* cell, std::string_view piece, uint16_t more);
    // Query 1: store the column range in *range and return true, or return false to leave the record
    // as the filter set it.
    virtual bool answer_range(uint32_t* range) {
        (void)range;
        return false;
    }
    // The query after it was answered: arg the request, arg2 the range the filter will use.
    virtual void on_query(const OutputCall& call) { (void)call; }
};

// The ten routine numbers the filter calls.
const std::vector<int16_t>& filter_routines();

// One filter instance bound to one host file. The constructor allocates the instance, binds it
// (VwLocalUp), installs the routines in `routines` (default: all ten; std::invalid_argument for any
// other number) and sets the user words: user1 the Instance, user2 a check word derived from it. The
// destructor unbinds (VwLocalDown) and frees. Throws std::runtime_error when the instance or its stream
// cannot be allocated.
//
// No exception crosses the filter: one that a sink throws during an output call is held, the sink gets
// no further call, every cell break of the call is answered SC5_STOP, and the entry point that made the
// filter call (open, section, read, tell, seek) rethrows it once the filter has returned.
struct Trampolines;

class Instance {
public:
    Instance(std::shared_ptr<FilterLibrary> lib, BlockFile* file, OutputSink& sink,
             const std::vector<int16_t>& routines = filter_routines());
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    int32_t open(void* file_info = nullptr, uint16_t format_id = 0x0582);
    int32_t section();
    int32_t read();
    int32_t tell();
    int32_t seek();
    Sc5Save save() const;              // VwGetData
    void restore(const Sc5Save& save);  // VwSetData
    Sc5Proc* proc() const { return proc_; }
    CharStream* stream() const { return stream_; }
    const FilterApi& api() const { return lib_->api(); }
    // Unbinds now (VwLocalDown) and returns the BlockFile it handed back; later calls return null.
    BlockFile* unbind();

    // The kind (2 or 3) of the latest sheet-end break, 0 before the first, and how many came so far.
    int last_end_break() const { return last_end_break_; }
    uint64_t end_breaks() const { return end_breaks_; }
    // Output calls whose user words were not the ones set (counted, the call is still passed on).
    uint64_t bad_user_words() const { return bad_user_words_; }
    OutputSink& sink() const { return sink_; }

private:
    friend struct Trampolines;
    std::shared_ptr<FilterLibrary> lib_;
    OutputSink& sink_;
    Sc5Proc* proc_ = nullptr;
    CharStream* stream_ = nullptr;
    int last_end_break_ = 0;
    uint64_t end_breaks_ = 0;
    uint64_t bad_user_words_ = 0;
    std::exception_ptr sink_error_;  // thrown by the sink during the filter call under way
    int32_t finish_call(int32_t result);
};

// Streams a whole workbook through an opened instance: for each sheet VwStreamSection, then
// VwStreamRead until its sheet break (calling it again after every stop). Returns the number of sheets.
// Throws std::runtime_error when a sheet does not end within `max_reads` calls of VwStreamRead.
int read_workbook(Instance& inst, uint64_t max_reads = UINT64_MAX);

// Everything a descriptor gives up to its end, for an input that cannot seek and so can be read only
// once (a pipe, a FIFO, standard input); the descriptor stays open. Throws ReadFailure (Unreadable):
// "read error: REASON", also for more bytes than a worksheet can hold (its positions are signed 32-bit).
std::vector<uint8_t> read_descriptor_whole(int fd);

// The filter's soname (libsc5filter.so.N): the name hosts load, shipped by the runtime package.
const char* filter_soname();

// The filter a running program loads when it is not told one: the first that exists of the soname in
// <dir of exe>, in <dir of exe>/../<library folder of the install layout> and in <dir of exe>/../filter
// (the build tree), as a normalised path; else the file the dynamic loader finds for the soname on its
// library path (LD_LIBRARY_PATH, the system's folders); else the soname itself (which load() then
// reports as missing).
std::string default_filter_path();

}  // namespace sc5
