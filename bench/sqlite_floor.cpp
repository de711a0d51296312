// sqlite_floor.cpp - what libsqlite3 itself costs for the cells of a workbook, the floor of any writer
// that stores one row per cell through it:
//
//   sc5_sqlite_floor FILE OUT [--key KEY] [--text-index] [--only-key] [--rows N] [--journal MODE]
//                    [--pragma NAME=VALUE]... [--memstatus 0|1]
//
// FILE's cells are read and every column of their rows made first, as sc5view's database writer makes
// them (the reference, the kind, the UTF-8 text, the text a number shows, its ISO date, its style:
// not timed). Then, timed: a database OUT is created with the batch's tables, the cells inserted in
// one transaction, N rows a prepared statement with the file and the sheet bound once per statement
// and every text bound SQLITE_STATIC, and the indexes made; the journal is left before the database
// is closed. KEY is how the (file, sheet, row, col) key is kept:
//
//   none            a rowid table, no key: SQLite's append to the rightmost leaf of a rowid table
//   without-rowid   the table is its own index on the key (PRIMARY KEY ... WITHOUT ROWID)
//   index-after     a rowid table, and a unique index on the key made once the cells are in
//   packed          the key packed into an INTEGER PRIMARY KEY, the four columns generated from it
//
// --text-index also makes the index on text (of text cells) once the cells are in; --only-key inserts
// the key's columns alone. --pragma sets one of SQLite's pragmas before the tables are made (page_size,
// cache_size, temp_store, threads, locking_mode...); --memstatus is SQLite's SQLITE_CONFIG_MEMSTATUS.
// The journal is a persistent rollback journal and synchronous off, as the writer has them, unless
// --journal says otherwise.
//
// Prints `cells N cpu_s S insert_s I key_s K text_s T`: the CPU time from the open to the closed file
// and, within it, of the inserts with their commit, of the index on the key and of the index on text.
#include "grid.h"
#include "number_format.h"
#include "number_text.h"
#include "text_codec.h"
#include "workbook_reader.h"

#include <sc5host.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One cell's row of the cells table, as the writer binds it.
struct Row {
    int sheet = 0, row = 0, col = 0, alignment = 0;
    std::string ref, text, shown, iso;
    const char* kind = nullptr;
    const char* style = nullptr;
    double value = 0;
    bool has_value = false, has_text = false, has_shown = false, has_iso = false;
};

// Every non-empty cell of a workbook as a Row.
class RowMaker : public sc5view::SheetWriter {
public:
    std::vector<Row> rows;

    void begin_sheet(const sc5view::SheetLayout& layout) override { layout_ = layout; }
    void row(int row, std::span<const sc5view::Cell> cells) override {
        const std::string number = std::to_string(row + 1);
        for (size_t i = 0; i < cells.size(); ++i) {
            const sc5view::Cell& cell = cells[i];
            if (cell.kind == sc5view::CellKind::Empty) continue;
            const unsigned col = layout_.first + static_cast<unsigned>(i);
            Row& r = rows.emplace_back();
            r.sheet = layout_.index + 1;
            r.row = row;
            r.col = static_cast<int>(col);
            r.alignment = cell.alignment;
            r.ref = layout_.columns[col].name + number;
            if (cell.kind == sc5view::CellKind::Text) {
                r.kind = "text";
                r.text = sc5view::cp437_to_utf8(cell.text);
                r.has_text = true;
            } else if (cell.kind == sc5view::CellKind::Number) {
                const sc5view::NumberFormat f = sc5view::read_number_format(cell.data);
                r.kind = "number";
                r.value = cell.value();
                r.has_value = true;
                r.shown = sc5view::number_text(r.value, f, layout_.date_base);
                r.has_shown = true;
                if (f.style == sc5view::NumberStyle::Date || f.style == sc5view::NumberStyle::Time) {
                    if (auto iso = sc5view::iso_date_time(r.value, f, layout_.date_base)) {
                        r.iso = std::move(*iso);
                        r.has_iso = true;
                    }
                }
                r.style = sc5view::style_name(f.style);
            } else {
                r.kind = "error";
                r.shown = sc5view::kErrorText;
                r.has_shown = true;
            }
        }
    }
    void end_sheet() override {}
    void finish() override {}

private:
    sc5view::SheetLayout layout_;
};

struct Settings {
    std::string key = "without-rowid";
    bool text_index = false;
    bool only_key = false;
    size_t rows = 64;
    std::vector<std::string> pragmas;  // NAME=VALUE
    std::string journal = "persist";
    int memstatus = -1;  // -1: SQLite's default
};

class Floor {
public:
    Floor(const std::string& out, const Settings& s) : s_(s) {
        ::unlink(out.c_str());
        ::unlink((out + "-journal").c_str());
        if (sqlite3_open_v2(out.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + out);
        for (const std::string& p : s.pragmas) exec("PRAGMA " + p);
        exec("PRAGMA journal_mode = " + s.journal);
        exec("PRAGMA synchronous = OFF");
        exec(schema());
    }
    ~Floor() {
        for (sqlite3_stmt* st : {one_, many_}) sqlite3_finalize(st);
        sqlite3_close(db_);
    }

    double insert(const std::vector<Row>& rows) {
        const double start = cpu_seconds();
        one_ = prepare(insert_sql(1));
        many_ = prepare(insert_sql(s_.rows));
        exec("BEGIN");
        size_t at = 0;
        for (; at + s_.rows <= rows.size(); at += s_.rows) {
            bind_place(many_, rows[at]);
            for (size_t i = 0; i < s_.rows; ++i) bind(many_, 2 + static_cast<int>(i) * fields(), rows[at + i]);
            step(many_);
        }
        for (; at < rows.size(); ++at) {
            bind_place(one_, rows[at]);
            bind(one_, 2, rows[at]);
            step(one_);
        }
        exec("COMMIT");
        return cpu_seconds() - start;
    }

    double key_index() {
        const double start = cpu_seconds();
        if (s_.key == "index-after") exec("CREATE UNIQUE INDEX cells_key ON cells (file, sheet, row, col)");
        return cpu_seconds() - start;
    }

    double text_index() {
        const double start = cpu_seconds();
        if (s_.text_index && !s_.only_key) exec("CREATE INDEX cells_text ON cells (text) WHERE text IS NOT NULL");
        return cpu_seconds() - start;
    }

    void close() {
        if (s_.journal != "wal") exec("PRAGMA journal_mode = DELETE");
        for (sqlite3_stmt*& st : {std::ref(one_), std::ref(many_)}) {
            sqlite3_finalize(st);
            st = nullptr;
        }
        if (sqlite3_close(db_) != SQLITE_OK) throw std::runtime_error("cannot close");
        db_ = nullptr;
    }

private:
    bool packed() const { return s_.key == "packed"; }
    int fields() const { return (packed() ? 1 : 2) + (s_.only_key ? 0 : 8); }

    std::string schema() const {
        std::string cells = "CREATE TABLE cells (";
        if (packed())
            cells += "pos INTEGER PRIMARY KEY, file AS (pos >> 40), sheet AS ((pos >> 32) & 255), "
                     "row AS ((pos >> 16) & 65535), col AS (pos & 65535)";
        else
            cells += "file INTEGER NOT NULL, sheet INTEGER NOT NULL, row INTEGER NOT NULL, col INTEGER NOT NULL";
        if (!s_.only_key)
            cells += ", ref TEXT NOT NULL, kind TEXT NOT NULL, value REAL, text TEXT, shown TEXT, iso TEXT, style TEXT, "
                     "alignment INTEGER";
        if (s_.key == "without-rowid") cells += ", PRIMARY KEY (file, sheet, row, col)) WITHOUT ROWID";
        else cells += ")";
        return "CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT NOT NULL, size INTEGER, sha256 TEXT, "
               "status TEXT NOT NULL, message TEXT NOT NULL, sheets INTEGER, cells INTEGER); "
               "INSERT INTO files VALUES (1, 'x.cal', NULL, NULL, 'pending', '', NULL, NULL); " + cells + ";";
    }

    // The packed key needs the file alone per statement; the others bind the file and the sheet once.
    std::string insert_sql(size_t rows) const {
        std::string names = packed() ? "(pos" : "(file, sheet, row, col";
        if (!s_.only_key) names += ", ref, kind, value, text, shown, iso, style, alignment";
        std::string sql = "INSERT OR FAIL INTO cells " + names + ") VALUES ";
        const int first = packed() ? 2 : 3;
        for (size_t i = 0; i < rows; ++i) {
            sql += i ? ", (" : "(";
            sql += packed() ? "" : "?1, ?2, ";
            for (int f = 0; f < fields(); ++f)
                sql += (f ? ", ?" : "?") + std::to_string(first + static_cast<int>(i) * fields() + f);
            sql += ")";
        }
        return sql;
    }

    void bind_place(sqlite3_stmt* st, const Row& r) {
        sqlite3_bind_int(st, 1, 1);
        if (!packed()) sqlite3_bind_int(st, 2, r.sheet);
    }

    static void bind_text(sqlite3_stmt* st, int at, const std::string& t) {
        sqlite3_bind_text(st, at, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    }

    // Row `r` at parameters `at` + 1 on; `at` counts from the statement's shared parameters.
    void bind(sqlite3_stmt* st, int at, const Row& r) {
        if (packed()) {
            --at;  // the file alone is shared
            const sqlite3_int64 pos = (sqlite3_int64{1} << 40) | (sqlite3_int64{r.sheet} << 32) |
                                      (sqlite3_int64{r.row} << 16) | r.col;
            sqlite3_bind_int64(st, ++at, pos);
        } else {
            sqlite3_bind_int(st, ++at, r.row);
            sqlite3_bind_int(st, ++at, r.col);
        }
        if (s_.only_key) return;
        bind_text(st, ++at, r.ref);
        sqlite3_bind_text(st, ++at, r.kind, -1, SQLITE_STATIC);
        if (r.has_value) sqlite3_bind_double(st, ++at, r.value); else sqlite3_bind_null(st, ++at);
        if (r.has_text) bind_text(st, ++at, r.text); else sqlite3_bind_null(st, ++at);
        if (r.has_shown) bind_text(st, ++at, r.shown); else sqlite3_bind_null(st, ++at);
        if (r.has_iso) bind_text(st, ++at, r.iso); else sqlite3_bind_null(st, ++at);
        if (r.style) sqlite3_bind_text(st, ++at, r.style, -1, SQLITE_STATIC); else sqlite3_bind_null(st, ++at);
        sqlite3_bind_int(st, ++at, r.alignment);
    }

    void exec(const std::string& sql) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql.substr(0, 60) + ": " + sqlite3_errmsg(db_));
    }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(db_));
        return st;
    }
    void step(sqlite3_stmt* st) {
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) throw std::runtime_error(std::string("cannot insert: ") + sqlite3_errmsg(db_));
    }

    Settings s_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* one_ = nullptr;
    sqlite3_stmt* many_ = nullptr;
};

struct Timings {
    double all = 0, insert = 0, key = 0, text = 0;
};

// The timed part, kept out of line so that a profiler can count it alone
// (valgrind --tool=callgrind --toggle-collect='*write_database*').
[[gnu::noinline]] Timings write_database(const std::string& out, const Settings& s, const std::vector<Row>& rows) {
    Timings t;
    const double start = cpu_seconds();
    Floor floor(out, s);
    t.insert = floor.insert(rows);
    t.key = floor.key_index();
    t.text = floor.text_index();
    floor.close();
    t.all = cpu_seconds() - start;
    return t;
}

Settings parse(int argc, char** argv) {
    Settings s;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--key") s.key = value();
        else if (a == "--text-index") s.text_index = true;
        else if (a == "--only-key") s.only_key = true;
        else if (a == "--rows") s.rows = std::stoul(value());
        else if (a == "--journal") s.journal = value();
        else if (a == "--pragma") s.pragmas.push_back(value());
        else if (a == "--memstatus") s.memstatus = std::stoi(value());
        else throw std::runtime_error("unknown option " + a);
    }
    if (s.key != "none" && s.key != "without-rowid" && s.key != "index-after" && s.key != "packed")
        throw std::runtime_error("unknown key " + s.key);
    if (s.rows == 0) throw std::runtime_error("--rows must be at least 1");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sc5_sqlite_floor FILE OUT [--key none|without-rowid|index-after|packed] "
                             "[--text-index] [--only-key] [--rows N] [--journal MODE] [--pragma NAME=VALUE]... "
                             "[--memstatus 0|1]\n");
        return 2;
    }
    try {
        const Settings s = parse(argc, argv);
        if (s.memstatus >= 0) sqlite3_config(SQLITE_CONFIG_MEMSTATUS, s.memstatus);
        RowMaker made;
        {
            const std::shared_ptr<sc5::FilterLibrary> lib = sc5::FilterLibrary::load(SC5_FILTER_PATH);
            std::unique_ptr<sc5::PosixFile> file = sc5::PosixFile::open_path(argv[1]);
            sc5::ReadOptions options;
            options.assembly.only_sheets = {0};
            sc5::read_workbook_into(lib, *file, made, options);
        }
        const Timings t = write_database(argv[2], s, made.rows);
        std::printf("cells %zu cpu_s %.6f insert_s %.6f key_s %.6f text_s %.6f\n", made.rows.size(), t.all,
                    t.insert, t.key, t.text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sc5_sqlite_floor: %s\n", e.what());
        return 1;
    }
    return 0;
}
