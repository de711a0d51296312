// object_columns.cpp - columns of objects as flat arrays (see object_columns.h).
#include "object_columns.h"

#include <datetime.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace sc5py {

namespace py = pybind11;
namespace chr = std::chrono;

namespace {

constexpr int64_t kMicrosPerDay = 86'400'000'000;

// Compares bits, since a NaN is unequal even to itself. Only this one pattern becomes a missing
// tag without a stored value; a NaN with another sign or payload is kept as a float and comes back
// bit for bit.
bool is_usual_nan(double value) {
    const double usual = std::nan("");
    return std::memcmp(&value, &usual, sizeof value) == 0;
}

// Microseconds from 1970-01-01 00:00, negative before it: 1970-01-02 00:00:01 gives
// 86,401,000,000. The macros read the object's fields directly, so it must be a datetime, as
// is_plain_datetime makes sure.
int64_t micros_of(PyObject* date) {
    const chr::year_month_day ymd{chr::year{PyDateTime_GET_YEAR(date)},
                                  chr::month{static_cast<unsigned>(PyDateTime_GET_MONTH(date))},
                                  chr::day{static_cast<unsigned>(PyDateTime_GET_DAY(date))}};
    const int64_t days = chr::sys_days{ymd}.time_since_epoch().count();
    // 60LL makes the whole sum 64-bit; the microseconds of a day do not fit in 32 bits.
    const int64_t of_day = ((PyDateTime_DATE_GET_HOUR(date) * 60LL + PyDateTime_DATE_GET_MINUTE(date)) * 60 +
                            PyDateTime_DATE_GET_SECOND(date)) * 1'000'000 + PyDateTime_DATE_GET_MICROSECOND(date);
    return days * kMicrosPerDay + of_day;
}

PyObject* datetime_of(int64_t micros) {
    // Rounds down, not toward zero, so that of_day is never negative. For -1 the day is -1 and
    // of_day 86,399,999,999, which is 1969-12-31 23:59:59.999999.
    const int64_t days = micros >= 0 ? micros / kMicrosPerDay : -((-micros + kMicrosPerDay - 1) / kMicrosPerDay);
    const int64_t of_day = micros - days * kMicrosPerDay;
    const chr::year_month_day ymd{chr::sys_days{chr::days{days}}};
    const auto seconds = static_cast<int>(of_day / 1'000'000);
    // Gives a new reference, or null with a Python error set for a year outside 1 to 9999;
    // unpack_objects throws on null.
    return PyDateTime_FromDateAndTime(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                                      static_cast<int>(static_cast<unsigned>(ymd.day())), seconds / 3600,
                                      seconds / 60 % 60, seconds % 60, static_cast<int>(of_day % 1'000'000));
}

// A naive datetime.datetime itself (not a subclass such as pandas' Timestamp), not the second of a
// repeated hour.
bool is_plain_datetime(PyObject* object) {
    // The exact type is checked before the cast, which is valid only for a datetime. A time zone
    // or fold has no place in a count of microseconds and would be lost.
    if (!PyDateTime_CheckExact(object)) return false;
    const auto* date = reinterpret_cast<PyDateTime_DateTime*>(object);
    return !date->hastzinfo && PyDateTime_DATE_GET_FOLD(object) == 0;
}

template <class T>
py::array_t<T> array_of(const T* values, size_t size, std::vector<py::ssize_t> shape) {
    py::array_t<T> out(std::move(shape));
    // The shape's product must equal size, as that many items are copied into it. An empty vector
    // may give a null pointer, which memcpy must not get even for no bytes.
    if (size) std::memcpy(out.mutable_data(), values, size * sizeof(T));
    return out;
}

template <class T>
py::array_t<T> array_of(const std::vector<T>& values) {
    return array_of(values.data(), values.size(), {static_cast<py::ssize_t>(values.size())});
}

// Gathers the bits of all bytes and looks at the top one once, with no branch in the loop. No
// bytes at all count as ASCII.
bool all_ascii(const char* text, size_t size) {
    unsigned char any = 0;
    for (size_t i = 0; i < size; ++i) any |= static_cast<unsigned char>(text[i]);
    return any < 0x80;
}

// A new reference to the str of UTF-8 bytes; when every text is ASCII, made without decoding.
PyObject* text_object(const char* bytes, size_t size, bool ascii) {
    if (!ascii) return PyUnicode_DecodeUTF8(bytes, static_cast<Py_ssize_t>(size), "strict");
    // With 127 as the highest character, Python stores one byte per character, so ASCII bytes can
    // be copied straight in.
    PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(size), 127);
    if (text) std::memcpy(PyUnicode_DATA(text), bytes, size);
    return text;
}

// PyDateTimeAPI is this source file's own pointer, and the datetime macros go through it. Both
// public conversions call this first; without it they would follow a null pointer.
void import_datetime() {
    if (!PyDateTimeAPI) PyDateTime_IMPORT;
    if (!PyDateTimeAPI) throw py::error_already_set();
}

}  // namespace

// The shape is for the tags alone, so several columns can share one block of tags; the value
// arrays are flat.
py::tuple packed_arrays(const PackedObjects& packed, const std::vector<py::ssize_t>& shape) {
    const auto* texts = reinterpret_cast<const uint8_t*>(packed.texts.data());
    return py::make_tuple(array_of(packed.tags.data(), packed.tags.size(), shape), array_of(packed.floats),
                          array_of(texts, packed.texts.size(), {static_cast<py::ssize_t>(packed.texts.size())}),
                          array_of(packed.text_ends), array_of(packed.micros));
}

// Each row gets a tag, and its value, if it has one, goes to the end of its type's array. [1.5,
// None, "ab", "c"] gives floats [1.5], texts "abc" and text_ends [2, 3].
py::object pack_objects(const py::array& objects) {
    import_datetime();
    if (objects.ndim() != 1 || objects.dtype().kind() != 'O') throw std::invalid_argument("pack_objects takes a column of objects");
    const auto n = static_cast<size_t>(objects.shape(0));
    // Stepping by the stride, in bytes, also handles a column that is a slice of a larger array.
    const py::ssize_t stride = objects.strides(0);
    const char* base = static_cast<const char*>(objects.data());
    PackedObjects packed;
    packed.tags.resize(n);
    std::vector<uint8_t>& tags = packed.tags;
    for (size_t i = 0; i < n; ++i) {
        PyObject* object = *reinterpret_cast<PyObject* const*>(base + static_cast<py::ssize_t>(i) * stride);
        if (object == Py_None) {
            tags[i] = kNoneTag;
        } else if (PyFloat_CheckExact(object)) {
            const double value = PyFloat_AS_DOUBLE(object);
            tags[i] = is_usual_nan(value) ? kMissingTag : kFloatTag;
            if (tags[i] == kFloatTag) packed.floats.push_back(value);
        } else if (PyUnicode_CheckExact(object)) {
            Py_ssize_t size = 0;
            const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
            if (!utf8) {  // lone surrogates: the column goes as it is
                // Returning a value with an error still pending would make Python raise
                // SystemError.
                PyErr_Clear();
                return py::none();
            }
            tags[i] = kTextTag;
            if (packed.texts.size() + static_cast<size_t>(size) > UINT32_MAX) return py::none();  // ends are 32-bit
            packed.texts.append(utf8, static_cast<size_t>(size));
            packed.text_ends.push_back(static_cast<uint32_t>(packed.texts.size()));
        } else if (is_plain_datetime(object)) {
            tags[i] = kDateTimeTag;
            packed.micros.push_back(micros_of(object));
        } else {
            // One object of another type, such as an int, a bool or a subclass of float, turns
            // down the whole column, so that no type is changed on the way.
            return py::none();
        }
    }
    return packed_arrays(packed, {static_cast<py::ssize_t>(n)});
}

// Checks tags, counts and text ends before making objects, because the loop at the end moves
// through the value arrays without bounds checks.
py::array unpack_objects(const py::array& tag_array, const FlatArray<double>& floats,
                         const FlatArray<uint8_t>& texts, const FlatArray<uint32_t>& text_ends,
                         const FlatArray<int64_t>& micros) {
    import_datetime();
    const auto tags = FlatArray<uint8_t>::ensure(tag_array);
    if (!tags) throw py::error_already_set();
    if (floats.ndim() != 1 || texts.ndim() != 1 || text_ends.ndim() != 1 || micros.ndim() != 1)
        throw std::invalid_argument("packed objects are flat arrays besides their tags");
    const auto n = static_cast<size_t>(tags.size());
    const uint8_t* tag = tags.data();
    size_t counts[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        // Must come before the count: the tag is the index into counts.
        if (tag[i] > kNoneTag) throw std::invalid_argument("packed objects hold an unknown tag");
        ++counts[tag[i]];
    }
    if (counts[kFloatTag] != static_cast<size_t>(floats.shape(0)) || counts[kTextTag] != static_cast<size_t>(text_ends.shape(0)) ||
        counts[kDateTimeTag] != static_cast<size_t>(micros.shape(0)))
        throw std::invalid_argument("packed objects: their tags and their values do not match");
    const uint32_t* ends = text_ends.data();
    const auto text_size = static_cast<uint64_t>(texts.shape(0));
    // Ends may not fall and may not pass the bytes: with 3 bytes, [2, 3] holds and [3, 2] is
    // refused. Two equal ends mean an empty text.
    for (size_t t = 0; t < counts[kTextTag]; ++t)
        if (ends[t] < (t ? ends[t - 1] : 0) || ends[t] > text_size)
            throw std::invalid_argument("packed objects: a text outside their texts");
    const auto* text = reinterpret_cast<const char*>(texts.data());
    // Decided once for all texts, so a single byte above 127 sends each of them through the
    // decoder.
    const bool ascii = all_ascii(text, texts.size());
    const double* number = floats.data();
    const int64_t* micro = micros.data();
    const py::float_ missing(std::nan(""));
    // Takes the shape of the tags, so a block of several columns comes back as one.
    py::array out(py::dtype("O"), std::vector<py::ssize_t>(tags.shape(), tags.shape() + tags.ndim()));
    auto** slots = static_cast<PyObject**>(out.mutable_data());  // zero-filled: a failure leaves no stray object
    uint32_t text_at = 0;
    for (size_t i = 0; i < n; ++i) {
        PyObject* object = nullptr;
        switch (tag[i]) {
        // Missing cells share one NaN object, and each slot owns a reference to it, hence the
        // increment.
        case kMissingTag: object = missing.ptr(); Py_INCREF(object); break;
        case kNoneTag: object = Py_None; Py_INCREF(object); break;
        case kFloatTag: object = PyFloat_FromDouble(*number++); break;
        case kTextTag: {
            const uint32_t end = *ends++;
            object = text_object(text + text_at, end - text_at, ascii);
            text_at = end;
            break;
        }
        // Unknown tags were refused above, so only date-times are left here.
        default: object = datetime_of(*micro++); break;
        }
        if (!object) throw py::error_already_set();
        slots[i] = object;
    }
    return out;
}

}  // namespace sc5py
