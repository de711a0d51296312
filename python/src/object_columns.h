// object_columns.h - columns of Python objects (the texts, numbers and date-times of a frame's object
// columns) as a few flat arrays and back, so that they are filled without the interpreter lock and
// cross to another process as buffers rather than as one pickled object per cell.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sc5py {

// What a slot of a column of objects holds. A NaN of the usual bits has a tag of its own: every one
// of them comes back as one shared float, as a frame's missing cells are.
enum ObjectTag : uint8_t { kMissingTag = 0, kFloatTag = 1, kTextTag = 2, kDateTimeTag = 3, kNoneTag = 4 };

// Columns of objects in flat form: a tag per slot (the slots in C order of the columns' shape), and
// the values of each sort in the order of their slots: the floats, the texts' UTF-8 one after
// another with the end of each, the date-times as microseconds from 1970-01-01.
struct PackedObjects {
    std::vector<uint8_t> tags;
    std::vector<double> floats;
    std::string texts;
    std::vector<uint32_t> text_ends;
    std::vector<int64_t> micros;
};

// A flat array in C order, converted to T when it is of another type.
template <class T>
using FlatArray = pybind11::array_t<T, pybind11::array::c_style | pybind11::array::forcecast>;

// (tags of `shape`, floats, texts as uint8, text_ends as uint32, micros): numpy arrays of packed objects.
pybind11::tuple packed_arrays(const PackedObjects& packed, const std::vector<pybind11::ssize_t>& shape);

// packed_arrays of a one-dimensional array of objects each exactly a float, a str, a naive
// datetime.datetime or None; None when some object is of another type (or a str UTF-8 cannot hold):
// such a column goes as it is.
pybind11::object pack_objects(const pybind11::array& objects);

// The array of objects (of the tags' shape) that packed arrays stand for. Throws
// std::invalid_argument (ValueError) when they do not fit together.
pybind11::array unpack_objects(const pybind11::array& tags, const FlatArray<double>& floats,
                               const FlatArray<uint8_t>& texts, const FlatArray<uint32_t>& text_ends,
                               const FlatArray<int64_t>& micros);

}  // namespace sc5py
