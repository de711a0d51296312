// read_workbook.cpp - streams a whole workbook the way a viewer does: each sheet is described, then read
// until its end break; a read that returns without one was stopped by the host and is simply repeated.
#include "sc5host.h"

namespace sc5 {

int read_workbook(Instance& inst, uint64_t max_reads) {
    int sheets = 0;
    for (;;) {
        inst.section();
        ++sheets;
        const uint64_t ends_before = inst.end_breaks();
        uint64_t reads = 0;
        while (inst.end_breaks() == ends_before) {
            if (reads++ == max_reads)
                throw std::runtime_error("sheet " + std::to_string(sheets - 1) + " did not end within " +
                                         std::to_string(max_reads) + " reads");
            inst.read();
        }
        if (inst.last_end_break() == SC5_BREAK_LAST_SHEET) return sheets;
    }
}

}  // namespace sc5
