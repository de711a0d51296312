// ods_page_styles.h - the page styles of an OpenDocument spreadsheet: styles.xml with a page layout and
// a master page for each page setup its sheets use (page_setup.h); each table's own style names its
// master page.
#pragma once

#include "page_setup.h"

#include <string>
#include <vector>

namespace sc5view {

// The name of the master page of a page setup.
std::string ods_master_page(const PageSetup& page);

// styles.xml holding the master pages of `pages` (each once, in the order given).
std::string ods_page_styles(const std::vector<PageSetup>& pages);

}  // namespace sc5view
