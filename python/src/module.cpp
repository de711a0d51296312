// module.cpp - the extension module _sc5: loading the filter, reading a workbook with the interpreter
// lock released, and the stored sheets as cell records and DataFrame columns. The public API is the
// Python package sc5 around it.
#include "book_bytes.h"
#include "failure.h"
#include "frame_columns.h"
#include "object_columns.h"
#include "read_book.h"
#include "shown_text.h"
#include "unlocked.h"
#include "write_book.h"

#include "number_format.h"
#include "number_text.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>

namespace py = pybind11;

namespace sc5py {

namespace {

using sc5view::CellKind;

// The filter library every read uses; loaded once, with the interpreter lock held.
std::shared_ptr<sc5::FilterLibrary>& loaded_filter() {
    // Null until load_filter first assigns through the returned reference. A later load puts
    // another library in the same place for the reads that follow.
    static std::shared_ptr<sc5::FilterLibrary> filter;
    return filter;
}

// Returns a shared pointer of its own, taken while the interpreter lock is held. A read that goes
// on without the lock so keeps its library alive even if another thread calls load_filter
// meanwhile.
std::shared_ptr<sc5::FilterLibrary> filter_for_read() {
    std::shared_ptr<sc5::FilterLibrary> filter = loaded_filter();
    if (!filter) throw Failure(FailureKind::FilterLoad, "no filter library loaded");
    return filter;
}

// The stored pointer changes only once the load has succeeded: when it throws, the filter loaded
// before stays in use. A LoadError leaves as a Failure, which translate_failure turns into the
// package's exception.
void load_filter(const std::string& path) {
    try {
        loaded_filter() = sc5::FilterLibrary::load(path);
    } catch (const sc5::LoadError& e) {
        throw Failure(FailureKind::FilterLoad, e.what());
    }
}

// The record types of the package (named tuples) that cell records are made as.
struct RecordTypes {
    // Both are null until set_record_types fills them. The tuples cell_record builds must match
    // their fields in number and order: ten items for a cell, four for a display.
    py::object cell;
    py::object display;
};

RecordTypes& record_types() {
    static RecordTypes* types = new RecordTypes();  // left alive: freed objects at exit would outlive Python
    return *types;
}

// An instance of a tuple subclass (a named tuple) with these items, made as tuple.__new__ makes it.
py::object make_record(const py::object& type, const py::tuple& items) {
    // tuple.__new__ takes a single argument, the sequence of items, so the items are wrapped in
    // one more tuple. Calling it directly goes past the named tuple's own __new__, and nothing
    // here compares the number of items with the number of fields.
    const py::tuple args = py::make_tuple(items);
    PyObject* made = PyTuple_Type.tp_new(reinterpret_cast<PyTypeObject*>(type.ptr()), args.ptr(), nullptr);
    // Null means that Python has an exception set; error_already_set takes it over and carries it
    // through the C++ frames.
    if (!made) throw py::error_already_set();
    // tp_new returned a new reference, so it is taken over as it is; borrowing it would add a
    // second one that nobody releases.
    return py::reinterpret_steal<py::object>(made);
}

// Empty leaves the switch for the last return, so a kind outside the four cases is named "empty"
// as well.
const char* kind_name(CellKind kind) {
    switch (kind) {
    case CellKind::Text: return "text";
    case CellKind::Number: return "number";
    case CellKind::Error: return "error";
    case CellKind::Empty: break;
    }
    return "empty";
}

// Fields that do not apply stay None. A text cell has a str value and no raw bytes; each other
// kind has its eight value bytes in raw. Only a number also has a float value and a display
// record, so an error or empty cell is told by its kind and raw bytes.
py::object cell_record(const StoredSheet& sheet, const StoredCell& cell) {
    const RecordTypes& types = record_types();
    py::object value = py::none();
    py::object display = py::none();
    py::object raw = py::none();
    py::object iso = py::none();
    if (cell.kind() == CellKind::Text) {
        value = py::str(std::string(sheet.text_of(cell)));
    } else {
        uint8_t bytes[8];
        cell.value_bytes(bytes);
        // The length is passed because the value bytes may include zeros, at which a C string
        // would end.
        raw = py::bytes(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    if (cell.kind() == CellKind::Number) {
        value = py::float_(cell.value);
        const sc5view::NumberFormat format = sc5view::read_number_format(cell.data());
        // No text from iso_date_time leaves iso as None, while value still holds the plain number.
        if (const std::optional<std::string> text = sc5view::iso_date_time(cell.value, format, sheet.layout.date_base))
            iso = py::str(*text);
        display = make_record(types.display, py::make_tuple(cell.display_type, cell.display_flags,
                                                            cell.display_detail,
                                                            sc5view::style_name(format.style)));
    }
    // Rows count from 0 in the record and from 1 in the reference: row 4 in a column named B gives
    // "B5". The column is used unchecked as a position in layout.columns, so a stored cell must
    // lie within them.
    const std::string ref = sheet.layout.columns[cell.column].name + std::to_string(cell.row + 1);
    return make_record(types.cell, py::make_tuple(cell.row, cell.column, kind_name(cell.kind()), value,
                                                  shown_text(sheet, cell), display, cell.alignment, ref, raw, iso));
}

// What Python holds as SheetData. It shares ownership of the sheet, so it stays usable after the
// Book it came from is gone, and the cells are not copied. The sheet is const, which lets several
// handles and iterators read it at once.
class SheetHandle {
public:
    explicit SheetHandle(std::shared_ptr<const StoredSheet> sheet) : sheet_(std::move(sheet)) {}
    const StoredSheet& sheet() const { return *sheet_; }
    std::shared_ptr<const StoredSheet> shared() const { return sheet_; }

private:
    std::shared_ptr<const StoredSheet> sheet_;
};

// Makes one record per step, so going through a large sheet does not hold all its records at once.
// It has its own share of the sheet and its own position; two iterators over one sheet do not
// disturb each other.
class CellIterator {
public:
    explicit CellIterator(std::shared_ptr<const StoredSheet> sheet) : sheet_(std::move(sheet)) {}
    py::object next() {
        // The position stays at the end, so each further call raises StopIteration again, as
        // Python's iterator protocol demands.
        if (at_ >= sheet_->cells.size()) throw py::stop_iteration();
        // The position moves on before the record is made: if making it raises, the next call goes
        // on with the following cell.
        return cell_record(*sheet_, sheet_->cells[at_++]);
    }

private:
    std::shared_ptr<const StoredSheet> sheet_;
    size_t at_ = 0;
};

// Owns the book read or unpacked and hands out shares of its sheets. Positions count within the
// sheets held here, which may be fewer than sheets_in_workbook when only some were asked for.
class BookHandle {
public:
    explicit BookHandle(StoredBook book) : book_(std::move(book)) {}
    size_t sheet_count() const { return book_.sheets.size(); }
    int sheets_in_workbook() const { return book_.sheets_in_workbook; }
    const std::string& damage() const { return book_.damage; }
    SheetHandle sheet(size_t i) const {
        if (i >= book_.sheets.size()) throw py::index_error("no sheet " + std::to_string(i));
        return SheetHandle(book_.sheets[i]);
    }
    // The sheets at `positions` with the book's counts and damage report as one byte string (their
    // cells as held, their texts' one buffer), for another process.
    py::bytes pack(const std::vector<size_t>& positions) const {
        // Adding up the cells first gives UnlockedFor a measure of the work. It also runs each
        // position through sheet(), so a bad one raises IndexError before anything is packed.
        size_t cells = 0;
        for (size_t i : positions) cells += sheet(i).sheet().cells.size();  // each one there
        std::string bytes;
        {
            // The inner block ends the unlocked stretch before py::bytes is made, since creating a
            // Python object needs the interpreter lock.
            const UnlockedFor unlocked(cells);
            bytes = pack_book(book_, positions);
        }
        return py::bytes(bytes);
    }
    // The sheets at `positions` (in the order read) written as `request` says, without the lock.
    void write(const std::vector<size_t>& positions, WriteRequest request) const {
        // The shares are collected with the lock still held, and an unknown position raises here,
        // before any writing begins. They keep the sheets alive for the whole write.
        std::vector<std::shared_ptr<const StoredSheet>> sheets;
        for (size_t i : positions) sheets.push_back(sheet(i).shared());
        // The request was passed by value, so the book's cut_sheets and cut_cells can be filled in
        // without touching the caller's.
        request.cut_sheets = book_.cut_sheets;
        request.cut_cells = book_.cut_cells;
        // From here on no Python object may be touched. The destructor takes the lock back on
        // return and also when write_book throws, before the exception is translated.
        py::gil_scoped_release unlocked;
        write_book(sheets, request);
    }

private:
    StoredBook book_;
};

// The sheets asked for, as the assembler takes them: sorted, each once.
std::vector<int> sheet_selection(const std::optional<std::vector<int>>& sheets) {
    // No list and an empty list both end as an empty selection. Sorting must come first, as
    // std::unique drops only neighbouring repeats: [3, 1, 3] becomes [1, 3, 3] and then [1, 3].
    std::vector<int> only = sheets.value_or(std::vector<int>{});
    std::sort(only.begin(), only.end());
    only.erase(std::unique(only.begin(), only.end()), only.end());
    return only;
}

// The identity of the interpreter's main thread, the one that runs signal handlers.
unsigned long& main_thread() {
    // 0 until the module's initialization sets it; read_interruptibly compares the calling thread
    // with it.
    static unsigned long ident = 0;
    return ident;
}

// Runs `read` (given a cancel flag) without the interpreter lock. In the main thread, where Python's
// signal handlers run, the read goes to a thread of its own while this one looks for signals every
// 20 ms: a handler that raises (Ctrl-C: KeyboardInterrupt) stops the read at its next cell, and its
// exception goes on. Other threads simply read.
template <class Read>
StoredBook read_interruptibly(Read read) {
    // Outside the main thread PyErr_CheckSignals does nothing, so a second thread and a cancel
    // flag would gain nothing; the read gets a null flag.
    if (PyThread_get_thread_ident() != main_thread()) {
        py::gil_scoped_release unlocked;
        return read(nullptr);
    }
    // Declared before the future on purpose: locals go in reverse order, and the future of
    // std::async waits for its thread when destroyed, so the flag outlives the read that looks at
    // it.
    std::atomic<bool> cancel{false};
    std::future<StoredBook> done = std::async(std::launch::async, [&] { return read(&cancel); });
    for (;;) {
        {
            py::gil_scoped_release unlocked;
            // Leaving the loop from here also ends the block, so the lock is held again before the
            // result is fetched.
            if (done.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) break;
        }
        // Needs the lock, hence the block above ends first. Nonzero means a handler raised and its
        // exception is now pending in Python.
        if (PyErr_CheckSignals() != 0) {
            cancel = true;
            {
                py::gil_scoped_release unlocked;
                // The read uses references to this frame, so it must have ended before the
                // exception leaves. Waiting without the lock lets other Python threads run.
                done.wait();
            }
            try {
                done.get();
            } catch (const std::exception&) {  // stopped, or ended anyway: the handler's exception wins
            }
            // Picks up the exception the signal handler left pending.
            throw py::error_already_set();
        }
    }
    // Moves the book out, or rethrows in this thread, with the lock held, whatever the read threw.
    return done.get();
}

// What to read: the sheets asked for and the columns (first, last; from 0), every one by default.
BookRequest book_request(const std::optional<std::vector<int>>& sheets,
                         const std::optional<std::pair<uint16_t, uint16_t>>& columns) {
    BookRequest request;
    request.only_sheets = sheet_selection(sheets);
    if (columns) request.columns = sc5view::ColumnRange{columns->first, columns->second};
    return request;
}

// The filter is fetched first, so a missing one is reported before the path is touched. The lambda
// may capture by reference because read_interruptibly returns only after the read has ended.
BookHandle read_file(const std::string& path, const std::optional<std::vector<int>>& sheets,
                     const std::optional<std::pair<uint16_t, uint16_t>>& columns) {
    std::shared_ptr<sc5::FilterLibrary> filter = filter_for_read();
    const BookRequest request = book_request(sheets, columns);
    return BookHandle(read_interruptibly(
        [&](const std::atomic<bool>* cancel) { return read_book_file(filter, path, request, cancel); }));
}

BookHandle read_bytes(const py::buffer& source, const std::optional<std::vector<int>>& sheets,
                      const std::optional<std::pair<uint16_t, uint16_t>>& columns) {
    std::shared_ptr<sc5::FilterLibrary> filter = filter_for_read();
    const py::buffer_info info = source.request();
    const auto* begin = static_cast<const uint8_t*>(info.ptr);
    // Copied while the lock is held: the read runs without it, when another thread could change a
    // bytearray. The size counts items, so 100 items of 4 bytes make 400 bytes.
    std::vector<uint8_t> bytes(begin, begin + info.size * info.itemsize);
    const BookRequest request = book_request(sheets, columns);
    return BookHandle(read_interruptibly([&](const std::atomic<bool>* cancel) {
        // Moving the bytes away means that the lambda can serve only one call; read_interruptibly
        // makes just one on either of its paths.
        return read_book_bytes(filter, std::move(bytes), request, cancel);
    }));
}

// Works on the caller's buffer without copying it. Locals go in reverse order, so the lock is back
// before info releases the buffer, which needs it. Keep info declared ahead of unlocked.
BookHandle unpack_book_handle(const py::buffer& source) {
    const py::buffer_info info = source.request();
    const std::string_view bytes(static_cast<const char*>(info.ptr), static_cast<size_t>(info.size * info.itemsize));
    const UnlockedFor unlocked(bytes.size() / sizeof(StoredCell));  // mostly cells
    return BookHandle(unpack_book(bytes));
}

// Failures become the package's exceptions: sc5._errors.raise_failure(code, message, errno).
void translate_failure(std::exception_ptr p) {
    // raise_failure raises in Python, which comes out of the call as error_already_set for the
    // registered translator to restore. An exception other than Failure passes through, and
    // pybind11 tries its next translator.
    try {
        if (p) std::rethrow_exception(p);
    } catch (const Failure& f) {
        py::module_::import("sc5._errors")
            .attr("raise_failure")(static_cast<int>(f.kind()), f.what(), f.error_number());
    }
}

}  // namespace

}  // namespace sc5py

PYBIND11_MODULE(_sc5, m) {
    using namespace sc5py;
    m.doc() = "The extension behind the sc5 package: the host core and the rendering library of sc5view.";
    // Asked of threading instead of taking the current thread, since the module may be imported
    // first from another one. It must be set before any read, or Ctrl-C would not be looked for.
    main_thread() = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();

    py::register_exception_translator([](std::exception_ptr p) {
        try {
            translate_failure(p);
        } catch (py::error_already_set& e) {
            // Makes the exception raised by raise_failure Python's current error again, which is
            // how a pybind11 translator reports that it has dealt with one.
            e.restore();
        }
    });

    m.def("load_filter", &load_filter, py::arg("path"), "Loads the filter library at `path` for every later read.");
    m.def("set_record_types", [](py::object cell, py::object display) {
        // Must run before the first cell record is made, because make_record uses the type
        // pointers without checking them.
        record_types() = RecordTypes{std::move(cell), std::move(display)};
    });
    m.def("read_file", &read_file, py::arg("path"), py::arg("sheets") = py::none(), py::arg("columns") = py::none(),
          "Reads the workbook at `path`: the sheets of `sheets` (indexes from 0), or every sheet, and of each\n"
          "the columns (first, last) from 0, or every column. A path that cannot seek (a pipe) is read whole first.");
    m.def("read_bytes", &read_bytes, py::arg("data"), py::arg("sheets") = py::none(), py::arg("columns") = py::none(),
          "Reads the workbook held in a bytes-like object: the sheets and columns as read_file.");

    m.def("formats", &writable_formats,
          "The output formats of sc5view the package can write: (name, extensions, one sheet only, available).");

    // No constructor is bound here or for the two classes below: Python gets a Book from
    // read_file, read_bytes or unpack_book, and the others from it.
    py::class_<BookHandle>(m, "Book")
        .def_property_readonly("sheet_count", &BookHandle::sheet_count)
        .def_property_readonly("sheets_in_workbook", &BookHandle::sheets_in_workbook)
        .def_property_readonly("damage", &BookHandle::damage)
        .def("sheet", &BookHandle::sheet, py::arg("index"))
        .def("pack", &BookHandle::pack, py::arg("positions"),
             "The sheets at `positions` and the book's damage report as bytes for unpack_book.")
        .def("write",
             [](const BookHandle& b, const std::vector<size_t>& sheets, const std::string& path,
                const std::string& format, const std::string& input, std::optional<unsigned> width,
                bool guard_formulas, char delimiter, bool crlf, bool bom) {
                 // CsvStyle is filled by position with crlf ahead of delimiter, unlike the order
                 // of the Python arguments.
                 b.write(sheets, write_request(path, format, input, width, guard_formulas,
                                               sc5view::CsvStyle{crlf, delimiter, bom}));
             },
             py::arg("sheets"), py::arg("path"), py::arg("format"), py::arg("input"), py::arg("width"),
             py::arg("guard_formulas"), py::arg("delimiter"), py::arg("crlf"), py::arg("bom"),
             "Writes the sheets at these positions to `path` in the format of that name (see formats()).");

    py::class_<CellIterator>(m, "CellIterator")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &CellIterator::next);

    py::class_<SheetHandle>(m, "SheetData")
        .def_property_readonly("index", [](const SheetHandle& s) { return s.sheet().layout.index; })
        .def_property_readonly("section_type", [](const SheetHandle& s) { return s.sheet().layout.section_type; })
        .def_property_readonly("columns",
                               [](const SheetHandle& s) {
                                   // Built anew at each access, so changing the list in Python
                                   // does not change the sheet.
                                   py::list out;
                                   for (const sc5view::Column& c : s.sheet().layout.columns)
                                       out.append(py::make_tuple(c.name, c.width));
                                   return out;
                               })
        .def_property_readonly("date_base",
                               [](const SheetHandle& s) {
                                   const sc5view::DateBase& b = s.sheet().layout.date_base;
                                   return py::make_tuple(b.julian_day, b.flags);
                               })
        .def_property_readonly("range",
                               [](const SheetHandle& s) -> py::object {
                                   const sc5view::SheetLayout& l = s.sheet().layout;
                                   // A sheet without columns has no first and last to give, so its
                                   // range is None.
                                   if (!l.has_columns()) return py::none();
                                   return py::make_tuple(l.first, l.last);
                               })
        .def_property_readonly("cell_count", [](const SheetHandle& s) { return s.sheet().cells.size(); })
        .def_property_readonly("row_count", [](const SheetHandle& s) { return s.sheet().row_count(); })
        .def("cells", [](const SheetHandle& s) { return CellIterator(s.shared()); })
        .def("frame_parts",
             [](const SheetHandle& s, const std::vector<std::string>& missing_texts) {
                 return frame_parts(s.sheet(), missing_texts);
             },
             py::arg("missing_texts") = std::vector<std::string>{})
        .def("shown_columns", [](const SheetHandle& s) { return shown_columns(s.sheet()); });

    m.def("pack_objects", &pack_objects, py::arg("objects"),
          "A column of floats, strs, naive date-times and Nones as (tags, floats, texts, text_ends, micros), or\n"
          "None when it holds anything else.");
    m.def("unpack_objects", &unpack_objects, py::arg("tags"), py::arg("floats"), py::arg("texts"),
          py::arg("text_ends"), py::arg("micros"), "The column of objects of pack_objects's arrays.");
    m.def("unpack_book", &unpack_book_handle, py::arg("data"),
          "The Book of Book.pack's bytes; ValueError when they are not sound bytes of this form and version.");
}
