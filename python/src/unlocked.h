// unlocked.h - giving up the interpreter lock only for work that is worth it. When another thread
// waits for the lock (dask's event loop beside a client or worker making frames, other readers),
// giving it up and taking it back costs that thread's turn, up to the interpreter's switch interval
// (5 ms): far more than the work on a small sheet, which then keeps the lock.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>

namespace sc5py {

// Sheets and workbooks of fewer cells are worked on with the lock held.
constexpr size_t kUnlockedCells = 16384;

// Releases the lock for its scope when `cells` reaches kUnlockedCells.
class UnlockedFor {
public:
    explicit UnlockedFor(size_t cells) {
        if (cells >= kUnlockedCells) released_.emplace();
    }

private:
    std::optional<pybind11::gil_scoped_release> released_;
};

}  // namespace sc5py
