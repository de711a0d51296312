// sqlite_database.h - the one SQLite database of a batch (--format sqlite), searched with SQL:
//
//   files   (id, path, size, sha256, status, message, sheets, cells)  every input, by its path as given;
//           status 'pending' until its workbook is in, then ok, damaged, not-a-worksheet, ...
//   sheets  (file, sheet, rows, columns, julian_day, date_flags)
//   columns (file, sheet, col, name, width)
//   cells   (file, sheet, row, col, ref, kind, value, text, shown, iso, style, alignment)
//           with indexes on (file, sheet, row, col) and on text
//
// Each workbook is written in one transaction of its own, with its files row, so that a database
// whose run was interrupted opens and says which files are complete: those not 'pending'. The database
// is built in a temporary file beside the target and renamed over it when the batch ends, an
// interrupted batch included.
#pragma once

#include "input_record.h"
#include "sheet.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sc5view {

class SqliteDatabase {
public:
    // Creates the database for `paths` beside `target`. Throws ConvertError(Output).
    SqliteDatabase(const std::string& target, const std::vector<std::string>& paths, bool no_clobber);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // One workbook's writer: it holds the database from its creation to finish() or its end; a
    // writer that ends without finish() leaves nothing of its workbook. `record` is settled before
    // finish(), which writes the files row with it and commits.
    std::unique_ptr<SheetWriter> writer(size_t input, const InputRecord& record);
    // Writes the status of an input that has no workbook to show (failed, interrupted).
    void note(size_t input, const InputRecord& record);
    // Renames the database over its target. Throws ConvertError(Output), also when a write failed
    // before: the database is then removed.
    void finish();

private:
    friend class SqliteWriter;
    void exec(const char* sql);
    sqlite3_stmt* prepare(const char* sql);
    [[noreturn]] void fail(const std::string& what);
    [[noreturn]] void fail_plain(int err);
    void update_file(size_t input, const InputRecord& record);
    void create(const std::vector<std::string>& paths);
    // Closes the database and removes its temporary file with the journal beside it.
    void release();

    std::string target_;
    std::string temp_;
    bool no_clobber_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;  // one workbook's transaction at a time
    sqlite3_stmt* insert_cell_ = nullptr;   // one cell
    sqlite3_stmt* insert_cells_ = nullptr;  // a batch of cells
    sqlite3_stmt* insert_sheet_ = nullptr;
    sqlite3_stmt* insert_column_ = nullptr;
    sqlite3_stmt* update_file_ = nullptr;
    bool finished_ = false;
    std::string broken_;  // why a write failed, from the first failure on
};

}  // namespace sc5view
