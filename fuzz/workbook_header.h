// workbook_header.h - the 32-byte host header that leads every input of fuzz_workbook: what the host
// does while the filter streams the worksheet after it. fuzz_workbook decodes it; make_corpus writes it
// for the seed corpus, so both read one layout.
//
//   bytes 0-1 first column, 2-3 last column (low byte first)   4 flags   5 stop after every N cells
//   6 save point every N cells   7 read limit   8-9 entry table level (low byte first)
//   10 information request   11 unused   12-31 a foreign save block in machine order
#pragma once

#include <sc5filter.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

enum : uint8_t {
    kAnswerQuery = 0x01,
    kReturn = 0x02,
    kForeign = 0x04,
    kFirstSectionOnly = 0x08,
    kScroll = 0x10,
    kSectionTwice = 0x20,
    kSaveAfterOpen = 0x40,
    kReverse = 0x80,
};

struct WorkbookHeader {
    static constexpr size_t kSize = 32;

    uint16_t first = 0;
    uint16_t last = 0xFFFF;
    uint8_t flags = kAnswerQuery;
    uint8_t stop_every = 0;
    uint8_t save_every = 0;
    uint8_t read_limit = 0;
    Sc5Save foreign{};
    uint16_t level = 0;
    uint8_t info_request = 0;

    static WorkbookHeader decode(const uint8_t* d) {
        WorkbookHeader h;
        h.first = (uint16_t)(d[0] | d[1] << 8);
        h.last = (uint16_t)(d[2] | d[3] << 8);
        h.flags = d[4];
        h.stop_every = d[5];
        h.save_every = d[6];
        h.read_limit = d[7];
        h.level = (uint16_t)(d[8] | d[9] << 8);
        h.info_request = d[10];
        std::memcpy(&h.foreign, d + 12, sizeof h.foreign);
        return h;
    }

    std::vector<uint8_t> encode() const {
        std::vector<uint8_t> h(kSize, 0);
        h[0] = (uint8_t)(first & 0xFF);
        h[1] = (uint8_t)(first >> 8);
        h[2] = (uint8_t)(last & 0xFF);
        h[3] = (uint8_t)(last >> 8);
        h[4] = flags;
        h[5] = stop_every;
        h[6] = save_every;
        h[7] = read_limit;
        h[8] = (uint8_t)(level & 0xFF);
        h[9] = (uint8_t)(level >> 8);
        h[10] = info_request;
        std::memcpy(h.data() + 12, &foreign, sizeof foreign);
        return h;
    }
};

static_assert(12 + sizeof(Sc5Save) == WorkbookHeader::kSize, "the header ends with the foreign save block");

}  // namespace fuzz
