// frame_columns.cpp - columns of a DataFrame out of a stored sheet. Arrays of plain values are filled
// without the interpreter lock, so that threads reading other workbooks go on meanwhile; only the
// columns of Python objects need it.
#include "frame_columns.h"

#include "calendar.h"
#include "number_format.h"

#include <pybind11/numpy.h>

#include <datetime.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace sc5py {

namespace py = pybind11;
namespace chr = std::chrono;
using sc5view::CellKind;

namespace {

enum class ColumnType { Float, DateTime, Object };

constexpr int64_t kNsPerDay = 86'400'000'000'000;
constexpr int64_t kUsPerDay = 86'400'000'000;
constexpr int64_t kNaT = std::numeric_limits<int64_t>::min();
// Days from 1970-01-01 that datetime64[ns] holds whole: its range ends within 1677-09-21 and
// 2262-04-11.
constexpr int64_t kFirstNsDay = -106751;
constexpr int64_t kLastNsDay = 106750;

bool shown_as_date(const StoredCell& cell) {
    return cell.kind() == CellKind::Number &&
           sc5view::read_number_format(cell.data()).style == sc5view::NumberStyle::Date;
}

// A date-shown number as days from 1970-01-01 and the fraction of its day, by the date sc5view shows
// for it. Nothing for a date outside the years 1 to 9999 and for the 29 February 1900 that the 1900
// day numbering counts and the calendar does not have: no date-time type holds those, so they stay
// numbers.
struct DayAndFraction {
    int64_t days = 0;
    double fraction = 0;
};

std::optional<DayAndFraction> calendar_day(double value, const sc5view::DateBase& base) {
    const std::optional<sc5view::CivilDate> date = sc5view::date_of(value, base);
    if (!date) return std::nullopt;
    const chr::year_month_day ymd{chr::year{date->year}, chr::month{date->month}, chr::day{date->day}};
    if (!ymd.ok()) return std::nullopt;
    return DayAndFraction{chr::sys_days{ymd}.time_since_epoch().count(), value - std::floor(value)};
}

std::optional<int64_t> datetime64_ns(const StoredCell& cell, const sc5view::DateBase& base) {
    const std::optional<DayAndFraction> at = calendar_day(cell.value, base);
    if (!at || at->days < kFirstNsDay || at->days > kLastNsDay) return std::nullopt;
    return at->days * kNsPerDay + std::llround(at->fraction * static_cast<double>(kNsPerDay));
}

// A new reference to a datetime.datetime, or null when the date has none.
PyObject* python_datetime(const StoredCell& cell, const sc5view::DateBase& base) {
    const std::optional<DayAndFraction> at = calendar_day(cell.value, base);
    if (!at) return nullptr;
    int64_t us = std::llround(at->fraction * static_cast<double>(kUsPerDay));
    int64_t days = at->days;
    if (us >= kUsPerDay) {  // rounds up into the next day
        us -= kUsPerDay;
        ++days;
    }
    const chr::year_month_day ymd{chr::sys_days{chr::days{days}}};
    const int year = static_cast<int>(ymd.year());
    if (year < 1 || year > 9999) return nullptr;
    const auto seconds = static_cast<int>(us / 1'000'000);
    return PyDateTime_FromDateAndTime(year, static_cast<int>(static_cast<unsigned>(ymd.month())),
                                      static_cast<int>(static_cast<unsigned>(ymd.day())), seconds / 3600,
                                      seconds / 60 % 60, seconds % 60, static_cast<int>(us % 1'000'000));
}

// A new reference to the object a cell stands for in a column of objects.
PyObject* cell_object(const StoredSheet& sheet, const StoredCell& cell, bool date, PyObject* missing) {
    switch (cell.kind()) {
    case CellKind::Text: {
        const std::string_view text = sheet.text_of(cell);
        return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
    }
    case CellKind::Number:
        if (date)
            if (PyObject* made = python_datetime(cell, sheet.layout.date_base)) return made;
        return PyFloat_FromDouble(cell.value);
    case CellKind::Error:
    case CellKind::Empty: break;
    }
    Py_INCREF(missing);
    return missing;
}

// What the arrays are made of: each column's type, and which cells are numbers shown as dates.
struct FramePlan {
    std::vector<ColumnType> types;
    std::vector<bool> dates;  // by cell
};

FramePlan plan_frame(const StoredSheet& sheet) {
    struct Tally {
        size_t texts = 0, numbers = 0, dates = 0;
    };
    const sc5view::SheetLayout& layout = sheet.layout;
    FramePlan plan;
    plan.dates.resize(sheet.cells.size());
    std::vector<Tally> tally(layout.shown_count());
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const StoredCell& cell = sheet.cells[i];
        Tally& t = tally[cell.column - layout.first];
        plan.dates[i] = shown_as_date(cell);
        if (cell.kind() == CellKind::Text)
            ++t.texts;
        else if (cell.kind() == CellKind::Number && !(plan.dates[i] && datetime64_ns(cell, layout.date_base)))
            ++t.numbers;
        else if (cell.kind() == CellKind::Number)
            ++t.dates;
    }
    for (const Tally& t : tally) {
        if (t.texts == 0 && t.dates == 0)
            plan.types.push_back(ColumnType::Float);
        else if (t.texts == 0 && t.numbers == 0)
            plan.types.push_back(ColumnType::DateTime);
        else
            plan.types.push_back(ColumnType::Object);
    }
    return plan;
}

void fill_plain(const StoredSheet& sheet, const std::vector<ColumnType>& types, const std::vector<void*>& data,
                bool* mask, size_t rows) {
    const sc5view::SheetLayout& layout = sheet.layout;
    const size_t width = types.size();
    for (size_t j = 0; j < width; ++j) {
        if (types[j] == ColumnType::Float) std::fill_n(static_cast<double*>(data[j]), rows, std::nan(""));
        if (types[j] == ColumnType::DateTime) std::fill_n(static_cast<int64_t*>(data[j]), rows, kNaT);
    }
    std::memset(mask, 0, rows * width);
    for (const StoredCell& cell : sheet.cells) {
        const size_t j = cell.column - layout.first;
        const auto r = static_cast<size_t>(cell.row);
        if (cell.kind() == CellKind::Error) mask[r * width + j] = true;
        if (cell.kind() != CellKind::Number) continue;
        if (types[j] == ColumnType::Float) static_cast<double*>(data[j])[r] = cell.value;
        if (types[j] == ColumnType::DateTime)
            static_cast<int64_t*>(data[j])[r] = datetime64_ns(cell, layout.date_base).value_or(kNaT);
    }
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
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const StoredCell& cell = sheet.cells[i];
        const size_t j = cell.column - layout.first;
        if (types[j] != ColumnType::Object) continue;
        const auto r = static_cast<size_t>(cell.row);
        fill_missing(j, r);
        PyObject* object = cell_object(sheet, cell, plan.dates[i], missing.ptr());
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

py::tuple frame_columns(const StoredSheet& sheet) {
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
    py::array_t<bool> mask({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(plan.types.size())});
    bool* mask_data = mask.mutable_data();
    {
        py::gil_scoped_release unlocked;
        fill_plain(sheet, plan.types, data, mask_data, rows);
    }
    fill_objects(sheet, plan, data, rows);
    return py::make_tuple(rows, names, arrays, mask);
}

}  // namespace sc5py
