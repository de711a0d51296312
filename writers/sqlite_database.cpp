// sqlite_database.cpp - the batch's database through libsqlite3: prepared statements bound cell by
// cell inside one transaction per workbook.
#include "sqlite_database.h"

#include "exit_status.h"
#include "file_mode.h"
#include "grid.h"
#include "number_text.h"
#include "shown_name.h"
#include "text_codec.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

namespace sc5view {

namespace {

constexpr const char* kSchema = R"(
CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT NOT NULL, size INTEGER, sha256 TEXT,
                    status TEXT NOT NULL, message TEXT NOT NULL, sheets INTEGER, cells INTEGER);
CREATE TABLE sheets (file INTEGER NOT NULL REFERENCES files(id), sheet INTEGER NOT NULL, rows INTEGER,
                     columns INTEGER, julian_day INTEGER, date_flags INTEGER, PRIMARY KEY (file, sheet));
CREATE TABLE columns (file INTEGER NOT NULL REFERENCES files(id), sheet INTEGER NOT NULL, col INTEGER NOT NULL,
                      name TEXT NOT NULL, width INTEGER, PRIMARY KEY (file, sheet, col));
CREATE TABLE cells (file INTEGER NOT NULL REFERENCES files(id), sheet INTEGER NOT NULL, row INTEGER NOT NULL,
                    col INTEGER NOT NULL, ref TEXT NOT NULL, kind TEXT NOT NULL, value REAL, text TEXT,
                    shown TEXT, iso TEXT, style TEXT, alignment INTEGER,
                    PRIMARY KEY (file, sheet, row, col)) WITHOUT ROWID;
)";

// The cells arrive in the order of their key, so the table is its own index on the position; the
// index on text (of text cells: a search by text implies one) is made once the cells are in, as one
// sort is faster than keeping it up to date cell by cell.
constexpr const char* kIndexes = "CREATE INDEX cells_text ON cells (text) WHERE text IS NOT NULL";

std::string temp_beside(const std::string& target) {
    const std::filesystem::path t(target);
    const std::filesystem::path dir = t.parent_path().empty() ? std::filesystem::path(".") : t.parent_path();
    return (dir / ("." + t.filename().string().substr(0, 200) + ".XXXXXX")).string();
}

// Cells go in by statements of kBatch rows: one statement's work is shared by many rows. The file
// and the sheet are the same for every row of a statement and are bound once, as ?1 and ?2; a row's
// own fields follow. OR FAIL: a row that breaks a constraint stops the statement without undoing its
// earlier rows, which saves the journal of each statement; the workbook's transaction is rolled back
// whole on any failure.
constexpr size_t kBatch = 64;
constexpr int kRowFields = 10;

std::string insert_cells_sql(size_t rows) {
    std::string sql = "INSERT OR FAIL INTO cells VALUES ";
    for (size_t i = 0; i < rows; ++i) {
        sql += i ? ", (?1, ?2" : "(?1, ?2";
        for (size_t f = 0; f < kRowFields; ++f) sql += ", ?" + std::to_string(3 + i * kRowFields + f);
        sql += ")";
    }
    return sql;
}

}  // namespace

// One workbook into the database: its sheets and columns as each sheet ends, its cells row by row,
// its files row and the commit at finish().
class SqliteWriter : public SheetWriter {
public:
    SqliteWriter(SqliteDatabase& db, size_t input, const InputRecord& record)
        : db_(db), lock_(db.mutex_), file_id_(static_cast<sqlite3_int64>(input) + 1), input_(input), record_(record) {
        db_.exec("BEGIN");
        open_ = true;
    }
    ~SqliteWriter() override {
        if (open_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    void begin_sheet(const SheetLayout& layout) override {
        layout_ = layout;
        rows_ = 0;
        sqlite3_stmt* s = db_.insert_column_;
        for (size_t c = 0; c < layout.columns.size(); ++c) {
            sqlite3_bind_int64(s, 1, file_id_);
            sqlite3_bind_int(s, 2, layout.index + 1);
            sqlite3_bind_int(s, 3, static_cast<int>(c));
            sqlite3_bind_text(s, 4, layout.columns[c].name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 5, layout.columns[c].width);
            step(s);
        }
    }

    void row(int row, std::span<const Cell> cells) override {
        row_number_ = std::to_string(row + 1);
        for (size_t i = 0; i < cells.size(); ++i) {
            if (cells[i].kind == CellKind::Empty) continue;
            put_cell(row, layout_.first + static_cast<unsigned>(i), cells[i]);
            rows_ = row + 1;
        }
    }

    void end_sheet() override {
        flush_rest();
        sqlite3_stmt* s = db_.insert_sheet_;
        sqlite3_bind_int64(s, 1, file_id_);
        sqlite3_bind_int(s, 2, layout_.index + 1);
        sqlite3_bind_int(s, 3, rows_);
        sqlite3_bind_int(s, 4, static_cast<int>(layout_.columns.size()));
        sqlite3_bind_int64(s, 5, layout_.date_base.julian_day);
        sqlite3_bind_int(s, 6, layout_.date_base.flags);
        step(s);
    }

    void finish() override {
        flush_rest();
        db_.update_file(input_, record_);
        db_.exec("COMMIT");
        open_ = false;
    }

private:
    void step(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) db_.fail("cannot write");
    }

    static void bind_text(sqlite3_stmt* s, int at, const std::string& text) {
        sqlite3_bind_text(s, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }

    // A cell waiting for its insert; its texts are kept in strings that keep their capacity.
    struct Pending {
        int row = 0, col = 0, alignment = 0;
        std::string ref, text, shown, iso;
        const char* kind = nullptr;
        const char* style = nullptr;
        double value = 0;
        bool has_value = false, has_text = false, has_shown = false, has_iso = false;
    };

    void put_cell(int row, unsigned col, const Cell& cell) {
        Pending& p = pending_[pending_count_++];
        p.row = row;
        p.col = static_cast<int>(col);
        p.alignment = cell.alignment;
        p.ref = layout_.columns[col].name;
        p.ref += row_number_;
        p.has_value = p.has_text = p.has_shown = p.has_iso = false;
        p.style = nullptr;
        switch (cell.kind) {
        case CellKind::Text:
            p.kind = "text";
            p.text.clear();
            codec_.append_utf8(cell.text, p.text);
            p.has_text = true;
            break;
        case CellKind::Number: {
            const NumberFormat f = read_number_format(cell.data);
            p.kind = "number";
            p.value = cell.value();
            p.has_value = true;
            p.shown = number_text(cell.value(), f, layout_.date_base);
            p.has_shown = true;
            if (f.style == NumberStyle::Date || f.style == NumberStyle::Time) {
                std::optional<std::string> iso = iso_date_time(cell.value(), f, layout_.date_base);
                if (iso) {
                    p.iso = std::move(*iso);
                    p.has_iso = true;
                }
            }
            p.style = style_name(f.style);
            break;
        }
        case CellKind::Error:
            p.kind = "error";
            p.shown = kErrorText;
            p.has_shown = true;
            break;
        case CellKind::Empty: break;
        }
        if (pending_count_ == kBatch) flush_batch();
    }

    // Binds pending cell `p` as the row at parameters `at` + 1 to `at` + kRowFields of `s`.
    static void bind(sqlite3_stmt* s, int at, const Pending& p) {
        sqlite3_bind_int(s, at + 1, p.row);
        sqlite3_bind_int(s, at + 2, p.col);
        bind_text(s, at + 3, p.ref);
        sqlite3_bind_text(s, at + 4, p.kind, -1, SQLITE_STATIC);
        if (p.has_value) sqlite3_bind_double(s, at + 5, p.value); else sqlite3_bind_null(s, at + 5);
        if (p.has_text) bind_text(s, at + 6, p.text); else sqlite3_bind_null(s, at + 6);
        if (p.has_shown) bind_text(s, at + 7, p.shown); else sqlite3_bind_null(s, at + 7);
        if (p.has_iso) bind_text(s, at + 8, p.iso); else sqlite3_bind_null(s, at + 8);
        if (p.style) sqlite3_bind_text(s, at + 9, p.style, -1, SQLITE_STATIC); else sqlite3_bind_null(s, at + 9);
        sqlite3_bind_int(s, at + 10, p.alignment);
    }

    // The file and the sheet that every row of `s` shares.
    void bind_place(sqlite3_stmt* s) {
        sqlite3_bind_int64(s, 1, file_id_);
        sqlite3_bind_int(s, 2, layout_.index + 1);
    }

    // A full batch in one statement of kBatch rows.
    void flush_batch() {
        sqlite3_stmt* s = db_.insert_cells_;
        bind_place(s);
        for (size_t i = 0; i < kBatch; ++i) bind(s, 2 + static_cast<int>(i) * kRowFields, pending_[i]);
        step(s);
        pending_count_ = 0;
    }

    // What is left of a batch, a cell at a time.
    void flush_rest() {
        sqlite3_stmt* s = db_.insert_cell_;
        bind_place(s);
        for (size_t i = 0; i < pending_count_; ++i) {
            bind(s, 2, pending_[i]);
            step(s);
        }
        pending_count_ = 0;
    }

    SqliteDatabase& db_;
    std::lock_guard<std::mutex> lock_;
    const sqlite3_int64 file_id_;
    const size_t input_;
    const InputRecord& record_;
    bool open_ = false;
    SheetLayout layout_;
    int rows_ = 0;  // up to the last row with a non-empty cell
    std::string row_number_;
    TextCodec codec_;
    std::array<Pending, kBatch> pending_;
    size_t pending_count_ = 0;
};

SqliteDatabase::SqliteDatabase(const std::string& target, const std::vector<std::string>& paths, bool no_clobber)
    : target_(target), temp_(temp_beside(target)), no_clobber_(no_clobber) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) fail_plain(EISDIR);
        if (no_clobber) fail_plain(EEXIST);
        if (::access(target.c_str(), W_OK) != 0) fail_plain(errno);
    }
    const int fd = ::mkstemp(temp_.data());
    if (fd < 0) fail_plain(errno);
    ::fchmod(fd, new_file_mode());
    ::close(fd);
    try {
        create(paths);
    } catch (...) {
        release();
        throw;
    }
}

void SqliteDatabase::create(const std::vector<std::string>& paths) {
    if (sqlite3_open_v2(temp_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail("cannot open");
    // Pages of 16 KiB: a quarter of the page writes and reads of the default 4 KiB, and fewer splits
    // (doc/developing.md). Larger pages gained no measurable time and keep more in memory; readers
    // take the page size from the file. Set before the other pragmas: set after the journal mode, the
    // same run's peak memory was 22.5 MB rather than 16.5 MB (14.6 MB with pages of 4 KiB).
    exec("PRAGMA page_size = 16384");
    // A rollback journal keeps the database whole when the process is killed within a workbook's
    // transaction: the journal is written before the pages it guards, the kernel keeps every write of
    // a killed process, and the next open rolls the journal back. Each page of cells is written once,
    // into the database itself (a write-ahead log would write it twice: into the log, then back).
    // The batch alone writes the file, and a crash leaves the temporary file, never the target, so
    // nothing need reach the disk before the rename. The journal is kept between workbooks (PERSIST).
    exec("PRAGMA journal_mode = PERSIST");
    exec("PRAGMA synchronous = OFF");
    exec(kSchema);
    insert_cell_ = prepare(insert_cells_sql(1).c_str());
    insert_cells_ = prepare(insert_cells_sql(kBatch).c_str());
    insert_sheet_ = prepare("INSERT INTO sheets VALUES (?, ?, ?, ?, ?, ?)");
    insert_column_ = prepare("INSERT INTO columns VALUES (?, ?, ?, ?, ?)");
    update_file_ = prepare("UPDATE files SET size = ?, sha256 = ?, status = ?, message = ?, sheets = ?, cells = ? "
                           "WHERE id = ?");
    sqlite3_stmt* add = prepare("INSERT INTO files (id, path, status, message) VALUES (?, ?, 'pending', '')");
    exec("BEGIN");
    for (size_t i = 0; i < paths.size(); ++i) {
        sqlite3_bind_int64(add, 1, static_cast<sqlite3_int64>(i) + 1);
        sqlite3_bind_text(add, 2, paths[i].data(), static_cast<int>(paths[i].size()), SQLITE_STATIC);
        const int rc = sqlite3_step(add);
        sqlite3_reset(add);
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(add);
            fail("cannot write");
        }
    }
    sqlite3_finalize(add);
    exec("COMMIT");
}

SqliteDatabase::~SqliteDatabase() {
    if (!finished_) release();
}

void SqliteDatabase::release() {
    for (sqlite3_stmt*& s : {std::ref(insert_cell_), std::ref(insert_cells_), std::ref(insert_sheet_),
                             std::ref(insert_column_), std::ref(update_file_)}) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    for (const char* suffix : {"", "-journal"}) ::unlink((temp_ + suffix).c_str());
}

std::unique_ptr<SheetWriter> SqliteDatabase::writer(size_t input, const InputRecord& record) {
    return std::make_unique<SqliteWriter>(*this, input, record);
}

void SqliteDatabase::note(size_t input, const InputRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    update_file(input, record);
}

void SqliteDatabase::update_file(size_t input, const InputRecord& r) {
    sqlite3_stmt* s = update_file_;
    if (r.digested) {
        sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(r.digest.size));
        sqlite3_bind_text(s, 2, r.digest.sha256.c_str(), -1, SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(s, 1);
        sqlite3_bind_null(s, 2);
    }
    sqlite3_bind_text(s, 3, status_name(r), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 4, r.message.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 5, r.sheets);
    sqlite3_bind_int64(s, 6, static_cast<sqlite3_int64>(r.cells));
    sqlite3_bind_int64(s, 7, static_cast<sqlite3_int64>(input) + 1);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) fail("cannot write");
}

void SqliteDatabase::finish() {
    // A database that could not take a workbook (a full disk) is not the batch's: nothing is kept.
    if (!broken_.empty())
        throw ConvertError(Exit::Output, "the database " + shown_name(target_) +
                                             " is not kept, as a workbook could not be written into it: " + broken_);
    exec(kIndexes);
    // The database leaves its journal behind before it takes its name, so that it opens alone, on a
    // read-only medium too.
    sqlite3_stmt* mode = prepare("PRAGMA journal_mode = DELETE");
    const bool left_journal = sqlite3_step(mode) == SQLITE_ROW &&
                              std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "delete") == 0;
    sqlite3_finalize(mode);
    if (!left_journal || ::access((temp_ + "-journal").c_str(), F_OK) == 0) fail("cannot leave the journal");
    for (sqlite3_stmt*& s : {std::ref(insert_cell_), std::ref(insert_cells_), std::ref(insert_sheet_),
                             std::ref(insert_column_), std::ref(update_file_)}) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    if (sqlite3_close(db_) != SQLITE_OK) fail("cannot close");
    db_ = nullptr;
    const int rc = no_clobber_ ? ::link(temp_.c_str(), target_.c_str()) : ::rename(temp_.c_str(), target_.c_str());
    if (rc != 0) fail_plain(errno);
    if (no_clobber_) ::unlink(temp_.c_str());
    finished_ = true;
}

void SqliteDatabase::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot write");
}

sqlite3_stmt* SqliteDatabase::prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) fail("cannot prepare");
    return s;
}

void SqliteDatabase::fail(const std::string& what) {
    const std::string cause = db_ ? sqlite3_errmsg(db_) : "out of memory";
    if (broken_.empty()) broken_ = cause;
    throw ConvertError(Exit::Output, "cannot write the database " + shown_name(target_) + ": " + what + ": " + cause);
}

void SqliteDatabase::fail_plain(int err) {
    throw ConvertError(Exit::Output, "cannot write the database " + shown_name(target_) + ": " +
                                         (err == EEXIST ? "--no-clobber: " : "") + std::strerror(err));
}

}  // namespace sc5view
