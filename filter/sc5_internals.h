// sc5_internals.h - the reader's internal routines: exported under these names (exports.map) so that
// tests can look inside the reader and the walk, declared here rather than in the public header since a
// host has no use for them.
#pragma once

#include <sc5filter.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int32_t xbfilbuf(Sc5Proc* proc);
int32_t xbseek(int32_t pos, int16_t mode, Sc5Proc* proc);
int16_t get_int(Sc5Proc* proc);
int32_t get_long(Sc5Proc* proc);
int16_t get_rec_len(Sc5Proc* proc);
int32_t get_sheet_info(int16_t sheet, Sc5Proc* proc);
int32_t goto_next_cell(uint16_t first, uint16_t last, Sc5Proc* proc);
int32_t process_cell(Sc5Proc* proc);
/* Of the first four arguments only the low 8 bits count. */
int32_t convert_fmt(int32_t selector, int32_t code, int32_t second, int32_t column, Sc5Proc* proc);
int32_t get_cell_fmt(Sc5Proc* proc);
int32_t format_num(DataCell* cell, Sc5Proc* proc);
int32_t num_alignment(Sc5Proc* proc);
int32_t text_alignment(int32_t c, Sc5Proc* proc);
int32_t get_8_byte_double(uint8_t* dst, Sc5Proc* proc);

#ifdef __cplusplus
}
#endif
