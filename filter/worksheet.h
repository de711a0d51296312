// worksheet.h - a sheet's settings, loaded where the save block names another sheet than the one
// loaded.
#pragma once

#include "vsd_sc5.h"

namespace sc5_reader {

// The one way the settings are loaded between sheets: when the save block names another sheet than the
// loaded one (a block put back, or the move at a sheet break), its settings are loaded and the reader
// put at `resume_at`. The save block's rec_row survives, so that a save point returned to in another
// sheet goes on with the row it had. VwStreamSection passes the reader's own position (a description
// changes no reading position); VwStreamRead passes the save block's (the point to go on from).
void load_sheet_of_save_block(Sc5Proc* proc, int32_t resume_at);

}  // namespace sc5_reader
