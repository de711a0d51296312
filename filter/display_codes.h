// display_codes.h - format codes and number display: the pair of every format code in both codings,
// the levels a cell's pair is completed from, and how a number of each class is shown and aligned.
// Inline, since every cell goes through them; the exported faces are in display_codes.cpp.
#pragma once

#include "vsd_sc5.h"

namespace sc5_reader {

// The format pair of the first coding for F & 0x27, with the decimals it adds.
struct FirstCoding {
    uint8_t first;
    uint8_t decimals;
};
inline constexpr FirstCoding kFirstCoding[2][8] = {
    // F & 0x20 clear, by F & 0x07
    {{0x00, 0}, {0x82, 2}, {0x02, 0}, {0x03, 0}, {0x01, 0}, {0x05, 0}, {0x01, 0}, {0x01, 0}},
    // F & 0x20 set
    {{0x87, 2}, {0x87, 2}, {0x87, 2}, {0x87, 2}, {0x87, 0}, {0x88, 0}, {0x88, 0}, {0x89, 2}},
};

// Group 7 of the alternative coding by its code: first byte, second byte.
inline constexpr uint8_t kAltGroup7[16][2] = {
    {0x06, 0x50}, {0x01, 0x50}, {0x1B, 0x50}, {0x2B, 0x50}, {0x3B, 0x50}, {0x01, 0x90}, {0x01, 0x50}, {0x6C, 0x50},
    {0x7C, 0x50}, {0x4B, 0x50}, {0x5B, 0x50}, {0x6C, 0x50}, {0x7C, 0x50}, {0x01, 0x50}, {0x01, 0x50}, {0x01, 0x50},
};

// Groups 0 to 4 of the alternative coding give these classes with the code's decimals.
inline constexpr uint8_t kAltDecimalGroups[5] = {0x82, 0x84, 0x87, 0x89, 0x88};

inline constexpr uint8_t kAltSecond = 0x50;  // text alignment 0x10, number alignment 0x40

// The pair of every format code in both codings, before the variant of the second byte: worked out
// once here rather than for every cell. Index [alternative][code].
struct CodePairs {
    uint8_t first[2][256];
    uint8_t second[2][256];
};

inline constexpr CodePairs make_code_pairs() {
    CodePairs t{};
    for (int f = 0; f < 256; ++f) {
        const FirstCoding& entry = kFirstCoding[(f & 0x20) ? 1 : 0][f & 0x07];
        t.first[0][f] = entry.first;
        t.second[0][f] = (uint8_t)((f & 0xC0) | ((f & 0x18) << 1) | entry.decimals);
        const int group = (f & 0x70) >> 4;
        const int digits = f & 0x0F;
        if (group <= 4) {
            t.first[1][f] = kAltDecimalGroups[group];
            t.second[1][f] = (uint8_t)(kAltSecond | digits);
        } else if (group <= 6) {
            t.first[1][f] = 0x01;
            t.second[1][f] = kAltSecond;
        } else {
            t.first[1][f] = kAltGroup7[digits][0];
            t.second[1][f] = kAltGroup7[digits][1];
        }
    }
    return t;
}
inline constexpr CodePairs kCodePairs = make_code_pairs();

// Variants 1 to 5 that a second format byte of 9 to 13 supplies, by its low four bits.
inline constexpr uint8_t kVariantOfSecond[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0, 0};

// The first byte of code `code`'s pair in coding `alternative`, with the variant that `second` gives
// where the code gives none.
inline uint8_t code_first(bool alternative, uint8_t code, uint8_t second) {
    const uint8_t x = kCodePairs.first[alternative][code];
    return (x & FMT_VARIANT) ? x : (uint8_t)(x | kVariantOfSecond[second & 0x0F]);
}

// The group bits of a first byte (class, variant) and of a second byte (text, number alignment) that
// are set: a level gives a group only where the level above has none of its bits.
inline constexpr uint8_t group_mask(uint8_t byte, uint8_t mask_a, uint8_t mask_b) {
    return (uint8_t)(((byte & mask_a) ? mask_a : 0) | ((byte & mask_b) ? mask_b : 0));
}
struct GroupMasks {
    uint8_t first[256];
    uint8_t second[256];
};
inline constexpr GroupMasks make_group_masks() {
    GroupMasks t{};
    for (int b = 0; b < 256; ++b) {
        t.first[b] = group_mask((uint8_t)b, FMT_CLASS, FMT_VARIANT);
        t.second[b] = group_mask((uint8_t)b, FMT2_TEXT_ALIGN, FMT2_NUM_ALIGN);
    }
    return t;
}
inline constexpr GroupMasks kGroupMasks = make_group_masks();

// A precision flag with 0 decimals counts as not set: the decimals a pair gives, or 0.
inline uint8_t precise_decimals(uint8_t first, uint8_t second) {
    return (first & FMT_PRECISION) ? (uint8_t)(second & FMT2_DECIMALS) : (uint8_t)0;
}

// What no level gives: class 1, text alignment 0x10, number alignment 0x40, no precision.
inline constexpr Sc5Fold kDefaultFold = {0x01, 0x50, 0};

// The pair (first, second) over what `below` folds: its groups where it has them, else below's.
inline Sc5Fold fold_over(uint8_t first, uint8_t second, const Sc5Fold& below) {
    Sc5Fold f;
    f.first = (uint8_t)((first & (FMT_CLASS | FMT_VARIANT)) | (below.first & ~kGroupMasks.first[first]));
    f.second = (uint8_t)((second & (FMT2_TEXT_ALIGN | FMT2_NUM_ALIGN)) | (below.second & ~kGroupMasks.second[second]));
    const uint8_t decimals = precise_decimals(first, second);
    f.decimals = decimals ? decimals : below.decimals;
    return f;
}

// A cell's format pair.
struct CellPair {
    uint8_t first;
    uint8_t second;
};

// The cell pair (first, second) completed from what its levels fold, as get_cell_fmt specifies: group
// by group where the cell has none of its bits, and the precision of the first level that sets one
// where the cell sets none.
inline CellPair completed_pair(uint8_t first, uint8_t second, const Sc5Fold& levels) {
    first = (uint8_t)(first | (levels.first & ~kGroupMasks.first[first]));
    second = (uint8_t)(second | (levels.second & ~kGroupMasks.second[second]));
    if (!precise_decimals(first, second) && levels.decimals) {
        first |= FMT_PRECISION;
        second |= levels.decimals;
    }
    return CellPair{first, second};
}

// The same, kept as the current cell's pair.
inline void complete_pair(Sc5Proc* proc, uint8_t first, uint8_t second, const Sc5Fold& levels) {
    const CellPair pair = completed_pair(first, second, levels);
    proc->cell_fmt = pair.first;
    proc->cell_fmt2 = pair.second;
}

// The pair of a cell body's format code (its leading bytes: attribute, code, coding) before the levels.
inline CellPair code_pair(const uint8_t* lead) {
    const bool alternative = lead[2] == CELL_CODING_ALT;
    return CellPair{code_first(alternative, lead[1], lead[0]), kCodePairs.second[alternative][lead[1]]};
}

// The column levels under the row: each column's pair over the sheet's over the defaults. Rebuilt
// when the settings change (a load, or convert_fmt on the sheet or a column pair).
void fold_columns(Sc5Proc* proc);

// The row level, split so that a cell folds it over its column's levels with two operations per byte.
void fold_row(Sc5Proc* proc);

// Brings the folded pairs up to date where the settings or the row changed.
inline void refold(Sc5Proc* proc) {
    if (proc->fold_ready != FOLD_ALL) {
        if (!(proc->fold_ready & FOLD_COLUMNS)) fold_columns(proc);
        if (!(proc->fold_ready & FOLD_ROW)) fold_row(proc);
        proc->fold_ready = FOLD_ALL;
    }
}

// The levels of a cell in column `col` (row, column, sheet, defaults) from the folded pairs, which
// are up to date.
inline Sc5Fold levels_at(const Sc5Proc* proc, uint16_t col) {
    const Sc5Fold& below = proc->col_fold[col < SC5_MAX_COLS ? col : (uint16_t)SC5_MAX_COLS];
    Sc5Fold f;
    f.first = (uint8_t)(proc->row_keep | (below.first & proc->row_pass));
    f.second = (uint8_t)(proc->row_keep2 | (below.second & proc->row_pass2));
    f.decimals = proc->row_decimals ? proc->row_decimals : below.decimals;
    return f;
}

// The cell's levels at the walk's column, refolding what changed.
inline Sc5Fold cell_levels(Sc5Proc* proc) {
    refold(proc);
    return levels_at(proc, proc->save.col);
}

// ---- number display and alignment ----------------------------------------------------------------

// How a number of format class `cls` and variant `variant` is shown: its display type, flags and detail
// (`decimals`: the detail is the pair's decimals), and whether it goes out left-aligned.
struct NumberDisplay {
    uint32_t flags;
    uint16_t type;
    uint16_t detail;
    bool decimals;
    bool left;
};

inline constexpr NumberDisplay display_of(int cls, int variant) {
    NumberDisplay d = {0, SC5_DISPLAY_GENERAL, 0, false, false};
    switch (cls) {
    case 2: d.type = SC5_DISPLAY_FIXED; d.decimals = true; break;
    case 3:
    case 4: d.type = SC5_DISPLAY_SCIENTIFIC; d.decimals = true; break;
    // Classes 5 and 6 have no display of their own and are the only ones that also set the alignment:
    // the number alignment that the cell's pair gave belongs to a number display, and without one the
    // cell goes out left-aligned (code 0), overriding what process_cell set.
    case 5:
    case 6: d.left = true; break;
    case 7: d.type = SC5_DISPLAY_CURRENCY; d.flags = SC5_FLAGS_ACCOUNTING; d.decimals = true; break;
    case 8: d.type = SC5_DISPLAY_FIXED; d.flags = SC5_FLAGS_ACCOUNTING; d.decimals = true; break;
    case 9: d.type = SC5_DISPLAY_PERCENT; d.decimals = true; break;
    case 11:
        d.type = SC5_DISPLAY_DATE;
        switch (variant) {
        case 1: d.flags = SC5_DATE_DMY_FLAGS; d.detail = SC5_DATE_DMY_DETAIL; break;
        case 2: d.flags = SC5_DATE_DM_FLAGS; d.detail = SC5_DATE_DM_DETAIL; break;
        case 3: d.flags = SC5_DATE_MY_FLAGS; d.detail = SC5_DATE_MY_DETAIL; break;
        case 5: d.flags = SC5_DATE_MD_FLAGS; d.detail = SC5_DATE_MD_DETAIL; break;
        default: d.flags = SC5_DATE_MDY_FLAGS; d.detail = SC5_DATE_MDY_DETAIL; break;
        }
        break;
    case 12:
        d.type = SC5_DISPLAY_TIME;
        d.flags = variant == 7 ? SC5_TIME_HM_FLAGS : SC5_TIME_HMS_FLAGS;
        d.detail = SC5_TIME_DETAIL;
        break;
    default: break;
    }
    return d;
}

// The display of every class and variant: the first byte's low seven bits.
struct NumberDisplays {
    NumberDisplay of[128];
};
inline constexpr NumberDisplays make_number_displays() {
    NumberDisplays t{};
    for (int f = 0; f < 128; ++f) t.of[f] = display_of(f & FMT_CLASS, (f & FMT_VARIANT) >> 4);
    return t;
}
inline constexpr NumberDisplays kNumberDisplays = make_number_displays();

// A number cell's display fields, from its pair.
inline void describe_number(DataCell* cell, CellPair pair) {
    const NumberDisplay& d = kNumberDisplays.of[pair.first & (FMT_CLASS | FMT_VARIANT)];
    const uint16_t decimals = (pair.first & FMT_PRECISION) ? (pair.second & FMT2_DECIMALS) : 0;
    cell->display_type = d.type;
    cell->display_flags = d.flags;
    cell->display_detail = d.decimals ? decimals : d.detail;
    if (d.left) cell->alignment = SC5_ALIGN_LEFT;
}

inline void describe_number(DataCell* cell, const Sc5Proc* proc) {
    describe_number(cell, CellPair{proc->cell_fmt, proc->cell_fmt2});
}

// The alignment that a second byte's number alignment (its top two bits) gives.
inline constexpr uint16_t kNumberAlignment[4] = {SC5_ALIGN_RIGHT, SC5_ALIGN_RIGHT, SC5_ALIGN_LEFT, SC5_ALIGN_CENTRE};

inline uint16_t number_alignment(uint8_t second) { return kNumberAlignment[second >> 6]; }

inline int32_t number_alignment(const Sc5Proc* proc) { return number_alignment(proc->cell_fmt2); }

inline uint16_t label_alignment(int32_t c, uint8_t second) {
    switch (second & FMT2_TEXT_ALIGN) {
    case 0x20: return SC5_ALIGN_RIGHT;
    case 0x30: return SC5_ALIGN_CENTRE;
    default: return (uint8_t)c == '\'' ? SC5_ALIGN_REPEAT : SC5_ALIGN_LEFT;
    }
}

inline int32_t label_alignment(int32_t c, const Sc5Proc* proc) { return label_alignment(c, proc->cell_fmt2); }

// The double's 8 bytes go out in the file's order whatever the machine's, so they are copied, not read
// as a number.
inline int32_t take_double(uint8_t* dst, const uint8_t* value) {
    __builtin_memcpy(dst, value, 8);
    // The double's top two bytes, whose bits 0x7FF0 hold its exponent: all set for an infinity or a NaN.
    const unsigned top = (unsigned)value[6] | (unsigned)value[7] << 8;
    return (top & 0x7FF0) == 0x7FF0 ? 2 : 0;
}

inline int32_t take_double(uint8_t* dst, const Sc5Proc* proc) { return take_double(dst, proc->cell_val); }

// The data cell of a number whose value area lies at `value`, shown by its pair: a number cell with
// its display, or an error cell where the double is not finite (infinities and NaNs are the
// worksheet's error values). `cell` comes zero-filled with its size set. True for a number cell.
inline bool number_cell(DataCell* cell, const uint8_t* value, CellPair pair) {
    cell->alignment = number_alignment(pair.second);
    if (take_double(cell->value, value) != 0) {
        cell->cell_kind = SC5_CELL_ERROR;
        return false;
    }
    cell->cell_kind = SC5_CELL_NUMBER;
    describe_number(cell, pair);
    return true;
}

// Kind 2 is a number the worksheet keeps as a date (a day count): it is shown as a date whatever class
// its format gives, so the class becomes 11, the date class; the variant, which picks the date's
// layout, stays.
inline uint8_t as_date_class(uint8_t first) { return (uint8_t)((first & 0xF0) | 11); }

}  // namespace sc5_reader
