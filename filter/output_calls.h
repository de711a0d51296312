// output_calls.h - the reader's calls of the host's output routines: breaks, cells and text pieces, and
// the routines looked up once for a stretch of cells.
#pragma once

#include "vsd_sc5.h"

namespace sc5_reader {

inline int32_t emit_break(Sc5Proc* proc, uint16_t kind) {
    return so_call<SoRtnBreak>(proc, SC5_SO_BREAK, kind, (uint32_t)0);
}

inline void emit_data_cell(Sc5Proc* proc, const DataCell* cell) {
    so_call<SoRtnDataCell>(proc, SC5_SO_DATA_CELL, cell);
}

// Every empty cell is the same record: only its size and kind are set.
const DataCell kEmptyCell = {sizeof(DataCell), SC5_CELL_EMPTY, 0, {0, 0}, 0, 0, 0, 0, {0, 0}, {0}, {0}};

inline void emit_empty_cell(Sc5Proc* proc) { emit_data_cell(proc, &kEmptyCell); }

inline int32_t no_break(uint16_t, uint32_t, SoWord, SoWord) { return 0; }
inline int32_t no_data_cell(const DataCell*, SoWord, SoWord) { return 0; }
inline int32_t no_text_cell(const TextCell*, uint16_t, const char*, uint16_t, SoWord, SoWord) { return 0; }
inline int32_t no_more_text(uint16_t, const char*, uint16_t, SoWord, SoWord) { return 0; }
inline int32_t no_query(uint16_t, uint32_t*, SoWord, SoWord) { return 0; }

// The routine in slot `number`, or `none` (of the slot's own type) where it holds SODummy or nothing.
inline SoRoutine routine_or(const Sc5Proc* proc, int number, SoRoutine none) {
    const SoRoutine routine = so_rtn(proc, number);
    return routine == (SoRoutine)SODummy || routine == nullptr ? none : routine;
}

inline CellOutputs cell_outputs(const Sc5Proc* proc) {
    return CellOutputs{(SoRtnBreak)routine_or(proc, SC5_SO_BREAK, (SoRoutine)&no_break),
                       (SoRtnDataCell)routine_or(proc, SC5_SO_DATA_CELL, (SoRoutine)&no_data_cell),
                       (SoRtnTextCell)routine_or(proc, SC5_SO_TEXT_CELL, (SoRoutine)&no_text_cell),
                       (SoRtnMoreText)routine_or(proc, SC5_SO_MORE_TEXT, (SoRoutine)&no_more_text),
                       (SoRtnQuery)routine_or(proc, SC5_SO_QUERY, (SoRoutine)&no_query),
                       proc->user1,
                       proc->user2};
}

// The routines as the host bound them, looked up again after a change of the binding. A routine that
// the host installs from inside an output routine takes effect with the next VwStreamRead.
inline const CellOutputs& bound_outputs(Sc5Proc* proc) {
    if (!proc->outputs_bound) {
        proc->outputs = cell_outputs(proc);
        proc->outputs_bound = 1;
    }
    return proc->outputs;
}

// Hands the `n` characters at `text` over in pieces of at most 128: the first with the text-cell record.
inline void send_text(const CellOutputs& out, const TextCell* cell, const char* text, uint16_t n) {
    const uint16_t first = n <= SC5_TEXT_PIECE ? n : (uint16_t)SC5_TEXT_PIECE;
    out.text(cell, first, text, (uint16_t)(n > SC5_TEXT_PIECE ? 1 : 0), out.user1, out.user2);
    for (uint16_t p = SC5_TEXT_PIECE; p < n; p = (uint16_t)(p + SC5_TEXT_PIECE)) {
        const uint16_t rest = (uint16_t)(n - p);
        out.more(rest < SC5_TEXT_PIECE ? rest : (uint16_t)SC5_TEXT_PIECE, text + p,
                 (uint16_t)(rest > SC5_TEXT_PIECE ? 1 : 0), out.user1, out.user2);
    }
}

// Hands the `n` characters of cell_text over.
inline void emit_text(Sc5Proc* proc, const TextCell* cell, uint16_t n) {
    send_text(cell_outputs(proc), cell, proc->cell_text, n);
}

}  // namespace sc5_reader
