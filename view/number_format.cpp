// number_format.cpp - display type, flags and detail to a NumberFormat (the reading is documented in
// the header).
#include "number_format.h"

namespace sc5view {

namespace {

constexpr uint32_t kThousandsFlag = 0x1;
constexpr uint32_t kParenthesesFlag = 0x8;
constexpr uint32_t kHoursMinutesFlags = 0xA0000;
constexpr unsigned kMaxDecimals = 15;

struct DatePair {
    uint32_t flags;
    uint16_t detail;
    DateLayout layout;
};

constexpr DatePair kDatePairs[] = {
    {0x212200, 0x650, DateLayout::DayMonthYear},
    {0x202200, 0x050, DateLayout::DayMonth},
    {0x012200, 0x408, DateLayout::MonthYear},
    {0x214100, 0x688, DateLayout::NumericMonthDayYear},
    {0x204100, 0x088, DateLayout::NumericMonthDay},
};

DateLayout date_layout(uint32_t flags, uint16_t detail) {
    for (const DatePair& p : kDatePairs)
        if (p.flags == flags && p.detail == detail) return p.layout;
    return DateLayout::Iso;
}

}  // namespace

NumberFormat read_number_format(const DataCell& cell) {
    NumberFormat f;
    const unsigned decimals = cell.display_detail > kMaxDecimals ? kMaxDecimals : cell.display_detail;
    switch (cell.display_type) {
    case 1:
    case 4:
        f.style = cell.display_type == 1 ? NumberStyle::Currency : NumberStyle::Fixed;
        f.decimals = decimals;
        f.thousands = cell.display_flags & kThousandsFlag;
        f.parentheses = cell.display_flags & kParenthesesFlag;
        break;
    case 2:
        f.style = NumberStyle::Percent;
        f.decimals = decimals;
        break;
    case 3:
        f.style = NumberStyle::Scientific;
        f.decimals = decimals;
        break;
    case 6:
        f.style = NumberStyle::Date;
        f.date = date_layout(cell.display_flags, cell.display_detail);
        break;
    case 7:
        f.style = NumberStyle::Time;
        f.time = cell.display_flags == kHoursMinutesFlags ? TimeLayout::HoursMinutes : TimeLayout::HoursMinutesSeconds;
        break;
    default: break;
    }
    return f;
}

const char* style_name(NumberStyle style) {
    switch (style) {
    case NumberStyle::General: return "general";
    case NumberStyle::Currency: return "currency";
    case NumberStyle::Percent: return "percent";
    case NumberStyle::Scientific: return "scientific";
    case NumberStyle::Fixed: return "fixed";
    case NumberStyle::Date: return "date";
    case NumberStyle::Time: return "time";
    }
    return "general";
}

}  // namespace sc5view
