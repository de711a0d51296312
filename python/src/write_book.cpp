// write_book.cpp - stored sheets played back into a writer of the format table, row by row as the
// filter delivered them, with the outputs staged as sc5view stages them.
#include "write_book.h"

#include "failure.h"
#include "stored_text.h"

#include "damage_report.h"
#include "exit_status.h"
#include "output_target.h"
#include "sqlite_database.h"

#include <cstdio>

namespace sc5py {

namespace {

using sc5view::CellKind;
using sc5view::ConvertError;
using sc5view::Exit;

FailureKind failure_kind(Exit code) {
    switch (code) {
    case Exit::Usage: return FailureKind::Usage;
    case Exit::Output: return FailureKind::Output;
    default: return FailureKind::Internal;
    }
}

// The cell the writers were given for a stored one.
void restore_cell(const StoredSheet& sheet, const StoredCell& stored, sc5view::Cell& cell) {
    cell.kind = stored.kind();
    cell.alignment = stored.alignment;
    if (stored.kind() == CellKind::Text)
        cell.text = cp437_of_utf8(sheet.text_of(stored));
    else
        cell.data = stored.data();
}

// Every row the filter delivered, from row 0 to the last, each with the delivered columns' cells
// (a position the stored sheet holds no cell for was delivered empty), as the cell assembler hands them
// on; counts the non-empty cells.
uint64_t play_sheet(const StoredSheet& sheet, sc5view::SheetWriter& writer) {
    writer.begin_sheet(sheet.layout);
    std::vector<sc5view::Cell> cells(sheet.layout.shown_count());
    size_t next = 0;
    for (int32_t row = 0; row < sheet.rows_delivered; ++row) {
        for (; next < sheet.cells.size() && sheet.cells[next].row == row; ++next) {
            const StoredCell& stored = sheet.cells[next];
            restore_cell(sheet, stored, cells[stored.column - sheet.layout.first]);
        }
        writer.row(row, cells);
        for (sc5view::Cell& c : cells) c.clear();
    }
    writer.end_sheet();
    return sheet.cells.size();
}

// Every sheet, then the workbook's status, which the writers read in finish(): a workbook cut short is
// written as far as it could be read, and says so, in the terms of the sheets written.
void play_book(const std::vector<std::shared_ptr<const StoredSheet>>& sheets, const WriteRequest& r,
               sc5view::SheetWriter& writer, sc5view::InputRecord& record) {
    sc5::RowWatch rows(writer);
    for (const std::shared_ptr<const StoredSheet>& sheet : sheets) {
        ++record.sheets;
        record.cells += play_sheet(*sheet, rows);
    }
    if (!r.cut_sheets.empty()) {
        record.code = Exit::Damaged;
        record.message = sc5::cut_sheets_report(r.cut_sheets, r.cut_cells, rows);
    }
    writer.finish();
}

void check_writable(const sc5view::FormatInfo& format, size_t sheets) {
    if (!writable_from_sheets(format))
        throw Failure(FailureKind::Usage, std::string(format.name) + " is not a format of a workbook's cells");
    if (format.available && !format.available())
        throw Failure(FailureKind::Usage, std::string("this sc5 was built without ") + format.built_without +
                                              ": " + format.name + " is not available");
    if (format.one_sheet_per_stream && sheets != 1)
        throw Failure(FailureKind::Usage, std::string("a ") + format.name + " file holds one sheet, and " +
                                              std::to_string(sheets) +
                                              " were given: write one sheet (sheet.write) at a time");
}

void write_stream_or_file(const std::vector<std::shared_ptr<const StoredSheet>>& sheets, const WriteRequest& r,
                          const sc5view::FormatInfo& format, sc5view::InputRecord& record) {
    sc5view::Target target;
    target.kind = sc5view::Target::Kind::File;
    target.path = r.path;
    // Declared before the writer, so that a writer that fails is gone before its files are removed.
    sc5view::OutputFiles files;
    FILE* stream = nullptr;
    const std::string name = sc5view::input_name(r.input);
    const sc5view::WriterSetup setup{target, r.width, r.guard_formulas, r.csv, files,
                                     [&] { return stream ? stream : (stream = files.create(target.path)); },
                                     r.input, name, 0, record, nullptr};
    std::unique_ptr<sc5view::SheetWriter> writer = format.make(setup);
    play_book(sheets, r, *writer, record);
    files.commit();
}

void write_database(const std::vector<std::shared_ptr<const StoredSheet>>& sheets, const WriteRequest& r,
                    sc5view::InputRecord& record) {
    sc5view::SqliteDatabase database(r.path, {r.input}, false);
    {
        std::unique_ptr<sc5view::SheetWriter> writer = database.writer(record.index, record);
        play_book(sheets, r, *writer, record);
    }
    database.finish();
}

}  // namespace

bool writable_from_sheets(const sc5view::FormatInfo& format) { return !format.takes_calls; }

std::vector<FormatEntry> writable_formats() {
    std::vector<FormatEntry> out;
    for (const sc5view::FormatInfo& f : sc5view::output_formats()) {
        if (!writable_from_sheets(f)) continue;
        std::vector<std::string> extensions;
        for (std::string_view e : f.extensions)
            if (!e.empty()) extensions.emplace_back(e);
        out.emplace_back(f.name, std::move(extensions), f.one_sheet_per_stream, !f.available || f.available());
    }
    return out;
}

WriteRequest write_request(const std::string& path, const std::string& format, const std::string& input,
                           std::optional<unsigned> width, bool guard_formulas, const sc5view::CsvStyle& csv) {
    for (const sc5view::FormatInfo& f : sc5view::output_formats())
        if (f.name == format && writable_from_sheets(f))
            return WriteRequest{f.format, path, input, {}, {}, width, guard_formulas, csv};
    throw Failure(FailureKind::Usage, "no format " + format);
}

void write_book(const std::vector<std::shared_ptr<const StoredSheet>>& sheets, const WriteRequest& r) {
    const sc5view::FormatInfo& format = sc5view::format_info(r.format);
    check_writable(format, sheets.size());
    sc5view::InputRecord record;
    record.path = r.input;
    record.started = true;
    record.code = Exit::Ok;
    try {
        if (format.destination == sc5view::Destination::Database)
            write_database(sheets, r, record);
        else
            write_stream_or_file(sheets, r, format, record);
    } catch (const ConvertError& e) {
        throw Failure(failure_kind(e.code()), e.what(), e.error_number());
    } catch (const sc5view::UsageError& e) {
        throw Failure(FailureKind::Usage, e.what());
    } catch (const std::exception& e) {
        throw Failure(FailureKind::Internal, std::string("internal error: ") + e.what());
    }
}

}  // namespace sc5py
