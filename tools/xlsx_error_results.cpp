// xlsx_error_results.cpp - marks the results of the error formulas in a finished xlsx file. The file is
// changed in place with libzip, which writes the new archive beside the old one and renames it over
// it; each worksheet is streamed from its old entry through the marker into a new entry of the same
// name, so memory stays small for any sheet size. Texts
// cannot imitate the marked cells: libxlsxwriter escapes '<' and '>' in them.
#include "xlsx_error_results.h"

#include "exit_status.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace sc5view {

namespace {

const std::string kStringResultCell = std::string("t=\"str\"><f>") + (kErrorFormula + 1) + "</f><v>" + kErrorResult + "</v>";
const std::string kErrorResultCell = std::string("t=\"e\"><f>") + (kErrorFormula + 1) + "</f><v>" + kErrorResult + "</v>";

bool is_worksheet(const char* name) {
    const std::string n = name ? name : "";
    return n.rfind("xl/worksheets/sheet", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".xml") == 0;
}

// One worksheet entry as libzip reads it for the new archive: the old entry's data, marked.
struct MarkedEntry {
    zip_t* archive = nullptr;
    zip_uint64_t index = 0;
    zip_file_t* file = nullptr;
    ErrorResultMarker marker;
    std::string ready;  // marked bytes not yet handed over
    size_t ready_at = 0;
    bool input_done = false;
    zip_error_t error{};
};

zip_int64_t read_marked(MarkedEntry& e, void* data, zip_uint64_t len) {
    char chunk[65536];
    while (e.ready_at == e.ready.size() && !e.input_done) {
        const zip_int64_t n = zip_fread(e.file, chunk, sizeof chunk);
        if (n < 0) {
            zip_error_set(&e.error, ZIP_ER_READ, 0);
            return -1;
        }
        e.ready = n == 0 ? e.marker.finish() : e.marker.feed(chunk, static_cast<size_t>(n));
        e.ready_at = 0;
        e.input_done = n == 0;
    }
    const size_t n = std::min<size_t>(static_cast<size_t>(len), e.ready.size() - e.ready_at);
    e.ready.copy(static_cast<char*>(data), n, e.ready_at);
    e.ready_at += n;
    return static_cast<zip_int64_t>(n);
}

zip_int64_t marked_source(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    MarkedEntry& e = *static_cast<MarkedEntry*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        // The old entry is deleted from the archive being written, but its data is still there to read.
        e.file = zip_fopen_index(e.archive, e.index, ZIP_FL_UNCHANGED);
        if (!e.file) {
            zip_error_set(&e.error, ZIP_ER_OPEN, 0);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: return read_marked(e, data, len);
    case ZIP_SOURCE_CLOSE:
        if (e.file) zip_fclose(e.file);
        e.file = nullptr;
        return 0;
    case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t)) return -1;
        zip_stat_init(static_cast<zip_stat_t*>(data));  // sizes unknown: libzip counts them
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&e.error, data, len);
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&e.error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

[[noreturn]] void fail(const std::string& what, zip_t* archive) {
    std::string reason = what;
    if (archive) {
        reason += std::string(": ") + zip_strerror(archive);
        zip_discard(archive);
    }
    throw ConvertError(Exit::Output, "xlsx: " + reason);
}

}  // namespace

std::string ErrorResultMarker::feed(const char* data, size_t size) {
    held_.append(data, size);
    std::string out;
    size_t pos = 0;
    for (size_t at; (at = held_.find(kStringResultCell, pos)) != std::string::npos; pos = at + kStringResultCell.size()) {
        out.append(held_, pos, at - pos);
        out += kErrorResultCell;
    }
    // The last bytes may begin a cell to mark that the next piece completes.
    const size_t keep = std::min(held_.size() - pos, kStringResultCell.size() - 1);
    out.append(held_, pos, held_.size() - pos - keep);
    held_.erase(0, held_.size() - keep);
    return out;
}

std::string ErrorResultMarker::finish() { return std::exchange(held_, std::string()); }

void mark_error_results(const std::string& path) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), 0, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ConvertError(Exit::Output, "xlsx: cannot reopen " + path + " to mark its error cells: " + reason);
    }
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    std::vector<std::unique_ptr<MarkedEntry>> marked;
    for (zip_int64_t i = 0; i < entries; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        if (!is_worksheet(zip_get_name(archive, index, 0))) continue;
        auto entry = std::make_unique<MarkedEntry>();
        entry->archive = archive;
        entry->index = index;
        zip_error_init(&entry->error);
        // Replaced in place, an entry keeps libzip's slowest deflate whatever level is asked; a new entry
        // of the same name takes the fastest one: the sheet is compressed a second time, and at the
        // fastest level this costs a fraction of the first time for a file about a fifth larger.
        const std::string name = zip_get_name(archive, index, 0);
        zip_source_t* source = zip_source_function(archive, marked_source, entry.get());
        if (!source) fail("cannot mark the error cells of " + path, archive);
        if (zip_delete(archive, index) < 0) {
            zip_source_free(source);
            fail("cannot mark the error cells of " + path, archive);
        }
        const zip_int64_t added = zip_file_add(archive, name.c_str(), source, 0);
        if (added < 0) {
            zip_source_free(source);
            fail("cannot mark the error cells of " + path, archive);
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(added), ZIP_CM_DEFLATE, 1) < 0)
            fail("cannot mark the error cells of " + path, archive);
        marked.push_back(std::move(entry));
    }
    if (zip_close(archive) < 0) fail("cannot write " + path, archive);
    for (auto& e : marked) zip_error_fini(&e->error);
}

}  // namespace sc5view
