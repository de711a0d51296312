// book_bytes.cpp - the compact byte form of stored sheets (see book_bytes.h).
#include "book_bytes.h"

#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace sc5py {

namespace {

// Turns stored sheets into one flat byte string and back. pack_book writes a header, the book's
// damage report and then the chosen sheets through a Writer; unpack_book takes the same fields
// through a Reader, whose position moves on with each read. Nothing in the bytes names a field, so
// put_sheet and get_sheet must keep the same order and widths. Reading checks lengths, columns and
// cells as it goes, and throws std::invalid_argument instead of returning a partial book.
static_assert(std::is_trivially_copyable_v<StoredCell>, "cells are copied as they are held");

constexpr char kMagic[4] = {'s', 'c', '5', 'w'};
// Raised whenever the layout of the bytes (or of StoredCell) changes.
constexpr uint32_t kFormVersion = 1;
// Written as the machine holds it: read back the same only on a machine of the same byte order.
constexpr uint32_t kByteOrder = 0x01020304;

class Writer {
public:
    template <class T>
    void put(T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        out_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    // A length of 8 bytes goes first, then the bytes with no terminator: "abc" takes 11 bytes.
    void put_bytes(std::string_view bytes) {
        put<uint64_t>(bytes.size());
        out_.append(bytes);
    }
    void reserve(size_t size) { out_.reserve(size); }
    std::string& out() { return out_; }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    template <class T>
    T get() {
        T value;
        // Copied out instead of read through a cast pointer, since a field can start at any
        // offset, aligned for T or not.
        std::memcpy(&value, take(sizeof value).data(), sizeof value);
        return value;
    }
    std::string_view take(uint64_t size) {
        // at_ never passes in_.size(), so the subtraction cannot wrap, whereas at_ + size could
        // for a huge size read from the bytes. With 10 bytes in all and 8 taken, a size of 3
        // throws and a size of 2 reaches the end.
        if (size > in_.size() - at_) throw std::invalid_argument("sc5 workbook bytes end early: cut or damaged");
        const std::string_view part = in_.substr(at_, size);
        at_ += size;
        return part;
    }
    // The view points into the input, so callers copy it into a std::string that outlives those
    // bytes.
    std::string_view get_bytes() { return take(get<uint64_t>()); }
    bool at_end() const { return at_ == in_.size(); }

private:
    std::string_view in_;
    size_t at_ = 0;
};

void put_sheet(Writer& w, const StoredSheet& sheet) {
    const sc5view::SheetLayout& layout = sheet.layout;
    w.put<int32_t>(layout.index);
    w.put<uint16_t>(layout.section_type);
    w.put<uint32_t>(layout.date_base.julian_day);
    w.put<uint16_t>(layout.date_base.flags);
    w.put<uint32_t>(layout.first);
    w.put<uint32_t>(layout.last);
    w.put<uint32_t>(static_cast<uint32_t>(layout.columns.size()));
    for (const sc5view::Column& column : layout.columns) {
        w.put<uint32_t>(column.width);
        w.put_bytes(column.name);
    }
    w.put<int32_t>(sheet.rows_delivered);
    w.put<uint64_t>(sheet.cells.size());
    for (const StoredCell& cell : sheet.cells) w.put(cell);
    w.put_bytes(sheet.texts);
}

// What frame_columns and the cell records take for granted of a sheet's cells.
void check_cell(const StoredSheet& sheet, const StoredCell& cell, const StoredCell* before) {
    const sc5view::SheetLayout& layout = sheet.layout;
    const bool in_columns = layout.has_columns() && cell.column >= layout.first && cell.column <= layout.last;
    // frame_columns.cpp indexes its arrays by row and by column - first with no check of its own,
    // so a cell outside these bounds would write past them.
    if (cell.kind_code > static_cast<uint8_t>(sc5view::CellKind::Error) || cell.row < 0 || !in_columns)
        throw std::invalid_argument("sc5 workbook bytes hold a cell outside its sheet");
    // Strictly ascending by row, then column: after row 2, column 5, a second cell there throws,
    // while row 3, column 0 passes this check. Duplicates are thus refused too.
    if (before && (cell.row < before->row || (cell.row == before->row && cell.column <= before->column)))
        throw std::invalid_argument("sc5 workbook bytes hold cells out of order");
    // The sum is taken in 64 bits so that a large offset cannot wrap round to a small end and
    // pass.
    if (cell.kind() == sc5view::CellKind::Text &&
        uint64_t{cell.text.offset} + cell.text.length > sheet.texts.size())
        throw std::invalid_argument("sc5 workbook bytes hold a text outside their texts");
}

std::shared_ptr<const StoredSheet> get_sheet(Reader& r) {
    auto sheet = std::make_shared<StoredSheet>();
    sc5view::SheetLayout& layout = sheet->layout;
    layout.index = r.get<int32_t>();
    layout.section_type = r.get<uint16_t>();
    layout.date_base.julian_day = r.get<uint32_t>();
    layout.date_base.flags = r.get<uint16_t>();
    layout.first = r.get<uint32_t>();
    layout.last = r.get<uint32_t>();
    const auto column_count = r.get<uint32_t>();
    // last is inclusive, so a last of 4 needs at least 5 columns; frame_parts looks names up by
    // these indexes.
    if (layout.has_columns() && layout.last >= column_count)
        throw std::invalid_argument("sc5 workbook bytes deliver columns their sheet does not describe");
    // Nothing is reserved from the count: each column takes at least 12 bytes, so a false count
    // runs into the throw in take before memory grows far beyond the input.
    for (uint32_t i = 0; i < column_count; ++i) {
        sc5view::Column column;
        column.width = r.get<uint32_t>();
        column.name = std::string(r.get_bytes());
        layout.columns.push_back(std::move(column));
    }
    sheet->rows_delivered = r.get<int32_t>();
    const auto cell_count = r.get<uint64_t>();
    // A count whose product would overflow becomes SIZE_MAX, which take refuses as longer than
    // what is left.
    const std::string_view cells = r.take(cell_count > SIZE_MAX / sizeof(StoredCell) ? SIZE_MAX : cell_count * sizeof(StoredCell));
    // Read before the cells are checked, because check_cell measures text cells against this
    // buffer.
    sheet->texts = std::string(r.get_bytes());
    for (uint64_t i = 0; i < cell_count; ++i) {
        StoredCell cell;
        std::memcpy(&cell, cells.data() + i * sizeof cell, sizeof cell);
        // The pointer to the previous cell is used before push_back, which may move the vector's
        // storage.
        check_cell(*sheet, cell, i ? &sheet->cells.back() : nullptr);
        sheet->cells.push_back(cell);
    }
    if (sheet->rows_delivered < sheet->row_count())
        throw std::invalid_argument("sc5 workbook bytes deliver fewer rows than their cells hold");
    return sheet;
}

}  // namespace

std::string pack_book(const StoredBook& book, const std::vector<size_t>& positions) {
    Writer w;
    size_t size = 64 + book.damage.size();
    // An estimate that spares regrowth: column names and the cut lists are not counted, and the
    // string still grows if needed. at() throws std::out_of_range for a bad position here, before
    // anything is written, so the later plain indexing is within range.
    for (size_t i : positions) size += 64 + book.sheets.at(i)->cells.size() * sizeof(StoredCell) + book.sheets[i]->texts.size();
    w.reserve(size);
    w.out().append(kMagic, sizeof kMagic);
    w.put(kFormVersion);
    w.put(kByteOrder);
    w.put<int32_t>(book.sheets_in_workbook);
    w.put_bytes(book.damage);
    w.put<uint32_t>(static_cast<uint32_t>(book.cut_sheets.size()));
    for (int sheet : book.cut_sheets) w.put<int32_t>(sheet);
    w.put<uint32_t>(static_cast<uint32_t>(book.cut_cells.size()));
    for (const auto& [sheet, cell] : book.cut_cells) {
        w.put<int32_t>(sheet);
        w.put_bytes(cell);
    }
    w.put<uint32_t>(static_cast<uint32_t>(positions.size()));
    for (size_t i : positions) put_sheet(w, *book.sheets[i]);
    // out() returns a reference, so without the move the whole string would be copied.
    return std::move(w.out());
}

StoredBook unpack_book(std::string_view bytes) {
    Reader r(bytes);
    if (std::memcmp(r.take(sizeof kMagic).data(), kMagic, sizeof kMagic) != 0)
        throw std::invalid_argument("not the bytes of an sc5 workbook");
    const auto version = r.get<uint32_t>();
    if (version != kFormVersion)
        throw std::invalid_argument("sc5 workbook bytes of form " + std::to_string(version) + ", this sc5 reads form " +
                                    std::to_string(kFormVersion) + ": use the same sc5 on both sides");
    if (r.get<uint32_t>() != kByteOrder)
        throw std::invalid_argument("sc5 workbook bytes made on a machine of another byte order");
    StoredBook book;
    book.sheets_in_workbook = r.get<int32_t>();
    book.damage = std::string(r.get_bytes());
    const auto cut_sheets = r.get<uint32_t>();
    for (uint32_t i = 0; i < cut_sheets; ++i) book.cut_sheets.push_back(r.get<int32_t>());
    const auto cut_cells = r.get<uint32_t>();
    for (uint32_t i = 0; i < cut_cells; ++i) {
        const auto sheet = r.get<int32_t>();
        book.cut_cells[sheet] = std::string(r.get_bytes());
    }
    const auto count = r.get<uint32_t>();
    for (uint32_t i = 0; i < count; ++i) book.sheets.push_back(get_sheet(r));
    // Bytes left over mean the counts and the contents disagree, so the book is refused even
    // though each sheet read well.
    if (!r.at_end()) throw std::invalid_argument("sc5 workbook bytes go on past their last sheet");
    return book;
}

}  // namespace sc5py
