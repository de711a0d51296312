// worksheet_builder.h - writes worksheet files byte by byte, for tests, fuzz seeds, benchmarks and the
// bundled examples. Three layers:
//
//   records   one record's bytes: type, length (short or long form) and body
//   bodies    the bodies of settings, row and cell records, with every field spelled out
//   Workbook  sheets of settings and rows of cells, laid out with a directory whose positions are
//             patched to where each sheet's records really start
//
// Nothing here validates: a test can write any byte it wants, malformed files included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sc5::build {

using Bytes = std::vector<uint8_t>;

// ---- records -------------------------------------------------------------------------------------

inline constexpr char kSignature[] = "SuperCalc90b";  // 12 bytes, written without a terminator

enum RecordType : uint8_t {
    kSize = 2,
    kOptions = 3,
    kDefaults = 4,
    kColumn = 16,
    kRow = 17,
    kDirectory = 33,
    kSheetEnd = 37,
    kCell = 48,
    kNextCell = 50,
};

// How a record's length is written: Auto uses one byte below 128 and two bytes (high part first, with
// 0x80 added) from 128 on; Long always uses two bytes.
enum class LenForm { Auto, Long };

// The header (type and length) of a record whose body is `length` bytes long.
Bytes header(uint8_t type, uint16_t length, LenForm form = LenForm::Auto);
// A whole record: header and body.
Bytes record(uint8_t type, const Bytes& body, LenForm form = LenForm::Auto);

// Little-endian numbers, as the file holds them.
void put_int(Bytes& out, int16_t v);
void put_long(Bytes& out, int32_t v);
void put_double(Bytes& out, double v);  // 8 bytes, least significant first
void append(Bytes& out, const Bytes& more);

// The 12 signature bytes, and the signature followed by the size record that every file starts with.
Bytes signature();
Bytes file_start(int16_t rows, int16_t cols);
// A sheet-end record with an empty body.
Bytes sheet_end_record(LenForm form = LenForm::Auto);

// ---- bodies --------------------------------------------------------------------------------------

Bytes size_body(int16_t rows, int16_t cols);                        // 4 bytes
Bytes options_body(uint8_t format_byte);                            // 6 bytes; byte 2 is format_byte
// 42 bytes: byte 36 the width byte, 37 the coding (1 first, 128 alternative, others none), 38 the code.
Bytes defaults_body(uint8_t width, uint8_t coding, uint8_t code);
// 3 bytes (no code), 4 (with code) or 5 (with code and second byte).
Bytes column_body(int16_t column, uint8_t width, std::optional<uint8_t> code = std::nullopt,
                  std::optional<uint8_t> second = std::nullopt);
// 2 bytes, or 3 with a code, or 4 with a code and a second byte.
Bytes row_body(int16_t row, std::optional<uint8_t> code = std::nullopt, std::optional<uint8_t> second = std::nullopt);
// A directory body: one long per sheet position.
Bytes directory_body(const std::vector<int32_t>& positions);

// The four leading bytes of every cell body: attribute, format code, coding (16 = alternative), unused.
struct CellFormat {
    uint8_t attr = 0;    // for labels (attr & 0xD0) == 0; display texts attr & 0x10; values e.g. 0x40
    uint8_t code = 0;    // the stored format code
    uint8_t coding = 0;  // 16 selects the alternative coding
};

// Attribute bytes for each kind of body; the low four bits may add a variant (9 to 13).
inline constexpr uint8_t kLabelAttr = 0x00;
inline constexpr uint8_t kDisplayTextAttr = 0x10;
inline constexpr uint8_t kValueAttr = 0x40;

// Cell bodies, without the column byte of a cell record. `terminate` adds the NUL after a text.
Bytes label_body(char prefix, const std::string& text, CellFormat fmt = {kLabelAttr, 0, 0}, bool terminate = true);
Bytes display_text_body(const std::string& text, CellFormat fmt = {kDisplayTextAttr, 0, 0}, bool terminate = true);
// A value area: 10 bytes (bytes 0-7 the value field, byte 9 the kind) after the leading four.
Bytes value_body(const uint8_t area[10], CellFormat fmt = {kValueAttr, 0, 0});
Bytes number_body(double v, CellFormat fmt = {kValueAttr, 0, 0});           // kind 0
Bytes number_class11_body(double v, CellFormat fmt = {kValueAttr, 0, 0});   // kind 2
Bytes string_result_body(const std::string& s, CellFormat fmt = {kValueAttr, 0, 0});  // kind 1, up to 8
// Kind 1 long form: value byte 0 = 1, bytes 1-5 the head, byte 7 the count of further characters
// (`more_count`, defaulting to tail.size()), then `tail` after the value area.
Bytes long_string_body(const std::string& head5, const std::string& tail, CellFormat fmt = {kValueAttr, 0, 0},
                       std::optional<uint8_t> more_count = std::nullopt);
Bytes short_text_body(const std::string& s, CellFormat fmt = {kValueAttr, 0, 0});     // kind 4, up to 9
Bytes error_body(uint8_t kind = 8, CellFormat fmt = {kValueAttr, 0, 0});             // kinds 8, 22
Bytes value_kind_body(uint8_t kind, CellFormat fmt = {kValueAttr, 0, 0});            // any other kind

Bytes cell_record(uint8_t column, const Bytes& body, LenForm form = LenForm::Auto);
Bytes next_cell_record(const Bytes& body, LenForm form = LenForm::Auto);

// ---- workbooks -----------------------------------------------------------------------------------

// One cell of a row: a cell record naming its column, or a next-cell record.
struct CellSpec {
    uint8_t column = 0;  // for a next-cell record: the column it lands on (not written to the file)
    bool next = false;   // written as a next-cell record
    Bytes body{};
    LenForm form = LenForm::Auto;  // length form of the cell's record
    Bytes before{};                // raw bytes written just before the cell's record (foreign records)
};

// A cell record for `column` holding `body`, in the default length form.
CellSpec at(uint8_t column, Bytes body);

struct RowSpec {
    int16_t row = 0;
    std::optional<uint8_t> code;    // row format code
    std::optional<uint8_t> second;  // second format byte
    std::vector<CellSpec> cells{};
    Bytes extra{};  // raw bytes written after the row's cells (foreign records, malformed bytes)
    LenForm form = LenForm::Auto;  // length form of the row record
};

struct SheetSpec {
    Bytes settings{};  // raw settings records (size, options, defaults, column, any other)
    std::vector<RowSpec> rows{};
    bool end_record = true;  // write the sheet-end record
    Bytes trailer{};         // raw bytes after the sheet-end record
};

struct Workbook {
    int16_t rows = 100;  // counts of the file header's size record
    int16_t cols = 8;
    Bytes before_directory{};  // raw records between the size record and the directory
    std::vector<SheetSpec> sheets{};

    // The file: signature, size record, before_directory, directory (with each sheet's real position),
    // then each sheet's records.
    Bytes build() const;
    // Where each sheet starts in build()'s output.
    std::vector<int32_t> sheet_positions() const;
    // Cells over all sheets.
    uint64_t cell_count() const;
};

// The bytes of one sheet as build() writes them: settings, rows with their cells, sheet-end record,
// trailer.
Bytes sheet_bytes(const SheetSpec& sheet);

// Shapes of generated workbooks.
struct RandomShape {
    int sheets_min = 1, sheets_max = 4;
    int rows_min = 1, rows_max = 40;       // rows with cells per sheet
    int cols_max = 12;                     // header/size column counts up to this
    int cells_per_row_max = 10;
    double next_cell_ratio = 0.3;          // share of cells written as next-cell records
    double long_text_ratio = 0.1;          // share of labels longer than 128 characters
    bool settings = true;                  // options, defaults and column records
    bool foreign_records = true;           // unknown records between rows and cells
    // For the comparison of outputs: numbers near the edges of dates, times, rounding and the double's
    // range, with the formats that show them as such; texts of every byte but NUL; a last row with a
    // cell in the last column.
    bool varied_values = false;            // days below 1 to past the year 65535, seconds, ties, 17 digits
    bool varied_texts = false;             // bytes 1 to 255, control characters, _xHHHH_, quotes, empties
    bool last_cells = false;               // a row 32767 whose last cell stands in the sheet's last column
};

// A workbook from a seed: several sheets with settings, rows with cell and next-cell records, every
// value kind, both format codings and long labels. The same seed gives the same bytes on every machine.
//
// The workbook is well formed: rows ascend within a sheet, columns ascend within a row and stay below
// the sheet's column count (its own size record, else the header's), and a next-cell record stands only
// where its column is one more than the previous cell's in the same row, or 0 right after the row
// record. The first cells of the workbook take every cell kind once, in an order the seed shuffles
// (labels with the prefixes ' " ^ space and others, display texts with '`', numbers, non-finite doubles,
// kind 2, short and long string results, short texts, errors 8 and 22, another kind, labels over 128 and
// over 256 characters), alternating the cell coding between the first and the alternative (16); later
// cells take their kind at random. A shape that gives fewer cells than there are kinds gets further
// rows on its last sheet until every kind has appeared. The first row of sheet 0, when it has rows, has
// a row format code and second byte. The shape's varied_values, varied_texts and last_cells draw
// further; without them the bytes are those of a shape that lacks them.
Workbook random_workbook(uint64_t seed, const RandomShape& shape = {});

// The shape of the varied workbook of seed n, for the comparison of outputs: varied values and texts
// over one column (n % 4 == 0), the full 256 columns with up to 20 cells a row (n % 4 == 1) or the
// default few; every third (n % 3 == 0) with a cell in its last row and last column.
RandomShape varied_shape(uint64_t n);

// One sheet of `rows` rows (0 up) of `cols` cells each, whose bodies are `bodies` in turn: a cell
// record for column 0, then next-cell records. With a count of bodies that does not divide `cols`,
// record ends fall at every offset of a reader's buffer.
Workbook cycled_workbook(const std::vector<Bytes>& bodies, int16_t rows, uint8_t cols);

// A dense workbook of about `cells` cells of mixed kinds, for benchmarks and memory measurements.
// Every row holds `cols` cells (1 to 256): a cell record for column 0, then next-cell records. A sheet
// holds at most 32767 rows (row indexes 0 to 32766, the most a header count can describe); the rows
// beyond go to further sheets, at most 255. The header describes min(rows, 32767) rows and `cols`
// columns. With the default 20 columns, 10^6 cells are 50000 rows in two sheets.
Workbook dense_workbook(uint64_t cells, int cols = 20, uint64_t seed = 1);

// Writes a workbook's bytes to `path`, replacing the file; false when it cannot be opened or written
// whole.
bool write_file(const std::string& path, const Bytes& bytes);

}  // namespace sc5::build
