// seeded_random.h - splitmix64, the generator behind every generated workbook and host choice in the
// tests. Its sequence is fixed by its definition, unlike the distributions of the standard library,
// whose output differs between implementations, so a seed gives the same workbook on every machine.
// Callers take every draw in a statement of its own: compilers evaluate a call's arguments, and the two
// sides of + or *, in different orders, and so would draw different workbooks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sc5::build {

class SeededRandom {
public:
    explicit SeededRandom(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from lo to hi, both included.
    int between(int lo, int hi) {
        if (hi <= lo) return lo;
        return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1));
    }
    // A number below n, for n up to 65536.
    uint16_t below(uint64_t n) { return static_cast<uint16_t>(next() % n); }
    uint8_t byte() { return static_cast<uint8_t>(next() & 0xFF); }
    bool one_in(uint64_t n) { return next() % n == 0; }
    // True with probability p, decided on a 2^-24 grid so that no floating-point rounding of the machine
    // enters.
    bool chance(double p) {
        const auto threshold = static_cast<uint64_t>(std::clamp(p, 0.0, 1.0) * 16777216.0);
        return (next() >> 40) < threshold;
    }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[static_cast<size_t>(next() % items.size())];
    }

private:
    uint64_t state_;
};

}  // namespace sc5::build
