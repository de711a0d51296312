// ods_page_styles.cpp - page layouts and master pages of the ods output.
#include "ods_page_styles.h"

#include "number_text.h"
#include "xml_document.h"

#include <algorithm>

namespace sc5view {

namespace {

std::string inches(double v) { return shortest_text(v) + "in"; }

// The page as the xlsx output describes it: paper, orientation, margins, and either fitted to one page
// wide (as many long as it needs) or at its own size with the column and row headings printed; zero
// values printed as the grid shows them.
void page_layout(XmlOut& x, const std::string& name, const PageSetup& page) {
    x.start("style:page-layout").attr("style:name", name);
    x.start("style:page-layout-properties");
    x.attr("fo:page-width", inches(page.landscape ? kPageHeightInches : kPageWidthInches));
    x.attr("fo:page-height", inches(page.landscape ? kPageWidthInches : kPageHeightInches));
    x.attr("style:print-orientation", page.landscape ? "landscape" : "portrait");
    x.attr("fo:margin-top", inches(kTopMarginInches)).attr("fo:margin-bottom", inches(kTopMarginInches));
    x.attr("fo:margin-left", inches(kSideMarginInches)).attr("fo:margin-right", inches(kSideMarginInches));
    x.attr("style:print-page-order", "ttb");
    if (page.fit_to_width)
        x.attr("style:scale-to-X", "1");
    else
        x.attr("style:scale-to", "100%");
    x.attr("style:print", page.headings ? "headers charts drawings objects zero-values" : "charts drawings objects zero-values");
    x.end().end();
}

}  // namespace

std::string ods_master_page(const PageSetup& page) {
    return std::string(page.landscape ? "Landscape" : "Portrait") + (page.fit_to_width ? "Fitted" : "") +
           (page.headings ? "Headings" : "");
}

std::string ods_page_styles(const std::vector<PageSetup>& pages) {
    std::vector<PageSetup> distinct;
    for (const PageSetup& p : pages)
        if (std::find(distinct.begin(), distinct.end(), p) == distinct.end()) distinct.push_back(p);
    return xml_document(
        [&](XmlOut& x) {
            x.start("office:document-styles");
            x.attr("xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0");
            x.attr("xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0");
            x.attr("xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
            x.attr("office:version", "1.3");
            x.start("office:automatic-styles");
            for (const PageSetup& p : distinct) page_layout(x, "pm" + ods_master_page(p), p);
            x.end();
            x.start("office:master-styles");
            for (const PageSetup& p : distinct) {
                const std::string name = ods_master_page(p);
                x.start("style:master-page").attr("style:name", name).attr("style:page-layout-name", "pm" + name);
                // Said outright: a reader may give a master page that names none a header and footer of
                // its own.
                x.start("style:header").attr("style:display", "false").end();
                x.start("style:footer").attr("style:display", "false").end();
                x.end();
            }
            x.end();
            x.end();
        },
        "the ods page styles");
}

}  // namespace sc5view
