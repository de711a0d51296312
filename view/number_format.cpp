// number_format.cpp - display type, flags and detail to a NumberFormat (the reading is documented in
// the header).
#include "number_format.h"

namespace sc5view {

namespace {

// Upper bound on the decimals taken from a cell: a detail of 40 becomes 15, well under the 32
// decimals that short_decimal_text accepts.
constexpr unsigned kMaxDecimals = 15;

struct DatePair {
    uint32_t flags;
    uint16_t detail;
    DateLayout layout;
};

constexpr DatePair kDatePairs[] = {
    {SC5_DATE_DMY_FLAGS, SC5_DATE_DMY_DETAIL, DateLayout::DayMonthYear},
    {SC5_DATE_DM_FLAGS, SC5_DATE_DM_DETAIL, DateLayout::DayMonth},
    {SC5_DATE_MY_FLAGS, SC5_DATE_MY_DETAIL, DateLayout::MonthYear},
    {SC5_DATE_MDY_FLAGS, SC5_DATE_MDY_DETAIL, DateLayout::NumericMonthDayYear},
    {SC5_DATE_MD_FLAGS, SC5_DATE_MD_DETAIL, DateLayout::NumericMonthDay},
};

// Flags and detail must both equal a table entry exactly; the flags are not masked, so one extra
// bit already gives Iso.
DateLayout date_layout(uint32_t flags, uint16_t detail) {
    for (const DatePair& p : kDatePairs)
        if (p.flags == flags && p.detail == detail) return p.layout;
    return DateLayout::Iso;
}

}  // namespace

NumberFormat read_number_format(const DataCell& cell) {
    NumberFormat f;
    // Only the numeric styles use this clamped count. For a date the detail is half of the lookup
    // pair, so date_layout gets it unclamped.
    const unsigned decimals = cell.display_detail > kMaxDecimals ? kMaxDecimals : cell.display_detail;
    switch (cell.display_type) {
    case SC5_DISPLAY_CURRENCY:
    case SC5_DISPLAY_FIXED:
        f.style = cell.display_type == SC5_DISPLAY_CURRENCY ? NumberStyle::Currency : NumberStyle::Fixed;
        f.decimals = decimals;
        // Single bits are tested here, so other flags don't matter. Percent and scientific leave
        // both fields false, whatever the cell's flags say.
        f.thousands = cell.display_flags & SC5_FLAG_THOUSANDS;
        f.parentheses = cell.display_flags & SC5_FLAG_PARENTHESES;
        break;
    case SC5_DISPLAY_PERCENT:
        f.style = NumberStyle::Percent;
        f.decimals = decimals;
        break;
    case SC5_DISPLAY_SCIENTIFIC:
        f.style = NumberStyle::Scientific;
        f.decimals = decimals;
        break;
    case SC5_DISPLAY_DATE:
        f.style = NumberStyle::Date;
        f.date = date_layout(cell.display_flags, cell.display_detail);
        break;
    case SC5_DISPLAY_TIME:
        f.style = NumberStyle::Time;
        // The whole flags value is compared, and the detail plays no part.
        f.time = cell.display_flags == SC5_TIME_HM_FLAGS ? TimeLayout::HoursMinutes : TimeLayout::HoursMinutesSeconds;
        break;
    // The defaults of NumberFormat stand: General with 0 decimals, the cell's detail being
    // dropped.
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
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "general";
}

}  // namespace sc5view
