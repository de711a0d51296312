// frame_columns.cpp - columns of a DataFrame out of a stored sheet. Arrays of plain values are filled
// without the interpreter lock, so that threads reading other workbooks go on meanwhile; only the
// columns of Python objects need it.
#include "frame_columns.h"

#include "failure.h"
#include "object_columns.h"
#include "shown_date.h"
#include "shown_text.h"
#include "unlocked.h"

#include "number_format.h"

#include <pybind11/numpy.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>

namespace sc5py {

namespace py = pybind11;
using sc5view::CellKind;

namespace {

enum class ColumnType { Float, DateTime, Object };

constexpr int64_t kNaT = std::numeric_limits<int64_t>::min();
// The seconds from 1970-01-01 that datetime64[ns] holds: about 1677-09-21 to 2262-04-11.
constexpr int64_t kLastNsSecond = std::numeric_limits<int64_t>::max() / 1'000'000'000 - 1;
constexpr int64_t kFirstNsSecond = -kLastNsSecond;

bool fits_ns(int64_t seconds) { return seconds >= kFirstNsSecond && seconds <= kLastNsSecond; }

// What the arrays are made of: each column's type, and the cells that are numbers shown as calendar
// dates with the date-time each stands for (in the order of the cells).
struct FramePlan {
    std::vector<ColumnType> types;
    std::vector<size_t> date_cells;
    std::vector<int64_t> date_seconds;
};

// Walks the dates of a plan along the cells, in order.
class DateCursor {
public:
    explicit DateCursor(const FramePlan& plan) : plan_(plan) {}
    // The date-time of cell i, when it is one; called for ascending i.
    std::optional<int64_t> at(size_t i) {
        while (next_ < plan_.date_cells.size() && plan_.date_cells[next_] < i) ++next_;
        if (next_ < plan_.date_cells.size() && plan_.date_cells[next_] == i) return plan_.date_seconds[next_];
        return std::nullopt;
    }

private:
    const FramePlan& plan_;
    size_t next_ = 0;
};

FramePlan plan_frame(const StoredSheet& sheet) {
    // Numbers without a calendar date-time (other styles, days no date stands for) are plain.
    struct Tally {
        size_t texts = 0, plain = 0, ns_dates = 0, wide_dates = 0;
    };
    const sc5view::SheetLayout& layout = sheet.layout;
    FramePlan plan;
    std::vector<Tally> tally(layout.shown_count());
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const StoredCell& cell = sheet.cells[i];
        Tally& t = tally[cell.column - layout.first];
        if (cell.kind() == CellKind::Text) ++t.texts;
        if (cell.kind() != CellKind::Number) continue;
        const std::optional<int64_t> seconds = shown_date_seconds(cell, layout.date_base);
        if (!seconds) {
            ++t.plain;
            continue;
        }
        ++(fits_ns(*seconds) ? t.ns_dates : t.wide_dates);
        plan.date_cells.push_back(i);
        plan.date_seconds.push_back(*seconds);
    }
    for (const Tally& t : tally) {
        if (t.texts == 0 && t.ns_dates == 0 && t.wide_dates == 0)
            plan.types.push_back(ColumnType::Float);
        else if (t.texts == 0 && t.plain == 0 && t.wide_dates == 0)
            plan.types.push_back(ColumnType::DateTime);
        else
            plan.types.push_back(ColumnType::Object);
    }
    return plan;
}

// The code of what a cell is in the grid of kinds: see frame_columns.h.
uint8_t kind_code(const StoredCell& cell) {
    switch (cell.kind()) {
    case CellKind::Text: return 1;
    case CellKind::Error: return 2;
    case CellKind::Number: return static_cast<uint8_t>(3 + static_cast<int>(sc5view::read_number_format(cell.data()).style));
    case CellKind::Empty: break;
    }
    return 0;
}

// What a text cell is to the missing-value rule: see frame_columns.h.
uint8_t text_mark(std::string_view text, const std::unordered_set<std::string_view>& missing) {
    if (text.empty()) return 1;
    return missing.count(text) ? 2 : 0;
}

void fill_plain(const StoredSheet& sheet, const FramePlan& plan, const std::vector<void*>& data, bool* mask,
                uint8_t* kinds, uint8_t* marks, const std::unordered_set<std::string_view>& missing, size_t rows) {
    const sc5view::SheetLayout& layout = sheet.layout;
    const size_t width = plan.types.size();
    for (size_t j = 0; j < width; ++j) {
        if (plan.types[j] == ColumnType::Float) std::fill_n(static_cast<double*>(data[j]), rows, std::nan(""));
        if (plan.types[j] == ColumnType::DateTime) std::fill_n(static_cast<int64_t*>(data[j]), rows, kNaT);
    }
    std::memset(mask, 0, rows * width);
    std::memset(kinds, 0, rows * width);
    std::memset(marks, 0, rows * width);
    DateCursor dates(plan);
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const StoredCell& cell = sheet.cells[i];
        const size_t j = cell.column - layout.first;
        const auto r = static_cast<size_t>(cell.row);
        if (cell.kind() == CellKind::Error) mask[r * width + j] = true;
        kinds[r * width + j] = kind_code(cell);
        if (cell.kind() == CellKind::Text) marks[r * width + j] = text_mark(sheet.text_of(cell), missing);
        if (cell.kind() != CellKind::Number) continue;
        if (plan.types[j] == ColumnType::Float) static_cast<double*>(data[j])[r] = cell.value;
        if (plan.types[j] == ColumnType::DateTime)
            if (const std::optional<int64_t> seconds = dates.at(i))
                static_cast<int64_t*>(data[j])[r] = *seconds * 1'000'000'000;
    }
}

// Where each column goes: the block of its type and its row there.
struct BlockPlan {
    std::vector<size_t> row_of;  // per column of the frame
    size_t rows_of[3] = {0, 0, 0};  // per ColumnType: the block's rows (its columns)
};

BlockPlan plan_blocks(const FramePlan& plan) {
    BlockPlan blocks;
    for (ColumnType type : plan.types) blocks.row_of.push_back(blocks.rows_of[static_cast<int>(type)]++);
    return blocks;
}

// How many values the object columns hold of each sort. Counted per column, then turned into where
// each column's values begin: the entry past the last column holds the totals.
struct ObjectCounts {
    size_t floats = 0, texts = 0, text_bytes = 0, dates = 0;
};

std::vector<ObjectCounts> object_starts(const StoredSheet& sheet, const FramePlan& plan, const BlockPlan& blocks) {
    const sc5view::SheetLayout& layout = sheet.layout;
    const size_t columns = blocks.rows_of[static_cast<int>(ColumnType::Object)];
    std::vector<ObjectCounts> at(columns + 1);
    DateCursor dates(plan);
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const StoredCell& cell = sheet.cells[i];
        const size_t j = cell.column - layout.first;
        if (plan.types[j] != ColumnType::Object) continue;
        ObjectCounts& c = at[blocks.row_of[j] + 1];
        if (cell.kind() == CellKind::Text) {
            ++c.texts;
            c.text_bytes += cell.text.length;
        } else if (cell.kind() == CellKind::Number) {
            ++(dates.at(i) ? c.dates : c.floats);
        }
    }
    for (size_t o = 1; o <= columns; ++o) {
        at[o].floats += at[o - 1].floats;
        at[o].texts += at[o - 1].texts;
        at[o].text_bytes += at[o - 1].text_bytes;
        at[o].dates += at[o - 1].dates;
    }
    if (at[columns].text_bytes > UINT32_MAX) throw Failure(FailureKind::Internal, "a sheet's texts pass 4 GiB");
    return at;
}

// The packed objects' arrays (see object_columns.h), made beforehand at the sizes object_starts gives.
struct ObjectArrays {
    uint8_t* tags;
    double* floats;
    char* texts;
    uint32_t* text_ends;
    int64_t* micros;
};

// The cells of the object columns as packed objects: a tag per slot of the block (column by column,
// every row), and the values of each column in row order, the columns one after another.
void pack_cells(const StoredSheet& sheet, const FramePlan& plan, const BlockPlan& blocks, size_t rows,
                std::vector<ObjectCounts> next, const ObjectArrays& out) {
    const sc5view::SheetLayout& layout = sheet.layout;
    std::fill_n(out.tags, blocks.rows_of[static_cast<int>(ColumnType::Object)] * rows, kMissingTag);
    DateCursor dates(plan);
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const StoredCell& cell = sheet.cells[i];
        const size_t j = cell.column - layout.first;
        if (plan.types[j] != ColumnType::Object) continue;
        const size_t o = blocks.row_of[j];
        ObjectCounts& at = next[o];
        uint8_t& tag = out.tags[o * rows + static_cast<size_t>(cell.row)];
        if (cell.kind() == CellKind::Text) {
            const std::string_view text = sheet.text_of(cell);
            std::memcpy(out.texts + at.text_bytes, text.data(), text.size());
            at.text_bytes += text.size();
            out.text_ends[at.texts++] = static_cast<uint32_t>(at.text_bytes);
            tag = kTextTag;
        } else if (cell.kind() == CellKind::Number) {
            if (const std::optional<int64_t> seconds = dates.at(i)) {
                out.micros[at.dates++] = *seconds * 1'000'000;
                tag = kDateTimeTag;
            } else {
                out.floats[at.floats++] = cell.value;
                tag = kFloatTag;
            }
        }
    }
}

template <class T>
py::array_t<T> flat_array(size_t size) {
    return py::array_t<T>(static_cast<py::ssize_t>(size));
}

py::dtype dtype_of(ColumnType type) {
    switch (type) {
    case ColumnType::Float: return py::dtype::of<double>();
    case ColumnType::DateTime: return py::dtype("datetime64[ns]");
    case ColumnType::Object: break;
    }
    return py::dtype("O");
}

}  // namespace

py::tuple frame_parts(const StoredSheet& sheet, const std::vector<std::string>& missing_texts) {
    const sc5view::SheetLayout& layout = sheet.layout;
    const auto rows = static_cast<size_t>(sheet.row_count());
    FramePlan plan;
    BlockPlan blocks;
    {
        const UnlockedFor unlocked(sheet.cells.size());
        plan = plan_frame(sheet);
        blocks = plan_blocks(plan);
    }
    const auto height = static_cast<py::ssize_t>(rows);
    py::list names;
    std::string codes;
    for (size_t j = 0; j < plan.types.size(); ++j) {
        names.append(layout.columns[layout.first + j].name);
        codes += "fMO"[static_cast<int>(plan.types[j])];
    }
    py::array float_block(dtype_of(ColumnType::Float),
                          {static_cast<py::ssize_t>(blocks.rows_of[static_cast<int>(ColumnType::Float)]), height});
    py::array date_block(dtype_of(ColumnType::DateTime),
                         {static_cast<py::ssize_t>(blocks.rows_of[static_cast<int>(ColumnType::DateTime)]), height});
    std::vector<void*> data;
    for (size_t j = 0; j < plan.types.size(); ++j) {
        py::array& block = plan.types[j] == ColumnType::Float ? float_block : date_block;
        data.push_back(plan.types[j] == ColumnType::Object
                           ? nullptr
                           : static_cast<char*>(block.mutable_data()) + blocks.row_of[j] * rows * sizeof(double));
    }
    const std::vector<py::ssize_t> shape{height, static_cast<py::ssize_t>(plan.types.size())};
    py::array_t<bool> mask(shape);
    py::array_t<uint8_t> kinds(shape);
    py::array_t<uint8_t> marks(shape);
    bool* mask_data = mask.mutable_data();
    uint8_t* kinds_data = kinds.mutable_data();
    uint8_t* marks_data = marks.mutable_data();
    std::vector<ObjectCounts> starts;
    {
        const UnlockedFor unlocked(sheet.cells.size());
        const std::unordered_set<std::string_view> missing(missing_texts.begin(), missing_texts.end());
        fill_plain(sheet, plan, data, mask_data, kinds_data, marks_data, missing, rows);
        starts = object_starts(sheet, plan, blocks);
    }
    // The packed arrays are made first and filled without the lock: copied in under it, as they
    // were, their megabytes (and the pages the copy touched first) held up every other thread.
    const ObjectCounts& total = starts.back();
    py::array_t<uint8_t> tags(
        {static_cast<py::ssize_t>(blocks.rows_of[static_cast<int>(ColumnType::Object)]), height});
    py::array_t<double> floats = flat_array<double>(total.floats);
    py::array_t<uint8_t> texts = flat_array<uint8_t>(total.text_bytes);
    py::array_t<uint32_t> text_ends = flat_array<uint32_t>(total.texts);
    py::array_t<int64_t> micros = flat_array<int64_t>(total.dates);
    const ObjectArrays out{tags.mutable_data(), floats.mutable_data(), reinterpret_cast<char*>(texts.mutable_data()),
                           text_ends.mutable_data(), micros.mutable_data()};
    {
        const UnlockedFor unlocked(sheet.cells.size());
        pack_cells(sheet, plan, blocks, rows, std::move(starts), out);
    }
    const py::tuple packed = py::make_tuple(tags, floats, texts, text_ends, micros);
    return py::make_tuple(rows, names, py::str(codes), float_block, date_block, packed, mask, kinds, marks);
}

py::list shown_columns(const StoredSheet& sheet) {
    const sc5view::SheetLayout& layout = sheet.layout;
    const auto rows = static_cast<size_t>(sheet.row_count());
    const size_t width = layout.has_columns() ? layout.shown_count() : 0;
    const py::float_ missing(std::nan(""));
    std::vector<py::array> columns;
    std::vector<PyObject**> slots;
    for (size_t j = 0; j < width; ++j) {
        columns.emplace_back(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows)});
        slots.push_back(static_cast<PyObject**>(columns.back().mutable_data()));
        for (size_t r = 0; r < rows; ++r) {
            Py_INCREF(missing.ptr());
            slots[j][r] = missing.ptr();
        }
    }
    for (const StoredCell& cell : sheet.cells) {
        const std::string text = shown_text(sheet, cell);
        PyObject* object = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
        if (!object) throw py::error_already_set();
        PyObject*& slot = slots[cell.column - layout.first][static_cast<size_t>(cell.row)];
        Py_DECREF(slot);
        slot = object;
    }
    py::list out;
    for (py::array& column : columns) out.append(std::move(column));
    return out;
}

}  // namespace sc5py
