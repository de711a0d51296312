// display_codes.cpp - the format codes' and the number display's exported faces, and the folds of the
// column and row levels that a cell's pair is completed from.
#include "display_codes.h"

namespace sc5_reader {

// The column levels under the row: each column's pair over the sheet's over the defaults. Rebuilt
// when the settings change (a load, or convert_fmt on the sheet or a column pair).
void fold_columns(Sc5Proc* proc) {
    const Sc5Fold sheet = fold_over(proc->sheet_fmt, proc->sheet_fmt2, kDefaultFold);
    for (int c = 0; c < SC5_MAX_COLS; ++c) proc->col_fold[c] = fold_over(proc->col_fmt[c], proc->col_fmt2[c], sheet);
    proc->col_fold[SC5_MAX_COLS] = sheet;
}

// The row level, split so that a cell folds it over its column's levels with two operations per byte.
void fold_row(Sc5Proc* proc) {
    proc->row_keep = proc->row_fmt & (FMT_CLASS | FMT_VARIANT);
    proc->row_pass = (uint8_t)~kGroupMasks.first[proc->row_fmt];
    proc->row_keep2 = proc->row_fmt2 & (FMT2_TEXT_ALIGN | FMT2_NUM_ALIGN);
    proc->row_pass2 = (uint8_t)~kGroupMasks.second[proc->row_fmt2];
    proc->row_decimals = precise_decimals(proc->row_fmt, proc->row_fmt2);
}

namespace {

struct Pair {
    uint8_t* first;
    uint8_t* second;
    uint8_t stale;  // the folded pairs this pair goes into
};

// The pair a selector writes, or null pointers for a selector that names none.
Pair target_pair(Sc5Proc* proc, uint8_t selector, uint8_t column) {
    switch (selector & 0x0F) {
    case SEL_SHEET: return {&proc->sheet_fmt, &proc->sheet_fmt2, FOLD_COLUMNS};
    case SEL_COLUMN: return {&proc->col_fmt[column], &proc->col_fmt2[column], FOLD_COLUMNS};
    case SEL_ROW: return {&proc->row_fmt, &proc->row_fmt2, FOLD_ROW};
    case SEL_CELL: return {&proc->cell_fmt, &proc->cell_fmt2, 0};
    default: return {nullptr, nullptr, 0};
    }
}

}  // namespace

}  // namespace sc5_reader

using namespace sc5_reader;

extern "C" {


int32_t convert_fmt(int32_t selector, int32_t code, int32_t second, int32_t column, Sc5Proc* proc) {
    const uint8_t sel = (uint8_t)selector;
    const uint8_t f = (uint8_t)code;
    const Pair pair = target_pair(proc, sel, (uint8_t)column);
    if (!pair.first) return 0;
    const bool alternative = (sel & 0xF0) != 0;
    *pair.first = code_first(alternative, f, (uint8_t)second);
    *pair.second = kCodePairs.second[alternative][f];
    proc->fold_ready &= (uint8_t)~pair.stale;
    return 0;
}

// Completes the cell's pair group by group from its row, its column and its sheet, in that order. This
// entry point folds the levels from the pairs as they stand; the reader's own cells use the folds it
// keeps, which come out the same.
int32_t get_cell_fmt(Sc5Proc* proc) {
    const uint16_t col = proc->save.col;
    const Sc5Fold sheet = fold_over(proc->sheet_fmt, proc->sheet_fmt2, kDefaultFold);
    const Sc5Fold column =
        col < SC5_MAX_COLS ? fold_over(proc->col_fmt[col], proc->col_fmt2[col], sheet) : sheet;
    complete_pair(proc, proc->cell_fmt, proc->cell_fmt2, fold_over(proc->row_fmt, proc->row_fmt2, column));
    return 0;
}


// The reader's own cells use the inline forms above; these are their exported faces.
int32_t format_num(DataCell* cell, Sc5Proc* proc) {
    describe_number(cell, proc);
    return 0;
}

int32_t num_alignment(Sc5Proc* proc) { return number_alignment(proc); }

int32_t text_alignment(int32_t c, Sc5Proc* proc) { return label_alignment(c, proc); }

int32_t get_8_byte_double(uint8_t* dst, Sc5Proc* proc) { return take_double(dst, proc); }

}  // extern "C"
