// workbook_reader.h - one read of a whole workbook from a host file into a SheetWriter, the same for
// every host of ours: bind an instance, open, check that it is a worksheet, describe and read every
// sheet through the cell assembler, check the file's reads and the sheets asked for, and report the
// sheets the end of the file cut short. Failures are typed (ReadFailure): each host only says them
// in its own terms.
#pragma once

#include "cell_assembler.h"
#include "damage_report.h"

#include "sc5host.h"
#include "sheet_data.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sc5 {

// What a read of a whole workbook found.
struct WorkbookRead {
    int sheets = 0;
    // The sheets (from 0) that the end of the file ended rather than their own end record: the file is
    // cut short or damaged there, and cells of those sheets may be missing.
    std::vector<int> cut_sheets;
    // Of those, the sheets (from 0) on which the end of the file cut a cell's record, with the cell's
    // name (B7): that cell is left out, and the sheet ends there.
    std::map<int, std::string> cut_cells;
};

// The order of calls of one workbook, one read at a time, for a host that must return between reads (a
// page that keeps drawing while a large workbook streams): per sheet one description, then reads until
// its end break.
class WorkbookWalk {
public:
    // `file`, when given, is the instance's host file: a sheet during whose description or reading the
    // filter met the end of the file (HostFile::reads_at_end) is one that the end of the file ended. The
    // filter cannot say so itself: to it the end of the file ends a sheet as its end record does.
    WorkbookWalk(Instance& inst, CellAssembler& assembler, const HostFile* file = nullptr);

    // Describes the next sheet where one is due, then reads once. Returns done(). Throws
    // std::runtime_error when the filter stops without progress or announces too many sheets.
    bool step();
    bool done() const { return done_; }
    // The latest read stopped within a sheet (not at its end): the next one goes on with it.
    bool within_sheet() const { return !need_section_ && !done_; }
    // What the walk has found so far; `sheets` is set once it is done.
    const WorkbookRead& result() const { return result_; }

private:
    Instance& inst_;
    CellAssembler& assembler_;
    const HostFile* file_;
    bool need_section_ = true;
    bool done_ = false;
    uint64_t ends_before_ = 0;  // the file's reads at its end when the current sheet was described
    WorkbookRead result_;
};

struct ReadOptions {
    AssemblySettings assembly;
    // A sheet of assembly.only_sheets past the workbook's last fails the read (once it has been read
    // through); a host that checks the sheets in numbers of its own turns this off.
    bool missing_sheet_fails = true;
    // A sink of the host's own between the filter and the assembler (sc5view's call trace), passing
    // every call on to the one it is given.
    std::function<std::unique_ptr<OutputSink>(OutputSink& assembler)> wrap;
};

// What a read found that a host reports.
struct BookRead {
    int sheets = 0;
    uint64_t cells = 0;  // positions delivered
    // The one line about the sheets the end of the file cut short (see cut_sheets_report); empty when
    // the workbook was read whole.
    std::string damage;
    // What that line is made of, for a host that writes some of the sheets read later and reports the
    // damage in the terms of those (the Python package).
    std::vector<int> cut_sheets;
    std::map<int, std::string> cut_cells;
};

// One workbook read from `file` into `writer`. A workbook cut short is delivered as far as it could be
// read and said so in BookRead::damage, not failed. The writer's own failures pass through as they
// are; finishing the writer is the host's.
class WorkbookReading {
public:
    WorkbookReading(std::shared_ptr<FilterLibrary> filter, HostFile& file, SheetWriter& writer,
                    ReadOptions options);
    WorkbookReading(const WorkbookReading&) = delete;
    WorkbookReading& operator=(const WorkbookReading&) = delete;

    // Opens the workbook. Throws ReadFailure: Unreadable, NotWorksheet.
    void open();
    // Reads once; true when the workbook is read through. Throws ReadFailure (Interrupted) when a
    // read stopped at the cancel flag of the settings.
    bool step();
    // Reads on to the end and says what was found. Throws ReadFailure: Unreadable, NoSuchSheet,
    // Interrupted.
    BookRead finish();

    uint64_t cells() const { return assembler_.cells(); }
    // The latest read stopped within a sheet (see WorkbookWalk::within_sheet).
    bool within_sheet() const { return walk_.within_sheet(); }
    // The report of the sheets the end of the file cut short among those read so far; empty for none.
    std::string damage() const;
    Instance& instance() { return instance_; }

private:
    void check_reads() const;

    HostFile& file_;
    ReadOptions options_;
    RowWatch rows_;
    CellAssembler assembler_;
    std::unique_ptr<OutputSink> wrapped_;
    Instance instance_;
    WorkbookWalk walk_;
};

// open() and finish() of one WorkbookReading.
BookRead read_workbook_into(std::shared_ptr<FilterLibrary> filter, HostFile& file, SheetWriter& writer,
                            ReadOptions options);

}  // namespace sc5
