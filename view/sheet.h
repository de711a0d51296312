// sheet.h - what the writers receive: the host core's sheets and cells (sheet_data.h), under the names
// the rendering library and the writers use.
#pragma once

#include "calendar.h"
#include "sheet_data.h"

namespace sc5view {

using sc5::Alignment;
using sc5::Cell;
using sc5::CellKind;
using sc5::Column;
using sc5::kAlignCentre;
using sc5::kAlignLeft;
using sc5::kAlignRepeat;
using sc5::kAlignRight;
using sc5::SheetLayout;
using sc5::SheetWriter;

}  // namespace sc5view
