// frame_columns.cpp - columns of a DataFrame out of a stored sheet. Arrays of plain values are filled
// without the interpreter lock, so that threads reading other workbooks go on meanwhile; only the
// columns of Python objects need it.
#include "frame_columns.h"

#include "shown_date.h"
#include "shown_text.h"

#include "number_format.h"

#include <pybind11/numpy.h>

#include <datetime.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>

namespace sc5py {

namespace py = pybind11;
namespace chr = std::chrono;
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

// A new reference to the datetime.datetime of a count of seconds from 1970-01-01.
PyObject* python_datetime(int64_t seconds) {
    const int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const auto of_day = static_cast<int>(seconds - days * 86400);
    const chr::year_month_day ymd{chr::sys_days{chr::days{days}}};
    return PyDateTime_FromDateAndTime(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                                      static_cast<int>(static_cast<unsigned>(ymd.day())), of_day / 3600,
                                      of_day / 60 % 60, of_day % 60, 0);
}

// A new reference to the object a cell stands for in a column of objects.
PyObject* cell_object(const StoredSheet& sheet, const StoredCell& cell, std::optional<int64_t> date,
                      PyObject* missing) {
    switch (cell.kind()) {
    case CellKind::Text: {
        const std::string_view text = sheet.text_of(cell);
        return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
    }
    case CellKind::Number: return date ? python_datetime(*date) : PyFloat_FromDouble(cell.value);
    case CellKind::Error:
    case CellKind::Empty: break;
    }
    Py_INCREF(missing);
    return missing;
}

void fill_objects(const StoredSheet& sheet, const FramePlan& plan, const std::vector<void*>& data, size_t rows) {
    const std::vector<ColumnType>& types = plan.types;
    const py::float_ missing(std::nan(""));
    const sc5view::SheetLayout& layout = sheet.layout;
    std::vector<size_t> filled(types.size(), 0);  // rows of each column set so far
    auto fill_missing = [&](size_t j, size_t up_to) {
        auto** slots = static_cast<PyObject**>(data[j]);
        for (; filled[j] < up_to; ++filled[j]) {
            Py_INCREF(missing.ptr());
            slots[filled[j]] = missing.ptr();
        }
    };
    DateCursor dates(plan);
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const StoredCell& cell = sheet.cells[i];
        const size_t j = cell.column - layout.first;
        if (types[j] != ColumnType::Object) continue;
        const auto r = static_cast<size_t>(cell.row);
        fill_missing(j, r);
        PyObject* object = cell_object(sheet, cell, dates.at(i), missing.ptr());
        if (!object) throw py::error_already_set();
        static_cast<PyObject**>(data[j])[r] = object;
        filled[j] = r + 1;
    }
    for (size_t j = 0; j < types.size(); ++j)
        if (types[j] == ColumnType::Object) fill_missing(j, rows);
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

py::tuple frame_columns(const StoredSheet& sheet, const std::vector<std::string>& missing_texts) {
    if (!PyDateTimeAPI) PyDateTime_IMPORT;
    if (!PyDateTimeAPI) throw py::error_already_set();
    const sc5view::SheetLayout& layout = sheet.layout;
    const auto rows = static_cast<size_t>(sheet.row_count());
    FramePlan plan;
    {
        py::gil_scoped_release unlocked;
        plan = plan_frame(sheet);
    }

    py::list names;
    py::list arrays;
    std::vector<void*> data;
    for (size_t j = 0; j < plan.types.size(); ++j) {
        names.append(layout.columns[layout.first + j].name);
        // An array of objects comes zero-filled, every slot null until fill_objects sets it.
        py::array column(dtype_of(plan.types[j]), std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows)});
        data.push_back(column.mutable_data());
        arrays.append(std::move(column));
    }
    const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(plan.types.size())};
    py::array_t<bool> mask(shape);
    py::array_t<uint8_t> kinds(shape);
    py::array_t<uint8_t> marks(shape);
    bool* mask_data = mask.mutable_data();
    uint8_t* kinds_data = kinds.mutable_data();
    uint8_t* marks_data = marks.mutable_data();
    {
        py::gil_scoped_release unlocked;
        const std::unordered_set<std::string_view> missing(missing_texts.begin(), missing_texts.end());
        fill_plain(sheet, plan, data, mask_data, kinds_data, marks_data, missing, rows);
    }
    fill_objects(sheet, plan, data, rows);
    return py::make_tuple(rows, names, arrays, mask, kinds, marks);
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
